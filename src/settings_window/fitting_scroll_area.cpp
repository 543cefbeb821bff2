#include "fitting_scroll_area.h"

#include "window_look.h"

#include <QLayout>
#include <QScrollBar>

namespace {

// At least this much of the contents stays visible however small the
// window is made: the scroll bars take over below it.
constexpr int kSmallestSide = 80;

// A layout and those nested in it measure again (invalidate() alone leaves
// the nested ones as they were).
void invalidateAll(QLayout* layout) {
  if (!layout) return;
  for (int i = 0; i < layout->count(); ++i) invalidateAll(layout->itemAt(i)->layout());
  layout->invalidate();
}

}  // namespace

FittingScrollArea::FittingScrollArea(QWidget* contents, QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  // No Tab stop of its own: the keyboard goes from control to control as
  // before, and the area scrolls to the one that takes the focus.
  setFocusPolicy(Qt::NoFocus);
  // The viewport shows the window's colour wherever the contents do not reach.
  WindowLook::paintBackground(this, WindowLook::kWindowColour);
  WindowLook::paintBackground(viewport(), WindowLook::kWindowColour);
  WindowLook::paintBackground(contents, WindowLook::kWindowColour);
  setWidget(contents);
}

QSize FittingScrollArea::sizeHint() const {
  const int frame = 2 * frameWidth();
  return widget()->sizeHint().expandedTo(widget()->minimumSizeHint()) + QSize(frame, frame);
}

QSize FittingScrollArea::minimumSizeHint() const {
  const QSize whole = sizeHint();
  return {qMin(whole.width(), kSmallestSide + verticalScrollBar()->sizeHint().width()),
          qMin(whole.height(), kSmallestSide + horizontalScrollBar()->sizeHint().height())};
}

void FittingScrollArea::contentsChanged() {
  invalidateAll(widget()->layout());
  updateGeometry();
}
