#pragma once
// Where the OCR engine's files are found on this system.

#include <filesystem>
#include <string>

namespace pdft {

// The folder with the language data for ALanguage ("kor+eng": every part must be there):
// AAppTessdata (the application's "tessdata", beside it or in its data folder) first, then
// the folder named by TESSDATA_PREFIX (itself or its "tessdata"), then the system's
// /usr/share/tesseract-ocr/5/tessdata. Empty when none holds all the parts.
std::string FindTessdataDir(const std::filesystem::path& AAppTessdata, const std::string& ALanguage);

// The folder searched first for the OCR libraries: the application's "Tesseract" folder.
std::string OcrLibraryDir(const std::filesystem::path& AAppTesseractDir);

}  // namespace pdft
