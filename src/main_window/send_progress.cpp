/*
 * Shows a send's progress as a status line and a 中止 button, created hidden in the window. The
 * window positions them through place. The engine's busyChanged shows or hides both, together with
 * the Escape shortcut, and stageChanged fills in the line. followTokenRequests adds an OAuth token
 * request as a second source of the same busy state and of cancelling. showEnded hides the strip
 * at once, before the engine reports that it is no longer busy.
 */
#include "send_progress.h"

#include "composer_controls.h"

#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QWidget>

namespace {

constexpr int kStatusHeight = 17;
constexpr int kButtonHeight = 25;
constexpr int kGap = 4;

}  // namespace

// 17 for the line, 4, 25 for the button and 4 below it: 50 in all.
const int SendProgress::kStripHeight = kStatusHeight + kGap + kButtonHeight + kGap;

SendProgress::SendProgress(QWidget& window, MailTransmission& engine) : QObject(&window), engine_(engine) {
  status_ = ComposerControls::makeLabel(&window, QString());
  status_->setObjectName(QStringLiteral("sendStatus"));
  cancelButton_ = ComposerControls::makeButton(&window, QStringLiteral("中止"));
  cancelButton_->setObjectName(QStringLiteral("cancelButton"));
  cancelButton_->setAutoDefault(false);
  // Escape presses 中止, and only while a send runs.
  escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
  escape_->setEnabled(false);
  connect(escape_, &QShortcut::activated, cancelButton_, &QPushButton::click);
  status_->hide();
  cancelButton_->hide();

  // A click reaches the engine here and also reaches OAuthSend::cancel once followTokenRequests
  // has connected it.
  connect(cancelButton_, &QPushButton::clicked, &engine_, &MailTransmission::cancel);
  connect(&engine_, &MailTransmission::busyChanged, this, &SendProgress::onBusyChanged);
  connect(&engine_, &MailTransmission::stageChanged, this,
          [this](MailTransmission::Stage stage, const QString& host, quint16 port) {
            const QString text = stageText(stage, host, port);
            status_->setText(text);
            status_->setToolTip(text);  // a long host name is cut in the line
          });
}

void SendProgress::place(int left, int top, int width) {
  status_->setGeometry(left, top, width, kStatusHeight);
  cancelButton_->setGeometry(left, top + kStatusHeight + kGap, width, kButtonHeight);
}

QString SendProgress::stageText(MailTransmission::Stage stage, const QString& host, quint16 port) {
  using Stage = MailTransmission::Stage;
  switch (stage) {
    case Stage::Idle: return QString();
    case Stage::Connecting: return QStringLiteral("接続中…（%1:%2）").arg(host).arg(port);
    case Stage::PopLogin: return QStringLiteral("POP ログイン中…");
    case Stage::Encrypting: return QStringLiteral("暗号化中…");
    case Stage::Authenticating: return QStringLiteral("認証中…");
    case Stage::Sending: return QStringLiteral("送信中…");
  }
  // Reached only for a value outside the listed stages.
  return QString();
}

void SendProgress::followTokenRequests(OAuthSend& oauth) {
  connect(cancelButton_, &QPushButton::clicked, &oauth, &OAuthSend::cancel);
  connect(&oauth, &OAuthSend::waitingChanged, this, [this](bool waiting) {
    onBusyChanged(waiting);
    // Set after onBusyChanged; the stage ignores the empty host and the port 0 passed here.
    if (waiting) status_->setText(stageText(MailTransmission::Stage::Authenticating, QString(), 0));
  });
}

void SendProgress::onBusyChanged(bool busy) {
  // Cleared so that the next send does not show the last stage before its first stageChanged.
  if (!busy) status_->clear();
  status_->setVisible(busy);
  cancelButton_->setVisible(busy);
  escape_->setEnabled(busy);
}
