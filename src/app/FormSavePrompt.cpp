/*
 * Both functions first take the focus from the form field, so that text still being typed is
 * included. ConfirmCloseFilledForm then asks only if the form was modified, and hands a "yes" on
 * to SaveFilledForm.
 */
#include "app/FormSavePrompt.h"

#include "app/PdfControl.h"
#include "app/QtText.h"
#include "app/UserDialogs.h"
#include "core/pdf/PdfDocument.h"

namespace pdft {

bool ConfirmCloseFilledForm(QWidget* AParent, IUserDialogs& ADialogs, TPdfControl& AView) {
  if (!AView.Active()) return true;
  TPdfDocument& doc = AView.Document();
  // The field being typed into gives up its text first, so it counts as filled.
  doc.KillFormFocus();
  if (!doc.FormModified()) return true;
  switch (ADialogs.AskYesNoCancel(AParent, QStringLiteral("양식에 입력한 내용을 저장하지 않았습니다.\r\n저장하시겠습니까?"))) {
    case TAnswer::No: return true;
    case TAnswer::Cancel: return false;
    case TAnswer::Yes: break;
  }
  // Cancelling the file dialog or failing to save therefore also keeps the document open, so the
  // input is not lost.
  return SaveFilledForm(AParent, ADialogs, AView);
}

bool SaveFilledForm(QWidget* AParent, IUserDialogs& ADialogs, TPdfControl& AView) {
  if (!AView.Active()) return false;
  TPdfDocument& doc = AView.Document();
  doc.KillFormFocus();
  const QString path = ADialogs.SaveFileName(AParent, QStringLiteral("양식 저장"), FromUtf8(doc.FileName()),
                                             QStringLiteral("PDF 파일 (*.pdf)"));
  // An empty path means the dialog was cancelled; no message is shown.
  if (path.isEmpty()) return false;
  try {
    doc.SaveToFile(ToUtf8(path));
  } catch (const EPdfException& E) {
    ADialogs.ShowMessage(AParent, TMessageKind::mkError,
                         QStringLiteral("양식을 저장하지 못했습니다.\r\n") + FromUtf8(E.what()));
    return false;
  }
  return true;
}

}  // namespace pdft
