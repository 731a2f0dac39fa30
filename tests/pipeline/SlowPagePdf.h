#pragma once
// A small document whose second page is very slow to interpret: one line of text, then a
// form that draws the next form ten times, nine forms deep, so reading or drawing the
// page paints 10^8 squares (minutes of work) from a file of one kilobyte.

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/AuthoringFixtures.h"

namespace pdft::test {

inline std::vector<uint8_t> SlowSecondPagePdf(int ADepth = 9) {
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >>";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [ 3 0 R 4 0 R ] /Count 2 >>",
      page + " >> /Contents 6 0 R >>",
      page + " /XObject << /X 8 0 R >> >> /Contents 7 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      Stream("", "BT /F1 12 Tf 72 720 Td (The first page reads quickly.) Tj ET"),
      Stream("", "BT /F1 12 Tf 72 720 Td (The second page is slow to read.) Tj ET q /X Do Q"),
  };
  std::string fan;
  for (int i = 0; i < 10; ++i) fan += "/X Do ";
  for (int level = 0; level < ADepth; ++level) {
    const int next = 8 + level + 1;
    if (level + 1 == ADepth)
      objects.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", "0 0 1 1 re f"));
    else
      objects.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /X " +
                                   std::to_string(next) + " 0 R >> >>",
                               fan));
  }
  return BuildPdf(objects);
}

}  // namespace pdft::test
