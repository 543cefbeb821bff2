#pragma once

#include "mail_settings.h"
#include "password_store.h"
#include "send_outcome.h"
#include "write_log.h"

#include <QObject>
#include <QString>
#include <memory>

class MailTransmission;
class QNetworkAccessManager;
class TokenRequest;
struct TokenGrant;

// A send with SmtpAuthMethod=OAuth2, for the window and talvenor-send
// alike: the access token of this run when it still has a while to go,
// else a new one from the token endpoint with the stored refresh token
// (never a browser), and a refresh token the provider rotated goes back to
// its store; then the engine sends with it. When the SMTP server refuses
// the token, it is refreshed once and the mail sent once more.
class OAuthSend : public QObject {
  Q_OBJECT

 public:
  // The engine must outlive this object.
  OAuthSend(MailTransmission& engine, PasswordStore passwords, QObject* parent = nullptr);
  ~OAuthSend() override;

  // The checked and confirmed mail, as MailTransmission::send takes it.
  void send(const MailSettings& settings, const MailLog::LogPlace& log, const QString& typedRecipient,
            const QString& subject, const QString& body);
  // The engine reported failure: true when this takes it over (a refused
  // token, refreshed and sent once more), so that nothing is shown yet.
  bool retries(const SendFailure& failure);
  // A token is being asked for: the engine has not got the mail yet.
  bool waiting() const { return request_ != nullptr; }
  // Stops a token request under way; nothing is reported.
  void cancel();

 signals:
  // The send ended before the engine got the mail (no sign-in, the
  // provider refused it or could not be asked, the keyring).
  void failed(const SendFailure& failure);
  void waitingChanged(bool waiting);

 private:
  void start(bool cachedTokenAllowed);
  void onGrant(const TokenGrant& grant);
  void handToEngine(QString accessToken);
  void fail(SendFailure::Kind kind, const QString& detail = QString());

  MailTransmission& engine_;
  const PasswordStore passwords_;
  std::unique_ptr<QNetworkAccessManager> network_;  // made at the first refresh
  TokenRequest* request_ = nullptr;
  MailSettings settings_;
  MailLog::LogPlace log_;
  QString recipient_;
  QString subject_;
  QString body_;
  QString refreshToken_;  // of the refresh under way
  bool retried_ = false;
};
