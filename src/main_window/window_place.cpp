/*
 * Keeps the composing window's normal size and place across runs and never lets the window shrink
 * below its resting size plus any strip reserved at the bottom. restore fits the stored rectangle
 * onto a screen before the window is shown. reserveBottom grows and shrinks the window for the
 * progress strip. The event filter records whether a move, resize or state change came from the
 * user, and saveIfChangedByUser writes current only in that case. ownChange_ is set around the
 * program's own geometry changes so that the filter does not count them.
 */
#include "window_place.h"

#include "ini_document.h"
#include "settings_file.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QWidget>
#include <QWindowStateChangeEvent>

#include <algorithm>

namespace {

// In these states the window manager decides the size, so reserveBottom leaves it alone.
constexpr Qt::WindowStates kSizedBySystem = Qt::WindowMaximized | Qt::WindowFullScreen;

}  // namespace

WindowPlace::WindowPlace(QWidget& window, QSize restingSize)
    : QObject(&window), window_(window), resting_(restingSize) {
  window_.setMinimumSize(resting_);
  window_.resize(resting_);
  window_.installEventFilter(this);
}

bool WindowPlace::restore(const IniDocument& ini) {
  const std::optional<DataIni::WindowGeometry> stored = DataIni::readWindowGeometry(ini);
  if (!stored) return false;
  // The screen under the centre of the stored rectangle, or the primary screen when no screen is
  // there.
  QScreen* screen = QGuiApplication::screenAt(stored->normal.center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  // With no screen at all the window keeps its resting size.
  if (screen == nullptr) return false;
  const QScopedValueRollback<bool> own(ownChange_, true);
  window_.setGeometry(fitted(stored->normal, screen->availableGeometry(), resting_));
  // The maximised state is returned for the caller to apply; only the normal geometry is set here.
  return stored->maximized;
}

// QRect's right and bottom are inclusive, hence +1. Example: wanted 800x600 at (1500,100),
// available 1920x1040 at (0,0), minimum 640x480. The width stays 800, and left = max(0, min(1500,
// 1920-800)) = 1120, so the window is pulled back onto the screen. When available is smaller than
// minimum, the size stays at minimum and the corner goes to available's corner.
QRect WindowPlace::fitted(QRect wanted, QRect available, QSize minimum) {
  const int width = std::max(minimum.width(), std::min(wanted.width(), available.width()));
  const int height = std::max(minimum.height(), std::min(wanted.height(), available.height()));
  const int left = std::max(available.left(), std::min(wanted.left(), available.right() + 1 - width));
  const int top = std::max(available.top(), std::min(wanted.top(), available.bottom() + 1 - height));
  return QRect(left, top, width, height);
}

void WindowPlace::reserveBottom(int height) {
  if (height == reserved_) return;
  const QScopedValueRollback<bool> own(ownChange_, true);
  const bool free = !(window_.windowState() & kSizedBySystem);
  const QSize before = window_.size();
  const int was = reserved_;
  reserved_ = height;
  // The minimum includes the strip, so the user cannot shrink the window until the strip crowds
  // the layout.
  window_.setMinimumSize(resting_.width(), resting_.height() + height);
  if (height > 0) {
    // grown_ records whether this reservation really resized the window. A window maximised when
    // the strip came is therefore not shrunk when the strip goes.
    grown_ = free;
    if (free) window_.resize(before.width(), before.height() + height);
  } else {
    // It shrinks by was, the height it grew by, not by the new height of 0.
    if (grown_ && free) window_.resize(before.width(), before.height() - was);
    grown_ = false;
  }
}

DataIni::WindowGeometry WindowPlace::current() const {
  DataIni::WindowGeometry geometry;
  geometry.maximized = window_.isMaximized();
  // While maximised, full screen or minimised, geometry() does not hold the size to keep, so the
  // normal geometry is taken instead.
  geometry.normal = window_.windowState() & (kSizedBySystem | Qt::WindowMinimized) ? window_.normalGeometry()
                                                                                   : window_.geometry();
  // Example: a window grown from 500 to 550 for a 50 strip is stored as 500.
  if (grown_) geometry.normal.setHeight(geometry.normal.height() - reserved_);
  return geometry;
}

void WindowPlace::saveIfChangedByUser(const SettingsFile& file) const {
  if (!changedByUser_) return;
  const DataIni::WindowGeometry geometry = current();
  file.update([&geometry](IniDocument& ini) {
    DataIni::writeWindowGeometry(ini, geometry);
    return true;
  });
}

void WindowPlace::noteChange() {
  // All three conditions must hold; changes the program makes or gets while hidden or inactive
  // never count.
  if (!ownChange_ && window_.isVisible() && window_.isActiveWindow()) changedByUser_ = true;
}

bool WindowPlace::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_) {
    switch (event->type()) {
      case QEvent::Move: {
        const auto* move = static_cast<QMoveEvent*>(event);
        // Events that do not really change the position, size or state are not counted.
        if (move->pos() != move->oldPos()) noteChange();
        break;
      }
      case QEvent::Resize: {
        const auto* resize = static_cast<QResizeEvent*>(event);
        if (resize->size() != resize->oldSize()) noteChange();
        break;
      }
      case QEvent::WindowStateChange:
        if (static_cast<QWindowStateChangeEvent*>(event)->oldState() != window_.windowState()) noteChange();
        break;
      default:
        break;
    }
  }
  // Events are only watched and always passed on.
  return QObject::eventFilter(watched, event);
}
