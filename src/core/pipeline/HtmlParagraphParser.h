#pragma once
// The paragraph markup in which a page's blocks travel to the engines and back:
//   block batch  <p id="0">text</p> CR LF <p id="1">text</p> CR LF ...
//   piece batch  <p>text</p> CR LF ...
// Only "<" is encoded (as "&lt;"); a reply is read paragraph by paragraph, ids ignored:
// the n-th non-empty paragraph answers the n-th block sent. Everything is byte-wise on
// UTF-8 (the markup is ASCII). Positions are 0-based; std::string::npos means "none".
// Reentrant; nothing here throws.

#include <string>

#include "core/pipeline/TextUtils.h"

namespace pdft {

class THtmlParagraphParser {
public:
  // Finds from AStartPos the opening tag "<" + ATagName (any case) followed by ">", a blank,
  // TAB, LF, CR or "/". On success ATagStart is its "<", ATagEnd its ">" and AContentStart
  // the byte after that; otherwise all three are npos.
  static bool FindTag(const std::string& AText, const std::string& ATagName, size_t AStartPos, size_t& ATagStart,
                      size_t& ATagEnd, size_t& AContentStart);
  // Position of the first "</" + ATagName + ">" (any case) at or after AStartPos; npos.
  static size_t FindClosingTag(const std::string& AText, const std::string& ATagName, size_t AStartPos);
  // AText[AStartPos, AEndPos) when AStartPos < AEndPos <= size; else empty.
  static std::string ExtractTagContent(const std::string& AText, size_t AStartPos, size_t AEndPos);
  // Drops every "<...>" (an unterminated "<" drops the rest); a ">" outside a tag is kept.
  static std::string RemoveHtmlTags(const std::string& AText);
  // The non-empty paragraph texts of a reply, in order, still encoded. An unclosed
  // paragraph ends where the next one opens, or at the end of the text.
  static TStringArray ExtractTextFromParagraphs(const std::string& AHtmlText);
};

// "<" becomes "&lt;"; nothing else is encoded.
std::string HTMLEncode(const std::string& AText);
// "&lt;" becomes "<", then "&gt;" becomes ">".
std::string HTMLDecode(const std::string& AText);
// A piece batch: one "<p>" + encoded, trimmed text + "</p>" CR LF per line.
std::string JoinText(const TStringArray& ALines);
// AList := the decoded paragraphs of a reply.
void SplitPageText(const std::string& AText, TStringArray& AList);

}  // namespace pdft
