#pragma once
// Window bounds that fit the screen. The stored bounds are the frame's top-left corner and
// the client size (what move() and resize() take), so that they come back exactly; bounds
// that no longer fit the screen they land on (a smaller screen, a screen gone) are shrunk
// to its available area and moved inside it.

#include <QMargins>
#include <QRect>

class QWidget;

namespace pdft {

// AFrame moved and shrunk so that it lies inside AAvailable (unchanged when it does).
QRect FitRectInto(const QRect& AFrame, const QRect& AAvailable);

// The available area of the screen that shows most of AFrame (the primary screen when none
// does); empty without a screen.
QRect AvailableAreaFor(const QRect& AFrame);

// The frame margins of AWindow when its frame is known, else a typical title bar and border.
QMargins FrameMarginsOf(const QWidget* AWindow);

// Places AWindow at the stored frame position (ALeft, ATop) with the client size
// (AWidth, AHeight), fitted into the screen it lands on.
void PlaceWindow(QWidget* AWindow, int ALeft, int ATop, int AWidth, int AHeight);

// Moves and shrinks AWindow (not maximized or full screen) into its screen when its frame
// reaches beyond it. True when it was changed.
bool KeepWindowOnScreen(QWidget* AWindow);

}  // namespace pdft
