// Content stream numbers: the quick form for single-precision values prints exactly what
// printing the value to four decimals (and trimming its zeros) prints, ties included.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/pdf/PdfContentNumber.h"

using namespace pdft;

namespace {

std::string Printed(double v) {
  if (std::fabs(v) < 1e-6) return "0";
  char buf[400];
  char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4).ptr;
  while (end > buf && end[-1] == '0') --end;
  if (end > buf && end[-1] == '.') --end;
  return std::string(buf, end);
}

std::string Quick(double v) {
  std::string s;
  AppendContentNumber(s, v);
  return s;
}

TEST(ContentNumberTest, SameAsPrintedToFourDecimals) {
  std::vector<double> values = {0, -0.0, 1e-7, -1e-7, 1e-6, 4e-5, -4e-5, 5e-5, -5e-5, 0.5, 1, -1, 12.5, 100, -100,
                                0.1, 0.2, 0.3, 1.0 / 3, 595.28, 841.89, 1e9, -1e9, 3e9, 1e20, 123456.789,
                                0.00015, 2.00005, 1 / 255.0, 254 / 255.0};
  // Every tie (v * 10^4 ends in exactly .5: odd multiples of 1/32) over a range, either sign.
  for (int k = 1; k < 200000; k += 2) {
    values.push_back(k / 32.0);
    values.push_back(-k / 32.0);
  }
  // Single-precision values of every magnitude a page has, and their neighbours.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(-1, 1);
  for (int i = 0; i < 300000; ++i) {
    const float f = unit(rng) * std::pow(10.0f, static_cast<float>(i % 9) - 4);
    values.push_back(f);
    values.push_back(std::nextafter(f, 1e30f));
    values.push_back(std::nextafter(f, -1e30f));
  }
  // Colour components as the writer prints them, and values of double precision.
  for (int c = 0; c < 256; ++c) values.push_back(c / 255.0);
  std::uniform_real_distribution<double> wide(-2000, 2000);
  for (int i = 0; i < 20000; ++i) values.push_back(wide(rng));
  int wrong = 0;
  for (double v : values)
    if (Quick(v) != Printed(v) && ++wrong <= 10) ADD_FAILURE() << v << ": " << Quick(v) << " != " << Printed(v);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(Quick(-4e-5), "-0");
  EXPECT_EQ(Quick(12.5), "12.5");
  EXPECT_EQ(Quick(100), "100");
  EXPECT_EQ(Quick(1 / 32.0), "0.0312");  // ties go to the even digit
}

}  // namespace
