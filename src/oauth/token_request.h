#pragma once

#include "oauth_endpoints.h"
#include "token_response.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

// What a token endpoint granted, or why not. Never holds a token in
// detail, which may be shown.
struct TokenGrant {
  enum class Outcome {
    Granted,  // accessToken (and a new refreshToken when rotated)
    Refused,  // the provider said no (invalid_grant: revoked or expired sign-in)
    Failed,   // no usable answer: network, certificate, HTTP status, malformed
  };
  Outcome outcome = Outcome::Failed;
  QString accessToken;
  QString refreshToken;
  qint64 expiresInSeconds = 0;
  QString detail;
};

// One POST to a token endpoint (RFC 6749 4.1.3 and 6): over https only,
// with the certificate verified as every connection's is, no redirect
// followed, no cookie or cache, the answer bounded by TokenResponse's
// limits and the time by kTimeoutMs. Ends with done() exactly once.
class TokenRequest : public QObject {
  Q_OBJECT

 public:
  static constexpr int kTimeoutMs = 30 * 1000;
  using Form = QList<std::pair<QString, QString>>;

  // The authorization code for tokens (with the PKCE verifier).
  static Form codeGrant(const OAuthEndpoints& endpoints, const QString& code, const QByteArray& verifier,
                        const QString& redirectUri);
  // A refresh token for a new access token.
  static Form refreshGrant(const OAuthEndpoints& endpoints, const QString& refreshToken);
  // application/x-www-form-urlencoded, every reserved character escaped.
  static QByteArray encodeForm(const Form& form);

  TokenRequest(QNetworkAccessManager& network, const QUrl& tokenUrl, const Form& form, QObject* parent = nullptr);
  ~TokenRequest() override;

 signals:
  void done(const TokenGrant& grant);

 private:
  void onReadyRead();
  void onFinished();
  void end(TokenGrant grant);
  // Ends from the event loop (a refusal found in the constructor).
  void endLater(TokenGrant::Outcome outcome, const QString& detail);

  QNetworkReply* reply_ = nullptr;
  QTimer deadline_;
  QByteArray body_;
  bool ended_ = false;
};

Q_DECLARE_METATYPE(TokenGrant)
