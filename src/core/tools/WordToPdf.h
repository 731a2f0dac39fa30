#pragma once
// Word-processor documents to PDF through LibreOffice in headless mode. The office program
// is started with an argument vector and a profile folder of its own (so a running office
// session does not take the request over), converts into a private folder, and the PDF is
// moved to its place only when complete; after the time limit the program and everything
// it started are killed. Any thread; the call blocks until the office program is done.

#include <string>

namespace pdft {

struct TWordToPdfOptions {
  std::string Program = "soffice";  // looked up in PATH
  int TimeLimitMs = 120000;
};

// Converts AFileName into AOutput, or when empty into AFileName with the extension ".pdf"
// (an existing file of that name is replaced). AErrorCode 0 and the PDF's name on success;
// AErrorCode -1 and a Korean message on failure: "MS Word 어플리케이션을 실행할 수 없습니다."
// when the office program cannot be started, else what went wrong (unreadable input,
// output folder not writable, time limit reached, a document the office program could not
// convert). Never leaves a partial PDF.
std::string MSWordToPDF(const std::string& AFileName, int& AErrorCode, const std::string& AOutput = "",
                        const TWordToPdfOptions& AOptions = {});

}  // namespace pdft
