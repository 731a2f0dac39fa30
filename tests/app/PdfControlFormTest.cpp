// Filling a form in the page view: clicks, typing, the input method, Tab, cursors, and
// the question on closing a filled form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "AppTestSupport.h"
#include "MainWindowFixture.h"
#include "app/PdfControl.h"
#include "core/pdf/PdfDocument.h"
#include "pdf/FormFixtures.h"
#include "pdf/PdfFixtures.h"

namespace pdft::test {
namespace {

std::map<std::string, std::string> Values(TPdfDocument& ADoc) {
  std::map<std::string, std::string> m;
  for (const auto& f : ADoc.GetFormFields())
    if (f.Type != TPdfFormFieldType::fftRadioButton || f.Value == f.OnState || !m.count(f.Name)) m[f.Name] = f.Value;
  return m;
}

QString WriteForm(const TScratch& AScratch) {
  const QString file = AScratch.Path("form.pdf");
  pdft::testing::WriteBytes(file.toStdString(), pdft::testing::FormDocument());
  return file;
}

class PdfControlFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    View.resize(700, 900);
    View.SetScaleMode(TPdfControlScaleMode::smZoom);
    View.show();
    View.LoadFromFile(WriteForm(Scratch));
    QCoreApplication::processEvents();
  }
  QPoint At(double AX, double AY) { return View.PageToDevice(AX, AY); }

  TScratch Scratch;
  TPdfControl View;
};

TEST_F(PdfControlFormTest, ClicksAndKeysFillTheFormAndCursorsFollowTheFields) {
  QTest::mouseMove(View.viewport(), At(100, 710));
  EXPECT_EQ(View.viewport()->cursor().shape(), Qt::IBeamCursor);
  QTest::mouseMove(View.viewport(), At(80, 628));
  EXPECT_EQ(View.viewport()->cursor().shape(), Qt::ArrowCursor);

  QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, At(100, 710));
  ASSERT_TRUE(View.FormFieldFocused());
  EXPECT_TRUE(View.testAttribute(Qt::WA_InputMethodEnabled));
  QTest::keyClicks(&View, "Lee ");
  // Korean arrives through the input method: a composition first, then the commit.
  QInputMethodEvent compose(QStringLiteral("하"), {});
  QApplication::sendEvent(&View, &compose);
  EXPECT_EQ(Values(View.Document())["name"], "Lee 하");
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("한글"));
  QApplication::sendEvent(&View, &commit);
  EXPECT_EQ(Values(View.Document())["name"], "Lee 한글");
  QTest::keyClick(&View, Qt::Key_Backspace);
  EXPECT_EQ(Values(View.Document())["name"], "Lee 한");

  // Ctrl+A then Ctrl+X cuts the field's text to the clipboard.
  QTest::keyClick(&View, Qt::Key_A, Qt::ControlModifier);
  EXPECT_FALSE(View.FormOutputSelectedRects().empty());
  // PDFT_FORM_SCREENSHOT=prefix keeps pictures of the view for the eye.
  const char* shot = std::getenv("PDFT_FORM_SCREENSHOT");
  if (shot) View.viewport()->grab().save(QString::fromUtf8(shot) + "-typing.png");
  QTest::keyClick(&View, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Lee 한"));
  EXPECT_EQ(Values(View.Document())["name"], "");
  QTest::keyClick(&View, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Values(View.Document())["name"], "Lee 한");

  QTest::keyClick(&View, Qt::Key_Tab);
  EXPECT_EQ(View.Document().FormFocus().Name, "short");

  // A click beside the fields ends the typing; a click on the box ticks it.
  QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, At(400, 300));
  EXPECT_FALSE(View.FormFieldFocused());
  QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, At(80, 628));
  EXPECT_EQ(Values(View.Document())["agree"], "Yes");
  EXPECT_TRUE(View.Document().FormModified());

  // Keys without a focused field are the view's own again.
  const int before = View.Frame().VertScrollPos();
  QTest::keyClick(&View, Qt::Key_Down);
  EXPECT_GT(View.Frame().VertScrollPos(), before);

  if (shot) View.viewport()->grab().save(QString::fromUtf8(shot) + "-filled.png");
}

TEST_F(PdfControlFormTest, TabReachesButtonsAndChoicesAndTheCaretIsDrawn) {
  // The caret of an empty field stands at its start: a dark line with paper beside it.
  QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, At(360, 710));
  ASSERT_EQ(View.Document().FormFocus().Name, "short");
  QCoreApplication::processEvents();
  const QRect caret = View.PageToDevice(View.Document().FormCaretRect()).normalized();
  ASSERT_GT(caret.height(), 4);
  const QImage shot = View.viewport()->grab().toImage();
  const QPoint mid(caret.left(), caret.center().y());
  EXPECT_LT(qGray(shot.pixel(mid)), 80);
  EXPECT_GT(qGray(shot.pixel(mid + QPoint(4, 0))), 200);
  QTest::keyClicks(&View, "ab");
  const char* keep = std::getenv("PDFT_FORM_SCREENSHOT");
  if (keep) View.viewport()->grab().save(QString::fromUtf8(keep) + "-caret.png");

  // Tab goes on to the check box, the radio buttons and the choices; Space uses them.
  QTest::keyClick(&View, Qt::Key_Tab);
  ASSERT_EQ(View.Document().FormFocus().Type, TPdfFormFieldType::fftCheckBox);
  EXPECT_FALSE(View.testAttribute(Qt::WA_InputMethodEnabled));
  QTest::keyClick(&View, Qt::Key_Space);
  EXPECT_EQ(Values(View.Document())["agree"], "Yes");
  QTest::keyClick(&View, Qt::Key_Tab);
  QTest::keyClick(&View, Qt::Key_Tab);
  QTest::keyClick(&View, Qt::Key_Space);
  EXPECT_EQ(Values(View.Document())["color"], "Blue");
  QTest::keyClick(&View, Qt::Key_Tab);
  ASSERT_EQ(View.Document().FormFocus().Name, "city");
  // Space opens the combo box's list; its second entry is picked.
  bool opened = false;
  QTimer picker;
  picker.setInterval(5);
  QObject::connect(&picker, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible()) return;  // not shown yet
    picker.stop();
    opened = true;
    menu->setActiveAction(menu->actions().at(1));
    QTest::keyClick(menu, Qt::Key_Return);
  });
  picker.start();
  QTest::keyClick(&View, Qt::Key_Space);
  EXPECT_TRUE(opened);
  EXPECT_EQ(Values(View.Document())["city"], "Busan");
  // Shift+Tab goes back; other keys are the view's own while a button has the focus.
  QTest::keyClick(&View, Qt::Key_Backtab);
  EXPECT_EQ(View.Document().FormFocus().WidgetIndex, 5);
  const int before = View.Frame().VertScrollPos();
  QTest::keyClick(&View, Qt::Key_Down);
  EXPECT_GT(View.Frame().VertScrollPos(), before);
  if (keep) View.viewport()->grab().save(QString::fromUtf8(keep) + "-tab.png");
}

class FormCloseTest : public MainWindowTest {};

TEST_F(FormCloseTest, TheFileMenuSavesTheFilledForm) {
  Window->OpenPDF(MakeNumberedPdf(Scratch, "plain.pdf", 1));
  EXPECT_FALSE(Window->Menus.mnuSaveForm->isEnabled());
  Window->OpenPDF(WriteForm(Scratch));
  ASSERT_TRUE(Window->Menus.mnuSaveForm->isEnabled());
  TPdfDocument& doc = Window->PdfViewC->Document();
  ASSERT_TRUE(doc.FocusFormField(0, "name", false));
  ASSERT_TRUE(doc.ReplaceFormSelection("Choi"));
  // Cancelled: nothing written, still modified.
  Dialogs->NextSaveFile.clear();
  Window->Menus.mnuSaveForm->trigger();
  EXPECT_TRUE(doc.FormModified());
  const QString saved = Scratch.Path("menu.pdf");
  Dialogs->NextSaveFile = saved;
  Window->Menus.mnuSaveForm->trigger();
  EXPECT_FALSE(doc.FormModified());
  EXPECT_FALSE(doc.HasFormFocus());  // the typing was ended and taken into the file
  TPdfDocument again;
  again.LoadFromFile(saved.toStdString());
  EXPECT_EQ(Values(again)["name"], "Choi");
  // Saved: closing asks nothing.
  Window->mnuCloseFileClick();
  EXPECT_TRUE(Dialogs->Questions.isEmpty());
}

TEST_F(FormCloseTest, ClosingAFilledFormAsksAndSavesWhenTold) {
  const QString file = WriteForm(Scratch);
  Window->OpenPDF(file);
  ASSERT_TRUE(Window->PdfViewC->Document().Active());
  EXPECT_TRUE(Window->PdfViewC->AllowFormEvents());
  EXPECT_FALSE(Window->PdfControlSrc->AllowFormEvents());
  // Unchanged: closing asks nothing.
  Window->mnuCloseFileClick();
  EXPECT_TRUE(Dialogs->Questions.isEmpty());

  Window->OpenPDF(file);
  ASSERT_EQ(Window->PdfViewC->Document().SetFormFieldValue("name", "Park"), TPdfFormSetResult::fsrOk);
  Dialogs->Answers = {TAnswer::Cancel};
  Window->mnuCloseFileClick();
  ASSERT_EQ(Dialogs->Questions.size(), 1);
  EXPECT_TRUE(Window->PdfViewC->Active());  // cancelled: still open

  const QString saved = Scratch.Path("filled.pdf");
  Dialogs->NextSaveFile = saved;
  Dialogs->Answers = {TAnswer::Yes};
  Window->mnuCloseFileClick();
  EXPECT_FALSE(Window->PdfViewC->Active());
  TPdfDocument again;
  again.LoadFromFile(saved.toStdString());
  EXPECT_EQ(Values(again)["name"], "Park");
}

TEST_F(FormCloseTest, TheReadingViewRunsFormScriptsAndSaysWhenOneIsStopped) {
  const QString file = Scratch.Path("scripts.pdf");
  pdft::testing::WriteBytes(file.toStdString(), pdft::testing::ScriptFormDocument());
  Window->OpenPDF(file);
  TPdfDocument& doc = Window->PdfViewC->Document();
  ASSERT_TRUE(doc.FormScriptsActive());
  EXPECT_FALSE(Window->PdfControlSrc->Document().FormScriptsActive());
  ASSERT_EQ(doc.SetFormFieldValue("a", "4"), TPdfFormSetResult::fsrOk);
  EXPECT_EQ(Values(doc)["total"], "4");
  if (const char* shot = std::getenv("PDFT_FORM_SCREENSHOT"))
    Window->PdfViewC->viewport()->grab().save(QString::fromUtf8(shot) + "-scripts.png");
  // A script that never ends is stopped and said in a box; the form stays usable.
  ASSERT_EQ(doc.SetFormFieldValue("slow", "loop"), TPdfFormSetResult::fsrOk);
  EXPECT_TRUE(Dialogs->LastMessage().contains(QStringLiteral("제한 시간")));
  EXPECT_FALSE(doc.FormScriptsActive());
  EXPECT_EQ(doc.SetFormFieldValue("b", "1"), TPdfFormSetResult::fsrOk);
  EXPECT_TRUE(Window->PdfViewC->Active());
}

}  // namespace
}  // namespace pdft::test
