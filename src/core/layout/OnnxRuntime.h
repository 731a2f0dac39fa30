#pragma once
// A thin binding to the ONNX Runtime shared library: loaded by name at run time and used
// through its C API function table (version 8), so the program runs on any library from
// that version on and starts without one. One TOnnxRuntime per process is enough; it owns
// the library handle, the environment and the CPU memory description shared by every model
// (TOnnxModel) made from it.
//
// Threads: the binding takes no lock. The environment and the memory description are
// read-only after construction and may be used by models on any thread.

#include <stdexcept>
#include <string>
#include <vector>

// The C API's opaque types, declared here so that only the binding sees the library header.
struct OrtApi;
struct OrtEnv;
struct OrtMemoryInfo;
struct OrtStatus;
struct OrtValue;

namespace pdft {

// Tensor data exchanged with the runtime, in both directions.
using TOrtFloatArray = std::vector<float>;

// Every failure of the binding (and of the layout detector built on it): the message is
// one of the binding's fixed texts or the library's own error text.
class EOnnxRuntime : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TOnnxRuntime {
public:
  // The library file looked up when no name is given.
  static std::string DefaultLibraryName();

  // Loads the library (empty name = DefaultLibraryName()), creates the environment and the
  // memory description. A bare file name is looked up beside the executable, then in the
  // folder the setup script installs into, then by the system loader; a name with a slash
  // is loaded as given. Throws EOnnxRuntime; whatever was obtained is released first.
  explicit TOnnxRuntime(const std::string& ADllName = std::string());
  ~TOnnxRuntime();
  TOnnxRuntime(const TOnnxRuntime&) = delete;
  TOnnxRuntime& operator=(const TOnnxRuntime&) = delete;

  // Turns a status returned by an API function into EOnnxRuntime (releasing the status);
  // a null status means success and does nothing.
  void Check(OrtStatus* AStatus) const;

  const OrtApi* Api() const { return FApi; }
  OrtEnv* Env() const { return FEnv; }
  const OrtMemoryInfo* MemoryInfo() const { return FMemoryInfo; }

  // Releases a value made by TOnnxModel::CreateFloatTensor; null is ignored. Does not throw.
  void ReleaseValue(OrtValue* AValue) const noexcept;

private:
  void LoadRuntime(const std::string& ADllName);
  void Release() noexcept;

  void* FLib = nullptr;
  const OrtApi* FApi = nullptr;
  OrtEnv* FEnv = nullptr;
  OrtMemoryInfo* FMemoryInfo = nullptr;
};

}  // namespace pdft
