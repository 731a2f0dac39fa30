#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cstdlib>

namespace pdft::test {

namespace {

// One QApplication for all tests; the settings key of the tests lives in a scratch folder.
class TAppEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    static QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen screen is a small laptop's 1366 x 768 at 96 DPI, the smallest screen the
    // window is made for (the default 800 x 600 is narrower than the window's toolbar).
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
      const QString config = home.filePath(QStringLiteral("offscreen.json"));
      QFile file(config);
      if (file.open(QIODevice::WriteOnly)) {
        file.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768,
                       "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
      }
    }
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    FApp = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { FApp.reset(); }

private:
  std::unique_ptr<QApplication> FApp;
};

[[maybe_unused]] ::testing::Environment* const AppEnvironment =
    ::testing::AddGlobalTestEnvironment(new TAppEnvironment);

}  // namespace

QString MakeNumberedPdf(const TScratch& AScratch, const QString& AName, int APages) {
  TPdfFixture f;
  for (int i = 1; i <= APages; ++i)
    f.AddPage({"Page " + std::to_string(i) + " of the numbered fixture",
               "The quick brown fox jumps over the lazy dog.", "Second line: fox and FOX again."});
  const QString path = AScratch.Path(AName);
  f.Save(path);
  return path;
}

QString MakeOutlinePdf(const TScratch& AScratch, const QString& AName) {
  TPdfFixture f;
  for (int i = 1; i <= 6; ++i) f.AddPage({"Outline page " + std::to_string(i)});
  f.Bookmarks = {{"Chapter 1", 0, {{"Section 1.1", 1, {}}, {"Section 1.2", 2, {}}}},
                 {"Chapter 2", 3, {{"Section 2.1", 4, {}}}},
                 {"Appendix", 5, {}}};
  const QString path = AScratch.Path(AName);
  f.Save(path);
  return path;
}

}  // namespace pdft::test
