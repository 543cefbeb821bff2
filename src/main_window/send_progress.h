#pragma once

#include "mail_transmission.h"
#include "oauth_send.h"

#include <QObject>
#include <QString>

class QLabel;
class QPushButton;
class QShortcut;
class QWidget;

// What the composing window shows of a send under way: a status line with
// the stage and the 中止 button (Escape presses it), in a strip below the
// buttons that the window makes room for only while a send runs. A user who
// never sends sees the window exactly as it always was.
class SendProgress : public QObject {
  Q_OBJECT

 public:
  // The strip's controls in window, hidden until a send starts.
  SendProgress(QWidget& window, MailTransmission& engine);

  // The strip's height: the room the window makes for it during a send.
  static const int kStripHeight;
  // Places the strip with its top-left corner at (left, top).
  void place(int left, int top, int width);

  // The status line's words for a stage (empty for Idle).
  static QString stageText(MailTransmission::Stage stage, const QString& host, quint16 port);

  QPushButton* cancelButton() const { return cancelButton_; }

  // A send signing in with OAuth 2.0 first asks the provider for an access
  // token: the strip shows 認証中… meanwhile, and 中止 stops the request.
  void followTokenRequests(OAuthSend& oauth);

  // The send has ended and its box is coming: the strip goes now.
  void showEnded() { onBusyChanged(false); }

 private:
  void onBusyChanged(bool busy);

  MailTransmission& engine_;
  QLabel* status_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QShortcut* escape_ = nullptr;
};
