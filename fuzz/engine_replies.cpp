// Fuzz target: each engine's reader of its service's reply. The first byte picks the
// engine, the rest is the reply body, served with status 200 by a server on 127.0.0.1
// that the engine's endpoint points at (the Google reply reader is called directly).
// Errors the engines report (an error message, an exception derived from
// std::exception) are expected; crashes and sanitizer reports are findings.
#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/engines/ChatEngines.h"
#include "core/engines/DeepLEngine.h"
#include "core/engines/GoogleEngine.h"

namespace {

std::mutex GMutex;
std::string GReply;

struct TReplyServer {
  httplib::Server Server;
  std::thread Thread;
  int Port = 0;
  TReplyServer() {
    auto answer = [](const httplib::Request&, httplib::Response& ARes) {
      std::lock_guard<std::mutex> lock(GMutex);
      ARes.set_content(GReply, "application/json");
    };
    Server.Get(".*", answer);
    Server.Post(".*", answer);
    Port = Server.bind_to_any_port("127.0.0.1");
    if (Port <= 0) throw std::runtime_error("cannot bind 127.0.0.1");
    Thread = std::thread([this] { Server.listen_after_bind(); });
    while (!Server.is_running()) std::this_thread::yield();
  }
  ~TReplyServer() {
    Server.stop();
    Thread.join();
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(Port) + "/"; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize == 0) return 0;
  static TReplyServer server;
  const int engine = AData[0] % 8;
  std::string body(reinterpret_cast<const char*>(AData + 1), ASize - 1);
  if (engine == 0) {
    pdft::ParseGoogleReply(body);
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(GMutex);
    GReply = body;
  }
  const std::string base = server.Base();
  pdft::TEngineEndpoints endpoints;
  endpoints.DeepLFree = endpoints.DeepLPro = endpoints.OpenAI = endpoints.DeepSeek = endpoints.Gemini = base;
  endpoints.Anthropic = base + "v1/messages";
  std::string error;
  try {
    switch (engine) {
      case 1: pdft::TranslateDeepL("Hello", "key", "EN", "KO", error, false, endpoints); break;
      case 2: pdft::TranslateOpenAI("Hello", "key", "model", "English", "Korean", error, endpoints); break;
      case 3: pdft::TranslateDeepseek("Hello", "key", "model", "English", "Korean", error, endpoints); break;
      case 4: pdft::TranslateGemini("key", "Hello", "English", "Korean", "model", error, endpoints); break;
      case 5: pdft::TranslateClaude("key", "Hello", "English", "Korean", "model", error, endpoints); break;
      case 6: pdft::TranslateOllama(base, "Hello", "English", "Korean", "model", error); break;
      default: pdft::TranslateCustomAPI(base + "v1/chat/completions", "key", "Hello", "model", "English", "Korean", error);
    }
  } catch (const std::exception&) {
  }
  return 0;
}
