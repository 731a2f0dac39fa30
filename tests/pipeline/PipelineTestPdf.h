#pragma once
// Builds small one-page PDFs with Helvetica text at known positions, for the pipeline
// tests. Positions are PDF points (y upwards, baseline origin of the text).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>
#include "support/PdfObjects.h"

namespace pdft::test {

struct TPdfTextItem {
  double X = 0;
  double Y = 0;
  double Size = 12;
  std::string Text;  // ASCII; "(", ")" and "\" are escaped
};

inline std::string EscapePdfString(const std::string& S) {
  std::string out;
  for (char c : S) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// A complete PDF file (one page of AWidth x AHeight points) as bytes.
inline std::string MakeTextPdf(const std::vector<TPdfTextItem>& AItems, double AWidth = 612, double AHeight = 792) {
  std::string content;
  for (const auto& item : AItems) {
    char head[128];
    std::snprintf(head, sizeof(head), "BT /F1 %.2f Tf %.2f %.2f Td (", item.Size, item.X, item.Y);
    content += head + EscapePdfString(item.Text) + ") Tj ET\n";
  }
  char box[96];
  std::snprintf(box, sizeof(box), "[0 0 %.2f %.2f]", AWidth, AHeight);
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + box +
          " /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  };
  std::string pdf = JoinPdfObjects(objects, "%PDF-1.4\n");
  return pdf;
}

// Writes the PDF into the build folder and returns its path. The name gets the process id,
// since the test runner may run several test processes at once.
inline std::string WriteTextPdf(const std::string& AName, const std::vector<TPdfTextItem>& AItems) {
  const std::filesystem::path dir = std::filesystem::path(PDFT_BINARY_DIR) / "test-output" / "pipeline";
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / (std::to_string(::getpid()) + "-" + AName);
  std::ofstream out(file, std::ios::binary);
  out << MakeTextPdf(AItems);
  return file.string();
}

}  // namespace pdft::test
