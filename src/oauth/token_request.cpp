/*
 * Posts one form to a token endpoint and turns the answer into a TokenGrant. The static helpers
 * build and encode the form. The constructor checks the URL and starts the POST, onReadyRead
 * gathers the body within its limit, and onFinished sorts the answer by HTTP status and the parsed
 * JSON. Every path, the deadline timer and a bad URL included, goes through end(), which emits
 * done() once and drops the reply.
 */
#include "token_request.h"

#include "tls_stream.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

using Outcome = TokenGrant::Outcome;

namespace {

void addClient(const OAuthEndpoints& endpoints, TokenRequest::Form& form) {
  form.append({QStringLiteral("client_id"), endpoints.clientId});
  // A client_secret is sent only when one is set; a public client sends client_id alone.
  if (!endpoints.clientSecret.isEmpty()) form.append({QStringLiteral("client_secret"), endpoints.clientSecret});
}

// The provider's own words for a refusal, without any token.
QString refusalWords(const TokenResponse& response) {
  // For example, error "invalid_grant" with description "Token expired" gives "invalid_grant:
  // Token expired".
  if (response.errorDescription.isEmpty()) return response.error;
  return response.error + QStringLiteral(": ") + response.errorDescription;
}

}  // namespace

TokenRequest::Form TokenRequest::codeGrant(const OAuthEndpoints& endpoints, const QString& code,
                                           const QByteArray& verifier, const QString& redirectUri) {
  Form form{{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
            {QStringLiteral("code"), code},
            {QStringLiteral("redirect_uri"), redirectUri},
            {QStringLiteral("code_verifier"), QString::fromLatin1(verifier)}};
  addClient(endpoints, form);
  return form;
}

TokenRequest::Form TokenRequest::refreshGrant(const OAuthEndpoints& endpoints, const QString& refreshToken) {
  Form form{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
            {QStringLiteral("refresh_token"), refreshToken}};
  if (!endpoints.scope.isEmpty()) form.append({QStringLiteral("scope"), endpoints.scope});
  addClient(endpoints, form);
  return form;
}

QByteArray TokenRequest::encodeForm(const Form& form) {
  QByteArray encoded;
  for (const auto& [name, value] : form) {
    if (!encoded.isEmpty()) encoded += '&';
    // Name and value are both percent-encoded, so a "&", "=" or "+" inside a token stays part of
    // its value.
    encoded += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
  }
  return encoded;
}

TokenRequest::TokenRequest(QNetworkAccessManager& network, const QUrl& tokenUrl, const Form& form, QObject* parent)
    : QObject(parent) {
  deadline_.setSingleShot(true);
  // The timer bounds the whole request. The transfer timeout below only ends a transfer that stops
  // moving bytes.
  connect(&deadline_, &QTimer::timeout, this,
          [this] { end({Outcome::Failed, {}, {}, 0, QStringLiteral("時間内に応答がありませんでした。")}); });
  if (tokenUrl.scheme() != u"https" || tokenUrl.host().isEmpty()) {
    // The failure is reported through the event loop. Callers connect to done() only after the
    // constructor returns, so a direct emit here would reach no one.
    endLater(Outcome::Failed, QStringLiteral("トークンのアドレスが https ではありません: ") + tokenUrl.toString());
    return;
  }
  QNetworkRequest request(tokenUrl);
  request.setSslConfiguration(TlsStream::clientConfiguration());
  // Redirects are not followed: a 3xx answer has a status other than 200, 400 or 401, so it ends
  // as Failed with its status.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
  request.setRawHeader("Accept", "application/json");
  request.setTransferTimeout(kTimeoutMs);
  QByteArray body = encodeForm(form);
  reply_ = network.post(request, body);
  body.fill('\0');
  // The reply is parented to this request, so it is deleted along with it.
  reply_->setParent(this);
  connect(reply_, &QNetworkReply::readyRead, this, &TokenRequest::onReadyRead);
  connect(reply_, &QNetworkReply::finished, this, &TokenRequest::onFinished);
  deadline_.start(kTimeoutMs);
}

TokenRequest::~TokenRequest() {
  if (!reply_) return;
  // The reply is disconnected before abort, so a finished() raised by the abort does not run
  // onFinished while this object is being destroyed.
  reply_->disconnect(this);
  reply_->abort();
}

void TokenRequest::endLater(Outcome outcome, const QString& detail) {
  QMetaObject::invokeMethod(this, [this, outcome, detail] { end({outcome, {}, {}, 0, detail}); }, Qt::QueuedConnection);
}

void TokenRequest::onReadyRead() {
  // The size is checked before reading. For example, 60 KiB gathered plus 5 KiB waiting exceeds 64
  // KiB, so the request fails without reading the rest.
  if (body_.size() + reply_->bytesAvailable() > TokenResponse::kMaxBytes) {
    end({Outcome::Failed, {}, {}, 0, QStringLiteral("応答が大きすぎます。")});
    return;
  }
  body_ += reply_->readAll();
}

void TokenRequest::onFinished() {
  const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // A status of 0 means no HTTP answer arrived at all, for example a network or TLS error, so the
  // reply's own error text becomes the detail.
  if (status == 0) {
    end({Outcome::Failed, {}, {}, 0, reply_->errorString()});
    return;
  }
  // This reads whatever is still buffered. That may go past the limit and end the request, hence
  // the ended_ check.
  onReadyRead();
  if (ended_) return;
  const TokenResponse response = TokenResponse::parse(body_);
  body_.fill('\0');
  // A 200 without a usable access token, for example one holding a control character, falls
  // through to Failed. A missing expires_in counts as 3600 seconds.
  if (status == 200 && !response.accessToken.isEmpty()) {
    end({Outcome::Granted, response.accessToken, response.refreshToken, response.expiresInSeconds.value_or(3600), {}});
  } else if ((status == 400 || status == 401) && !response.error.isEmpty()) {
    end({Outcome::Refused, {}, {}, 0, refusalWords(response)});
  } else {
    end({Outcome::Failed, {}, {}, 0, QStringLiteral("HTTP の応答コード %1").arg(status)});
  }
}

void TokenRequest::end(TokenGrant grant) {
  // done() is emitted once, however many paths (deadline, size limit, finish) reach this point.
  if (ended_) return;
  ended_ = true;
  deadline_.stop();
  if (reply_) {
    reply_->disconnect(this);
    reply_->abort();
    reply_->deleteLater();
    reply_ = nullptr;
  }
  emit done(grant);
}
