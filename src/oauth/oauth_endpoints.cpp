/*
 * Works out the OAuth 2.0 endpoints, scope and client for a mail account. Each setting the user
 * filled in wins, and a blank one falls back to the built-in entry whose SMTP server name matches,
 * if there is one. complete() then decides whether the values are enough to sign in.
 */
#include "oauth_endpoints.h"

#include "plain_text.h"

namespace {

// One built-in entry. smtpServers holds up to two names, with nullptr in an unused slot, and
// offlineAccessParameter asks for access_type=offline in the authorization request.
struct Provider {
  const char* smtpServers[2];
  const char* authorizeUrl;
  const char* tokenUrl;
  const char* scope;
  bool offlineAccessParameter;
};

// The providers whose SMTP servers no longer take a password (or take one
// only as an app password).
constexpr Provider kProviders[] = {
    {{"smtp.gmail.com", nullptr},
     "https://accounts.google.com/o/oauth2/v2/auth",
     "https://oauth2.googleapis.com/token",
     "https://mail.google.com/",
     true},
    {{"smtp-mail.outlook.com", "smtp.office365.com"},
     "https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
     "https://login.microsoftonline.com/common/oauth2/v2.0/token",
     "https://outlook.office.com/SMTP.Send offline_access",
     false},
};

// Names are compared after trimBlanks and lowercasing, so "SMTP.Gmail.com" matches the first
// entry. No match gives nullptr, and with it no defaults at all.
const Provider* providerFor(const QString& smtpServer) {
  const QString name = trimBlanks(smtpServer).toLower();
  for (const Provider& provider : kProviders)
    for (const char* server : provider.smtpServers)
      if (server && name == QLatin1String(server)) return &provider;
  return nullptr;
}

// A blank value with no fallback stays empty. An empty QUrl is not valid, so complete() then
// returns false.
QString orDefault(const QString& value, const char* fallback) {
  const QString given = value.trimmed();
  return given.isEmpty() && fallback ? QString::fromLatin1(fallback) : given;
}

}  // namespace

bool OAuthEndpoints::complete() const {
  return authorizeUrl.isValid() && authorizeUrl.scheme() == u"https" && tokenUrl.isValid() &&
         tokenUrl.scheme() == u"https" && !clientId.isEmpty();
}

OAuthEndpoints OAuthEndpoints::of(const MailSettings& settings) {
  const Provider* provider = providerFor(settings.smtpServer);
  OAuthEndpoints endpoints;
  endpoints.authorizeUrl =
      QUrl(orDefault(settings.oauthAuthorizeUrl, provider ? provider->authorizeUrl : nullptr), QUrl::StrictMode);
  endpoints.tokenUrl = QUrl(orDefault(settings.oauthTokenUrl, provider ? provider->tokenUrl : nullptr), QUrl::StrictMode);
  endpoints.scope = orDefault(settings.oauthScope, provider ? provider->scope : nullptr);
  endpoints.clientId = settings.oauthClientId.trimmed();
  endpoints.clientSecret = settings.oauthClientSecret.trimmed();
  // The extra parameter is added only while the built-in authorize URL is in use; an authorize URL
  // of the user's own gets none.
  if (provider && provider->offlineAccessParameter && settings.oauthAuthorizeUrl.trimmed().isEmpty())
    endpoints.authorizeExtras.append({QStringLiteral("access_type"), QStringLiteral("offline")});
  return endpoints;
}
