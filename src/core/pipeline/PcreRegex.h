#pragma once
// A compiled Perl-style regular expression (PCRE2, 8-bit, byte-wise: \d is ASCII digits,
// the subject need not be valid UTF-8). A compiled pattern is immutable and may be shared
// between threads; each call makes its own match data.

#include <cstdint>
#include <memory>
#include <string>

namespace pdft {

class TPcreRegex {
public:
  // Throws std::invalid_argument when the pattern does not compile.
  explicit TPcreRegex(const std::string& APattern, uint32_t AOptions = 0);
  ~TPcreRegex();
  TPcreRegex(const TPcreRegex&) = delete;
  TPcreRegex& operator=(const TPcreRegex&) = delete;

  // Whether the pattern matches anywhere in ASubject. Does not throw.
  bool IsMatch(const std::string& ASubject) const;
  // ASubject with every match replaced by AReplacement (taken literally). Does not throw;
  // returns ASubject unchanged should the substitution fail.
  std::string ReplaceAll(const std::string& ASubject, const std::string& AReplacement) const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace pdft
