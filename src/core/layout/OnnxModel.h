#pragma once
// One inference session on an ONNX model file, made from a TOnnxRuntime, with the single
// call the layout detector needs: one float tensor in, one named output back as floats.
//
// Threads: RunFloat may be called from several threads at once on one model (the library's
// sessions allow concurrent runs); construction and destruction are not thread-safe.

#include <cstdint>
#include <string>
#include <vector>

#include "core/layout/OnnxRuntime.h"

struct OrtSession;
struct OrtSessionOptions;

namespace pdft {

class TOnnxModel {
public:
  // Opens a session on AModelPath (UTF-8) with every graph optimisation; AIntraOpThreads
  // above 0 sets the intra-op thread count (the program passes the "LayoutThreads" setting
  // as resolved by ReadLayoutThreads), 0 or less leaves the library's choice (one thread
  // per core). ARuntime must outlive the model. Throws EOnnxRuntime ("Runtime is
  // nil", or the library's text for a missing or damaged file).
  TOnnxModel(const TOnnxRuntime* ARuntime, const std::string& AModelPath, int AIntraOpThreads);
  ~TOnnxModel();
  TOnnxModel(const TOnnxModel&) = delete;
  TOnnxModel& operator=(const TOnnxModel&) = delete;

  // Wraps AData as a float tensor of shape AShape without copying: AData must stay alive
  // and unchanged until the value is released (TOnnxRuntime::ReleaseValue). Throws
  // EOnnxRuntime ("Input data is empty", "Input shape is empty", or the library's text
  // when the shape does not fit the data).
  OrtValue* CreateFloatTensor(const TOrtFloatArray& AData, const std::vector<int64_t>& AShape) const;

  // One inference: AInputData of shape AInputShape fed to AInputName, the output named
  // AOutputName returned as a flat array (empty when it has no elements). Throws
  // EOnnxRuntime with the library's text for unknown names or a shape the model rejects,
  // and "Output tensor is not float" when the output holds another element type.
  TOrtFloatArray RunFloat(const std::string& AInputName, const TOrtFloatArray& AInputData,
                          const std::vector<int64_t>& AInputShape, const std::string& AOutputName) const;

  // The model's input and output tensor names, in graph order. Throws EOnnxRuntime.
  std::vector<std::string> InputNames() const;
  std::vector<std::string> OutputNames() const;

  const TOnnxRuntime& Runtime() const { return *FRuntime; }

private:
  std::vector<std::string> Names(bool AInputs) const;
  void Release() noexcept;

  const TOnnxRuntime* FRuntime = nullptr;
  OrtSessionOptions* FOptions = nullptr;
  OrtSession* FSession = nullptr;
};

}  // namespace pdft
