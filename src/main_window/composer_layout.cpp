/*
 * Stacks the column top to bottom: a running y moves down past each control's height and the gap
 * after it, every control gets the column's full width, and the caption lines share their row with
 * a right-aligned counter. Only the body box grows in height, and the buttons follow it, so the
 * column's last button sits directly above the reserved strip.
 */
#include "composer_layout.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace ComposerLayout {
namespace {

constexpr int kTop = 4;
constexpr int kCaptionHeight = 17;
constexpr int kComboHeight = 22;
constexpr int kSubjectHeight = 22;
constexpr int kBodyHeight = 137;  // at the resting size
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 6;
constexpr int kBoxGap = 4;
constexpr int kCaptionWidth = 60;  // a caption that shares its line with a counter

// A caption line with its counter at the right end; returns the height below it.
int placeCaptionLine(QLabel* caption, QLabel* counter, int y, int width) {
  caption->setGeometry(kLeft, y, kCaptionWidth, kCaptionHeight);
  // The counter reaches from the caption's end to the column's right edge, so it stays at the
  // right end; at the resting width of 145 it is 85 pixels wide.
  counter->setGeometry(kLeft + kCaptionWidth, y, width - kCaptionWidth, kCaptionHeight);
  return y + kCaptionHeight;
}

}  // namespace

void place(const Column& column, QSize windowSize, int reserved) {
  const int width = columnWidth(windowSize.width());
  // At 161×500 with nothing reserved, the body box gets 81 more pixels (218); a reserved strip
  // larger than the spare height leaves it at 137, never shorter.
  const int extraHeight = std::max(0, windowSize.height() - reserved - kRestingSize.height());
  int y = kTop;
  column.carrierCaption->setGeometry(kLeft, y, width, kCaptionHeight);
  y += kCaptionHeight;
  column.carrierBox->setGeometry(kLeft, y, width, kComboHeight);
  y += kComboHeight + kBoxGap;
  column.recipientCaption->setGeometry(kLeft, y, width, kCaptionHeight);
  y += kCaptionHeight;
  column.recipientBox->setGeometry(kLeft, y, width, kComboHeight);
  y += kComboHeight + kBoxGap;

  y = placeCaptionLine(column.subjectCaption, column.subjectCounter, y, width);
  column.subjectEdit->setGeometry(kLeft, y, width, kSubjectHeight);
  y += kSubjectHeight + kBoxGap;
  y = placeCaptionLine(column.bodyCaption, column.bodyCounter, y, width);
  column.bodyEdit->setGeometry(kLeft, y, width, kBodyHeight + extraHeight);
  y += kBodyHeight + extraHeight + kButtonGap;

  for (QPushButton* button : column.buttons) {
    button->setGeometry(kLeft, y, width, kButtonHeight);
    y += kButtonHeight + kButtonGap;
  }
}

}  // namespace ComposerLayout
