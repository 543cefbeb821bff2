#pragma once

#include <QList>
#include <QSize>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Where the composing window's one column of controls stands. At the
// resting size (161×419) every control has the place it always had; a
// larger window gives the extra width to every control, the extra height
// to the body box, and keeps each counter at the right end of its caption
// line.
namespace ComposerLayout {

inline constexpr QSize kRestingSize{161, 419};
inline constexpr int kLeft = 8;  // the column's left edge; the right margin is the same

// The controls top to bottom.
struct Column {
  QLabel* carrierCaption;
  QComboBox* carrierBox;
  QLabel* recipientCaption;
  QComboBox* recipientBox;
  QLabel* subjectCaption;
  QLabel* subjectCounter;
  QLineEdit* subjectEdit;
  QLabel* bodyCaption;
  QLabel* bodyCounter;
  QPlainTextEdit* bodyEdit;
  QList<QPushButton*> buttons;
};

// Places the column in a window of windowSize whose lowest `reserved`
// pixels are kept for something else (the strip of a send under way).
void place(const Column& column, QSize windowSize, int reserved);

// The column's width in a window that wide.
inline int columnWidth(int windowWidth) { return windowWidth - 2 * kLeft; }

}  // namespace ComposerLayout
