#pragma once
// Saving what was filled into a form: from the File menu, and when a document whose form
// was filled in is closed.

class QWidget;

namespace pdft {

class IUserDialogs;
class TPdfControl;

// Nothing filled, or answered "no", or saved: true (closing may go on). Cancelled, or the
// save failed (said in a message box): false.
bool ConfirmCloseFilledForm(QWidget* AParent, IUserDialogs& ADialogs, TPdfControl& AView);

// Asks for a file name (the document's own offered) and saves the document with its
// filled form there. False when cancelled or when the save failed (said in a message box).
bool SaveFilledForm(QWidget* AParent, IUserDialogs& ADialogs, TPdfControl& AView);

}  // namespace pdft
