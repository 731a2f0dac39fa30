#pragma once
// Small PDF fixtures for tests, built in memory with TPdfSampleBuilder (hand-written
// content streams in the base-14 fonts, rewritten by MuPDF). Header-only so other test
// areas can include it: #include "pdf/PdfFixtures.h".

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/pdf/PdfSampleBuilder.h"

namespace pdft::testing {

// A fresh folder under the system's temporary folder, removed with its files at the end.
class TTempDir {
public:
  TTempDir() {
    static std::atomic<int> counter{0};
    FPath = std::filesystem::temp_directory_path() /
            ("pdft-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(FPath);
    std::filesystem::create_directories(FPath);
  }
  ~TTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  const std::filesystem::path& Path() const { return FPath; }
  std::string File(const std::string& AName) const { return (FPath / AName).string(); }

private:
  std::filesystem::path FPath;
};

inline void WriteBytes(const std::string& AFile, const std::vector<uint8_t>& ABytes) {
  std::ofstream f(AFile, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(ABytes.data()), static_cast<std::streamsize>(ABytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::string& AFile) {
  std::ifstream f(AFile, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> BytesOf(const std::string& AText) { return std::vector<uint8_t>(AText.begin(), AText.end()); }

// One US-letter page with the given lines, each in Helvetica 12 starting at x 72, the
// first at y 720, 20 points apart.
inline TPdfSampleBuilder TextDocument(const std::vector<std::string>& ALines, int APages = 1) {
  TPdfSampleBuilder b;
  for (int p = 0; p < APages; ++p) {
    TPdfSamplePage page;
    double y = 720;
    for (const auto& l : ALines) {
      page.Texts.push_back({72, y, 12, l, "Helvetica"});
      y -= 20;
    }
    b.Pages.push_back(page);
  }
  return b;
}

// A page whose content is one black square of ASide points with its lower-left corner at
// (AX, AY) in user space, on the given media box, crop box and rotation.
inline TPdfSamplePage SquarePage(double AX, double AY, double ASide, TPdfRect AMediaBox, TPdfRect ACropBox,
                                 int ARotate) {
  TPdfSamplePage p;
  p.MediaBox = AMediaBox;
  p.CropBox = ACropBox;
  p.Rotate = ARotate;
  p.ExtraContent = "0 g " + std::to_string(AX) + " " + std::to_string(AY) + " " + std::to_string(ASide) + " " +
                   std::to_string(ASide) + " re f\n";
  return p;
}

// Damaged copies of a file: cut at AKeep bytes, or with a run of bytes overwritten.
inline std::vector<uint8_t> Truncated(const std::vector<uint8_t>& ABytes, size_t AKeep) {
  return std::vector<uint8_t>(ABytes.begin(), ABytes.begin() + std::min(AKeep, ABytes.size()));
}
inline std::vector<uint8_t> Scrambled(std::vector<uint8_t> ABytes, size_t AFrom, size_t ACount, uint32_t ASeed) {
  for (size_t i = AFrom; i < AFrom + ACount && i < ABytes.size(); ++i) {
    ASeed = ASeed * 1103515245u + 12345u;
    ABytes[i] = static_cast<uint8_t>(ASeed >> 16);
  }
  return ABytes;
}

}  // namespace pdft::testing
