/*
 * Moves section MAIL of Data.ini into a MailSettings and back. readMailSettings reads each key
 * through the scrambled, flag and number readers; a missing or bad value keeps the struct's
 * default, and each port falls back to the default for the security just read. writeMailSettings
 * writes the eight older keys every time, in the file's order. Each newer key goes through
 * writeUnlessDefault, so it is added only when it differs from the default, and a key the file
 * already holds is always updated. Enum values map to and from their stored text through small
 * name tables.
 */
#include "mail_settings.h"

#include "data_ini_layout.h"
#include "ini_document.h"

// None leaves the switch and gets kSmtpPort (25). So a file with SmtpSecurity=STARTTLS and no
// SmtpPort reads as port 587.
std::uint16_t MailSettings::defaultPort(SmtpSecurity security) {
  switch (security) {
    case SmtpSecurity::StartTls: return 587;
    case SmtpSecurity::Ssl: return 465;
    case SmtpSecurity::None: break;
  }
  return kSmtpPort;
}

// STLS starts in plain text on the same port as None, so only Ssl moves to 995.
std::uint16_t MailSettings::defaultPort(PopSecurity security) {
  return security == PopSecurity::Ssl ? std::uint16_t(995) : kPopPort;
}

namespace DataIni {

namespace {

// Writes the key when the value is not its default or the file has it.
void writeUnlessDefault(IniDocument& ini, const QString& key, const QString& text, bool isDefault) {
  // Once the key is in the file it is always rewritten, even with the default. Without that, a
  // file holding SmtpPort=2525 would keep 2525 after the user went back to the default 25.
  if (isDefault && !ini.has(Section::MAIL, key)) return;
  ini.set(Section::MAIL, key, text);
}

// An empty text counts as the default; anything else is stored scrambled.
void writeScrambledUnlessDefault(IniDocument& ini, const QString& key, const QString& text) {
  if (text.isEmpty() && !ini.has(Section::MAIL, key)) return;
  writeScrambled(ini, Section::MAIL, key, text);
}

}  // namespace

namespace {

// How each value is written in Data.ini; the first is the default, which an
// absent, empty or unknown text reads as. Names match without regard to case.
template <typename Enum>
struct Name {
  Enum value;
  const char* text;
};

using Smtp = MailSettings::SmtpSecurity;
using Pop = MailSettings::PopSecurity;
using Charset = MailSettings::Charset;
using Store = MailSettings::PasswordStore;
// The first entry of each table is the default. nameOf falls back to it, and valueNamed returns it
// for unknown text, so reordering a table changes what a blank or misspelt value means.
constexpr Name<Smtp> kSmtpSecurityNames[] = {{Smtp::None, "None"}, {Smtp::StartTls, "STARTTLS"}, {Smtp::Ssl, "SSL"}};
constexpr Name<Pop> kPopSecurityNames[] = {{Pop::None, "None"}, {Pop::Stls, "STLS"}, {Pop::Ssl, "SSL"}};
constexpr Name<Charset> kCharsetNames[] = {
    {Charset::ShiftJis, "Shift_JIS"}, {Charset::Iso2022Jp, "ISO-2022-JP"}, {Charset::Utf8, "UTF-8"}};
constexpr Name<Store> kPasswordStoreNames[] = {{Store::File, "File"}, {Store::Keyring, "Keyring"}};
using AuthMethod = MailSettings::SmtpAuthMethod;
constexpr Name<AuthMethod> kAuthMethodNames[] = {{AuthMethod::Password, "Password"}, {AuthMethod::OAuth2, "OAuth2"}};

template <typename Enum, std::size_t N>
QString nameOf(Enum value, const Name<Enum> (&names)[N]) {
  for (const Name<Enum>& name : names)
    if (name.value == value) return QString::fromLatin1(name.text);
  // A value missing from the table is written as the first name, never as an empty string.
  return QString::fromLatin1(names[0].text);
}

template <typename Enum, std::size_t N>
Enum valueNamed(const QString& text, const Name<Enum> (&names)[N]) {
  // Spaces around the text are dropped and case is ignored. So " starttls " reads as StartTls, and
  // "TLS" matches nothing and reads as None.
  const QString t = text.trimmed();
  for (const Name<Enum>& name : names)
    if (t.compare(QLatin1String(name.text), Qt::CaseInsensitive) == 0) return name.value;
  return names[0].value;
}

}  // namespace

QString securityText(MailSettings::SmtpSecurity security) { return nameOf(security, kSmtpSecurityNames); }
QString securityText(MailSettings::PopSecurity security) { return nameOf(security, kPopSecurityNames); }
QString charsetText(MailSettings::Charset charset) { return nameOf(charset, kCharsetNames); }
QString passwordStoreText(MailSettings::PasswordStore store) { return nameOf(store, kPasswordStoreNames); }

MailSettings::SmtpSecurity parseSmtpSecurity(const QString& text) { return valueNamed(text, kSmtpSecurityNames); }
MailSettings::PopSecurity parsePopSecurity(const QString& text) { return valueNamed(text, kPopSecurityNames); }
MailSettings::Charset parseCharset(const QString& text) { return valueNamed(text, kCharsetNames); }
MailSettings::PasswordStore parsePasswordStore(const QString& text) { return valueNamed(text, kPasswordStoreNames); }
QString authMethodText(MailSettings::SmtpAuthMethod method) { return nameOf(method, kAuthMethodNames); }
MailSettings::SmtpAuthMethod parseAuthMethod(const QString& text) { return valueNamed(text, kAuthMethodNames); }

// The range is checked before narrowing, so "0" and "70000" give nothing rather than a wrapped
// number. The caller's value_or then uses the default for the security.
std::optional<std::uint16_t> parsePort(const QString& text) {
  const std::optional<std::int32_t> value = parseInt32(text);
  if (!value || *value < 1 || *value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

namespace {

// The OAuth 2.0 keys: plain text, as the provider's console shows them (a
// hand-edited Data.ini may carry the URLs and a client secret); the
// refresh token stays in its store, like the passwords.
void readOAuthSettings(const IniDocument& ini, MailSettings& settings) {
  settings.smtpAuthMethod = parseAuthMethod(ini.value(Section::MAIL, Key::SmtpAuthMethod));
  settings.oauthAuthorizeUrl = ini.value(Section::MAIL, Key::OAuthAuthorizeUrl);
  settings.oauthTokenUrl = ini.value(Section::MAIL, Key::OAuthTokenUrl);
  settings.oauthClientId = ini.value(Section::MAIL, Key::OAuthClientId);
  settings.oauthClientSecret = ini.value(Section::MAIL, Key::OAuthClientSecret);
  settings.oauthScope = ini.value(Section::MAIL, Key::OAuthScope);
}

void writeOAuthSettings(IniDocument& ini, const MailSettings& settings) {
  // Password is the default, so a file that never used OAuth gets no SmtpAuthMethod line.
  writeUnlessDefault(ini, Key::SmtpAuthMethod, authMethodText(settings.smtpAuthMethod), !settings.usesOAuth());
  const std::pair<const QString&, const QString&> plain[] = {
      {Key::OAuthAuthorizeUrl, settings.oauthAuthorizeUrl}, {Key::OAuthTokenUrl, settings.oauthTokenUrl},
      {Key::OAuthClientId, settings.oauthClientId},         {Key::OAuthClientSecret, settings.oauthClientSecret},
      {Key::OAuthScope, settings.oauthScope}};
  // Each plain OAuth key is written only when it is non-empty, or when the file already holds it
  // and so must be cleared.
  for (const auto& [key, text] : plain) writeUnlessDefault(ini, key, text, text.isEmpty());
  const bool keyring = settings.passwordStore == MailSettings::PasswordStore::Keyring;
  // With the keyring, the token line is emptied, but only if it exists. With the file store and no
  // token held, nothing is written and the file keeps its token.
  if (keyring || settings.oauthRefreshToken)
    writeScrambledUnlessDefault(ini, Key::OAuthRefreshToken, keyring ? QString() : *settings.oauthRefreshToken);
}

}  // namespace

MailSettings readMailSettings(const IniDocument& ini) {
  MailSettings settings;
  settings.recipient = readScrambled(ini, Section::MAIL, Key::To);
  settings.from = readScrambled(ini, Section::MAIL, Key::From);
  settings.smtpServer = readScrambled(ini, Section::MAIL, Key::Server);
  settings.popBeforeSmtp = readFlag(ini, Section::MAIL, Key::PBSMTP);
  settings.keepLog = readFlag(ini, Section::MAIL, Key::OUTLOG);
  settings.popServer = readScrambled(ini, Section::MAIL, Key::pServer);
  settings.popUser = readScrambled(ini, Section::MAIL, Key::USER);

  settings.smtpSecurity = parseSmtpSecurity(ini.value(Section::MAIL, Key::SmtpSecurity));
  // The port is read after the security because its fallback depends on it: SmtpSecurity=SSL with
  // no SmtpPort gives 465.
  settings.smtpPort = parsePort(ini.value(Section::MAIL, Key::SmtpPort))
                          .value_or(MailSettings::defaultPort(settings.smtpSecurity));
  settings.smtpAuth = readFlag(ini, Section::MAIL, Key::SmtpAuth);
  settings.smtpUser = readScrambled(ini, Section::MAIL, Key::SmtpUser);
  settings.popSecurity = parsePopSecurity(ini.value(Section::MAIL, Key::PopSecurity));
  settings.popPort = parsePort(ini.value(Section::MAIL, Key::PopPort))
                         .value_or(MailSettings::defaultPort(settings.popSecurity));
  settings.charset = parseCharset(ini.value(Section::MAIL, Key::Charset));
  settings.passwordStore = parsePasswordStore(ini.value(Section::MAIL, Key::PasswordStore));
  // Whole minutes, up to a week; anything else is the default.
  const std::optional<std::int32_t> interval = parseInt32(ini.value(Section::MAIL, Key::PopInterval));
  // Accepts 0 to 10080 minutes (one week); outside that range, the default of 5 stays.
  if (interval && *interval >= 0 && *interval <= 7 * 24 * 60) settings.popIntervalMinutes = *interval;
  const std::optional<std::int32_t> timeout = parseInt32(ini.value(Section::MAIL, Key::SmtpTimeout));
  // Accepts 1 to 3600 seconds; anything else leaves 0, the per-wait limit.
  if (timeout && *timeout >= 1 && *timeout <= 3600) settings.replyTimeoutSeconds = *timeout;
  readOAuthSettings(ini, settings);
  return settings;
}

void writeMailSettings(IniDocument& ini, const MailSettings& settings) {
  writeScrambled(ini, Section::MAIL, Key::To, settings.recipient);
  writeScrambled(ini, Section::MAIL, Key::From, settings.from);
  writeScrambled(ini, Section::MAIL, Key::Server, settings.smtpServer);
  writeFlag(ini, Section::MAIL, Key::PBSMTP, settings.popBeforeSmtp);
  writeFlag(ini, Section::MAIL, Key::OUTLOG, settings.keepLog);
  writeScrambled(ini, Section::MAIL, Key::pServer, settings.popServer);
  writeScrambled(ini, Section::MAIL, Key::USER, settings.popUser);
  // With the keyring chosen, the file keeps no password at all.
  const bool keyring = settings.passwordStore == MailSettings::PasswordStore::Keyring;
  // PASS uses writeScrambled, not the default-skipping writer, so with the keyring an existing
  // PASS line is emptied, and added empty if it is missing. With the file store and no password
  // held, the line stays as it was.
  if (keyring || settings.popPassword)
    writeScrambled(ini, Section::MAIL, Key::PASS, keyring ? QString() : *settings.popPassword);

  using Smtp = MailSettings::SmtpSecurity;
  using Pop = MailSettings::PopSecurity;
  writeUnlessDefault(ini, Key::SmtpSecurity, securityText(settings.smtpSecurity), settings.smtpSecurity == Smtp::None);
  // The default is judged against the chosen security. Switching to SSL with port 465 therefore
  // writes no SmtpPort line unless the file already has one.
  writeUnlessDefault(ini, Key::SmtpPort, QString::number(settings.smtpPort),
                     settings.smtpPort == MailSettings::defaultPort(settings.smtpSecurity));
  writeUnlessDefault(ini, Key::SmtpAuth, flagText(settings.smtpAuth), !settings.smtpAuth);
  writeScrambledUnlessDefault(ini, Key::SmtpUser, settings.smtpUser);
  if (keyring || settings.smtpPassword)
    writeScrambledUnlessDefault(ini, Key::SmtpPass, keyring ? QString() : *settings.smtpPassword);
  writeUnlessDefault(ini, Key::PopSecurity, securityText(settings.popSecurity), settings.popSecurity == Pop::None);
  writeUnlessDefault(ini, Key::PopPort, QString::number(settings.popPort),
                     settings.popPort == MailSettings::defaultPort(settings.popSecurity));
  writeUnlessDefault(ini, Key::Charset, charsetText(settings.charset), settings.charset == MailSettings::Charset::ShiftJis);
  // 0 stands for the default timeout, so it is skipped just like an absent value.
  writeUnlessDefault(ini, Key::SmtpTimeout, QString::number(settings.replyTimeoutSeconds),
                     settings.replyTimeoutSeconds == 0);
  writeUnlessDefault(ini, Key::PopInterval, QString::number(settings.popIntervalMinutes),
                     settings.popIntervalMinutes == MailSettings::kPopIntervalMinutes);
  // File is the default store, so PasswordStore appears only once the keyring is chosen or the key
  // is already there.
  writeUnlessDefault(ini, Key::PasswordStore, passwordStoreText(settings.passwordStore), !keyring);
  writeOAuthSettings(ini, settings);
}

}  // namespace DataIni
