/*
 * Drives an SMTP client from the server's greeting to the point where MAIL FROM may be sent, one
 * reply at a time, choosing among STARTTLS, CRAM-MD5, PLAIN, LOGIN and the two bearer-token
 * mechanisms. begin sends the first EHLO; after that the caller feeds each complete reply to step
 * and calls tlsReady when the handshake that STARTTLS started has finished, and each call returns
 * Waiting, Ready or Stopped. state_ tells step which reply it expects and encrypted_ whether the
 * link is encrypted. extensions_ and mechanisms_ hold what the latest EHLO reply offered; begin
 * and tlsReady clear them. Every failure goes through stop, which wipes the password, closes the
 * link and reports one SendFailure.
 */
#include "smtp_session_setup.h"

#include "mail_text.h"
#include "plain_text.h"
#include "server_link.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

using Kind = SendFailure::Kind;

namespace {

// The extension keywords and their parameters of an EHLO reply, upper
// case, one entry a line, the greeting line left out.
QStringList extensionLines(const QString& reply) {
  QStringList lines;
  const QStringList all = reply.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // Index 0, the greeting, is skipped, and mid(4) drops the three-digit code and the "-" or blank
  // after it; trimmed also takes off a CR if the text kept one. For "250-mail.test",
  // "250-starttls" and "250 AUTH PLAIN" this gives STARTTLS and AUTH PLAIN.
  for (qsizetype i = 1; i < all.size(); ++i) lines << all[i].mid(4).trimmed().toUpper();
  return lines;
}

// "AUTH PLAIN LOGIN" and the older "AUTH=PLAIN LOGIN".
QStringList authMechanisms(const QStringList& extensions) {
  QStringList mechanisms;
  for (const QString& line : extensions) {
    // The size test comes first so that line[4] below is in range; a line holding just "AUTH" is
    // passed over.
    if (!line.startsWith(QLatin1String("AUTH")) || line.size() < 5) continue;
    // Only a blank or "=" after AUTH counts, so a keyword such as AUTHX is not read as a list of
    // mechanisms, while "AUTH=PLAIN LOGIN" gives PLAIN and LOGIN just as "AUTH PLAIN LOGIN" does.
    if (line[4] != u' ' && line[4] != u'=') continue;
    mechanisms << line.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  }
  return mechanisms;
}

QString base64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

}  // namespace

// Resets what an earlier session learned, so a reused setup starts from AwaitEhlo with nothing
// offered.
void SmtpSessionSetup::begin(bool encrypted) {
  encrypted_ = encrypted;
  extensions_.clear();
  mechanisms_.clear();
  state_ = State::AwaitEhlo;
  sendEhlo();
}

void SmtpSessionSetup::sendEhlo() { server_.sendLine(QStringLiteral("EHLO ") + MailText::heloDomain()); }

SmtpSessionSetup::Outcome SmtpSessionSetup::stop(Kind kind, SmtpLogin& login, const QString& serverText) {
  // Wiped first, so the password is gone on every failure path, whatever state the exchange
  // stopped in.
  wipe(login.password);
  // The connection goes before the report: nothing more crosses it.
  server_.close();
  // serverText stays empty when the client's own checks stop the send, such as STARTTLS missing
  // from the EHLO reply.
  SendFailure failure{kind};
  failure.serverText = serverText;
  failures_.report(failure);
  return Outcome::Stopped;
}

SmtpSessionSetup::Outcome SmtpSessionSetup::step(const SmtpReply& reply, SmtpLogin& login) {
  // The OAuth states are handed on before the code is read, because there a 334 means something
  // else than in the rest of the table; the switch below only breaks for them.
  if (state_ == State::AwaitOAuthResult || state_ == State::AwaitOAuthFailure) return stepOAuth(reply, login);
  const QStringView code = reply.code();
  const QString serverSaid = reply.text().trimmed();
  switch (state_) {
    case State::AwaitEhlo:
      if (code != u"250") return stop(Kind::SmtpRefused, login, serverSaid);
      if (login.security == MailSettings::SmtpSecurity::StartTls) {
        // STARTTLS must appear as an extension line of its own; without it the send stops instead
        // of going on in clear.
        if (!extensionLines(reply.text()).contains(QStringLiteral("STARTTLS"))) return stop(Kind::StartTlsNotOffered, login);
        server_.sendLine(QStringLiteral("STARTTLS"));
        state_ = State::AwaitStartTls;
        return Outcome::Waiting;
      }
      return afterEhlo(reply, login);
    case State::AwaitStartTls:
      if (code != u"220") return stop(Kind::StartTlsRefused, login, serverSaid);
      server_.startTls();
      state_ = State::AwaitHandshake;
      return Outcome::Waiting;
    case State::AwaitHandshake:
      // Nothing may arrive between the 220 and the handshake.
      return stop(Kind::StartTlsRefused, login, serverSaid);
    case State::AwaitEhloOverTls:
      if (code != u"250") return stop(Kind::SmtpRefused, login, serverSaid);
      return afterEhlo(reply, login);
    case State::AwaitLoginUserPrompt:
      if (code != u"334") return stop(Kind::AuthFailed, login, serverSaid);
      server_.sendSecret(QString(), base64(login.user.toUtf8()));
      state_ = State::AwaitLoginPassPrompt;
      return Outcome::Waiting;
    case State::AwaitLoginPassPrompt:
      if (code != u"334") return stop(Kind::AuthFailed, login, serverSaid);
      server_.sendSecret(QString(), base64(login.password.toUtf8()));
      // Wiped as soon as it has gone out, so a later refusal finds it already empty.
      wipe(login.password);
      state_ = State::AwaitAuthResult;
      return Outcome::Waiting;
    case State::AwaitCramChallenge: {
      if (code != u"334") return stop(Kind::AuthFailed, login, serverSaid);
      // The challenge is the base64 text after "334 "; mid(4) drops the code and the blank.
      const QByteArray challenge = QByteArray::fromBase64(reply.text().mid(4).trimmed().toLatin1());
      // HMAC-MD5 keyed with the password over the decoded challenge; toHex turns the 16-byte
      // digest into 32 lowercase hex digits, sent as the user name, a blank and the digest, all in
      // base64.
      const QByteArray digest = QMessageAuthenticationCode::hash(challenge, login.password.toUtf8(),
                                                                 QCryptographicHash::Md5);
      server_.sendSecret(QString(), base64(login.user.toUtf8() + ' ' + digest.toHex()));
      wipe(login.password);
      state_ = State::AwaitAuthResult;
      return Outcome::Waiting;
    }
    // A PLAIN answer and the last step of LOGIN or CRAM-MD5 both end with 235; any other code is
    // an authentication failure that quotes the server.
    case State::AwaitAuthPlain:
    case State::AwaitAuthResult:
      if (code != u"235") return stop(Kind::AuthFailed, login, serverSaid);
      return Outcome::Ready;
    case State::AwaitOAuthResult:
    case State::AwaitOAuthFailure:
      break;  // stepOAuth
  }
  return Outcome::Waiting;
}

SmtpSessionSetup::Outcome SmtpSessionSetup::tlsReady() {
  // Does anything only while a handshake is awaited; at any other time nothing changes.
  if (state_ != State::AwaitHandshake) return Outcome::Waiting;
  // What the server said before the handshake counts no more (RFC 3207).
  encrypted_ = true;
  extensions_.clear();
  mechanisms_.clear();
  sendEhlo();
  state_ = State::AwaitEhloOverTls;
  return Outcome::Waiting;
}

SmtpSessionSetup::Outcome SmtpSessionSetup::afterEhlo(const SmtpReply& reply, SmtpLogin& login) {
  // Parsed here because only a successful EHLO reply carries them, the first one or the one over
  // TLS.
  extensions_ = extensionLines(reply.text());
  mechanisms_ = authMechanisms(extensions_);
  // Without AUTH chosen, the session is ready straight after EHLO, with or without TLS.
  if (!login.auth) return Outcome::Ready;
  if (login.oauth2) return startOAuth(login);
  return startAuth(login);
}

SmtpSessionSetup::Outcome SmtpSessionSetup::startAuth(SmtpLogin& login) {
  // Servers that take a login only once encrypted hide it (or offer only
  // the password-carrying kinds) until then.
  if (!encrypted_ && !mechanisms_.contains(QStringLiteral("CRAM-MD5")) &&
      extensions_.contains(QStringLiteral("STARTTLS")))
    return stop(Kind::AuthAfterStartTls, login);
  // An EHLO reply without an AUTH line leaves mechanisms_ empty.
  if (mechanisms_.isEmpty()) return stop(Kind::AuthNotOffered, login);
  // CRAM-MD5 wins whenever it is offered, even unencrypted, since only a keyed digest of the
  // password goes out.
  if (mechanisms_.contains(QStringLiteral("CRAM-MD5"))) {
    server_.sendLine(QStringLiteral("AUTH CRAM-MD5"));
    state_ = State::AwaitCramChallenge;
    return Outcome::Waiting;
  }
  // PLAIN and LOGIN carry the password itself: only encrypted.
  if (!encrypted_) return stop(Kind::AuthNeedsTls, login);
  if (mechanisms_.contains(QStringLiteral("PLAIN"))) {
    // The PLAIN form is an empty authorization identity, then the user and the password, each
    // after a NUL byte; user "u" and password "p" give the four bytes \0u\0p.
    QByteArray credentials = '\0' + login.user.toUtf8() + '\0' + login.password.toUtf8();
    server_.sendSecret(QStringLiteral("AUTH PLAIN "), base64(credentials));
    // Overwrites the local copy of the credentials once they are sent.
    credentials.fill('\0');
    wipe(login.password);
    // PLAIN carries its credentials on the AUTH line itself, so the next reply is already the
    // result.
    state_ = State::AwaitAuthPlain;
    return Outcome::Waiting;
  }
  if (mechanisms_.contains(QStringLiteral("LOGIN"))) {
    server_.sendLine(QStringLiteral("AUTH LOGIN"));
    state_ = State::AwaitLoginUserPrompt;
    return Outcome::Waiting;
  }
  // AUTH is offered, but not with any of the three mechanisms handled here.
  return stop(Kind::AuthNotOffered, login);
}

namespace {

// RFC 7628 3.1: "," and "=" of the authorization identity are escaped.
QByteArray saslName(const QString& user) {
  QByteArray name = user.toUtf8();
  // "=" must be escaped first, because if it were done after the commas it would turn their =2C
  // into =3D2C; a,b=c becomes a=2Cb=3Dc.
  name.replace("=", "=3D");
  name.replace(",", "=2C");
  return name;
}

}  // namespace

SmtpSessionSetup::Outcome SmtpSessionSetup::startOAuth(SmtpLogin& login) {
  // A bearer token is as good as a password to whoever reads it.
  if (!encrypted_) return stop(Kind::OAuthNeedsTls, login);
  // XOAUTH2 is taken whenever it is offered, and OAUTHBEARER only when XOAUTH2 is absent.
  oauthBearer_ = !mechanisms_.contains(QStringLiteral("XOAUTH2"));
  if (oauthBearer_ && !mechanisms_.contains(QStringLiteral("OAUTHBEARER"))) return stop(Kind::AuthNotOffered, login);
  // Both forms end in "auth=Bearer" with the token and two ^A bytes; OAUTHBEARER puts the header
  // "n,a=" with the escaped name and a comma before it, while XOAUTH2 puts a user= field.
  const QByteArray bearer = "auth=Bearer " + login.password.toUtf8() + "\x01\x01";
  QByteArray response = oauthBearer_ ? "n,a=" + saslName(login.user) + ",\x01" + bearer
                                     : "user=" + login.user.toUtf8() + "\x01" + bearer;
  server_.sendSecret(oauthBearer_ ? QStringLiteral("AUTH OAUTHBEARER ") : QStringLiteral("AUTH XOAUTH2 "),
                     base64(response));
  response.fill('\0');
  wipe(login.password);
  state_ = State::AwaitOAuthResult;
  return Outcome::Waiting;
}

SmtpSessionSetup::Outcome SmtpSessionSetup::stepOAuth(const SmtpReply& reply, SmtpLogin& login) {
  const QString serverSaid = reply.text().trimmed();
  if (state_ == State::AwaitOAuthResult && reply.code() == u"235") return Outcome::Ready;
  if (state_ == State::AwaitOAuthResult && reply.code() == u"334") {
    // The server's JSON status; the exchange ends with an empty answer
    // (XOAUTH2) or a lone ^A (OAUTHBEARER), and the server's 5xx.
    server_.sendLine(oauthBearer_ ? QStringLiteral("AQ==") : QString());
    state_ = State::AwaitOAuthFailure;
    return Outcome::Waiting;
  }
  // Any other reply ends the send as a refused token, quoting the server, and so does every reply
  // once the failure exchange has begun.
  return stop(Kind::OAuthTokenRefused, login, serverSaid);
}
