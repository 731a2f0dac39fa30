/*
 * Wraps texts in paragraph markup and reads such markup back by plain scanning, with no HTML tree.
 * Going out, JoinText encodes, trims and wraps each line. Coming back, SplitPageText has
 * ExtractTextFromParagraphs cut the reply at its tags with FindTag and FindClosingTag, strips the
 * inner markup, and decodes last. No state is kept between calls.
 */
#include "core/pipeline/HtmlParagraphParser.h"

#include "core/pipeline/TextUtils.h"
#include <cctype>

namespace pdft {

namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values other than EOF,
// and UTF-8 bytes above 0x7F can be negative in a plain char.
char Lower(char C) { return static_cast<char>(std::tolower(static_cast<unsigned char>(C))); }

bool EqualsIgnoreCaseAt(const std::string& AText, size_t APos, const std::string& AWhat) {
  if (APos + AWhat.size() > AText.size()) return false;
  for (size_t i = 0; i < AWhat.size(); ++i) {
    if (Lower(AText[APos + i]) != Lower(AWhat[i])) return false;
  }
  return true;
}


}  // namespace

bool THtmlParagraphParser::FindTag(const std::string& AText, const std::string& ATagName, size_t AStartPos,
                                   size_t& ATagStart, size_t& ATagEnd, size_t& AContentStart) {
  ATagStart = ATagEnd = AContentStart = std::string::npos;
  if (AStartPos >= AText.size()) return false;
  for (size_t p = AText.find('<', AStartPos); p != std::string::npos; p = AText.find('<', p + 1)) {
    const size_t after = p + 1 + ATagName.size();
    if (after >= AText.size() || !EqualsIgnoreCaseAt(AText, p + 1, ATagName)) continue;
    const char c = AText[after];
    // The name must end here, so a search for "p" passes over "<pre>", where 'r' follows.
    if (c != '>' && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '/') continue;
    const size_t close = AText.find('>', p);
    // With no ">" after this "<" there is none after a later one either, so the whole search ends.
    if (close == std::string::npos) return false;
    ATagStart = p;
    ATagEnd = close;
    AContentStart = close + 1;
    return true;
  }
  return false;
}

size_t THtmlParagraphParser::FindClosingTag(const std::string& AText, const std::string& ATagName,
                                            size_t AStartPos) {
  const std::string closing = "</" + ATagName + ">";
  for (size_t p = AStartPos; p + closing.size() <= AText.size(); ++p) {
    if (EqualsIgnoreCaseAt(AText, p, closing)) return p;
  }
  return std::string::npos;
}

std::string THtmlParagraphParser::ExtractTagContent(const std::string& AText, size_t AStartPos, size_t AEndPos) {
  if (AStartPos < AEndPos && AEndPos <= AText.size()) return AText.substr(AStartPos, AEndPos - AStartPos);
  return {};
}

std::string THtmlParagraphParser::RemoveHtmlTags(const std::string& AText) {
  std::string out;
  out.reserve(AText.size());
  bool inTag = false;
  for (char c : AText) {
    if (c == '<') {
      inTag = true;
    } else if (c == '>' && inTag) {
      inTag = false;
    } else if (!inTag) {
      // A ">" outside a tag is text: block texts are sent with ">" unencoded, so an echoed
      // "x > 0" must come back whole.
      out += c;
    }
  }
  return out;
}

TStringArray THtmlParagraphParser::ExtractTextFromParagraphs(const std::string& AHtmlText) {
  TStringArray list;
  size_t current = 0;
  size_t tagStart, tagEnd, contentStart;
  // The search for a closing tag starts further on each round, so its last answer stays
  // good while it lies ahead (or was "none"): a reply of many unclosed paragraphs would
  // otherwise be rescanned to its end once per paragraph.
  bool searched = false;
  size_t closing = std::string::npos;
  while (current < AHtmlText.size() && FindTag(AHtmlText, "p", current, tagStart, tagEnd, contentStart)) {
    if (!searched || (closing != std::string::npos && closing < contentStart)) {
      closing = FindClosingTag(AHtmlText, "p", contentStart);
      searched = true;
    }
    size_t nextTag, nextEnd, nextContent;
    const bool hasNext = FindTag(AHtmlText, "p", contentStart, nextTag, nextEnd, nextContent);
    std::string content;
    bool last = false;
    // Whichever comes first ends the paragraph. In "<p>a<p>b</p>" the content starts at 3, the
    // next tag at 4 and the closing tag at 8, so the first text is "a" and current becomes 4. The
    // second round starts its content at 7, reuses the closing tag at 8 and yields "b".
    if (closing != std::string::npos && (!hasNext || closing < nextTag)) {
      content = ExtractTagContent(AHtmlText, contentStart, closing);
      // 4 is the length of "</p>".
      current = closing + 4;
    } else if (hasNext) {
      content = ExtractTagContent(AHtmlText, contentStart, nextTag);
      current = nextTag;
    } else {
      content = AHtmlText.substr(contentStart);
      last = true;
    }
    content = RemoveHtmlTags(content);
    // Tested after the tags are gone, so a paragraph holding only markup is dropped too and takes
    // no place in the list.
    if (!content.empty()) list.push_back(content);
    if (last) break;
  }
  return list;
}

std::string HTMLEncode(const std::string& AText) { return ReplaceAllText(AText, "<", "&lt;"); }

std::string HTMLDecode(const std::string& AText) { return ReplaceAllText(ReplaceAllText(AText, "&lt;", "<"), "&gt;", ">"); }

std::string JoinText(const TStringArray& ALines) {
  std::string out;
  // An empty line still gives "<p></p>", which ExtractTextFromParagraphs drops, so answers match
  // lines by position only if each line has text.
  for (const std::string& line : ALines) out += "<p>" + TrimBlanks(HTMLEncode(line)) + "</p>\r\n";
  return out;
}

void SplitPageText(const std::string& AText, TStringArray& AList) {
  AList = THtmlParagraphParser::ExtractTextFromParagraphs(AText);
  // Decoding must follow tag removal: "a &lt; b" decoded earlier would lose everything from its
  // "<" on.
  for (std::string& entry : AList) entry = HTMLDecode(entry);
}

}  // namespace pdft
