/*
 * Holds access tokens in one hash for the whole process, keyed by the token URL, the client id and
 * the SMTP user, joined with newlines. take returns a token only while more than kMarginMs of it
 * remains. keep replaces any earlier token for the same key, and forget wipes the token's text
 * before removing it.
 */
#include "access_token_cache.h"

#include "oauth_endpoints.h"
#include "plain_text.h"

#include <QDeadlineTimer>
#include <QHash>

namespace AccessTokenCache {

namespace {

constexpr qint64 kMarginMs = 60 * 1000;

struct Held {
  QString token;
  QDeadlineTimer expires;
};

QHash<QString, Held>& held() {
  static QHash<QString, Held> tokens;
  return tokens;
}

QString keyOf(const MailSettings& settings) {
  const OAuthEndpoints endpoints = OAuthEndpoints::of(settings);
  return endpoints.tokenUrl.toString() + u'\n' + endpoints.clientId + u'\n' + settings.smtpUser;
}

}  // namespace

std::optional<QString> take(const MailSettings& settings) {
  const auto found = held().constFind(keyOf(settings));
  if (found == held().constEnd() || found->expires.remainingTime() < kMarginMs) return std::nullopt;
  return found->token;
}

void keep(const MailSettings& settings, const QString& accessToken, qint64 expiresInSeconds) {
  // The old token is wiped rather than simply overwritten by insert.
  forget(settings);
  // The lifetime comes in seconds; QDeadlineTimer counts in milliseconds.
  held().insert(keyOf(settings), {accessToken, QDeadlineTimer(expiresInSeconds * 1000)});
}

void forget(const MailSettings& settings) {
  const auto found = held().find(keyOf(settings));
  if (found == held().end()) return;
  wipe(found->token);
  held().erase(found);
}

}  // namespace AccessTokenCache
