// Fuzz target: one page through the whole translation: arbitrary PDF in, rule layout,
// translation by a local engine that echoes its input (a Google stand-in on 127.0.0.1),
// composition of the translated page, saving, and reading the saved page back.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/FontconfigInit.h"
#include "core/pdf/PdfFont.h"
#include "core/pipeline/PageCreator.h"
#include "core/pipeline/PdfPageFrame.h"
#include "support/LocalServer.h"

namespace {

const std::string& FontFile() {
  static const std::string font = [] {
    const std::string nanum = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";
    return std::filesystem::exists(nanum) ? nanum : pdft::FindFallbackFontFile("ko");
  }();
  return font;
}

}  // namespace

// fontconfig's configuration lives for the process: load it before the first input, so
// the leak check of each input sees only what that input leaves behind.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pdft::FontconfigReady();
  FontFile();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static pdft::test::TFakeGoogle echo{[](const std::string& AText, const std::string&) { return AText; }};
  auto doc = std::make_unique<pdft::TPdfDocument>();
  try {
    doc->LoadFromBytes(std::vector<uint8_t>(AData, AData + ASize));
  } catch (const pdft::EPdfException&) {
    return 0;
  }
  if (!doc->Active() || doc->PageCount() == 0) return 0;
  try {
    pdft::TPdfPageFrame source;
    source.OpenWithDocument(std::move(doc));
    pdft::TPdfPageFrame target;
    target.Document().NewDocument();
    target.DocumentChanged();
    if (!FontFile().empty()) target.LoadFont(FontFile());
    pdft::TEngineEndpoints endpoints;
    endpoints.Google = echo.BaseUrl();
    pdft::TPageCreator creator(source, target);
    creator.SetPageNumber(1);
    creator.SetLayoutMethod("RULE");
    creator.SetLanguagePair({"en", "ko"});
    creator.SetEndpoints(endpoints);
    if (!creator.Execute()) return 0;
    std::vector<uint8_t> saved = target.Document().SaveToBytes();
    pdft::TPdfDocument back;
    back.LoadFromBytes(saved);
    if (back.PageCount() > 0) back.Pages(0).ReadText(0, back.Pages(0).CharCount());
  } catch (const pdft::EPdfException&) {
  }
  return 0;
}
