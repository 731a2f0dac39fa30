#pragma once
// What the "translate" and "layout" commands share: the settings and options that
// configure a page composer, the page range prompt's reading, and the layout model.

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "core/ocr/OcrSetup.h"
#include "core/settings/TranslationTypes.h"

namespace pdft {
class TOnnxModel;
class TOnnxRuntime;
class TPageCreator;
class TPdfPageFrame;
}  // namespace pdft

namespace pdft::cli {

// Everything a page composer is configured with, read from the settings (--config DIR)
// and overridden by the command's options.
struct TTranslateSetup {
  TTranslationOption Option;
  double LanguageScale = 1.0;
  std::string TargetLangCode;
  std::filesystem::path FontFile;  // empty when no font was found
  int FixedFontSize = 0;           // 0 = per block
  bool Figure = false;
  bool Table = false;
  bool NoFormImage = true;
  std::string LayoutMethod;  // "AI" or "RULE" (or whatever is stored)
  bool LayoutIsAI = false;
  std::filesystem::path ModelFile;
  int LayoutThreads = 0;  // intra-op threads of the layout model (0: the library's choice)
  int Concurrency = 4;    // pages in flight (--jobs, "Concurrency")
  bool LayoutFallback = false;
  TOcrSetup Ocr;  // scanned pages are recognised first  // the model method was only the built-in default and no model exists
};

// Reads the settings named by --config (or the default folder) and applies --engine,
// --source, --target, --layout and --model. When no method is given or stored and no
// layout model is installed, the rules are used (LayoutFallback). Throws ECliUsage for an unknown engine,
// language or layout method.
TTranslateSetup ReadTranslateSetup(const TCliArgs& AArgs);

// The layout model and the runtime it needs.
struct TLayoutModel {
  std::unique_ptr<TOnnxRuntime> Runtime;
  std::unique_ptr<TOnnxModel> Model;
  ~TLayoutModel();
};
// Why --report AReport cannot be used, in one Korean line ("" when it can): it names the
// source or the output file, or its folder is missing or not writable.
std::string ReportPathProblem(const std::string& AReport, const std::string& ASource, const std::string& AOutput);

// Loads the layout model; on failure writes the reason to AErr and returns null (translate
// and layout then end before any page). AThreads: intra-op threads, 0 or less for the
// library's choice. Does not throw.
std::unique_ptr<TLayoutModel> LoadLayoutModel(const std::filesystem::path& AFile, std::ostream& AErr, int AThreads);

// Sets every property of a composer but the page number.
void ConfigureCreator(TPageCreator& ACreator, const TTranslateSetup& ASetup, TPdfPageFrame& ASource,
                      const TLayoutModel* AModel);

// A page range as the document translation's prompt reads it: without "-", the number
// (or ACurrentPage when it is not one) is first and last page; with "-", the number before
// it (1 when none) and after it (APageCount when none). The last page is lowered to
// APageCount; the first is not checked, so a first page above the last gives no pages.
// No range given: all pages.
struct TPageRange {
  int First = 1;
  int Last = 0;
};
TPageRange ParsePageRange(const std::optional<std::string>& AText, int APageCount, int ACurrentPage);
// Whether AText is a page range as the command line writes it: N, FIRST-LAST, FIRST- or -LAST
// (page numbers in decimal digits, blanks around them allowed).
bool IsPageRangeText(const std::string& AText);

// "-o X" written as "--output X", so TCliArgs sees it as an option.
std::vector<std::string> NormalizeOutputOption(const std::vector<std::string>& AArgs);

}  // namespace pdft::cli
