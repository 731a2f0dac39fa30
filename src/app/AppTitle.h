#pragma once
// The application's title, shown in the main window's caption and in message boxes.

#include <QString>

namespace pdft {

inline QString AppTitle() { return QStringLiteral("PDF 번역 v1.7b"); }

}  // namespace pdft
