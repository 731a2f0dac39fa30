#pragma once
// Qt's own texts (the buttons and labels of the open, save, input and password dialogs,
// the standard buttons of message boxes) in Korean, from the Qt translations installed
// with the system (qtbase_ko.qm).

class QTranslator;

namespace pdft {

// Loads Qt's Korean texts into ATranslator; false when they are not installed.
bool LoadKoreanQtTranslations(QTranslator& ATranslator);

// Loads them into a translator owned by the application and installs it; false when they
// are not installed (Qt then speaks English).
bool InstallKoreanQtTranslations();

}  // namespace pdft
