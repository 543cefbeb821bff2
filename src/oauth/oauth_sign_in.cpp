/*
 * Runs one sign-in in the browser. start() makes a random state and PKCE verifier, opens a
 * LoopbackListener and sends the browser to an authorization URL that points at it. The listener's
 * finished() leads to onRedirect, which trades the code for tokens through a TokenRequest, and
 * onGrant reports the result. Every path ends in finished(), and fail() together with finished_
 * keeps that to a single emission.
 */
#include "oauth_sign_in.h"

#include "pkce.h"
#include "plain_text.h"

#include <QNetworkAccessManager>
#include <QUrlQuery>

using ListenerOutcome = LoopbackListener::Result::Outcome;

OAuthSignIn::OAuthSignIn(OAuthEndpoints endpoints, QString account, BrowserOpener openBrowser, QObject* parent)
    : QObject(parent), endpoints_(std::move(endpoints)), account_(std::move(account)),
      openBrowser_(std::move(openBrowser)) {}

// The PKCE verifier is overwritten with zeros when the sign-in is destroyed.
OAuthSignIn::~OAuthSignIn() { verifier_.fill('\0'); }

QUrl OAuthSignIn::buildAuthorizationUrl(const QString& redirectUri, const QByteArray& state) const {
  const Pkce::Pair pkce{verifier_, Pkce::challengeOf(verifier_)};
  // The query is built on the authorize URL's own query, so parameters already in the configured
  // URL are kept and the new ones are appended after them.
  QUrlQuery query(endpoints_.authorizeUrl);
  const QList<std::pair<QString, QString>> parameters = {
      {QStringLiteral("response_type"), QStringLiteral("code")},
      {QStringLiteral("client_id"), endpoints_.clientId},
      {QStringLiteral("redirect_uri"), redirectUri},
      {QStringLiteral("scope"), endpoints_.scope},
      {QStringLiteral("state"), QString::fromLatin1(state)},
      {QStringLiteral("code_challenge"), QString::fromLatin1(pkce.challenge)},
      {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
      {QStringLiteral("login_hint"), account_}};
  for (const auto& [name, value] : parameters + endpoints_.authorizeExtras) {
    // An empty value is left out rather than sent as "name=". For example, there is no login_hint
    // when the account is blank and no scope when none is set.
    if (value.isEmpty()) continue;
    // Fully escaped: a "+" or "&" of a value is never read as a separator.
    query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
  }
  QUrl url = endpoints_.authorizeUrl;
  url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
  return url;
}

void OAuthSignIn::start() {
  if (!endpoints_.complete())
    return fail(QStringLiteral("サインイン先のアドレスかクライアント ID が設定されていません。"));
  // state and verifier are separate 32-byte random tokens. Only the verifier is kept here, since
  // the listener is the one that checks the state.
  const QByteArray state = Pkce::randomToken();
  verifier_ = Pkce::randomToken();
  // The listener is parented to this sign-in, so destroying the sign-in also closes it.
  listener_ = new LoopbackListener(state, this);
  if (!listener_->listen()) return fail(QStringLiteral("サインインの応答を受け取る準備ができませんでした。"));
  connect(listener_, &LoopbackListener::finished, this, &OAuthSignIn::onRedirect);
  // The redirect URI is kept because the code exchange must send the same redirect_uri that the
  // authorization request carried.
  redirectUri_ = listener_->redirectUri();
  authorizationUrl_ = buildAuthorizationUrl(redirectUri_, state);
  if (!openBrowser_(authorizationUrl_)) fail(QStringLiteral("ブラウザを開けませんでした。"));
}

void OAuthSignIn::onRedirect(const LoopbackListener::Result& result) {
  switch (result.outcome) {
    // Only a code goes on to the token endpoint. Every other outcome ends as a failure with its
    // own message.
    case ListenerOutcome::Code: break;
    case ListenerOutcome::Denied:
      return fail(QStringLiteral("サインインが許可されませんでした（%1）。").arg(result.error));
    case ListenerOutcome::WrongState:
      return fail(QStringLiteral("サインインの応答がこの要求のものではありませんでした。"));
    case ListenerOutcome::BadRequest:
      return fail(QStringLiteral("サインインの応答を読み取れませんでした。"));
    case ListenerOutcome::TimedOut:
      return fail(QStringLiteral("5 分以内にサインインが終わりませんでした。"));
  }
  // The network manager is made here rather than in the constructor, so a sign-in that fails
  // before the redirect never creates one.
  network_ = std::make_unique<QNetworkAccessManager>();
  request_ = new TokenRequest(*network_, endpoints_.tokenUrl,
                              TokenRequest::codeGrant(endpoints_, result.code, verifier_, redirectUri_), this);
  connect(request_, &TokenRequest::done, this, &OAuthSignIn::onGrant);
}

void OAuthSignIn::onGrant(const TokenGrant& grant) {
  request_->deleteLater();
  request_ = nullptr;
  if (grant.outcome == TokenGrant::Outcome::Refused)
    return fail(QStringLiteral("サインインがメールサービスに受け付けられませんでした（%1）。").arg(grant.detail));
  if (grant.outcome == TokenGrant::Outcome::Failed)
    return fail(QStringLiteral("メールサービスに接続できませんでした（%1）。").arg(grant.detail));
  // A grant without a refresh token counts as a failure, since only a refresh token lets later
  // sends obtain new access tokens.
  if (grant.refreshToken.isEmpty())
    return fail(QStringLiteral("メールサービスが継続して使えるサインイン（リフレッシュトークン）を返しませんでした。"));
  // finished_ is set before the emit, so any later fail() call does nothing.
  finished_ = true;
  emit finished({Result::Outcome::SignedIn, grant.refreshToken, grant.accessToken, grant.expiresInSeconds, {}});
}

void OAuthSignIn::fail(const QString& problem) {
  if (finished_) return;
  finished_ = true;
  emit finished({Result::Outcome::Failed, {}, {}, 0, problem});
}
