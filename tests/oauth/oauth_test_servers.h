#pragma once

// What the OAuth 2.0 tests share about the servers of
// tests/servers/run_oauth_servers.sh: the authorization server's address
// and its test-only admin requests, the SMTP servers' spools and captures.
#include "mail_settings.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

namespace OAuthTestServers {

inline const QString kClientId = QStringLiteral("talvenor-test-client");

inline QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One admin request (issue, revoke, expire) for a user; its JSON answer.
inline QJsonObject admin(const QString& what, const QString& user) {
  QProcess curl;
  curl.start(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("--cacert"),
                                      qEnvironmentVariable("TALVENOR_TEST_CA"),
                                      qEnvironmentVariable("TALVENOR_OAUTH_URL") + QStringLiteral("/admin/") + what +
                                          QStringLiteral("?user=") + user});
  curl.waitForFinished(60000);
  return QJsonDocument::fromJson(curl.readAllStandardOutput()).object();
}

// How many refresh grants the token endpoint has answered so far.
inline qsizetype refreshGrants() {
  return readFile(qEnvironmentVariable("TALVENOR_OAUTH_LOG")).count("POST /token refresh_token");
}

// The settings of a sign-in with the test server as the provider.
inline void useTestProvider(MailSettings& settings, const QString& account) {
  const QString url = qEnvironmentVariable("TALVENOR_OAUTH_URL");
  settings.smtpServer = QStringLiteral("localhost");
  settings.smtpAuthMethod = MailSettings::SmtpAuthMethod::OAuth2;
  settings.smtpUser = account;
  settings.oauthAuthorizeUrl = url + QStringLiteral("/authorize");
  settings.oauthTokenUrl = url + QStringLiteral("/token");
  settings.oauthClientId = kClientId;
  settings.oauthScope = QStringLiteral("https://mail.test/");
}

inline QString spool(int port) {
  return qEnvironmentVariable("TALVENOR_SECURE_SPOOL") + QLatin1Char('/') + QString::number(port);
}

// Everything the program sent to that port, as it crossed the wire.
inline QByteArray captured(int port) {
  return readFile(qEnvironmentVariable("TALVENOR_CAPTURES") + QLatin1Char('/') + QString::number(port));
}

}  // namespace OAuthTestServers
