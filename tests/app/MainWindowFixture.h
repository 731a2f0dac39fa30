#pragma once
// A main window over a scratch folder, with scripted dialogs.

#include <gtest/gtest.h>

#include <QLabel>
#include <QStatusBar>
#include <QTest>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/PdfControl.h"

namespace pdft::test {

class MainWindowTest : public ::testing::Test {
protected:
  void SetUp() override { Create(); }
  void TearDown() override { Window.reset(); }

  void Create(bool AFirstShowActions = false) {
    Dialogs = std::make_shared<TScriptedDialogs>();
    TMainWindowOptions options;
    options.AppFolder = Scratch.Root();
    options.CurrentFolder = Scratch.Root();
    options.Dialogs = Dialogs;
    options.FirstShowActions = AFirstShowActions;
    Window = std::make_unique<TfrmMain>(options);
    if (!FCreated) Window->resize(1126, 732);
    FCreated = true;
    Window->show();
    QCoreApplication::processEvents();
  }
  // Closes the window as at exit (settings written) and makes a new one.
  void Restart(bool AFirstShowActions = false) {
    Window->close();
    Window.reset();
    Create(AFirstShowActions);
  }
  QString Panel(int AIndex) const { return Window->StatusPanels[static_cast<size_t>(AIndex)]->text(); }

  // Closes the window (settings written) so that the files can be edited before Create.
  void Stop() {
    Window->close();
    Window.reset();
  }
  bool FCreated = false;
  TScratch Scratch;
  std::shared_ptr<TScriptedDialogs> Dialogs;
  std::unique_ptr<TfrmMain> Window;
};

}  // namespace pdft::test
