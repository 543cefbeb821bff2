/*
 * Reads a token endpoint's JSON body into a TokenResponse, field by field and within bounds. parse
 * gives up on an oversized body or one that is not a JSON object, and otherwise fills every field.
 * Each helper returns empty or nullopt for a value of the wrong type or shape.
 */
#include "token_response.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {

// RFC 6749 appendix A: tokens are VSCHARs (0x20 to 0x7E).
QString tokenField(const QJsonObject& object, const char* name) {
  const QJsonValue value = object.value(QLatin1String(name));
  // A missing field, a number or any other value that is not a string gives an empty token.
  if (!value.isString()) return QString();
  const QString token = value.toString();
  if (token.size() > TokenResponse::kMaxTokenChars) return QString();
  for (const QChar c : token)
    if (c.unicode() < 0x20 || c.unicode() > 0x7E) return QString();
  return token;
}

// Words to show: control characters become blanks, and at most a few lines' worth.
QString wordsField(const QJsonObject& object, const char* name) {
  const QJsonValue value = object.value(QLatin1String(name));
  if (!value.isString()) return QString();
  // The text is cut to kMaxErrorChars before cleaning, so after trimming the result can be shorter
  // than 300 characters.
  QString words = value.toString().left(TokenResponse::kMaxErrorChars);
  for (QChar& c : words)
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) c = u' ';
  return words.trimmed();
}

// A number, or a string of digits as some providers send it.
std::optional<qint64> secondsField(const QJsonObject& object, const char* name) {
  const QJsonValue value = object.value(QLatin1String(name));
  // The -1 means "no value": a missing field, or a string that is not a whole number, stays
  // negative and yields nullopt.
  double seconds = -1;
  if (value.isDouble()) {
    seconds = value.toDouble();
  } else if (value.isString()) {
    bool ok = false;
    const qint64 number = value.toString().toLongLong(&ok);
    // For example, "3600" gives 3600, while "12.5" or "1h" fail toLongLong and leave -1.
    if (ok) seconds = double(number);
  }
  if (!std::isfinite(seconds) || seconds < 0) return std::nullopt;
  // The lifetime is capped at a year, so expires_in 1e12 becomes 31536000.
  return qint64(std::min(seconds, double(TokenResponse::kMaxExpiresInSeconds)));
}

}  // namespace

TokenResponse TokenResponse::parse(QByteArrayView body) {
  TokenResponse response;
  if (body.size() > kMaxBytes) return response;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(body.toByteArray(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return response;
  const QJsonObject object = document.object();
  // parsed is set once the body is a JSON object, even if every field below turns out empty.
  response.parsed = true;
  response.accessToken = tokenField(object, "access_token");
  response.refreshToken = tokenField(object, "refresh_token");
  response.tokenType = wordsField(object, "token_type").left(32);
  response.expiresInSeconds = secondsField(object, "expires_in");
  response.error = wordsField(object, "error").left(64);
  response.errorDescription = wordsField(object, "error_description");
  return response;
}
