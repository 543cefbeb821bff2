#pragma once

#include <QScrollArea>

// A scroll area, without a frame and in the window's colour, that asks for
// the whole size of what it holds: where the screen has room, the window
// looks exactly as it would without it; on a small screen (or a large
// scale) the window is made to fit the screen and the area scrolls, while
// the buttons outside it stay in reach.
class FittingScrollArea : public QScrollArea {
  Q_OBJECT

 public:
  // Takes contents, whose own layout should have no margins.
  FittingScrollArea(QWidget* contents, QWidget* parent);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // A control of the contents was shown or hidden: their size is asked
  // anew (a control hidden before the window was ever shown does not tell
  // the layout that measured it when the area took the contents).
  void contentsChanged();
};
