#pragma once

class QWidget;
class QSize;

// Keeping a resizable window on its screen: the free area of the screen,
// border included.
namespace ScreenFit {

// The window's size hint, or as much of it as the free area of its screen
// holds with the window's border. Needs the window's layout activated.
QSize fittedSize(QWidget& window);
// Moves the window (border included) into the free area of its screen
// where it sticks out; a window already inside stays where it is.
void keepOnScreen(QWidget& window);
// Grows the window to its size hint, within its screen, when it has become
// too small for what it shows; never shrinks it.
void growToHint(QWidget& window);

}  // namespace ScreenFit
