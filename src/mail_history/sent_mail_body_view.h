#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The reading pane's 本文: a read-only text box that stays quick with any
// body. A long body shows its beginning, with a button that brings in the
// rest a piece per turn of the event loop; a very long line is shown in
// pieces, since laying out one line of a megabyte holds the window for
// many seconds.
class SentMailBodyView : public QWidget {
  Q_OBJECT

 public:
  // What a long body shows first, and what each turn adds after 「全文を表示」.
  static constexpr qsizetype kPreviewChars = 64 * 1024;
  static constexpr qsizetype kLoadStepChars = 64 * 1024;
  // The longest piece of a line shown as one line.
  static constexpr qsizetype kLinePieceChars = 2000;

  explicit SentMailBodyView(QWidget* parent = nullptr);

  // Shows the body (LF line breaks); an earlier one still coming in stops.
  void showBody(const QString& body);
  // The whole body is in the box (at once for a short one).
  bool isComplete() const { return shownChars_ == shown_.size(); }

  // The body as shown: each line longer than kLinePieceChars broken after
  // every kLinePieceChars characters (never inside a surrogate pair).
  static QString inPieces(const QString& body);

 private:
  void showWhole();
  void addNextStep();
  void updateNote();

  QPlainTextEdit* text_ = nullptr;
  QLabel* cutNote_ = nullptr;          // "本文が長いため、先頭の N 文字だけを表示しています。"
  QPushButton* wholeButton_ = nullptr;  // "全文を表示"
  QString shown_;               // the body in pieces
  qsizetype shownChars_ = 0;    // how much of it is in the box
  QTimer nextStep_;
};
