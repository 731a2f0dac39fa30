// The cost of one engine request round trip of a per-block engine against a local server
// that answers at once: N calls one after another on one thread, as a document run with
// one page in flight sends its block requests. Per call: wall time (the benchmark's time),
// client_us (CPU of the calling thread: the engine, the HTTP client, the kernel's share of
// its sends and receives) and server_us (CPU of every other thread of the process: the
// local server). PDFT_HTTP_SPIN_US=0 turns off the client's short look at the socket before
// it sleeps, to see what that look brings.
//
//   BM_HttpGet        THttpClient::Get of a fixed small reply (the floor of a round trip)
//   BM_GoogleTranslate GoogleTranslate of a paragraph against the echo Google service
//   BM_GoogleTranslateLeanEcho the same against the lean echo (TEchoGoogle), a block of one or
//                     four paragraphs
//   BM_GoogleTranslateRemoteEcho the lean echo answering 2 ms after each request, as a remote
//                     engine would: what the client's short look at the socket before
//                     sleeping costs where the reply does not come within it (client_us)
//   BM_TranslateText  the same through TranslateText, as a page's block request goes
//                     (retry scope, the run's request gate, no cache)
//   BM_DeepL          TranslateDeepL of the paragraph against an echo of /v2/translate

#include <benchmark/benchmark.h>
#include <time.h>

#include <memory>
#include <string>

#include "core/engines/DeepLEngine.h"
#include "core/engines/GoogleEngine.h"
#include "core/engines/HttpClient.h"
#include "core/engines/RequestGate.h"
#include "core/engines/TranslationEngine.h"
#include "support/LocalServer.h"
#include "support/LocalServerEcho.h"

namespace {

using namespace pdft;

const std::string Paragraph =
    "The Latin Modern fonts are derived from the famous Computer Modern fonts designed by Donald E. Knuth "
    "and described in Volume E of his Computers & Typesetting series. The main aim of the project is to "
    "provide a rich collection of diacritical characters in the attire of the CM fonts (see p. 3).";

double CpuSeconds(clockid_t AClock) {
  timespec t{};
  clock_gettime(AClock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs ACall once per iteration and sets the CPU counters.
template <class TCall>
void Measure(benchmark::State& AState, TCall&& ACall) {
  const double client0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID), process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  size_t failures = 0;
  for (auto _ : AState)
    if (!ACall()) ++failures;
  const double client = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - client0;
  const double process = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
  const double n = static_cast<double>(AState.iterations());
  AState.counters["client_us"] = client / n * 1e6;
  AState.counters["server_us"] = (process - client) / n * 1e6;
  if (failures) AState.SkipWithError("a call failed");
}

test::TFakeGoogle& Google() {
  static test::TFakeGoogle google{[](const std::string& AText, const std::string&) { return AText; }};
  static const bool keeps = (google.Server().KeepConnections(1000), true);
  (void)keeps;
  return google;
}

void BM_HttpGet(benchmark::State& AState) {
  static test::TLocalServer* server = [] {
    auto* s = new test::TLocalServer;
    s->KeepConnections(1000);
    s->Get("/ping", [](const httplib::Request&, httplib::Response& Res) { Res.set_content("[]", "application/json"); });
    s->Start();
    return s;
  }();
  const std::string url = server->BaseUrl() + "ping";
  Measure(AState, [&] {
    THttpClient client;
    return client.Get(url).StatusCode == 200;
  });
}

void BM_GoogleTranslate(benchmark::State& AState) {
  const TEngineEndpoints hosts = Google().Endpoints();
  Measure(AState, [&] {
    std::string error;
    return !GoogleTranslate(Paragraph, "en", "ko", error, hosts).empty();
  });
}

// Arg: the paragraph's copies in the text (a block of one to several paragraphs).
void BM_GoogleTranslateLeanEcho(benchmark::State& AState) {
  static test::TEchoGoogle echo;
  const TEngineEndpoints hosts = echo.Endpoints();
  std::string text;
  for (int64_t k = 0; k < AState.range(0); ++k) text += (k ? " " : "") + Paragraph;
  Measure(AState, [&] {
    std::string error;
    return !GoogleTranslate(text, "en", "ko", error, hosts).empty();
  });
}

void BM_GoogleTranslateRemoteEcho(benchmark::State& AState) {
  static test::TEchoGoogle echo{{}, std::chrono::microseconds(2000)};
  const TEngineEndpoints hosts = echo.Endpoints();
  Measure(AState, [&] {
    std::string error;
    return !GoogleTranslate(Paragraph, "en", "ko", error, hosts).empty();
  });
}

void BM_TranslateText(benchmark::State& AState) {
  TTranslationOption option;
  option.EngineInfo.Engine = TTranslationEngine::teGoogle;
  option.LanguagePair = {"en", "ko"};
  option.Endpoints = Google().Endpoints();
  option.Endpoints.Cache = false;
  option.Endpoints.Gate = std::make_shared<TRequestGate>(1);
  Measure(AState, [&] {
    std::string error;
    return !TranslateText(option, Paragraph, error).empty() && error.empty();
  });
}

void BM_DeepL(benchmark::State& AState) {
  static test::TLocalServer* server = [] {
    auto* s = new test::TLocalServer;
    s->KeepConnections(1000);
    s->Post("/v2/translate", [](const httplib::Request& Req, httplib::Response& Res) {
      nlohmann::json reply = {{"translations", {{{"detected_source_language", "EN"}, {"text", Req.get_param_value("text")}}}}};
      Res.set_content(reply.dump(), "application/json");
    });
    s->Start();
    return s;
  }();
  const TEngineEndpoints hosts = test::AllEndpointsAt(server->BaseUrl());
  Measure(AState, [&] {
    std::string error;
    return !TranslateDeepL(Paragraph, "key", "EN", "KO", error, true, hosts).empty();
  });
}

BENCHMARK(BM_HttpGet)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GoogleTranslate)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GoogleTranslateLeanEcho)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GoogleTranslateRemoteEcho)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TranslateText)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeepL)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
