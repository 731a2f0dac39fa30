#pragma once
// The MuPDF side of TPdfFont, shared by the font, the page-object reader and the writer.
// Only files under src/core/pdf include this.

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfFont.h"

struct hb_face_t;
struct hb_font_t;

namespace pdft {

struct TGlyphCodes;

struct TPdfFont::TImpl {
  fz_font* Font = nullptr;      // own reference
  fz_buffer* Data = nullptr;    // the font file's bytes (own reference); null when unknown
  int FaceIndex = 0;
  std::string Name;
  std::string FileName;
  bool Cff = false;             // CFF outlines (embedded as OpenType, CIDFontType0)
  bool CidKeyed = false;        // CFF keyed by CID: content codes are CIDs, not glyph ids
  // For CID-keyed CFF, built on first use: the CID of each glyph (-1: none), and for each
  // CID the first glyph that has it (-1: none).
  mutable std::vector<int> GidToCid;
  mutable std::vector<int> CidToGid;
  mutable bool CidMapBuilt = false;
  int GlyphCount = 0;           // glyphs of the face
  double AscenderEm = 0.8;
  double DescenderEm = -0.2;

  // Measuring touches MuPDF's glyph caches, which are not safe for concurrent writers.
  mutable std::mutex Lock;
  mutable std::unordered_map<char32_t, int> GlyphCache;
  mutable std::unordered_map<int, float> AdvanceCache;  // per em, by glyph
  // The width per em of a code point's glyph (-1: none), read by many measuring threads at
  // once: pages of a run share one font.
  mutable std::shared_mutex WidthLock;
  mutable std::unordered_map<char32_t, float> WidthCache;
  // The same answers for the Basic Multilingual Plane, read without a lock: a page of 256
  // code points is made on first use, each entry is written once and keeps its answer.
  struct TCodeFacts {
    std::atomic<int> Glyph{-1};                    // -1: not looked up yet
    std::atomic<float> Width{UnknownWidth};        // UnknownWidth: not measured yet
  };
  static constexpr float UnknownWidth = -2.0f;
  mutable std::array<std::atomic<TCodeFacts*>, 256> CodeFacts{};
  // The entry of ACodePoint (made on first use); null above U+FFFF.
  TCodeFacts* FactsOf(char32_t ACodePoint) const;

  // HarfBuzz objects for shaping, made on first use.
  mutable hb_face_t* HbFace = nullptr;
  mutable hb_font_t* HbFont = nullptr;
  mutable bool HbTried = false;

  // The codes its glyphs are written with (PdfFontEmbedding.h), made on first use: shared
  // by every font of the same file and face in the process.
  mutable std::mutex CodesLock;
  mutable std::shared_ptr<TGlyphCodes> Codes;

  // A face the process keeps and subsets for many documents (a bold or italic face,
  // FontFaces.h) is subset from HarfBuzz's preprocessed face, made on first use: each
  // subset is then a few times faster.
  bool SubsetOften = false;
  mutable std::mutex SubsetLock;
  mutable hb_face_t* SubsetFace = nullptr;

  // Faces that write the characters this font has no glyph for, by code point (null: no
  // installed face has one). Its own lock: a fallback font measures under its own Lock.
  mutable std::mutex FallbackLock;
  mutable std::unordered_map<char32_t, TPdfFontHandle> Fallbacks;

  // One glyph of a shaped run: advance and horizontal offset in em, and the index of the
  // first character (in the run's text) of the cluster it belongs to.
  struct TShapedGlyph {
    int Glyph = 0;
    size_t Cluster = 0;
    double Advance = 0;
    double XOffset = 0;
  };
  // Shapes a run of one direction; the glyphs come in visual order (left to right). False
  // when the font cannot be shaped (no bytes, HarfBuzz refuses).
  bool Shape(const std::u32string& AText, bool ARightToLeft, std::vector<TShapedGlyph>& AOut) const;

  ~TImpl();
  // The glyph of a code point, 0 when the face has none (or draws U+005C as a currency
  // sign, see DrawsBackslashAsCurrency).
  int Glyph(char32_t ACodePoint) const;
  bool DrawsBackslashAsCurrency(int ABackslashGlyph) const;
  float Advance(int AGlyph) const;  // per em
  float Width(char32_t ACodePoint) const;  // per em of its glyph; -1 when the face has none
  // The code written into a content stream for a glyph (Identity-H).
  int CodeForGlyph(int AGlyph) const;
  // The first glyph below 65536 whose code is ACode; -1 when there is none.
  int GlyphForCode(int ACode) const;
  // The font file reduced to the given glyphs, glyph ids kept. Null when the font has no
  // bytes or HarfBuzz cannot subset it (the caller then embeds the whole file).
  fz_buffer* Subset(const std::set<int>& AGlyphs) const;
};

}  // namespace pdft
