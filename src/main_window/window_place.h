#pragma once

#include "window_geometry.h"

#include <QObject>
#include <QRect>
#include <QSize>

class IniDocument;
class QWidget;
class SettingsFile;

// The composing window's size and place from one run to the next. The
// window opens at its resting size unless the user gave it another size or
// place in an earlier run ([Window] of Data.ini); it is never smaller than
// the resting size. [Window] is written when the window closes, and only
// once the user has moved, resized, maximised or restored it: a user who
// never does finds Data.ini exactly as before.
//
// A change counts as the user's when it comes while the window is shown
// and active and is not one the program makes itself (the strip of a send,
// the size restored at start). The window manager's placing of a new
// window comes before it is active.
class WindowPlace : public QObject {
  Q_OBJECT

 public:
  WindowPlace(QWidget& window, QSize restingSize);

  // Before the window is first shown: its normal size and place from ini,
  // fitted into the screen. True when it is to open maximised.
  bool restore(const IniDocument& ini);

  // The window grows at its bottom by height (0: it gives the room back)
  // and is not made smaller than the resting size with it; a maximised
  // window keeps its size and its layout gives the room.
  void reserveBottom(int height);
  int reservedBottom() const { return reserved_; }

  bool changedByUser() const { return changedByUser_; }
  // Writes [Window] when the user changed the window's size or place.
  void saveIfChangedByUser(const SettingsFile& file) const;
  // What [Window] would say now: the normal size without the strip.
  DataIni::WindowGeometry current() const;

  // wanted moved and cut into available, never below minimum.
  static QRect fitted(QRect wanted, QRect available, QSize minimum);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void noteChange();

  QWidget& window_;
  QSize resting_;
  int reserved_ = 0;
  bool grown_ = false;  // the window grew by reserved_ (it was not maximised then)
  bool ownChange_ = false;
  bool changedByUser_ = false;
};
