// Streams the writer compresses read back as the bytes it was given: a page whose content
// stream is compressed reads exactly as the same page stored without a filter.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/pdf/PdfDeflate.h"
#include "core/pdf/PdfDocument.h"
#include "support/PdfObjects.h"

using namespace pdft;

namespace {

std::string Page(const std::string& AContent, bool ACompress, int ALevel) {
  const std::string body = ACompress ? DeflateBytes(AContent, ALevel) : AContent;
  const std::string filter = ACompress ? " /Filter /FlateDecode" : "";
  return test::JoinPdfObjects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(body.size()) + filter + " >>\nstream\n" + body + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
}

struct TRead {
  std::string Text;
  std::vector<double> X, Y;
};

TRead Read(const std::string& APdf) {
  TPdfDocument doc;
  doc.LoadFromBytes(std::vector<uint8_t>(APdf.begin(), APdf.end()));
  TPdfPage& page = doc.Pages(0);
  TRead r;
  r.Text = page.ReadText(0, page.CharCount());
  for (int i = 0; i < page.CharCount(); ++i) {
    r.X.push_back(page.GetCharOrigin(i).X);
    r.Y.push_back(page.GetCharOrigin(i).Y);
  }
  return r;
}

// Text lines as a page writer repeats them (long runs of the same operators), and a
// comment of random bytes that does not compress (stored blocks) before the text.
std::string Lines(int ACount) {
  std::string s;
  for (int i = 0; i < ACount; ++i)
    s += "q 0 0 0 rg BT /F1 9 Tf 1 0 0 1 20 " + std::to_string(780 - (i % 90) * 8) + " Tm (line " +
         std::to_string(i) + " of the page) Tj ET Q\n";
  return s;
}

std::string Noise(size_t ALen) {
  std::mt19937 rng(7);
  std::string s = "%";
  for (size_t i = 0; i < ALen; ++i) s += static_cast<char>(0x80 + rng() % 0x7F);
  return s + "\n";
}

TEST(DeflateTest, CompressedContentReadsAsStored) {
  const std::vector<std::string> contents = {
      "BT /F1 12 Tf 10 10 Td (A) Tj ET",
      Lines(40),
      Lines(3000),  // several hundred kilobytes, several deflate blocks
      Noise(200000) + Lines(20),
  };
  for (const std::string& content : contents)
    for (int level : {DeflateUsual, DeflateBest}) {
      SCOPED_TRACE(std::to_string(content.size()) + " bytes, level " + std::to_string(level));
      const TRead stored = Read(Page(content, false, level));
      const TRead packed = Read(Page(content, true, level));
      ASSERT_FALSE(stored.Text.empty());
      EXPECT_EQ(packed.Text, stored.Text);
      EXPECT_EQ(packed.X, stored.X);
      EXPECT_EQ(packed.Y, stored.Y);
      if (content.size() > 1000 && content[0] != '%') EXPECT_LT(DeflateBytes(content, level).size(), content.size() / 4);
    }
  // Nothing at all still makes a valid stream.
  EXPECT_FALSE(DeflateBytes("", DeflateUsual).empty());
}

}  // namespace
