#pragma once
// Helpers of the layout tests: a temporary folder per test process, ONNX models written by
// the generator scripts in tests/layout/models (Debian's python3-onnx), stand-in libraries
// built with the C compiler, and one shared runtime.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/layout/OnnxModel.h"
#include "core/layout/OnnxRuntime.h"

namespace layouttest {

// The system interpreter carries python3-onnx; another python3 earlier on PATH may not.
inline constexpr const char* Python = "/usr/bin/python3";

inline const std::filesystem::path& TempDir() {
  struct TDir {
    std::filesystem::path Path;
    TDir() {
      std::string tmpl = (std::filesystem::temp_directory_path() / "pdft-layout-XXXXXX").string();
      if (mkdtemp(tmpl.data())) Path = tmpl;
    }
    ~TDir() {
      std::error_code ec;
      if (!Path.empty()) std::filesystem::remove_all(Path, ec);
    }
  };
  static TDir dir;
  return dir.Path;
}

inline std::string ModelsDir() { return std::string(PDFT_SOURCE_DIR) + "/tests/layout/models"; }

// Runs a generator script on a JSON description of the model; returns the model path, empty on failure.
inline std::string GenerateModel(const std::string& AScript, const nlohmann::json& ADescription, const std::string& AName) {
  const std::filesystem::path desc = TempDir() / (AName + ".json");
  const std::filesystem::path out = TempDir() / (AName + ".onnx");
  std::ofstream(desc) << ADescription.dump();
  const std::string cmd = std::string(Python) + " '" + ModelsDir() + "/" + AScript + "' '" + desc.string() + "' '" +
                          out.string() + "'";
  if (std::system(cmd.c_str()) != 0 || !std::filesystem::exists(out)) return {};
  return out.string();
}

// A model whose output is the given flat values in the given shape (default [1, N, 6]).
inline std::string FixedOutputModel(const std::string& AName, const nlohmann::json& AValues,
                                    nlohmann::json AExtra = nlohmann::json::object()) {
  AExtra["values"] = AValues;
  return GenerateModel("fixed_output.py", AExtra, AName);
}

// Builds models/fake_runtime.c in the given mode into a shared library; empty on failure.
inline std::string BuildFakeRuntime(int AMode) {
  const std::filesystem::path out = TempDir() / ("libfake-runtime-" + std::to_string(AMode) + ".so");
  const std::string cmd = "/usr/bin/cc -shared -fPIC -DFAKE_MODE=" + std::to_string(AMode) + " -o '" + out.string() +
                          "' '" + ModelsDir() + "/fake_runtime.c'";
  if (std::system(cmd.c_str()) != 0) return {};
  return out.string();
}

// The real library, loaded once per test process.
inline pdft::TOnnxRuntime& Runtime() {
  static pdft::TOnnxRuntime runtime;
  return runtime;
}

// Asserts that AStatement throws EOnnxRuntime with exactly AMessage.
#define EXPECT_ORT_MESSAGE(AStatement, AMessage)                  \
  do {                                                            \
    try {                                                         \
      AStatement;                                                 \
      ADD_FAILURE() << "no exception, expected: " << (AMessage); \
    } catch (const pdft::EOnnxRuntime& e) {                       \
      EXPECT_EQ(std::string(e.what()), std::string(AMessage));    \
    }                                                             \
  } while (0)

}  // namespace layouttest
