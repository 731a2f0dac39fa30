#pragma once
// One inference session on an ONNX model file, made from a TOnnxRuntime, with the single
// call the layout detector needs: one float tensor in, one named output back as floats.
//
// Threads: RunFloat may be called from several threads at once on one model; the library's
// sessions allow concurrent runs, and the model lets at most MaxConcurrentRuns of them
// through at a time (the others wait), which bounds the memory of the intermediate tensors.
// Construction and destruction are not thread-safe.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/layout/OnnxRuntime.h"

struct OrtSession;
struct OrtSessionOptions;

namespace pdft {

// How a session is set up. The defaults are those the program runs with, chosen by
// measuring a stand-in of the layout model's size and cost (bench/layout_model_path.cpp,
// 19 M parameters, 152 GFLOPs): the library's memory pattern plans all of a run's tensors
// in one block up front (about 170 MiB more for no gain in speed); the arena keeps the
// tensors' memory from run to run (without it every run maps and faults its tensors in
// again, which costs time for little memory); several runs at once each need their own
// tensors while their intra-op threads compete for the same cores, so one run at a time;
// and glibc keeps freed blocks in the heap of the thread that freed them unless told
// otherwise (ReturnFreedMemory).
struct TOnnxModelOptions {
  int IntraOpThreads = 0;        // above 0: intra-op threads; 0 or less: the library's choice
  bool CpuMemArena = true;       // the library's CPU memory arena
  bool MemPattern = false;       // the library's memory pattern planning
  int MaxConcurrentRuns = 1;     // runs let through at once; 0 or less: no bound
  bool ReturnFreedMemory = true; // process-wide: 1 MiB mmap threshold, heaps trimmed after each run
};

class TOnnxModel {
public:
  // Opens a session on AModelPath (UTF-8) with every graph optimisation; AIntraOpThreads
  // above 0 sets the intra-op thread count (the program passes the "LayoutThreads" setting
  // as resolved by ReadLayoutThreads), 0 or less leaves the library's choice (one thread
  // per core). ARuntime must outlive the model. Throws EOnnxRuntime ("Runtime is
  // nil", or the library's text for a missing or damaged file).
  TOnnxModel(const TOnnxRuntime* ARuntime, const std::string& AModelPath, int AIntraOpThreads);
  // The same with every session option given (AOptions.IntraOpThreads as above).
  TOnnxModel(const TOnnxRuntime* ARuntime, const std::string& AModelPath, const TOnnxModelOptions& AOptions);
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

  // A run slot held for the lifetime of the object (waiting for one while MaxConcurrentRuns
  // runs are under way). RunFloat takes one itself; a caller takes one around the input's
  // preparation too, so that waiting callers hold no input tensor. A thread that holds a
  // slot of this model does not take a second one. Does not throw.
  class TRunSlot {
  public:
    explicit TRunSlot(const TOnnxModel& AModel);
    ~TRunSlot();
    TRunSlot(const TRunSlot&) = delete;
    TRunSlot& operator=(const TRunSlot&) = delete;

  private:
    const TOnnxModel* FModel = nullptr;  // null when no slot was taken
  };

  // A place among the callers that hold a picture for the model (made, or being made, for
  // a run to come): MaxConcurrentRuns + 1 at once, so that the next picture is ready when
  // a run ends while further callers wait before they make theirs (a page picture is a few
  // MiB, and with many pages in flight most of them wait for the model). Taken before the
  // picture is made and held until its detections are read; a thread that holds one of
  // this model does not take a second one. Does not throw.
  class TInputSlot {
  public:
    explicit TInputSlot(const TOnnxModel& AModel);
    ~TInputSlot();
    TInputSlot(const TInputSlot&) = delete;
    TInputSlot& operator=(const TInputSlot&) = delete;

  private:
    const TOnnxModel* FModel = nullptr;  // null when no place was taken
  };

  // The model's input and output tensor names, in graph order. Throws EOnnxRuntime.
  std::vector<std::string> InputNames() const;
  std::vector<std::string> OutputNames() const;

  const TOnnxRuntime& Runtime() const { return *FRuntime; }
  const TOnnxModelOptions& Options() const { return FOptionsUsed; }

private:
  std::vector<std::string> Names(bool AInputs) const;
  void Release() noexcept;

  const TOnnxRuntime* FRuntime = nullptr;
  OrtSessionOptions* FOptions = nullptr;
  OrtSession* FSession = nullptr;
  TOnnxModelOptions FOptionsUsed;
  // Places of a bound, counted under FRunLock.
  struct TPlaces {
    std::condition_variable Free;
    int Taken = 0;
  };
  // Waits for a place of APlaces (at most ALimit taken; ALimit 0 or less: no bound) unless
  // the thread holds one already (AHeld, the thread's own record); true when one was taken.
  bool TakePlace(TPlaces& APlaces, int ALimit, const TOnnxModel*& AHeld) const;
  void GiveBackPlace(TPlaces& APlaces, const TOnnxModel*& AHeld) const;

  mutable std::mutex FRunLock;
  mutable TPlaces FRuns;    // runs under way (MaxConcurrentRuns)
  mutable TPlaces FInputs;  // callers holding an input (TInputSlot)
};

}  // namespace pdft
