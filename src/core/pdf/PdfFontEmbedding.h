#pragma once
// The embedded form of a font this program writes (Type0 / Identity-H, one CIDFont, a font
// descriptor with the font file, a ToUnicode map), shared by the page writer
// (PdfAuthoring.cpp) and the per-face font sharing (PdfFontSharing.cpp). Only files under
// src/core/pdf include this.
//
// Face tags: with tags on, a Type0 dictionary carries FaceTagKey, "<process>-<serial>",
// where the serial stands for a font file and face index in this process's registry (never
// a path). The process part (random) keeps tags read from files written by other runs
// from ever matching.

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfFontImpl.h"

namespace pdft {

inline constexpr const char* FaceTagKey = "PdftFace";

// The tag of a font file's face (registered on first use); empty for a font that was not
// read from a file. Any thread.
std::string FaceTagOf(const TPdfFont& AFont);
// The file and face a tag of this process names; false for any other text. Any thread.
bool FaceOfTag(const std::string& ATag, std::string& AFile, int& AIndex);

// Codes. A glyph is written with its own code (Identity-H: its glyph id, or its CID in a
// CID-keyed face), which reads back as the characters first written with it in this
// process. A face may draw two characters alike (NanumGothic: U+00AD and U+2013, U+2014 and
// U+2015, U+00AB and U+226A, a blank and a no-break space): the glyph written for another
// text gets a further code of its own, above the face's glyph ids, mapped to the glyph by
// the font's CIDToGIDMap, so every character reads back as written. The codes are the
// same for every document and page of the process written with that face (file and face
// index), so fonts of one face from different pages can always be merged. Faces with CFF
// outlines have no CIDToGIDMap: there a glyph keeps its one code.

// One font in one document: the versions of its Type0 dictionary (a new one whenever the
// codes in use grew, so no cached font of MuPDF misses a ToUnicode entry), the font
// descriptors, and the glyphs the document uses.
struct TEmbedding {
  TPdfFontHandle Font;
  std::string BaseName;
  std::map<int, std::u32string> Used;  // glyph -> the characters of its own code
  std::map<int, std::pair<int, std::u32string>> Further;  // further code -> glyph, characters
  int CurrentNum = 0;             // object number of the current Type0 dictionary
  std::set<int> CurrentCodes;     // codes covered by its ToUnicode and widths
  int DescriptorNum = 0;          // descriptor new versions use
  std::vector<int> Descriptors;   // every descriptor written (subset at save)
  std::vector<int> Versions;      // every Type0 dictionary written since the last save
  bool DescriptorSubset = false;  // the current descriptor holds a subset (after a save)
  bool Tagged = false;            // its versions carry a face tag
  int Serial = 0;
  // The codes UseGlyph gave a glyph written for one character, by (glyph, character): a
  // code once given stays, and so does what it recorded in Used or Further.
  std::unordered_map<uint64_t, int> CharCodes;
};

// The code glyph AGlyph is written with for AText (empty: characters of no glyph of their
// own, such as the second glyph of a cluster), recorded in AEmbedding. Any thread (the
// codes of a face are locked).
int UseGlyph(TEmbedding& AEmbedding, int AGlyph, const std::u32string& AText);
// Every glyph AEmbedding uses.
std::set<int> UsedGlyphs(const TEmbedding& AEmbedding);
// The glyph a code written with AFont stands for; -1 when it stands for none, and for
// CID-keyed faces (their codes are CIDs).
int GlyphOfCode(const TPdfFont::TImpl& AFont, int ACode);
// Records in AEmbedding that ACode, standing for AGlyph, was written for AText (a code read
// back from a page of AEmbedding's face); a code's first non-empty text stays.
void UseCode(TEmbedding& AEmbedding, int ACode, int AGlyph, const std::u32string& AText);

// Four upper-case hex digits of the low 16 bits of AValue (appended to AOut).
std::string Hex4(int AValue);
void AppendHex4(std::string& AOut, int AValue);

// True when object ANum of ADoc is a font descriptor named ABaseName. Inside fz_try.
bool IsFontDescriptor(fz_context* ctx, pdf_document* ADoc, int ANum, const std::string& ABaseName);
// Adds a font descriptor of AEmbedding's font with AFileData as its font file (the whole
// file or a subset) and makes it the one new versions use. Inside fz_try.
void AddFontDescriptor(fz_context* ctx, pdf_document* ADoc, TEmbedding& AEmbedding, fz_buffer* AFileData);
// Adds a Type0 dictionary covering every glyph of AEmbedding.Used (widths, ToUnicode), on
// the current descriptor, or on a new one with the whole font file when there is none
// valid; it becomes AEmbedding.CurrentNum. AFaceTag, when not empty, is written as the
// face tag. Throws EPdfException.
void AddFontVersion(pdf_document* ADoc, TEmbedding& AEmbedding, const std::string& AFaceTag);

}  // namespace pdft
