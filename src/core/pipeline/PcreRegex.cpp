/*
 * Keeps one compiled PCRE2 pattern for its lifetime and runs searches and literal replacements
 * with it.
 */
#include "core/pipeline/PcreRegex.h"

// Must come before pcre2.h: it makes the unsuffixed names mean the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>
#include <vector>

namespace pdft {

struct TPcreRegex::TImpl {
  pcre2_code* Code = nullptr;
};

TPcreRegex::TPcreRegex(const std::string& APattern, uint32_t AOptions) : FImpl(std::make_unique<TImpl>()) {
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  FImpl->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(APattern.data()), APattern.size(), AOptions,
                              &errorCode, &errorOffset, nullptr);
  // When this throws, the destructor does not run, and none is needed: Code is null and FImpl
  // frees itself.
  if (!FImpl->Code) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(errorCode, buffer, sizeof(buffer));
    throw std::invalid_argument("Invalid regular expression \"" + APattern +
                                "\": " + reinterpret_cast<const char*>(buffer));
  }
}

TPcreRegex::~TPcreRegex() {
  if (FImpl && FImpl->Code) pcre2_code_free(FImpl->Code);
}

bool TPcreRegex::IsMatch(const std::string& ASubject) const {
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(FImpl->Code, nullptr);
  if (!data) return false;
  int rc = pcre2_match(FImpl->Code, reinterpret_cast<PCRE2_SPTR>(ASubject.data()), ASubject.size(), 0, 0, data,
                       nullptr);
  pcre2_match_data_free(data);
  // No match and errors such as an exceeded match limit are both negative codes, so a failed
  // search reads as no match.
  return rc >= 0;
}

std::string TPcreRegex::ReplaceAll(const std::string& ASubject, const std::string& AReplacement) const {
  // Let PCRE2 report the needed size first, then substitute into a buffer of that size.
  const uint32_t options = PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_LITERAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH;
  // The extra unit is for the terminating zero PCRE2 writes.
  std::vector<PCRE2_UCHAR> out(ASubject.size() + 1);
  for (int attempt = 0; attempt < 2; ++attempt) {
    PCRE2_SIZE outLength = out.size();
    int rc = pcre2_substitute(FImpl->Code, reinterpret_cast<PCRE2_SPTR>(ASubject.data()), ASubject.size(), 0,
                              options, nullptr, nullptr, reinterpret_cast<PCRE2_SPTR>(AReplacement.data()),
                              AReplacement.size(), out.data(), &outLength);
    if (rc >= 0) return std::string(reinterpret_cast<const char*>(out.data()), outLength);
    // On this error outLength holds the size needed, so the second attempt fits; on other errors
    // the subject goes back unchanged.
    if (rc != PCRE2_ERROR_NOMEMORY) break;
    out.resize(outLength + 1);
  }
  return ASubject;
}

}  // namespace pdft
