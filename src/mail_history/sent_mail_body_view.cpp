/*
 * Shows a sent mail's body without holding the window. showBody breaks long lines with inPieces,
 * keeps the result in shown_, and puts only a preview in the box; shownChars_ marks how much of
 * shown_ the box holds. The button starts a zero-interval single-shot timer, and each timeout
 * appends one step and restarts it until the text is whole.
 */
#include "sent_mail_body_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// A place to cut the text at `at` or one before, never between the two
// halves of a surrogate pair.
qsizetype cutAt(const QString& text, qsizetype at) {
  if (at >= text.size()) return text.size();
  // When `at` falls between a high and a low surrogate, the cut moves one back so no piece ends in
  // half a character; an `at` past the end gives the text's size.
  return text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate() ? at - 1 : at;
}

}  // namespace

SentMailBodyView::SentMailBodyView(QWidget* parent) : QWidget(parent) {
  text_ = new QPlainTextEdit(this);
  text_->setReadOnly(true);
  text_->setUndoRedoEnabled(false);  // nothing to undo, and no copy of a long body kept for it
  cutNote_ = new QLabel(this);
  wholeButton_ = new QPushButton(QStringLiteral("全文を表示"), this);
  text_->setObjectName(QStringLiteral("shownBody"));
  cutNote_->setObjectName(QStringLiteral("bodyCutNote"));
  wholeButton_->setObjectName(QStringLiteral("wholeBodyButton"));

  auto* noteLine = new QHBoxLayout;
  noteLine->addWidget(cutNote_, 1);
  noteLine->addWidget(wholeButton_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text_, 1);
  layout->addLayout(noteLine);

  nextStep_.setSingleShot(true);
  nextStep_.setInterval(0);
  connect(&nextStep_, &QTimer::timeout, this, &SentMailBodyView::addNextStep);
  connect(wholeButton_, &QPushButton::clicked, this, &SentMailBodyView::showWhole);
  updateNote();
}

QString SentMailBodyView::inPieces(const QString& body) {
  QString shown;
  // At most one added break per kLinePieceChars characters, plus one.
  shown.reserve(body.size() + body.size() / kLinePieceChars + 1);
  qsizetype start = 0;
  for (;;) {
    qsizetype end = body.indexOf(QLatin1Char('\n'), start);
    if (end < 0) end = body.size();
    // A line of 4500 characters becomes pieces of 2000, 2000 and 500, with a break after each but
    // the last; an empty line adds only its own break below.
    for (qsizetype piece = start; piece < end;) {
      const qsizetype next = std::min(cutAt(body, piece + kLinePieceChars), end);
      shown += QStringView(body).sliced(piece, next - piece);
      if (next < end) shown += QLatin1Char('\n');
      piece = next;
    }
    if (end == body.size()) break;
    shown += QLatin1Char('\n');
    start = end + 1;
  }
  return shown;
}

void SentMailBodyView::showBody(const QString& body) {
  // Otherwise a step still pending for an earlier body would append to this one.
  nextStep_.stop();
  shown_ = inPieces(body);
  shownChars_ = shown_.size() > kPreviewChars ? cutAt(shown_, kPreviewChars) : shown_.size();
  text_->setPlainText(shown_.left(shownChars_));
  updateNote();
}

void SentMailBodyView::showWhole() {
  if (isComplete() || nextStep_.isActive()) return;
  nextStep_.start();
  updateNote();
}

// One piece at the end, where the view does not follow it; then the event
// loop runs before the next.
void SentMailBodyView::addNextStep() {
  // cutAt clamps to the text's size, so for 200000 characters the box holds 65536 at first, then
  // 131072, 196608 and 200000.
  const qsizetype next = cutAt(shown_, shownChars_ + kLoadStepChars);
  QTextCursor end(text_->document());
  end.movePosition(QTextCursor::End);
  end.insertText(QStringView(shown_).sliced(shownChars_, next - shownChars_).toString());
  shownChars_ = next;
  if (isComplete())
    updateNote();
  else
    nextStep_.start();
}

void SentMailBodyView::updateNote() {
  const bool cut = !isComplete();
  // While steps run the note says the body is loading and the button is disabled; once complete,
  // both are hidden.
  cutNote_->setText(nextStep_.isActive()
                        ? QStringLiteral("本文を読み込んでいます…")
                        : QStringLiteral("本文が長いため、先頭の %1 文字だけを表示しています。").arg(shownChars_));
  cutNote_->setVisible(cut);
  wholeButton_->setVisible(cut);
  wholeButton_->setEnabled(!nextStep_.isActive());
}
