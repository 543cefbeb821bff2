#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

// The JSON a token endpoint answers with (RFC 6749 5.1 and 5.2), read with
// bounds: a body past kMaxBytes is not parsed at all, a token longer than
// kMaxTokenChars or holding anything but printable ASCII counts as absent
// (it goes into an SMTP command and into Data.ini), and the error's words
// are cut short and cleaned of control characters (they are shown).
struct TokenResponse {
  static constexpr qsizetype kMaxBytes = 64 * 1024;
  static constexpr qsizetype kMaxTokenChars = 8 * 1024;
  static constexpr qsizetype kMaxErrorChars = 300;
  // The longest lifetime believed: a year.
  static constexpr qint64 kMaxExpiresInSeconds = 365LL * 24 * 60 * 60;

  bool parsed = false;  // a JSON object within the bounds
  QString accessToken;
  QString refreshToken;  // empty: the provider keeps the old one
  QString tokenType;
  std::optional<qint64> expiresInSeconds;
  QString error;             // "invalid_grant", …
  QString errorDescription;

  static TokenResponse parse(QByteArrayView body);
};
