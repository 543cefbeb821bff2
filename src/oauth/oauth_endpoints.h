#pragma once

#include "mail_settings.h"

#include <QString>
#include <QUrl>

// Where and how the program signs in to a mail provider with OAuth 2.0:
// the settings' own values, else the built-in table's for the SMTP
// server's name (Google for smtp.gmail.com, Microsoft for
// smtp-mail.outlook.com and smtp.office365.com).
struct OAuthEndpoints {
  QUrl authorizeUrl;
  QUrl tokenUrl;
  QString scope;
  QString clientId;
  QString clientSecret;  // empty: a public client
  // Extra parameters of the authorization request (Google hands out a
  // refresh token only with access_type=offline).
  QList<std::pair<QString, QString>> authorizeExtras;

  // Both endpoints known and https, and a client id.
  bool complete() const;

  static OAuthEndpoints of(const MailSettings& settings);
};
