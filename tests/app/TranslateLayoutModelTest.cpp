// The window with a layout model: loading it, translating through its regions and the
// layout diagnostic's report. The model is a small generated one with the real model's
// signature and one fixed region (generator in tests/layout/models).

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TranslateTestSupport.h"
#include "core/layout/OnnxModel.h"
#include "core/settings/AppPaths.h"
#include "core/settings/EngineProfile.h"

namespace pdft::test {
namespace {

// A model file beside the program's data (found by the window's layout-model look-up),
// removed again at the end of the test.
class TGeneratedLayoutModel {
public:
  TGeneratedLayoutModel() {
    const std::filesystem::path dir = TAppPaths().UserDataDir();
    std::filesystem::create_directories(dir);
    FFile = dir / "doclayout_yolo.onnx";
    const std::filesystem::path desc = dir / "model.json";
    // One "plain text" region over the top of the page, in the model's 1024 x 1024 input.
    std::ofstream(desc) << R"({"values": [60, 20, 960, 260, 0.9, 1]})";
    const std::string cmd = std::string("/usr/bin/python3 '") + PDFT_SOURCE_DIR +
                            "/tests/layout/models/fixed_output.py' '" + desc.string() + "' '" + FFile.string() +
                            "' 2>/dev/null";
    FReady = std::system(cmd.c_str()) == 0 && std::filesystem::exists(FFile) &&
             TAppPaths().LayoutModelFile() == FFile;
    std::filesystem::remove(desc);
  }
  ~TGeneratedLayoutModel() { std::filesystem::remove(FFile); }
  bool Ready() const { return FReady; }

private:
  std::filesystem::path FFile;
  bool FReady = false;
};

TEST_F(TranslateWindowTest, LayoutModelRegionsAreTranslatedAndReported) {
  TGeneratedLayoutModel model;
  if (!model.Ready()) GTEST_SKIP() << "python3-onnx is not available to make a model";
  QStringList messages;
  Commands->CaptionedMessage = [&](TMessageKind, const QString&, const QString& AText) { messages << AText; };
  Window->ConfigIni()->Write(cfg::LayoutMethod, cfg::LayoutMethodAI);
  OpenNumbered(2);
  Window->Menus.mnuTranslatePage->trigger();
  if (!messages.isEmpty() && messages[0].contains(QStringLiteral("library load failed")))
    GTEST_SKIP() << "no ONNX Runtime library";
  ASSERT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
  ASSERT_NE(Commands->YoloModel(), nullptr);
  ASSERT_EQ(Window->PdfControlTgt->PageCount(), 1) << Dialogs->LastMessage().toStdString();
  ASSERT_EQ(Window->FRects.size(), 1u);
  EXPECT_TRUE(QString::fromStdString(Window->FRects[0].Text).contains(QStringLiteral("Page 1 of the numbered")));
  EXPECT_TRUE(Squeezed(TargetPageText(0)).contains(Squeezed(Fake("Page 1 of the numbered fixture"))));

  Window->Menus.mnuPageLayout->setVisible(true);
  Window->Menus.mnuPageLayout->trigger();
  const QStringList report = Window->Memo1->toPlainText().split(QLatin1Char('\n'));
  ASSERT_GE(report.size(), 10);
  EXPECT_EQ(report[0], QStringLiteral("총 탐지 객체 수: 1"));
  EXPECT_EQ(report[1], QString());
  EXPECT_EQ(report[2], QStringLiteral("=== 객체 1 ==="));
  EXPECT_EQ(report[3], QStringLiteral("클래스: plain text (ID: 1)"));
  EXPECT_EQ(report[4], QStringLiteral("신뢰도: 0.900"));
  EXPECT_TRUE(report[5].startsWith(QStringLiteral("바운딩 박스: (")));
  EXPECT_TRUE(report[6].startsWith(QStringLiteral("중심점: (")));
  EXPECT_TRUE(report[7].startsWith(QStringLiteral("크기: ")));
  EXPECT_TRUE(report[8].startsWith(QStringLiteral("텍스트: Page 1 of the numbered fixture")));

  // The model runs with the stored thread count, also after the setting changes.
  EXPECT_EQ(Commands->YoloModel()->Options().IntraOpThreads, ReadLayoutThreads(*Window->ConfigIni()));
  Window->ConfigIni()->Write(cfg::LayoutThreads, 3);
  Window->Menus.mnuPageLayout->trigger();
  ASSERT_NE(Commands->YoloModel(), nullptr);
  EXPECT_EQ(Commands->YoloModel()->Options().IntraOpThreads, 3);
  EXPECT_TRUE(Window->Memo1->toPlainText().startsWith(QStringLiteral("총 탐지 객체 수: 1")));
}

TEST_F(TranslateWindowTest, LayoutReportWithoutAModel) {
  OpenNumbered(1);
  Window->Menus.mnuPageLayout->trigger();
  EXPECT_EQ(Window->Memo1->toPlainText(), QStringLiteral("총 탐지 객체 수: 0\n"));
}

}  // namespace
}  // namespace pdft::test
