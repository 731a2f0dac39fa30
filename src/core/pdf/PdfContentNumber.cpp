#include "core/pdf/PdfContentNumber.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace pdft {

namespace {

// Any double in fixed notation, rounded to four decimals as printf does.
void AppendPrinted(std::string& AOut, double v) {
  char buf[400];  // room for any double in fixed notation
  char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4).ptr;
  while (end > buf && end[-1] == '0') --end;
  if (end > buf && end[-1] == '.') --end;
  AOut.append(buf, end);
}

}  // namespace

void AppendContentNumber(std::string& AOut, double v) {
  if (std::fabs(v) < 1e-6) {
    AOut += '0';
    return;
  }
  // Most values come from single-precision coordinates. For those, v * 10^4 is exact in
  // double (24 bits of mantissa times 625 * 16), so rounding it to an integer, ties to
  // even, rounds v's decimal value exactly as the printed form does; other values are
  // printed.
  if (!(std::fabs(v) < 1e9) || static_cast<double>(static_cast<float>(v)) != v) {
    AppendPrinted(AOut, v);
    return;
  }
  const double scaled = std::fabs(v) * 10000.0;
  const double whole = std::floor(scaled);
  const double rest = scaled - whole;  // exact
  uint64_t n = static_cast<uint64_t>(whole);
  if (rest > 0.5 || (rest == 0.5 && (n & 1))) ++n;
  char buf[32];
  char* p = buf + sizeof buf;
  unsigned fraction = static_cast<unsigned>(n % 10000);
  uint64_t integer = n / 10000;
  // The fraction without its trailing zeros.
  int digits = 4;
  while (digits > 0 && fraction % 10 == 0) {
    fraction /= 10;
    --digits;
  }
  for (int i = 0; i < digits; ++i) {
    *--p = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  if (digits > 0) *--p = '.';
  do {
    *--p = static_cast<char>('0' + integer % 10);
    integer /= 10;
  } while (integer > 0);
  if (v < 0) *--p = '-';
  AOut.append(p, buf + sizeof buf);
}

}  // namespace pdft
