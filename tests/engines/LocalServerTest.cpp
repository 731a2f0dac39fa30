// The local test servers themselves: capture, fake Google replies, refused and silent ports.
#include <gtest/gtest.h>

#include "support/LocalServer.h"

using namespace pdft::test;

// Tests the helpers that the engine tests rely on, so that a failure there can be blamed on the
// engine. TLocalServer is checked for recording requests as they arrived, including unrouted and
// failing ones, and for counting them with recording switched off. TFakeGoogle is checked for its
// per-line transformation and its exact JSON. The last test covers the two kinds of dead port, one
// that refuses and one that never answers.
TEST(LocalServer, CapturesRequestInOrderAndRaw) {
  TLocalServer Server;
  Server.Post("/echo", [](const httplib::Request& Req, httplib::Response& Res) { Res.set_content(Req.body, "text/plain"); });
  Server.Start();
  httplib::Client Client("127.0.0.1", Server.Port());
  // Stops the client from re-encoding the address, so %41 and + go out exactly as written and
  // RawQuery can be compared with them.
  Client.set_url_encode(false);
  auto Res = Client.Post("/echo?b=2&a=%41+x", httplib::Headers{{"X-Test", "yes"}}, "hello", "text/plain");
  ASSERT_TRUE(Res);
  EXPECT_EQ(Res->status, 200);
  EXPECT_EQ(Res->body, "hello");
  auto Req = Server.LastRequest();
  EXPECT_EQ(Req.Method, "POST");
  EXPECT_EQ(Req.Path, "/echo");
  EXPECT_EQ(Req.RawQuery, "b=2&a=%41+x");
  EXPECT_EQ(Req.QueryKeys(), (std::vector<std::string>{"b", "a"}));
  // QueryValue decodes where RawQuery does not: %41 becomes A and + becomes a space.
  EXPECT_EQ(Req.QueryValue("a"), "A x");
  // Sent as "X-Test" and found as "x-test": header lookup ignores case.
  EXPECT_EQ(Req.Header("x-test"), "yes");
  EXPECT_EQ(Req.Body, "hello");
  EXPECT_EQ(Server.RequestCount(), 1u);
}

TEST(LocalServer, UnroutedRequestIsCapturedToo) {
  TLocalServer Server;
  Server.Start();
  httplib::Client Client("127.0.0.1", Server.Port());
  auto Res = Client.Get("/nothing");
  ASSERT_TRUE(Res);
  EXPECT_EQ(Res->status, 404);
  EXPECT_EQ(Server.LastRequest().Path, "/nothing");
  EXPECT_EQ(Server.RequestCount(), 1u);
}

TEST(LocalServer, FailingHandlerIsCapturedOnce) {
  TLocalServer Server;
  Server.Post("/fail", [](const httplib::Request&, httplib::Response& Res) { Res.status = 500; });
  Server.Start();
  httplib::Client Client("127.0.0.1", Server.Port());
  auto Res = Client.Post("/fail", "x", "text/plain");
  ASSERT_TRUE(Res);
  EXPECT_EQ(Res->status, 500);
  // An error status must not lead to a second record of the same request.
  EXPECT_EQ(Server.RequestCount(), 1u);
  EXPECT_EQ(Server.LastRequest().Body, "x");
}

TEST(LocalServer, FakeGoogleAnswersPerLine) {
  TFakeGoogle Google;
  httplib::Client Client("127.0.0.1", Google.Server().Port());
  auto Res = Client.Get("/translate_a/single?client=gtx&dt=t&sl=en&tl=ko&q=ab%0D%0A%3Cp%3Ec");
  ASSERT_TRUE(Res);
  auto J = nlohmann::json::parse(Res->body);
  // The query holds "ab", CR LF and "<p>c", so two segments come back, and the first keeps its
  // line break.
  ASSERT_EQ(J[0].size(), 2u);
  EXPECT_EQ(J[0][0][0], "가각\r\n");
  EXPECT_EQ(J[0][1][0], "<p>갂");
  EXPECT_EQ(Google.Expected("ab\r\n<p>c"), "가각\r\n<p>갂");
  // Letters inside tags and in the entity &lt; stay, while the free letters a, b and c change. The
  // & before a space starts no entity, so the c after it is still transformed.
  EXPECT_EQ(FakeHangulTransform("<p id=\"1\">a &lt; b & c;</p>"), "<p id=\"1\">가 &lt; 각 & 갂;</p>");
  EXPECT_EQ(Google.Endpoints().Google, Google.BaseUrl());
  EXPECT_NE(Google.Endpoints().OpenAI.find("127.0.0.1"), std::string::npos);
}

// The fake writes its replies by hand: byte for byte what nlohmann::json writes.
TEST(LocalServer, FakeGoogleReplyIsCompactJson) {
  // The appended bytes test the escaping of control characters: JSON requires escapes for 01 and
  // 1F but not for 7F.
  TFakeGoogle Google([](const std::string& T, const std::string&) { return T + "\x01\x1f\x7f"; });
  // The text with a NUL passes its length of 8, since a plain literal would end at the NUL. The
  // last entry holds invalid UTF-8.
  const std::vector<std::string> Texts = {
      "", "a", "a\nb\n", "\n\n", "quote \" back \\ slash / tab\t cr\r ff\f bs\b", "한국어 テキスト 😀\n",
      std::string("nul\0byte", 8), "broken \xC3\x28 and \xED\xA0\x80 \xFF"};
  for (const std::string& Text : Texts)
    for (const std::string& Source : {std::string("en"), std::string("a\"b\xFF")}) {
      nlohmann::json Array = nlohmann::json::array();
      size_t Start = 0;
      while (Start < Text.size()) {
        const size_t Nl = Text.find('\n', Start);
        // A line includes its "\n", and a last line without one runs to the end: "a\nb" gives
        // "a\n" and "b". Empty text gives no lines at all.
        const size_t End = Nl == std::string::npos ? Text.size() : Nl + 1;
        const std::string Line = Text.substr(Start, End - Start);
        Array.push_back({Line + "\x01\x1f\x7f", Line, nullptr, nullptr, 10});
        Start = End;
      }
      const std::string Expected =
          nlohmann::json::array({Array, nullptr, Source}).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      EXPECT_EQ(Google.Reply(Text, Source, "ko"), Expected) << Text;
    }
}

TEST(LocalServer, CaptureCanBeTurnedOff) {
  TFakeGoogle Google;
  Google.Server().CaptureRequests(false);
  httplib::Client Client("127.0.0.1", Google.Server().Port());
  ASSERT_TRUE(Client.Get("/translate_a/single?client=gtx&dt=t&sl=en&tl=ko&q=a"));
  ASSERT_TRUE(Client.Get("/nothing"));
  // The count goes on while recording is off, even for a path without a route; only the stored
  // requests stay empty.
  EXPECT_EQ(Google.Server().RequestCount(), 2u);
  EXPECT_TRUE(Google.Server().Requests().empty());
  Google.Server().CaptureRequests(true);
  ASSERT_TRUE(Client.Get("/translate_a/single?client=gtx&dt=t&sl=en&tl=ko&q=b"));
  EXPECT_EQ(Google.Server().RequestCount(), 3u);
  EXPECT_EQ(Google.Server().LastRequest().QueryValue("q"), "b");
}

TEST(LocalServer, RefusedAndSilentPorts) {
  httplib::Client Refused("127.0.0.1", UnusedLocalPort());
  EXPECT_FALSE(Refused.Get("/"));
  TSilentServer Silent;
  httplib::Client Client("127.0.0.1", Silent.Port());
  // 200000 microseconds, or 0.2 seconds: the silent server accepts but sends nothing, so only this
  // timeout ends the call.
  Client.set_read_timeout(0, 200000);
  EXPECT_FALSE(Client.Get("/"));
  EXPECT_GE(Silent.Accepted(), 1);
}
