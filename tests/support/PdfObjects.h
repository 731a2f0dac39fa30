#pragma once
// Joins numbered object bodies into a complete PDF file with a correct cross-reference
// table, for documents that tests and benchmarks build in code. Object i + 1 is
// AObjects[i]; the catalog must be object 1.

#include <cstdio>
#include <string>
#include <vector>

namespace pdft::test {

inline std::string JoinPdfObjects(const std::vector<std::string>& AObjects, const std::string& AHeader = "%PDF-1.7\n",
                                  const std::string& ATrailerExtra = "") {
  std::string out = AHeader;
  std::vector<size_t> offsets;
  for (size_t i = 0; i < AObjects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + AObjects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(AObjects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[32];
    std::snprintf(line, sizeof(line), "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(AObjects.size() + 1) + " /Root 1 0 R " +
         (ATrailerExtra.empty() ? "" : ATrailerExtra + " ") + ">>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  return out;
}

}  // namespace pdft::test
