/*
 * Checks, through one table, how the stored layout method and the model path together decide the
 * method in effect. The model is used only if it was asked for and its path names an existing
 * file; otherwise the method is RULE. ModelMissing reports a model that was requested but not
 * found, so it stays false for RULE, empty or unknown values.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "SettingsTestSupport.h"
#include "core/settings/EffectiveLayout.h"

namespace pdft {
namespace {

TEST(EffectiveLayout, TheModelIsUsedOnlyWhenItsFileIsThere) {
  test::TTempDir temp;
  const std::filesystem::path dir = temp / "data";
  std::filesystem::create_directories(dir);
  const std::filesystem::path model = dir / "doclayout_yolo.onnx";
  // The temporary stream closes at the end of this statement, so the file exists before the cases
  // run.
  std::ofstream(model) << "model";
  const std::filesystem::path missing = dir / "missing.onnx";
  struct TCase {
    const char* Stored;
    std::filesystem::path File;
    const char* Method;
    bool ByModel;
    bool ModelMissing;
  } cases[] = {
      {"AI", model, "AI", true, false},
      {"ai", model, "AI", true, false},
      {"AI", missing, "RULE", false, true},
      {"AI", dir, "RULE", false, true},  // a folder is no model file
      {"AI", {}, "RULE", false, true},
      {"RULE", model, "RULE", false, false},
      {"", model, "RULE", false, false},
      {"something", missing, "RULE", false, false},
  };
  for (const TCase& c : cases) {
    const TEffectiveLayout r = EffectiveLayoutMethod(c.Stored, c.File);
    EXPECT_EQ(r.Method, c.Method) << c.Stored << " " << c.File;
    EXPECT_EQ(r.ByModel, c.ByModel) << c.Stored << " " << c.File;
    EXPECT_EQ(r.ModelMissing, c.ModelMissing) << c.Stored << " " << c.File;
  }
}

}  // namespace
}  // namespace pdft
