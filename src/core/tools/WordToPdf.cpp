/*
 * Turns a word-processor file into a PDF: the paths are checked, the office program runs in a
 * scratch folder, and the PDF found there is copied to the target. Failures met on the way become
 * error code -1 and a message in place of the PDF's name. The path checks come first, so a bad
 * path is reported without starting the program. The scratch folder is deleted when the conversion
 * function returns, so the result has to be read out before that.
 */
#include "core/tools/WordToPdf.h"

#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <vector>

#include "core/common/ChildProcess.h"
#include "core/tools/ToolFiles.h"

namespace pdft {

namespace fs = std::filesystem;

namespace {

// A file URL with every byte outside the unreserved set and "/" percent-encoded.
std::string FileUrl(const std::string& APath) {
  static const char* hex = "0123456789ABCDEF";
  std::string url = "file://";
  // The bytes are taken unsigned because isalnum and the index into hex need non-negative values;
  // the UTF-8 byte 0xED picks hex[14] and hex[13] and gives %ED.
  for (unsigned char c : APath) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

// The office program's own complaint, when it printed one ("Error: source file could not be loaded").
std::string ErrorLine(const std::string& AOutput) {
  std::istringstream in(AOutput);
  std::string line;
  while (std::getline(in, line))
    if (line.find("Error") != std::string::npos || line.find("error") != std::string::npos) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      return line;
    }
  return {};
}

class TTempFolder {
public:
  TTempFolder() {
    std::string tmpl = (fs::temp_directory_path() / "pdft-office-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a writable copy with a closing zero;
    // on failure FPath stays empty, which the caller tests.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    if (::mkdtemp(name.data())) FPath = name.data();
  }
  ~TTempFolder() {
    // The error_code overload reports a failed deletion without throwing out of the destructor.
    std::error_code ec;
    if (!FPath.empty()) fs::remove_all(FPath, ec);
  }
  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
};

}  // namespace

std::string MSWordToPDF(const std::string& AFileName, int& AErrorCode, const std::string& AOutput,
                        const TWordToPdfOptions& AOptions) {
  AErrorCode = 0;
  auto fail = [&](const std::string& AMessage) {
    AErrorCode = -1;
    return AMessage;
  };
  std::error_code ec;
  if (!fs::is_regular_file(AFileName, ec)) return fail(ToolFileName(AFileName) + " 파일을 읽을 수 없습니다.");
  const std::string target = AOutput.empty() ? ReplaceExtension(AFileName, ".pdf") : AOutput;
  try {
    CheckNotTheInput(AFileName, target);
    CheckOutputFile(target);
  } catch (const ETool& e) {
    return fail(e.what());
  }
  TTempFolder temp;
  if (temp.Path().empty()) return fail("임시 폴더를 만들 수 없습니다.");
  const std::string profile = temp.Path() + "/profile";
  const std::string outDir = temp.Path() + "/out";
  fs::create_directory(outDir, ec);
  // An absolute path starts with a slash, so a file called -x.doc is not taken for an option.
  const std::string input = fs::absolute(AFileName, ec).lexically_normal().string();
  const std::vector<std::string> args{AOptions.Program,
                                      "-env:UserInstallation=" + FileUrl(profile),
                                      "--headless",
                                      "--invisible",
                                      "--norestore",
                                      "--nologo",
                                      "--nodefault",
                                      "--nolockcheck",
                                      "--convert-to",
                                      "pdf",
                                      "--outdir",
                                      outDir,
                                      input};
  const TChildProcessResult run = RunChildProcess(args, AOptions.TimeLimitMs);
  if (!run.Started) return fail("MS Word 어플리케이션을 실행할 수 없습니다.");
  // The limit is rounded up to whole seconds: 1500 ms is reported as 2.
  if (run.TimedOut)
    return fail("LibreOffice가 " + std::to_string((AOptions.TimeLimitMs + 999) / 1000) +
                "초 안에 변환을 끝내지 못해 중단했습니다.");
  std::string produced;
  for (const auto& entry : fs::directory_iterator(outDir, ec))
    if (entry.is_regular_file(ec) && entry.path().extension() == ".pdf") produced = entry.path().string();
  // Success is judged by the PDF in outDir, not by an exit code; without one, the program's own
  // error line is added to the message if it printed any.
  if (produced.empty()) {
    const std::string detail = ErrorLine(run.Output);
    return fail("LibreOffice가 " + ToolFileName(AFileName) + " 파일을 PDF로 변환하지 못했습니다." +
                (detail.empty() ? std::string() : " (" + detail + ")"));
  }
  try {
    WriteFileAtomically(target, ReadFileBytes(produced));
  } catch (const ETool& e) {
    return fail(e.what());
  }
  return target;
}

}  // namespace pdft
