// The form's scripts: calculate, format, validate, document-level scripts, will-save, and
// scripts that never end.
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "core/pdf/PdfDocument.h"
#include "pdf/FormFixtures.h"
#include "pdf/PdfFixtures.h"

using namespace pdft;
using namespace pdft::testing;

namespace {

std::map<std::string, std::string> Values(TPdfDocument& ADoc) {
  std::map<std::string, std::string> m;
  for (const auto& f : ADoc.GetFormFields()) m[f.Name] = f.Value;
  return m;
}

void Load(TPdfDocument& ADoc, const std::vector<uint8_t>& ABytes) {
  ADoc.SetRunFormScripts(true);
  ADoc.LoadFromBytes(ABytes);
}

double Seconds(std::chrono::steady_clock::time_point AFrom) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - AFrom).count();
}

}  // namespace

TEST(PdfFormScripts, CalculateFormatValidateAndWillSaveRun) {
  TPdfDocument doc;
  // One document-level script throws: the document opens and the other one still runs.
  Load(doc, ScriptFormDocument());
  ASSERT_TRUE(doc.FormScriptsActive());
  EXPECT_TRUE(doc.FormScriptMessage().empty());

  EXPECT_EQ(doc.SetFormFieldValue("a", "2"), TPdfFormSetResult::fsrOk);
  EXPECT_EQ(doc.SetFormFieldValue("b", "3"), TPdfFormSetResult::fsrOk);
  auto v = Values(doc);
  EXPECT_EQ(v["total"], "5");
  // The format action shapes what the field shows, not its value.
  ASSERT_TRUE(doc.FocusFormField(0, "total", false));
  EXPECT_EQ(doc.FormFocus().Glyphs.size(), 3u);  // "= 5"
  doc.KillFormFocus();
  // The validate action refuses 13; nothing changes.
  EXPECT_EQ(doc.SetFormFieldValue("a", "13"), TPdfFormSetResult::fsrRejected);
  EXPECT_EQ(Values(doc)["a"], "2");
  // Scripts see a clock that stands still while they run, the same in both runs.
  EXPECT_EQ(Values(doc)["clock"], "n=100000");
  // A push button's script sets a field, and the total follows.
  TPdfPage& page = doc.Pages(0);
  EXPECT_TRUE(page.FormEventLButtonDown(0, 100, 470));
  EXPECT_TRUE(page.FormEventLButtonUp(0, 100, 470));
  EXPECT_EQ(Values(doc)["total"], "12");

  // The will-save action fills a field, which the saved file keeps.
  const std::vector<uint8_t> saved = doc.SaveToBytes();
  TPdfDocument again;
  again.LoadFromBytes(saved);
  auto w = Values(again);
  EXPECT_EQ(w["stamp"], "saved");
  EXPECT_EQ(w["total"], "12");
  // Without asking for them, the same document runs no script.
  TPdfDocument plain;
  plain.LoadFromBytes(ScriptFormDocument());
  EXPECT_FALSE(plain.FormScriptsActive());
  EXPECT_EQ(plain.SetFormFieldValue("a", "13"), TPdfFormSetResult::fsrOk);
  plain.Pages(0).FormEventLButtonUp(0, 100, 470);
  EXPECT_EQ(Values(plain)["b"], "");
}

TEST(PdfFormScripts, AScriptThatNeverEndsIsStoppedAndTheFormGoesOnWithoutScripts) {
  struct TCase {
    const char* What;
    std::string Open, Close;
    bool ActiveAfterOpen;
  };
  const std::vector<TCase> cases = {
      {"a field's validate action", "", "", true},
      {"the open action", "for (;;) {}", "", false},
      {"the will-close action", "", "while (true) {}", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TPdfDocument doc;
    std::vector<std::string> told;
    doc.OnFormScriptMessage = [&](TPdfDocument&, const std::string& AMessage) { told.push_back(AMessage); };
    auto start = std::chrono::steady_clock::now();
    Load(doc, ScriptFormDocument(c.Open, c.Close));
    ASSERT_TRUE(doc.Active());
    EXPECT_EQ(doc.FormScriptsActive(), c.ActiveAfterOpen);
    if (!c.ActiveAfterOpen) {
      EXPECT_NE(doc.FormScriptMessage().find("스크립트를 껐습니다"), std::string::npos);
      EXPECT_LT(Seconds(start), 30);
    }
    if (c.What == std::string("a field's validate action")) {
      start = std::chrono::steady_clock::now();
      EXPECT_EQ(doc.SetFormFieldValue("slow", "loop"), TPdfFormSetResult::fsrOk);
      EXPECT_LT(Seconds(start), 30);  // the budget is 2 s; far below a hang
      ASSERT_EQ(told.size(), 1u);
      EXPECT_NE(told[0].find("제한 시간"), std::string::npos);
      EXPECT_FALSE(doc.FormScriptsActive());
      // Still usable, now without scripts: the value went in, nothing is calculated.
      EXPECT_EQ(doc.SetFormFieldValue("a", "13"), TPdfFormSetResult::fsrOk);
      auto v = Values(doc);
      EXPECT_EQ(v["slow"], "loop");
      EXPECT_EQ(v["total"], "");
      EXPECT_FALSE(doc.SaveToBytes().empty());
    }
    if (!c.Close.empty()) {
      start = std::chrono::steady_clock::now();
      doc.Close();
      EXPECT_LT(Seconds(start), 30);
      EXPECT_FALSE(doc.Active());
    }
  }
}
