/*
 * Sends a mail over SMTP with an OAuth access token as its password. send() keeps the mail and
 * settings, and start() takes a cached token or else posts the stored refresh token to the token
 * endpoint through a TokenRequest. onGrant stores a rotated refresh token, caches the new access
 * token and gives it to handToEngine. When the engine later reports a refused token, the caller
 * passes that failure to retries(), which starts over without the cache, at most once per send().
 * Failures that come before the engine has the mail are reported through failed().
 */
#include "oauth_send.h"

#include "access_token_cache.h"
#include "login_secrets.h"
#include "mail_transmission.h"
#include "oauth_endpoints.h"
#include "plain_text.h"
#include "token_request.h"
#include "transcript.h"

#include <QNetworkAccessManager>

using Kind = SendFailure::Kind;

OAuthSend::OAuthSend(MailTransmission& engine, PasswordStore passwords, QObject* parent)
    : QObject(parent), engine_(engine), passwords_(std::move(passwords)) {}

OAuthSend::~OAuthSend() { cancel(); }

void OAuthSend::send(const MailSettings& settings, const MailLog::LogPlace& log, const QString& typedRecipient,
                     const QString& subject, const QString& body) {
  // A token request still running for an earlier mail is dropped first, so its grant never reaches
  // this mail.
  cancel();
  settings_ = settings;
  log_ = log;
  recipient_ = typedRecipient;
  subject_ = subject;
  body_ = body;
  retried_ = false;
  start(true);
}

bool OAuthSend::retries(const SendFailure& failure) {
  if (failure.kind != Kind::OAuthTokenRefused) return false;
  // The cached token is forgotten before the retried_ check. So even after a second refusal, the
  // next send fetches a fresh token.
  AccessTokenCache::forget(settings_);
  if (retried_) return false;
  retried_ = true;
  Transcript::note(QStringLiteral("the access token was refused: refreshed once and sent again"));
  start(false);
  return true;
}

void OAuthSend::cancel() {
  // With no request under way there is nothing to stop, and waitingChanged(false) is not emitted.
  if (!request_) return;
  TokenRequest* request = std::exchange(request_, nullptr);
  // The request is disconnected before it is deleted, so a done() it emits meanwhile does not
  // reach onGrant.
  request->disconnect(this);
  request->deleteLater();
  wipe(refreshToken_);
  emit waitingChanged(false);
}

void OAuthSend::fail(Kind kind, const QString& detail) {
  SendFailure failure{kind};
  failure.detail = detail;
  emit failed(failure);
}

void OAuthSend::start(bool cachedTokenAllowed) {
  // A cached token is used only on the first try. retries() calls start(false), so the token the
  // server refused is not handed over again.
  if (cachedTokenAllowed)
    if (std::optional<QString> token = AccessTokenCache::take(settings_)) return handToEngine(std::move(*token));
  KeyringTrouble trouble;
  std::optional<QString> refreshToken = passwords_.fetch(settings_, PasswordStore::Which::OAuthRefresh, trouble);
  // No value at all means the keyring could not be read. An empty value is told apart below and
  // treated as an invalid sign-in.
  if (!refreshToken) {
    SendFailure failure{Kind::KeyringUnavailable};
    failure.keyring = trouble;
    emit failed(failure);
    return;
  }
  const OAuthEndpoints endpoints = OAuthEndpoints::of(settings_);
  if (refreshToken->isEmpty() || !endpoints.complete()) return fail(Kind::OAuthSignInInvalid);
  if (!network_) network_ = std::make_unique<QNetworkAccessManager>();
  refreshToken_ = std::move(*refreshToken);
  // refreshToken_ keeps the token that was sent, so onGrant can tell whether the provider returned
  // a different one.
  request_ = new TokenRequest(*network_, endpoints.tokenUrl, TokenRequest::refreshGrant(endpoints, refreshToken_), this);
  connect(request_, &TokenRequest::done, this, &OAuthSend::onGrant);
  emit waitingChanged(true);
}

void OAuthSend::onGrant(const TokenGrant& grant) {
  request_->deleteLater();
  request_ = nullptr;
  emit waitingChanged(false);
  // The token is taken out of refreshToken_ here, so the member is empty again whatever the
  // outcome.
  const QString oldRefreshToken = std::exchange(refreshToken_, QString());
  switch (grant.outcome) {
    case TokenGrant::Outcome::Refused:
      Transcript::note(QStringLiteral("the provider refused the sign-in: ") + grant.detail);
      return fail(Kind::OAuthSignInInvalid);
    case TokenGrant::Outcome::Failed:
      return fail(Kind::OAuthProviderUnreachable, grant.detail);
    case TokenGrant::Outcome::Granted:
      break;
  }
  // Providers that rotate refresh tokens invalidate the old one.
  if (!grant.refreshToken.isEmpty() && grant.refreshToken != oldRefreshToken &&
      !passwords_.keepRefreshToken(settings_, grant.refreshToken))
    Transcript::note(QStringLiteral("the new refresh token could not be stored"));
  // The access token is cached before the send, so a later send() can use it without a refresh.
  AccessTokenCache::keep(settings_, grant.accessToken, grant.expiresInSeconds);
  handToEngine(grant.accessToken);
}

void OAuthSend::handToEngine(QString accessToken) {
  LoginSecrets secrets;
  if (const std::optional<SendFailure> failure =
          fetchLoginSecrets(passwords_, settings_, false, engine_.logsInToPopFirst(settings_), secrets)) {
    wipe(accessToken);
    emit failed(*failure);
    return;
  }
  // The access token goes in as the SMTP password. The other secrets come from fetchLoginSecrets,
  // for example a POP login when the engine logs in there first.
  secrets.smtpPassword = std::move(accessToken);
  engine_.send(settings_, std::move(secrets), log_, recipient_, subject_, body_);
}
