/*
 * Sizes and places a top-level window within the available area of its screen, counting the frame
 * the platform reports. fittedSize caps the wanted size, growToHint uses it to enlarge a window,
 * and keepOnScreen slides the framed rectangle inside the area.
 */
#include "screen_fit.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

QMargins borderOf(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  // Before the native window exists there is no handle, and the border counts as zero.
  return handle ? handle->frameMargins() : QMargins();
}

QRect freeAreaOf(const QWidget& window) {
  const QScreen* screen = window.screen();
  if (!screen && window.parentWidget()) screen = window.parentWidget()->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

QSize ScreenFit::fittedSize(QWidget& window) {
  const QRect area = freeAreaOf(window);
  QSize wanted = window.sizeHint().expandedTo(window.minimumSizeHint());
  if (area.isEmpty()) return wanted;
  const QMargins border = borderOf(window);
  // Example: a 1920×1040 free area with borders of 8 on each side and 8 below and 31 above leaves
  // 1904×1001 for the inner window.
  const QSize room(area.width() - border.left() - border.right(), area.height() - border.top() - border.bottom());
  // The window's own minimum size wins over the screen, so the result can still be larger than the
  // room.
  return wanted.boundedTo(room).expandedTo(window.minimumSize());
}

void ScreenFit::keepOnScreen(QWidget& window) {
  const QRect area = freeAreaOf(window);
  if (area.isEmpty()) return;
  const QMargins border = borderOf(window);
  QRect outer(window.pos(), window.size().grownBy(border));
  if (area.contains(outer)) return;
  // Right and bottom are pulled in first, then left and top, so a window larger than the area ends
  // with its top-left corner visible.
  outer.moveRight(qMin(outer.right(), area.right()));
  outer.moveBottom(qMin(outer.bottom(), area.bottom()));
  outer.moveLeft(qMax(outer.left(), area.left()));
  outer.moveTop(qMax(outer.top(), area.top()));
  window.move(outer.topLeft());
}

void ScreenFit::growToHint(QWidget& window) {
  if (window.layout()) window.layout()->activate();
  const QSize fitted = fittedSize(window);
  if (window.width() >= fitted.width() && window.height() >= fitted.height()) return;
  window.resize(window.size().expandedTo(fitted));
  keepOnScreen(window);
}
