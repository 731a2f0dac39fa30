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

// One font in one document: the versions of its Type0 dictionary (a new one whenever the
// glyphs in use grew, so no cached font of MuPDF misses a ToUnicode entry), the font
// descriptors, and the glyphs the document uses.
struct TEmbedding {
  TPdfFontHandle Font;
  std::string BaseName;
  std::map<int, std::u32string> Used;  // glyph -> the characters first written with it
  int CurrentNum = 0;             // object number of the current Type0 dictionary
  std::set<int> CurrentGlyphs;    // glyphs covered by its ToUnicode and widths
  int DescriptorNum = 0;          // descriptor new versions use
  std::vector<int> Descriptors;   // every descriptor written (subset at save)
  std::vector<int> Versions;      // every Type0 dictionary written since the last save
  bool DescriptorSubset = false;  // the current descriptor holds a subset (after a save)
  int Serial = 0;
};

// Four upper-case hex digits of the low 16 bits of AValue.
std::string Hex4(int AValue);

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
