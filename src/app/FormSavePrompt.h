#pragma once
// Closing a document whose form was filled in asks whether to keep what was typed.

class QWidget;

namespace pdft {

class IUserDialogs;
class TPdfControl;

// Nothing filled, or answered "no", or saved: true (closing may go on). Cancelled, or the
// save failed (said in a message box): false.
bool ConfirmCloseFilledForm(QWidget* AParent, IUserDialogs& ADialogs, TPdfControl& AView);

}  // namespace pdft
