// The Google web translation engine against a local server speaking its wire format.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "core/common/DebugLog.h"
#include "core/engines/GoogleEngine.h"
#include "support/LocalServer.h"

using namespace pdft;
using namespace pdft::test;

namespace {

// Checks the Google web engine from the encoding of the query to the debug log. AskGoogleTranslate
// sends the text as given and reports success as a bool, while GoogleTranslate first puts
// sentences on separate lines and returns the translation itself. Most tests talk to TFakeGoogle,
// whose Expected() repeats the transformation made by the server, so results can be compared
// without fixed strings. The failure tests use a plain server that picks its reply by the start of
// the query, and At() points the engine at either one.
TEngineEndpoints At(const std::string& ABase) {
  TEngineEndpoints E;
  E.Google = ABase;
  return E;
}

const char* const UserAgent =
    "Mozilla/4.0 (compatible;MSIE 6.0;Windows NT 5.1;SV1;.NET CLR 1.1.4322;.NET CLR 2.0.50727;.NET CLR 3.0.04506.30)";

}  // namespace

// The set of characters left alone is particular: !$'()*-.@_ stay, but ~ is escaped to %7E.
// Non-ASCII text is escaped per UTF-8 byte, so 한 gives three escapes.
TEST(GoogleEngine, EncodesQueryValueByteByByte) {
  EXPECT_EQ(GoogleEncode("a Z0!$'()*-.@_"), "a+Z0!$'()*-.@_");
  EXPECT_EQ(GoogleEncode("&=+%/?\"~,\r\n"), "%26%3D%2B%25%2F%3F%22%7E%2C%0D%0A");
  EXPECT_EQ(GoogleEncode("한"), "%ED%95%9C");
}

TEST(GoogleEngine, RequestOnTheWire) {
  TFakeGoogle Google;
  std::string Translated, Error;
  ASSERT_TRUE(AskGoogleTranslate("Hello world. 100% (sure)!", "en", "ko", Translated, Error, At(Google.BaseUrl())));
  EXPECT_EQ(Error, "");
  auto Req = Google.Server().LastRequest();
  EXPECT_EQ(Req.Method, "GET");
  EXPECT_EQ(Req.Path, "/translate_a/single");
  // QueryKeys keeps the order of arrival, so this also fixes the order of the parameters.
  EXPECT_EQ(Req.QueryKeys(), (std::vector<std::string>{"client", "dt", "sl", "tl", "q"}));
  EXPECT_EQ(Req.RawQuery, "client=gtx&dt=t&sl=en&tl=ko&q=Hello+world.+100%25+(sure)!");
  EXPECT_EQ(Req.Header("User-Agent"), UserAgent);
  EXPECT_EQ(Translated, Google.Expected("Hello world. 100% (sure)!"));
}

TEST(GoogleEngine, GoogleTranslateSendsOneSentencePerLine) {
  TFakeGoogle Google;
  std::string Error;
  std::string Out = GoogleTranslate("One. Two!", "en", "ko", Error, At(Google.BaseUrl()));
  EXPECT_EQ(Error, "");
  // Each sentence gets a "\r\n" and one more closes the text, hence the two at the end. A text
  // without a sentence end, such as "abc", gets only the closing one.
  EXPECT_EQ(Google.Server().LastRequest().QueryValue("q"), "One.\r\nTwo!\r\n\r\n");
  EXPECT_EQ(Out, Google.Expected("One.\r\nTwo!\r\n\r\n"));
}

TEST(GoogleEngine, ParsesReplyTable) {
  struct TCase {
    std::string Reply, Expected;
  };
  const TCase Cases[] = {
      {R"([[["Hallo ","Hello ",null,null,10],["Welt","World",null,null,10]],null,"en"])", "Hallo Welt"},
      {R"([[["Er sagte \"ja\"\n","He said \"yes\"\n"],["\u00e4\ud83d\ude00 \\ \/","x"]],null,"en"])",
       "Er sagte \"ja\"\n\xC3\xA4\xF0\x9F\x98\x80 \\ /"},
      {R"([[["a, b","x, y"]],null,"en",null,null,[["ignored"]]])", "a, b"},
      {R"([[["lone \ud800 surrogate","s"]]])", "lone \xEF\xBF\xBD surrogate"},
      {R"([])", ""},
      {R"([[["unterminated)", "unterminated"},
  };
  for (const auto& C : Cases) EXPECT_EQ(ParseGoogleReply(C.Reply), C.Expected) << C.Reply;
}

TEST(GoogleEngine, MissingLanguageMakesNoRequest) {
  TFakeGoogle Google;
  // One pair lacks the source language and the other the target. Both must fail before a request
  // is made, and the old translation must be cleared.
  for (auto [S, T] : {std::pair<std::string, std::string>{"", "ko"}, {"en", ""}}) {
    std::string Translated = "old", Error = "old";
    EXPECT_FALSE(AskGoogleTranslate("text", S, T, Translated, Error, At(Google.BaseUrl())));
    EXPECT_EQ(Error, "missing language parameter");
    EXPECT_EQ(Translated, "");
  }
  std::string Translated, Error = "old";
  // Empty text also returns false but leaves Error empty, so false alone does not mean that
  // something went wrong.
  EXPECT_FALSE(AskGoogleTranslate("", "en", "ko", Translated, Error, At(Google.BaseUrl())));
  EXPECT_EQ(Error, "");
  EXPECT_EQ(Google.Server().RequestCount(), 0u);
}

TEST(GoogleEngine, FailureTable) {
  TLocalServer Server;
  Server.Get("/translate_a/single", [](const httplib::Request& Req, httplib::Response& Res) {
    const std::string Q = Req.get_param_value("q");
    // Compares only the start, because GoogleTranslate adds a line break: the text "429" arrives
    // as "429\r\n".
    if (Q.rfind("429", 0) == 0) Res.status = 429;
    else if (Q.rfind("500", 0) == 0) Res.status = 500;
    else if (Q.rfind("403", 0) == 0) Res.status = 403;
    else if (Q.rfind("401", 0) == 0) Res.status = 401;
    else if (Q.rfind("html", 0) == 0) Res.set_content("<html>blocked</html>", "text/html");
    else if (Q.rfind("badutf8", 0) == 0) Res.set_content("[[[\"\xFF\xFE\",\"x\"]]]", "application/json");
    else if (Q.rfind("nostrings", 0) == 0) Res.set_content("[[[[", "application/json");
    else if (Q.rfind("emptystrings", 0) == 0) Res.set_content(R"([[["","x"],[" \n","y"]],null,"en"])", "application/json");
    else if (Q.rfind("emptyarray", 0) == 0) Res.set_content("[]", "application/json");
    else Res.set_content(R"([[["ok","x"]]])", "application/json");
  });
  Server.Start();
  const std::string Fail = "Google 번역 요청 실패: ";
  struct TCase {
    std::string Text, Message;
  };
  // Status 429 has its own advice, and the other statuses share one message. "html" and "badutf8"
  // arrive with status 200 yet count as failed requests. "emptystrings" does hold strings, but
  // they are empty or whitespace, so it is treated like a reply without a translation.
  const TCase Cases[] = {
      {"429", Fail + "\r" + "너무 잦은 번역 요청으로 요청이 거부당했습니다." + "\r" + "나중에 다시 요청하거나 다른 번역엔진을 사용해 주세요."},
      {"500", Fail + "번역 요청 중 에러가 발생했습니다."},
      {"403", Fail + "번역 요청 중 에러가 발생했습니다."},
      {"401", Fail + "번역 요청 중 에러가 발생했습니다."},
      {"html", Fail + "번역 요청 중 에러가 발생했습니다."},
      {"badutf8", Fail + "번역 요청 중 에러가 발생했습니다."},
      {"nostrings", Fail + "응답에 번역문이 없습니다."},
      {"emptystrings", Fail + "응답에 번역문이 없습니다."},
      {"emptyarray", Fail + "응답에 번역문이 없습니다."},
  };
  for (const auto& C : Cases) {
    std::string Error;
    EXPECT_EQ(GoogleTranslate(C.Text, "en", "ko", Error, At(Server.BaseUrl())), "") << C.Text;
    EXPECT_EQ(Error, C.Message) << C.Text;
  }
}

TEST(GoogleEngine, RefusedConnectionGivesSocketMessage) {
  std::string Error;
  EXPECT_EQ(GoogleTranslate("Hello", "en", "ko", Error, At(RefusedBaseUrl())), "");
  ASSERT_EQ(Error.rfind("Google 번역 요청 실패: ", 0), 0u) << Error;
  EXPECT_GT(Error.size(), std::string("Google 번역 요청 실패: ").size());
  EXPECT_NE(Error.find("onnect"), std::string::npos) << Error;  // libcurl's "Couldn't connect"/"Failed to connect"
}

TEST(GoogleEngine, DownloadTextSplitsLinesAndRaises) {
  TLocalServer Server;
  Server.Get("/lines", [](const httplib::Request&, httplib::Response& Res) { Res.set_content("a\r\nb\nc\rd", "text/plain"); });
  Server.Get("/429", [](const httplib::Request&, httplib::Response& Res) { Res.status = 429; });
  Server.Start();
  // "\r\n", "\n" and a lone "\r" each end a line, and "\r\n" counts once, so no empty entry
  // appears between a and b.
  EXPECT_EQ(DownloadText(Server.BaseUrl() + "lines"), (std::vector<std::string>{"a", "b", "c", "d"}));
  // EXPECT_THROW checks only the type. The inner catch checks the text and rethrows, so that the
  // outer check still sees the exception.
  EXPECT_THROW(
      {
        try {
          DownloadText(Server.BaseUrl() + "429");
        } catch (const ETooManyRequest& E) {
          EXPECT_STREQ(E.what(), "429 Too Many Requests");
          throw;
        }
      },
      ETooManyRequest);
  EXPECT_THROW(DownloadText(Server.BaseUrl() + "missing"), std::runtime_error);
}

TEST(GoogleEngine, WritesOneDebugLineForSuccessAndFailure) {
  std::string Path = std::string(PDFT_BINARY_DIR) + "/google_debug_log_test.txt";
  // Removes a file left by an earlier run, so that old lines cannot be counted.
  std::remove(Path.c_str());
  ASSERT_TRUE(EnableDebugLog(Path));
  TFakeGoogle Google;
  std::string Error;
  std::string Out = GoogleTranslate("abc", "en", "ko", Error, At(Google.BaseUrl()));
  // The empty source language fails before any request, which gives the log its failure line.
  GoogleTranslate("abc", "", "ko", Error, At(Google.BaseUrl()));
  // The log is turned off before the file is read, and this also keeps later tests from writing to
  // it.
  DisableDebugLog();
  std::ifstream In(Path);
  std::string L1, L2, L3;
  std::getline(In, L1);
  std::getline(In, L2);
  // A third line must not exist: one call writes one line, whether it succeeds or fails.
  EXPECT_FALSE(std::getline(In, L3));
  // The line break at the end of the translation is logged as the four characters \r\n; a real
  // break would split the entry in two.
  EXPECT_NE(L1.find("Translation: " + Google.Expected("abc") + "\\r\\n"), std::string::npos) << L1;
  EXPECT_NE(L2.find("AskGoogleTranslate failed: missing language parameter"), std::string::npos) << L2;
  std::remove(Path.c_str());
}
