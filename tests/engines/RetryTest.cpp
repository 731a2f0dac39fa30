// Requests refused for a passing reason are tried again, a bounded number of times, after
// the wait the server asks for; refusals that will not change are not; a cancel ends a wait.
#include <gtest/gtest.h>

#include <thread>

#include "core/engines/DeepLEngine.h"
#include "core/engines/GoogleEngine.h"
#include "core/engines/HttpClient.h"
#include "core/engines/RequestContext.h"
#include "core/engines/TranslationEngine.h"
#include "support/FaultyServer.h"

using namespace pdft;
using namespace pdft::test;
using namespace std::chrono;

namespace {

// Pins the retry rules from the inside out: first the functions that read a Retry-After value and
// work out a wait, then the HTTP client that applies them, then the engines on top. A
// TRequestScope hands the client its policy, its counters and its cancel flag for as long as the
// scope lives. Faulty servers decide by request number what to answer, and both ends count, so
// tries and retries can be compared. Waits are held to a few milliseconds except where a test
// needs a long one to interrupt.
TEST(RetryAfter, SecondsAndTheThreeDateForms) {
  const auto now = system_clock::from_time_t(784111777);  // Sun, 06 Nov 1994 08:49:37 GMT
  struct TCase {
    const char* Value;
    long long Ms;  // -1: not a Retry-After value
  } cases[] = {
      {"1", 1000},
      {" 120 ", 120000},
      {"2.5", 2500},
      {"0", 0},
      {"Sun, 06 Nov 1994 08:49:47 GMT", 10000},
      {"Sunday, 06-Nov-94 08:50:37 GMT", 60000},
      {"Sun Nov  6 08:49:39 1994", 2000},
      {"Sat, 05 Nov 1994 08:49:37 GMT", 0},  // in the past: at once
      {"", -1},
      {"soon", -1},
      {"-3", -1},
      {"Sun, 06 Foo 1994 08:49:47 GMT", -1},
  };
  for (const TCase& c : cases) {
    // The current time is passed in, so the date forms give fixed results: 08:49:47 against
    // 08:49:37 is 10000 ms.
    const auto wait = ParseRetryAfter(c.Value, now);
    if (c.Ms < 0) {
      EXPECT_FALSE(wait.has_value()) << c.Value;
    } else {
      ASSERT_TRUE(wait.has_value()) << c.Value;
      EXPECT_EQ(wait->count(), c.Ms) << c.Value;
    }
  }
}

// The arguments are the number of the retry, the server's wait if any, the limit in milliseconds
// and the jitter as a fraction. Without a server's wait it starts at 1000 ms, doubles each time
// and adds up to a second of jitter: the third with 0.999 is 4000 + 999 = 4999.
TEST(RetryWaits, RetryAfterCappedElseDoublingWithJitterAndTheLimit) {
  // Jitter of 0.5 changes nothing here: a wait named by the server is taken as it is, up to the
  // caps.
  EXPECT_EQ(RetryWait(1, milliseconds(1000), 60000, 0.5).count(), 1000);
  EXPECT_EQ(RetryWait(1, milliseconds(3600000), 600000, 0.5).count(), 60000);  // at most 60 s
  EXPECT_EQ(RetryWait(1, std::nullopt, 60000, 0).count(), 1000);
  EXPECT_EQ(RetryWait(2, std::nullopt, 60000, 0).count(), 2000);
  EXPECT_EQ(RetryWait(3, std::nullopt, 60000, 0).count(), 4000);
  EXPECT_EQ(RetryWait(3, std::nullopt, 60000, 0.999).count(), 4999);
  EXPECT_EQ(RetryWait(1, milliseconds(1000), 20, 0).count(), 20);  // the setting's limit
  EXPECT_EQ(RetryWait(2, std::nullopt, 0, 0).count(), 0);
  for (int status : {429, 500, 502, 503, 504}) EXPECT_TRUE(IsRetryableStatus(status)) << status;
  // 501 is the one server error in this list: unlike its neighbours 500 and 502 it counts as
  // final.
  for (int status : {200, 400, 401, 403, 404, 422, 501}) EXPECT_FALSE(IsRetryableStatus(status)) << status;
}

// The client's tries for a plan, with the policy given.
struct TTries {
  int Status = 0;
  // Counted by the server; Stats holds the client's own count, and the tests expect the two to
  // agree.
  int Requests = 0;
  TRequestStats Stats;
};

TTries Fetch(TFaultyServer& AServer, TRetryPolicy APolicy) {
  TTries t;
  // Declared after t, so the scope is gone before the counters it points to.
  TRequestScope scope(&APolicy, &t.Stats, nullptr);
  THttpClient client;
  t.Status = client.Get(AServer.BaseUrl() + "translate_a/single?q=a").StatusCode;
  t.Requests = AServer.Requests();
  return t;
}

TEST(HttpRetries, PassingRefusalsAreTriedAgainOthersAreNot) {
  struct TCase {
    const char* Name;
    TFaultyServer::TPlan Plan;
    // {2, 5} allows two retries with waits of at most 5 ms, which keeps the table fast.
    TRetryPolicy Policy;
    int Status, Requests, Retries;
  } cases[] = {
      {"429 then success", [](int n) { return n == 0 ? TFault::RateLimit : TFault::None; }, {2, 5}, 200, 2, 1},
      {"500 forever", [](int) { return TFault::Status500; }, {2, 5}, 500, 3, 2},
      {"500 forever, retries off", [](int) { return TFault::Status500; }, {0, 5}, 500, 1, 0},
      {"401 is final", [](int) { return TFault::Status401; }, {2, 5}, 401, 1, 0},
      {"every second fails", [](int n) { return n % 2 ? TFault::Status500 : TFault::None; }, {2, 5}, 200, 1, 0},
  };
  // Requests is the first try plus the retries, so "500 forever" makes 1 + 2 = 3. In "every second
  // fails" request 0 succeeds, as 0 % 2 is 0, and nothing is retried.
  for (const TCase& c : cases) {
    TFaultyServer server(c.Plan);
    const TTries t = Fetch(server, c.Policy);
    EXPECT_EQ(t.Status, c.Status) << c.Name;
    EXPECT_EQ(t.Requests, c.Requests) << c.Name;
    EXPECT_EQ(t.Stats.Requests, c.Requests) << c.Name;
    EXPECT_EQ(t.Stats.Retries, c.Retries) << c.Name;
  }
}

TEST(HttpRetries, RefusedConnectionIsNotTriedAgain) {
  TRequestStats stats;
  TRetryPolicy policy{2, 5};
  TRequestScope scope(&policy, &stats, nullptr);
  THttpClient client;
  EXPECT_THROW(client.Get(RefusedBaseUrl()), EHttpError);
  // Two retries were allowed, yet a refused connection is final after one try, unlike the stalled
  // transfer below.
  EXPECT_EQ(stats.Requests, 1);
}

// A stalled transfer is a passing failure: the second try gets the answer.
TEST(HttpRetries, StalledTransferIsTriedAgain) {
  // The timeout is shared by all clients, so the old value is kept and put back afterwards.
  const seconds oldStall = THttpClient::StallTimeout();
  THttpClient::SetStallTimeout(seconds(1));
  // Declared before the server, since its handlers use both flags and must not outlive them.
  std::atomic<int> calls{0};
  std::atomic<bool> release{false};
  TLocalServer server;
  server.Get("/slow", [&](const httplib::Request&, httplib::Response& Res) {
    // The first call sees 0 and is held without an answer until release; the second sees 1 and
    // replies at once.
    if (calls++ == 0)
      while (!release) std::this_thread::sleep_for(milliseconds(20));
    Res.set_content("done", "text/plain");
  });
  server.Start();
  TRequestStats stats;
  TRetryPolicy policy{1, 5};
  THttpResponse reply;
  {
    TRequestScope scope(&policy, &stats, nullptr);
    THttpClient client;
    reply = client.Get(server.BaseUrl() + "slow");
  }
  // Lets the held handler finish, which would otherwise keep looping while the server is being
  // destroyed.
  release = true;
  THttpClient::SetStallTimeout(oldStall);
  EXPECT_EQ(reply.StatusCode, 200);
  EXPECT_EQ(reply.Body, "done");
  EXPECT_EQ(stats.Retries, 1);
}

// A cancel ends a wait of a minute at once, and a cancelled thread sends nothing more.
TEST(HttpRetries, CancelEndsTheWait) {
  TLocalServer server;
  server.Get("/busy", [](const httplib::Request&, httplib::Response& Res) {
    Res.status = 503;
    Res.set_header("Retry-After", "60");
  });
  server.Start();
  std::atomic<bool> cancel{false};
  // Waits until the request has arrived, so the cancel does not come before the first try.
  std::thread stopper([&] {
    while (server.RequestCount() == 0) std::this_thread::sleep_for(milliseconds(5));
    cancel = true;
  });
  // The limit has to be a full minute; a smaller one would cut the server's 60 seconds short and
  // leave no long wait to interrupt.
  TRetryPolicy policy{2, 60000};
  TRequestScope scope(&policy, nullptr, &cancel);
  THttpClient client;
  try {
    client.Get(server.BaseUrl() + "busy");
    ADD_FAILURE() << "no exception";
  } catch (const EHttpError& e) {
    EXPECT_EQ(e.Kind(), EHttpError::hekCancelled);
  }
  stopper.join();
  // The flag is still set and the scope still active, so this call throws before anything is sent
  // and the server's count stays at 1.
  EXPECT_THROW(client.Get(server.BaseUrl() + "busy"), EHttpError);
  EXPECT_EQ(server.RequestCount(), 1u);
}

// A cancel also ends a transfer whose reply has not come (the server holds it back for as
// long as the request is open), by the thread's flag and by the process-wide stop; the
// next call on the same thread still works once the stop is lifted.
TEST(HttpRetries, CancelEndsATransferInFlight) {
  std::atomic<bool> release{false};
  TLocalServer server;
  server.Get("/held", [&](const httplib::Request&, httplib::Response& Res) {
    while (!release) std::this_thread::sleep_for(milliseconds(5));
    Res.set_content("late", "text/plain");
  });
  server.Get("/ok", [](const httplib::Request&, httplib::Response& Res) { Res.set_content("ok", "text/plain"); });
  server.Start();
  // The first round cancels by the thread's flag, the second by the process-wide stop.
  for (const bool processWide : {false, true}) {
    // The previous round left it true, and the handler would then answer at once.
    release = false;
    const size_t before = server.RequestCount();
    std::atomic<bool> cancel{false};
    std::thread stopper([&] {
      while (server.RequestCount() == before) std::this_thread::sleep_for(milliseconds(5));
      // The request has been counted by now; the pause makes it likely that the client is already
      // waiting for the reply.
      std::this_thread::sleep_for(milliseconds(20));
      if (processWide)
        CancelAllRequests();
      else
        cancel = true;
    });
    {
      // Its block ends before the "ok" request below, so a flag that is still set no longer
      // applies to it.
      TRequestScope scope(nullptr, nullptr, &cancel);
      THttpClient client;
      try {
        client.Get(server.BaseUrl() + "held");
        ADD_FAILURE() << "no exception, process-wide " << processWide;
      } catch (const EHttpError& e) {
        EXPECT_EQ(e.Kind(), EHttpError::hekCancelled) << processWide;
      }
    }
    stopper.join();
    release = true;
    // Without this the process-wide stop would go on to cancel the request that follows.
    ResetCancelAllRequests();
    THttpClient client;
    EXPECT_EQ(client.Get(server.BaseUrl() + "ok").Body, "ok") << processWide;
  }
}

// When the tries are used up the engines say what they always said.
TEST(EngineRetries, ExhaustedTriesGiveTheEnginesOwnMessages) {
  TFaultyServer server([](int) { return TFault::RateLimit; });
  TTranslationOption option;
  option.Endpoints = server.Endpoints();
  // Two retries, so each translation costs three requests: the server's running count is 3 after
  // the first engine and 6 after the second.
  option.Endpoints.Retry = {2, 5};
  option.LanguagePair = {"en", "ko"};
  std::string error;
  // The engine is not set in the option yet; the message shows that the default is Google.
  EXPECT_EQ(TranslateText(option, "Hello", error), "");
  EXPECT_EQ(error, std::string("Google 번역 요청 실패: ") + "\r" + "너무 잦은 번역 요청으로 요청이 거부당했습니다." + "\r" +
                       "나중에 다시 요청하거나 다른 번역엔진을 사용해 주세요.");
  EXPECT_EQ(server.Requests(), 3);

  option.EngineInfo.Engine = TTranslationEngine::teDeepL;
  option.EngineInfo.APIKey = "key";
  option.LanguagePair = {"EN", "KO"};
  EXPECT_EQ(TranslateText(option, "Hello", error), "");
  EXPECT_EQ(error, "Too Many Requests");
  EXPECT_EQ(server.Requests(), 6);
}

TEST(EngineRetries, RateLimitThenSuccessIsTranslatedByEveryEngine) {
  for (TTranslationEngine engine : {TTranslationEngine::teGoogle, TTranslationEngine::teDeepL,
                                    TTranslationEngine::teOpenAI, TTranslationEngine::teOllama,
                                    TTranslationEngine::teCustom}) {
    // A new server for each engine, so that the numbering starts at 0 and the first request is the
    // refused one.
    TFaultyServer server([](int n) { return n == 0 ? TFault::RateLimit : TFault::None; });
    TTranslationOption option;
    option.Endpoints = server.Endpoints();
    option.EngineInfo.Engine = engine;
    option.EngineInfo.APIKey = "key";
    option.EngineInfo.Model = "m";
    // The custom engine is given the complete chat URL, the others the base address.
    option.EngineInfo.Server = engine == TTranslationEngine::teCustom ? server.ChatUrl() : server.BaseUrl();
    option.LanguagePair = {"en", "ko"};
    std::string error;
    const std::string text = TranslateText(option, "abc", error);
    EXPECT_EQ(error, "") << static_cast<int>(engine);
    // A substring is enough, so an engine may return other characters around the translation.
    EXPECT_NE(text.find(FakeHangulTransform("abc")), std::string::npos) << static_cast<int>(engine) << " " << text;
    EXPECT_EQ(server.Requests(), 2) << static_cast<int>(engine);
  }
}

}  // namespace
