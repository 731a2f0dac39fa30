#pragma once
// Run-time binding of the OCR library (Tesseract 5) and its image library (Leptonica).
//
// Both are loaded by file name, at most once per process: first from the folder the
// caller names, then through the system loader (libtesseract.so.5, liblept.so.5). Every
// function of the OCR library's C API is bound by name; a name the library does not export
// is an error ("Error while loading Tesseract function: " + name), and so is a missing
// function of the image library ("Error while loading Leptonica function: " + name).
//
// The tables are private to the OCR folder (TesseractApi.h); this header is what callers
// outside it need.
//
// Thread rule: loading and freeing are serialised by one lock; the bound tables are read
// without locks once loaded and must not be freed while an engine lives.

#include <string>

namespace pdft {

// Loads the OCR library if it is not loaded yet and binds its functions. True only when
// this call loaded it; false when it was loaded already or cannot be loaded. Throws
// std::runtime_error for a missing function (the library is then unloaded again).
bool InitTesseractLib(const std::string& ADllPath);
// The same for the image library.
bool InitLeptonicaLib(const std::string& ADllPath);
void FreeTesseractLib();
void FreeLeptonicaLib();
bool TesseractLibLoaded();
bool LeptonicaLibLoaded();
// Makes the OCR library recognise on the calling thread alone (no OpenMP team); called
// before every recognition. Does nothing when the library is not loaded.
void UseOneOcrThread();
// The OCR library's version text ("5.3.0"); empty when it is not loaded.
std::string TesseractVersion();

// File names the loaders look for (in the named folder, then by the system loader); a
// test may point them elsewhere before the first load.
extern std::string TesseractLibName;
extern std::string LeptonicaLibName;

}  // namespace pdft
