/*
 * Tests UTF-8 checking and repair: first on single sequences with known results, then on a value
 * read from an ini file and passed to nlohmann::json, whose dump rejects invalid text by default.
 */
#include "core/settings/Utf8Text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "SettingsTestSupport.h"
#include "core/settings/IniFile.h"

using namespace pdft;

namespace {

TEST(Utf8Text, ValidTextIsUnchangedAndInvalidBytesAreReplaced) {
  // Bytes that can't begin or continue a sequence get one U+FFFD each, so C0 AF gives two, while
  // the cut-off E2 82 gives one. The explicit length 10 keeps the text after the embedded zero.
  const std::pair<std::string, std::string> Cases[] = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"한국어 日本語 \xF0\x9F\x98\x80", "한국어 日本語 \xF0\x9F\x98\x80"},
      {std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},              // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"\xE2\x82", "\xEF\xBF\xBD"},                          // truncated: one maximal bad subpart
      {"\xE2\x82x", "\xEF\xBF\xBDx"},
      {"\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& [In, Want] : Cases) {
    EXPECT_EQ(MakeValidUtf8(In), Want);
    EXPECT_TRUE(IsValidUtf8(MakeValidUtf8(In)));
    // Unchanged text is the sign of valid input, so the table needs no separate validity column.
    EXPECT_EQ(IsValidUtf8(In), In == Want);
  }
}

TEST(Utf8Text, ValuesFromADamagedFileSerialiseAsJson) {
  pdft::test::TTempDir Dir;
  std::string Bytes = "[S]\nV=";
  // Bytes 1 to 255 without the line breaks, which would end the value. In ascending order no lead
  // byte is followed by a continuation byte, so the high bytes are invalid.
  for (int I = 1; I < 256; ++I)
    if (I != '\n' && I != '\r') Bytes += static_cast<char>(I);
  pdft::test::WriteAll(Dir / "a.ini", Bytes + "\n");
  TIniFile Ini(Dir / "a.ini");
  std::string V = Ini.ReadString("S", "V", "");
  EXPECT_THROW((void)nlohmann::json(V).dump(), nlohmann::json::type_error);
  EXPECT_NO_THROW((void)nlohmann::json(MakeValidUtf8(V)).dump());
}

}  // namespace
