/*
 * A panel that reports the progress of a setup step: a list of lines, an endless busy bar, an
 * abort button and an apply button. begin clears the list, writes the heading and shows the bar,
 * the abort button and the panel. addLine appends lines while work runs. finish hides the busy
 * controls, appends the summary and may offer apply. note adds a later line and withdraws the
 * offer. running reads only whether the abort button is hidden, so that button's visibility is the
 * panel's running state.
 */
#include "setup_panel.h"

#include "settings_controls.h"
#include "window_look.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Lines enough for a lookup's four steps and a test with its alternatives.
constexpr int kListLines = 8;

}  // namespace

SetupPanel::SetupPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("setupPanel"));
  WindowLook::paintBackground(this, WindowLook::kWindowColour);
  busySign_ = new QProgressBar(this);
  busySign_->setObjectName(QStringLiteral("busySign"));
  busySign_->setRange(0, 0);  // moving to and fro: no end can be foreseen
  busySign_->setTextVisible(false);
  busySign_->setAccessibleName(QStringLiteral("処理中"));
  report_ = new QListWidget(this);
  report_->setObjectName(QStringLiteral("setupReport"));
  report_->setAccessibleName(QStringLiteral("経過"));
  report_->setWordWrap(true);
  // The minimum height fits kListLines lines of the list's font, e.g. 8 lines at a line spacing of
  // 17 pixels give 136.
  report_->setMinimumHeight(report_->fontMetrics().lineSpacing() * kListLines);
  applyButton_ = SettingsControls::button(QStringLiteral("この設定にする"), this);
  applyButton_->setObjectName(QStringLiteral("applyButton"));
  abortButton_ = SettingsControls::button(QStringLiteral("中止"), this);
  abortButton_->setObjectName(QStringLiteral("abortButton"));

  // The busy bar takes the row's spare width, with the abort and apply buttons to its right.
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(busySign_, 1);
  buttons->addWidget(abortButton_);
  buttons->addWidget(applyButton_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(report_, 1);
  layout->addLayout(buttons);
  connect(applyButton_, &QPushButton::clicked, this, &SetupPanel::applyClicked);
  connect(abortButton_, &QPushButton::clicked, this, &SetupPanel::abortClicked);
  // Everything, the panel included, starts hidden. begin shows all but the apply button, which
  // only finish shows.
  for (QWidget* control : {static_cast<QWidget*>(busySign_), static_cast<QWidget*>(abortButton_),
                           static_cast<QWidget*>(applyButton_), static_cast<QWidget*>(this)})
    control->hide();
}

void SetupPanel::begin(const QString& heading) {
  report_->clear();
  report_->addItem(heading);
  applyButton_->hide();
  busySign_->show();
  abortButton_->show();
  show();
}

QListWidgetItem* SetupPanel::addLine(const QString& text) {
  auto* item = new QListWidgetItem(text, report_);
  // Scrolling to each new item keeps the newest line in view as lines arrive.
  report_->scrollToItem(item);
  return item;
}

void SetupPanel::finish(const QStringList& summary, bool offerApply) {
  busySign_->hide();
  abortButton_->hide();
  QListWidgetItem* first = nullptr;
  // Remembers the first summary line and selects it, so the list points to the start of the
  // summary; an empty summary leaves the selection unchanged.
  for (const QString& line : summary) {
    QListWidgetItem* item = addLine(line);
    if (!first) first = item;
  }
  if (first) report_->setCurrentItem(first);
  applyButton_->setVisible(offerApply);
  // Focus moves to the apply button only when it is offered.
  if (offerApply) applyButton_->setFocus();
}

void SetupPanel::note(const QString& text) {
  // A note withdraws any apply offer and selects the line it adds.
  applyButton_->hide();
  report_->setCurrentItem(addLine(text));
}

bool SetupPanel::running() const { return !abortButton_->isHidden(); }
