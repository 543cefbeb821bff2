#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>

class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;

// What the 詳細設定 dialog shows of a lookup from the address or of a
// connection test: a busy sign while it runs, each step on a line of a
// list a screen reader reads, how it ended, and the buttons 「中止」 and
// 「この設定にする」. Hidden until the first lookup or test. Only shows;
// the dialog does the work.
class SetupPanel : public QFrame {
  Q_OBJECT

 public:
  explicit SetupPanel(QWidget* parent);

  // A new lookup or test: the list emptied and headed, the busy sign and
  // 中止 shown, nothing offered.
  void begin(const QString& heading);
  // A line at the end of the list; the item stays the panel's.
  QListWidgetItem* addLine(const QString& text);
  // The end: the busy sign and 中止 go, the summary ends the list (its
  // first line the current item, for a screen reader), and
  // 「この設定にする」 is shown only when offered.
  void finish(const QStringList& summary, bool offerApply);
  // A line after the end (the settings were taken); the offer is withdrawn.
  void note(const QString& text);
  bool running() const;

 signals:
  void applyClicked();
  void abortClicked();

 private:
  QProgressBar* busySign_ = nullptr;
  QListWidget* report_ = nullptr;
  QPushButton* applyButton_ = nullptr;
  QPushButton* abortButton_ = nullptr;
};
