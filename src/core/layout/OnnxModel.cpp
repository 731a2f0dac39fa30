#include "core/layout/OnnxModel.h"

#include <dlfcn.h>
#include <malloc.h>

#include <onnxruntime_c_api.h>


namespace pdft {

namespace {

// When the programs run on TCMalloc, mallopt does nothing: the same end (freed blocks of the
// model's runs given back instead of kept for the next) is asked of TCMalloc itself. Looked up
// at run time, so a process on another allocator is left as it is.
void ReturnFreedMemoryFromTcmalloc() {
  using TSetProperty = int (*)(const char*, size_t);
  if (auto set = reinterpret_cast<TSetProperty>(::dlsym(RTLD_DEFAULT, "MallocExtension_SetNumericProperty")))
    set("tcmalloc.aggressive_memory_decommit", 1);
}

TOnnxModelOptions WithThreads(int AIntraOpThreads) {
  TOnnxModelOptions o;
  o.IntraOpThreads = AIntraOpThreads;
  return o;
}

}  // namespace

TOnnxModel::TOnnxModel(const TOnnxRuntime* ARuntime, const std::string& AModelPath, int AIntraOpThreads)
    : TOnnxModel(ARuntime, AModelPath, WithThreads(AIntraOpThreads)) {}

TOnnxModel::TOnnxModel(const TOnnxRuntime* ARuntime, const std::string& AModelPath, const TOnnxModelOptions& AOptions)
    : FRuntime(ARuntime), FOptionsUsed(AOptions) {
  if (!FRuntime || !FRuntime->Api()) throw EOnnxRuntime("Runtime is nil");
  const OrtApi* api = FRuntime->Api();
  // Blocks of a MiB and more (the model file's buffer while loading, tensors outside the
  // arena, page renderings) are mapped and unmapped one by one instead of staying in the
  // heaps once freed: glibc otherwise raises this threshold to 32 MiB after the first big
  // block is freed. Process-wide, like the library itself.
  if (AOptions.ReturnFreedMemory) {
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    ReturnFreedMemoryFromTcmalloc();
  }
  try {
    FRuntime->Check(api->CreateSessionOptions(&FOptions));
    FRuntime->Check(api->SetSessionGraphOptimizationLevel(FOptions, ORT_ENABLE_ALL));
    if (AOptions.IntraOpThreads > 0) FRuntime->Check(api->SetIntraOpNumThreads(FOptions, AOptions.IntraOpThreads));
    FRuntime->Check(AOptions.CpuMemArena ? api->EnableCpuMemArena(FOptions) : api->DisableCpuMemArena(FOptions));
    FRuntime->Check(AOptions.MemPattern ? api->EnableMemPattern(FOptions) : api->DisableMemPattern(FOptions));
    // On this platform the library takes file paths as UTF-8 narrow strings.
    FRuntime->Check(api->CreateSession(FRuntime->Env(), AModelPath.c_str(), FOptions, &FSession));
  } catch (...) {
    Release();
    throw;
  }
}

TOnnxModel::~TOnnxModel() { Release(); }

void TOnnxModel::Release() noexcept {
  const OrtApi* api = FRuntime ? FRuntime->Api() : nullptr;
  if (api && FSession) api->ReleaseSession(FSession);
  FSession = nullptr;
  if (api && FOptions) api->ReleaseSessionOptions(FOptions);
  FOptions = nullptr;
}

OrtValue* TOnnxModel::CreateFloatTensor(const TOrtFloatArray& AData, const std::vector<int64_t>& AShape) const {
  if (AData.empty()) throw EOnnxRuntime("Input data is empty");
  if (AShape.empty()) throw EOnnxRuntime("Input shape is empty");
  const OrtApi* api = FRuntime->Api();
  OrtValue* value = nullptr;
  // The library only reads an input tensor, so handing it the caller's buffer is safe.
  FRuntime->Check(api->CreateTensorWithDataAsOrtValue(
      FRuntime->MemoryInfo(), const_cast<float*>(AData.data()), AData.size() * sizeof(float), AShape.data(),
      AShape.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &value));
  return value;
}

namespace {
// The model whose run slot, and the one whose input place, the current thread holds.
thread_local const TOnnxModel* GSlotHeld = nullptr;
thread_local const TOnnxModel* GInputHeld = nullptr;
}  // namespace

bool TOnnxModel::TakePlace(TPlaces& APlaces, int ALimit, const TOnnxModel*& AHeld) const {
  if (ALimit <= 0 || AHeld == this) return false;
  std::unique_lock<std::mutex> lock(FRunLock);
  APlaces.Free.wait(lock, [&] { return APlaces.Taken < ALimit; });
  ++APlaces.Taken;
  AHeld = this;
  return true;
}

void TOnnxModel::GiveBackPlace(TPlaces& APlaces, const TOnnxModel*& AHeld) const {
  AHeld = nullptr;
  {
    std::lock_guard<std::mutex> lock(FRunLock);
    --APlaces.Taken;
  }
  APlaces.Free.notify_one();
}

TOnnxModel::TRunSlot::TRunSlot(const TOnnxModel& AModel) {
  if (AModel.TakePlace(AModel.FRuns, AModel.FOptionsUsed.MaxConcurrentRuns, GSlotHeld)) FModel = &AModel;
}

TOnnxModel::TRunSlot::~TRunSlot() {
  if (FModel) FModel->GiveBackPlace(FModel->FRuns, GSlotHeld);
}

TOnnxModel::TInputSlot::TInputSlot(const TOnnxModel& AModel) {
  const int maxRuns = AModel.FOptionsUsed.MaxConcurrentRuns;
  if (AModel.TakePlace(AModel.FInputs, maxRuns > 0 ? maxRuns + 1 : 0, GInputHeld)) FModel = &AModel;
}

TOnnxModel::TInputSlot::~TInputSlot() {
  if (FModel) FModel->GiveBackPlace(FModel->FInputs, GInputHeld);
}

TOrtFloatArray TOnnxModel::RunFloat(const std::string& AInputName, const TOrtFloatArray& AInputData,
                                    const std::vector<int64_t>& AInputShape, const std::string& AOutputName) const {
  const OrtApi* api = FRuntime->Api();
  OrtValue* input = nullptr;
  OrtValue* output = nullptr;
  OrtTensorTypeAndShapeInfo* info = nullptr;
  TOrtFloatArray result;
  const TRunSlot slot(*this);
  try {
    const char* inputNames[] = {AInputName.c_str()};
    const char* outputNames[] = {AOutputName.c_str()};
    input = CreateFloatTensor(AInputData, AInputShape);
    FRuntime->Check(api->Run(FSession, nullptr, inputNames, &input, 1, outputNames, 1, &output));
    FRuntime->Check(api->GetTensorTypeAndShape(output, &info));
    // Reading another element type as floats would read past the end of a narrower buffer.
    ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    FRuntime->Check(api->GetTensorElementType(info, &type));
    if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) throw EOnnxRuntime("Output tensor is not float");
    size_t count = 0;
    FRuntime->Check(api->GetTensorShapeElementCount(info, &count));
    if (count > 0) {
      float* data = nullptr;
      FRuntime->Check(api->GetTensorMutableData(output, reinterpret_cast<void**>(&data)));
      result.assign(data, data + count);
    }
  } catch (...) {
    if (info) api->ReleaseTensorTypeAndShapeInfo(info);
    if (output) api->ReleaseValue(output);
    if (input) api->ReleaseValue(input);
    throw;
  }
  if (info) api->ReleaseTensorTypeAndShapeInfo(info);
  if (output) api->ReleaseValue(output);
  if (input) api->ReleaseValue(input);
  // The run's scratch memory, freed in the heaps of the library's threads, goes back to the
  // system before the next page's work takes memory of its own.
  if (FOptionsUsed.ReturnFreedMemory) malloc_trim(0);
  return result;
}

std::vector<std::string> TOnnxModel::Names(bool AInputs) const {
  const OrtApi* api = FRuntime->Api();
  OrtAllocator* allocator = nullptr;
  FRuntime->Check(api->GetAllocatorWithDefaultOptions(&allocator));
  size_t count = 0;
  FRuntime->Check(AInputs ? api->SessionGetInputCount(FSession, &count) : api->SessionGetOutputCount(FSession, &count));
  std::vector<std::string> out;
  for (size_t i = 0; i < count; ++i) {
    char* name = nullptr;
    FRuntime->Check(AInputs ? api->SessionGetInputName(FSession, i, allocator, &name)
                            : api->SessionGetOutputName(FSession, i, allocator, &name));
    // The name belongs to the default allocator; it is freed there even if the copy fails.
    auto freeName = [&] {
      if (OrtStatus* st = api->AllocatorFree(allocator, name)) api->ReleaseStatus(st);
    };
    try {
      out.emplace_back(name ? name : "");
    } catch (...) {
      freeName();
      throw;
    }
    freeName();
  }
  return out;
}

std::vector<std::string> TOnnxModel::InputNames() const { return Names(true); }
std::vector<std::string> TOnnxModel::OutputNames() const { return Names(false); }

}  // namespace pdft
