// The inference binding against the real library and against stand-ins for broken ones.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "LayoutTestSupport.h"
#include "core/layout/OnnxModel.h"
#include "core/layout/OnnxRuntime.h"

using namespace pdft;
using layouttest::Runtime;

// Exercises the inference binding from loading the library up to bounded concurrent runs. The
// TOnnxRuntime tests construct their own runtimes to watch loading succeed or fail with an exact
// message. The TOnnxModel tests open generated model files on the shared Runtime(), run them and
// compare flat float output or the resulting EOnnxRuntime. Model generation goes through an
// external script, so a path is checked for emptiness before a model is opened on it. The last
// tests count threads and slot holders instead of output values alone.
TEST(OnnxRuntime, DefaultNameIsTheLinuxSoname) { EXPECT_EQ(TOnnxRuntime::DefaultLibraryName(), "libonnxruntime.so.1"); }

TEST(OnnxRuntime, LoadsTheInstalledLibraryByItsDefaultName) {
  TOnnxRuntime rt("");
  EXPECT_NE(rt.Api(), nullptr);
  EXPECT_NE(rt.Env(), nullptr);
  EXPECT_NE(rt.MemoryInfo(), nullptr);
  // A null status means success in the ONNX Runtime C API, so Check must return quietly here.
  EXPECT_NO_THROW(rt.Check(nullptr));
}

TEST(OnnxRuntime, CanBeCreatedAgainAfterDestruction) {
  // Each round destroys its runtime before the next begins, so a teardown that blocks another
  // environment shows up from the second round on.
  for (int i = 0; i < 3; ++i) {
    TOnnxRuntime rt;
    EXPECT_NE(rt.Env(), nullptr);
  }
}

TEST(OnnxRuntime, LibraryThatCannotBeLoadedNamesTheLibrary) {
  EXPECT_ORT_MESSAGE(TOnnxRuntime("libpdft-no-such-runtime.so.1"),
                     "ONNX Runtime library load failed: libpdft-no-such-runtime.so.1");
  EXPECT_ORT_MESSAGE(TOnnxRuntime("/nonexistent/folder/libonnxruntime.so.1"),
                     "ONNX Runtime library load failed: /nonexistent/folder/libonnxruntime.so.1");
}

TEST(OnnxRuntime, LibraryWithoutTheEntryPoint) {
  // Any ordinary shared library lacks OrtGetApiBase.
  EXPECT_ORT_MESSAGE(TOnnxRuntime("libz.so.1"), "OrtGetApiBase not found");
}

TEST(OnnxRuntime, StandInLibrariesFailWithTheirMessages) {
  struct TCase {
    int Mode;
    const char* Message;
  };
  const TCase cases[] = {
      {0, "OrtGetApiBase returned nil"},
      {1, "ONNX Runtime API version 8 is not supported"},
      {2, "CreateEnv function pointer is nil"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mode);
    const std::string lib = layouttest::BuildFakeRuntime(c.Mode);
    ASSERT_FALSE(lib.empty()) << "could not build the stand-in library";
    EXPECT_ORT_MESSAGE(TOnnxRuntime{lib}, c.Message);
  }
}

TEST(OnnxRuntime, BareNameIsFoundBesideTheProgram) {
  const std::string lib = layouttest::BuildFakeRuntime(0);
  ASSERT_FALSE(lib.empty());
  // The /proc link resolves to the running test binary, whose folder need not be the working
  // directory.
  const std::filesystem::path exeDir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  // The process id keeps test processes that run at the same time from using the same file;
  // copy_file fails if its target already exists.
  const std::string name = "libpdft-beside-" + std::to_string(getpid()) + ".so";
  std::filesystem::copy_file(lib, exeDir / name);
  // Reaching the entry point proves the file was loaded.
  EXPECT_ORT_MESSAGE(TOnnxRuntime{name}, "OrtGetApiBase returned nil");
  // The copy lies outside TempDir(), whose destructor would not remove it. The check above is
  // non-fatal, so a wrong message still leads here.
  std::filesystem::remove(exeDir / name);
}

TEST(OnnxModel, NullRuntime) { EXPECT_ORT_MESSAGE(TOnnxModel(nullptr, "x.onnx", 1), "Runtime is nil"); }

TEST(OnnxModel, MissingAndDamagedFilesRaiseTheLibraryMessage) {
  const std::string missing = (layouttest::TempDir() / "missing.onnx").string();
  const std::string damaged = (layouttest::TempDir() / "damaged.onnx").string();
  const std::string empty = (layouttest::TempDir() / "empty.onnx").string();
  std::ofstream(damaged, std::ios::binary) << "this is not a protobuf \x01\x02\x03\xff\xfe";
  // Opening the stream is enough to create a file of zero bytes.
  std::ofstream(empty, std::ios::binary);
  // A valid model cut in half.
  const std::string good = layouttest::FixedOutputModel("good", {1, 2, 3, 4, 0.5, 0});
  ASSERT_FALSE(good.empty());
  const std::string cut = (layouttest::TempDir() / "cut.onnx").string();
  {
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The temporary stream is flushed and closed at the end of this statement, so the truncated
    // file is complete on disk before a model opens it.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  for (const std::string& path : {missing, damaged, empty, cut}) {
    SCOPED_TRACE(path);
    // The wording comes from the library and differs by kind of damage, so only the exception type
    // and a non-empty text are required.
    try {
      TOnnxModel model(&Runtime(), path, 1);
      ADD_FAILURE() << "opened";
    } catch (const EOnnxRuntime& e) {
      EXPECT_FALSE(std::string(e.what()).empty());
    }
  }
}

TEST(OnnxModel, ReportsItsTensorNames) {
  const std::string path = layouttest::FixedOutputModel("names", {1, 2, 3, 4, 0.5, 0});
  ASSERT_FALSE(path.empty());
  TOnnxModel model(&Runtime(), path, 1);
  EXPECT_EQ(model.InputNames(), std::vector<std::string>{"images"});
  EXPECT_EQ(model.OutputNames(), std::vector<std::string>{"output0"});
}

class OnnxModelRun : public ::testing::Test {
protected:
  static constexpr int Side = 8;
  void SetUp() override {
    // Twelve values in the default shape [1, N, 6] give two rows of six.
    Path = layouttest::FixedOutputModel("run", {1, 2, 3, 4, 0.5, 7, 10, 20, 30, 40, 0.75, 1},
                                        {{"input_size", Side}});
    ASSERT_FALSE(Path.empty());
    Input.assign(3 * Side * Side, 0.5f);
  }
  std::string Path;
  TOrtFloatArray Input;
  // The product of the dimensions must match Input: 1 * 3 * 8 * 8 = 192 floats.
  std::vector<int64_t> Shape{1, 3, Side, Side};
};

TEST_F(OnnxModelRun, ReturnsTheOutputAsFlatFloats) {
  // Zero must be accepted as a thread count too, and the output may not depend on the number.
  for (int threads : {0, 1, 4}) {
    SCOPED_TRACE(threads);
    TOnnxModel model(&Runtime(), Path, threads);
    EXPECT_EQ(model.RunFloat("images", Input, Shape, "output0"),
              (TOrtFloatArray{1, 2, 3, 4, 0.5f, 7, 10, 20, 30, 40, 0.75f, 1}));
  }
}

TEST_F(OnnxModelRun, ArgumentFailures) {
  TOnnxModel model(&Runtime(), Path, 1);
  // Each call leaves just one argument empty, so the message has a single possible cause. RunFloat
  // and CreateFloatTensor must report the same texts.
  EXPECT_ORT_MESSAGE(model.RunFloat("images", Input, {}, "output0"), "Input shape is empty");
  EXPECT_ORT_MESSAGE(model.RunFloat("images", {}, Shape, "output0"), "Input data is empty");
  EXPECT_ORT_MESSAGE(model.CreateFloatTensor({}, Shape), "Input data is empty");
  EXPECT_ORT_MESSAGE(model.CreateFloatTensor(Input, {}), "Input shape is empty");
}

TEST_F(OnnxModelRun, LibraryRejectionsBecomeExceptions) {
  TOnnxModel model(&Runtime(), Path, 1);
  const TOrtFloatArray shortInput(10, 0.f);
  struct TCase {
    const char* What;
    std::function<void()> Call;
  };
  // The last two cases differ in what is wrong: ten floats cannot fill a shape of 192, whereas {1,
  // 3, 4, 16} also holds 192 elements and fails only because the model expects 8 x 8 planes.
  const TCase cases[] = {
      {"unknown input name", [&] { model.RunFloat("input", Input, Shape, "output0"); }},
      {"unknown output name", [&] { model.RunFloat("images", Input, Shape, "boxes"); }},
      {"shape larger than the data", [&] { model.RunFloat("images", shortInput, Shape, "output0"); }},
      {"shape the model does not take", [&] { model.RunFloat("images", Input, {1, 3, 4, 16}, "output0"); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    try {
      c.Call();
      ADD_FAILURE() << "no exception";
    } catch (const EOnnxRuntime& e) {
      EXPECT_FALSE(std::string(e.what()).empty());
    }
  }
}

TEST_F(OnnxModelRun, TensorWrapsTheCallersBuffer) {
  TOnnxModel model(&Runtime(), Path, 1);
  OrtValue* value = model.CreateFloatTensor(Input, Shape);
  EXPECT_NE(value, nullptr);
  // The caller owns the value and has to release it; releasing null must be accepted as well.
  Runtime().ReleaseValue(value);
  Runtime().ReleaseValue(nullptr);
}

TEST(OnnxModel, OutputWithoutElementsGivesAnEmptyArray) {
  // The middle dimension of 0 gives a tensor with a valid shape but no elements, which must come
  // back as an empty array and not as an error.
  const std::string path = layouttest::FixedOutputModel("zero", nlohmann::json::array(), {{"shape", {1, 0, 6}}, {"input_size", 4}});
  ASSERT_FALSE(path.empty());
  TOnnxModel model(&Runtime(), path, 1);
  EXPECT_TRUE(model.RunFloat("images", TOrtFloatArray(48, 0.f), {1, 3, 4, 4}, "output0").empty());
}

TEST(OnnxModel, OutputOfAnotherElementTypeIsRejected) {
  // Without the type check the buffer would be misread: six uint8 elements take 6 bytes, while six
  // floats would be read from 24.
  for (const char* dtype : {"uint8", "int64"}) {
    SCOPED_TRACE(dtype);
    const std::string path =
        layouttest::FixedOutputModel(std::string("type-") + dtype, {1, 2, 3, 4, 5, 6},
                                     {{"dtype", dtype}, {"input_size", 4}});
    ASSERT_FALSE(path.empty());
    TOnnxModel model(&Runtime(), path, 1);
    EXPECT_ORT_MESSAGE(model.RunFloat("images", TOrtFloatArray(48, 0.f), {1, 3, 4, 4}, "output0"),
                       "Output tensor is not float");
  }
}

TEST(OnnxModel, RunsConcurrentlyOnOneSession) {
  const std::string path = layouttest::FixedOutputModel("concurrent", {1, 2, 3, 4, 0.5, 0}, {{"input_size", 16}});
  ASSERT_FALSE(path.empty());
  TOnnxModel model(&Runtime(), path, 1);
  const TOrtFloatArray input(3 * 16 * 16, 0.25f);
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i)
        if (model.RunFloat("images", input, {1, 3, 16, 16}, "output0") == TOrtFloatArray{1, 2, 3, 4, 0.5f, 0}) ++good;
    });
  for (auto& t : threads) t.join();
  // Four threads with 20 runs each; a single wrong output leaves the count below 80.
  EXPECT_EQ(good.load(), 80);
}

namespace {
int ThreadCount() {
  int n = 0;
  // Linux lists one entry here for each thread of the process.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}
}  // namespace

TEST(OnnxModel, IntraOpThreadsAreTheOnesAskedFor) {
  const std::string path = layouttest::FixedOutputModel("threads", {1, 2, 3, 4, 0.5, 0}, {{"input_size", 4}});
  ASSERT_FALSE(path.empty());
  Runtime();  // the environment's own threads are not the session's
  for (int threads : {1, 3, 5}) {
    SCOPED_TRACE(threads);
    // Taken anew in each round, after the previous model was destroyed at the end of its scope, so
    // the difference counts only this session's threads: 0, 2 and 4 for 1, 3 and 5.
    const int before = ThreadCount();
    TOnnxModel model(&Runtime(), path, threads);
    // The calling thread is one of them; the session starts the others.
    EXPECT_EQ(ThreadCount() - before, threads - 1);
    EXPECT_EQ(model.Options().IntraOpThreads, threads);
  }
}

TEST(OnnxModel, RunsGoThroughNoMoreThanTheBoundAtOnce) {
  const std::string path = layouttest::FixedOutputModel("bounded", {1, 2, 3, 4, 0.5, 0}, {{"input_size", 16}});
  ASSERT_FALSE(path.empty());
  const TOrtFloatArray input(3 * 16 * 16, 0.25f);
  for (int bound : {1, 2}) {
    SCOPED_TRACE(bound);
    TOnnxModelOptions options;
    options.IntraOpThreads = 1;
    options.MaxConcurrentRuns = bound;
    TOnnxModel model(&Runtime(), path, options);
    std::atomic<int> inside{0}, most{0}, good{0}, holding{0}, mostHolding{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
      threads.emplace_back([&] {
        for (int i = 0; i < 20; ++i) {
          // A place for the caller's input (one more than the runs), then its run slot.
          const TOnnxModel::TInputSlot place(model);
          const TOnnxModel::TInputSlot again(model);  // the thread holds one already: no second
          const int held = ++holding;
          // Raises the recorded peak without a lock. A failed exchange reloads seen: with held 3
          // and seen 1, another thread storing 2 makes the exchange fail, and the next attempt
          // replaces 2 by 3. The loop ends once the peak is at least held.
          for (int seen = mostHolding.load(); held > seen && !mostHolding.compare_exchange_weak(seen, held);) {
          }
          // A caller's slot around its own work; the run inside it takes no second slot.
          const TOnnxModel::TRunSlot slot(model);
          const int now = ++inside;
          for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
          }
          if (model.RunFloat("images", input, {1, 3, 16, 16}, "output0") == TOrtFloatArray{1, 2, 3, 4, 0.5f, 0})
            ++good;
          std::this_thread::yield();
          // Both counters drop before the slots are released by their destructors at the end of
          // the scope. Counting down later would let a successor be counted beside its predecessor
          // and exceed the bound falsely.
          --inside;
          --holding;
        }
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(good.load(), 120);
    // Only the upper limit is certain, since scheduling may never bring the threads together. With
    // a bound of 2, at most 2 are inside and 3 hold an input place.
    EXPECT_LE(most.load(), bound);
    EXPECT_LE(mostHolding.load(), bound + 1);
  }
}
