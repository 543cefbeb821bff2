#pragma once

#include "loopback_listener.h"
#include "oauth_endpoints.h"
#include "token_request.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QNetworkAccessManager;

// One sign-in with the provider in the system browser (RFC 8252): the
// authorization code flow with PKCE (S256), a random state and login_hint
// = the account, redirected to a LoopbackListener; the code is exchanged
// at the token endpoint. Ends with finished() exactly once, unless
// destroyed first (closing the dialog ends the listener with it).
class OAuthSignIn : public QObject {
  Q_OBJECT

 public:
  // Opens a URL in the system browser; QDesktopServices::openUrl, which
  // honours BROWSER and xdg-open.
  using BrowserOpener = std::function<bool(const QUrl&)>;

  struct Result {
    enum class Outcome { SignedIn, Failed };
    Outcome outcome = Outcome::Failed;
    QString refreshToken;
    QString accessToken;
    qint64 expiresInSeconds = 0;
    QString problem;  // Failed: what happened, in the user's words
  };

  OAuthSignIn(OAuthEndpoints endpoints, QString account, BrowserOpener openBrowser, QObject* parent = nullptr);
  ~OAuthSignIn() override;

  // Starts listening and opens the browser; the failure comes through finished().
  void start();
  // The authorization request's URL once started (for tests and the transcript).
  QUrl authorizationUrl() const { return authorizationUrl_; }

 signals:
  void finished(const OAuthSignIn::Result& result);

 private:
  QUrl buildAuthorizationUrl(const QString& redirectUri, const QByteArray& state) const;
  void onRedirect(const LoopbackListener::Result& result);
  void onGrant(const TokenGrant& grant);
  void fail(const QString& problem);

  const OAuthEndpoints endpoints_;
  const QString account_;
  BrowserOpener openBrowser_;
  QByteArray verifier_;
  QString redirectUri_;
  QUrl authorizationUrl_;
  LoopbackListener* listener_ = nullptr;
  std::unique_ptr<QNetworkAccessManager> network_;
  TokenRequest* request_ = nullptr;
  bool finished_ = false;
};

Q_DECLARE_METATYPE(OAuthSignIn::Result)
