#pragma once

#include "keyring_trouble.h"

#include <QString>
#include <QStringList>
#include <cstdint>

// How a send (or the settings window's POP test) went wrong, as the engine
// (or its caller fetching the passwords) reports it: what happened and the
// server's or the system's own words. The user's text is SendReport's.
struct SendFailure {
  enum class Kind {
    // Before any connection.
    ControlCharacterInSetting,  // setting: the value that holds it
    KeyringUnavailable,         // keyring: why
    // The SMTP dialogue and its set-up (STARTTLS, AUTH).
    SmtpRefused,         // serverText; addressRefused on a 550; refusedRecipient
    StartTlsNotOffered,
    StartTlsRefused,     // serverText
    AuthNotOffered,
    AuthNeedsTls,        // only password logins offered, not encrypted
    AuthAfterStartTls,   // the login is offered only after STARTTLS
    AuthFailed,          // serverText
    // Signing in with OAuth 2.0 (SmtpAuthMethod=OAuth2).
    OAuthNeedsTls,       // the connection is not encrypted: no token goes out
    OAuthTokenRefused,   // serverText: the SMTP server refused the access token
    OAuthSignInInvalid,  // no stored sign-in, or the provider refused it
    OAuthProviderUnreachable,  // detail: the token endpoint could not be asked
    // The POP login.
    StlsRefused,         // serverText, empty when the handshake never came
    PopRefused,          // serverText
    // Either dialogue.
    ReplyTooLong,
    NoAnswer,            // tlsPort: a plain connection to 465 or 995, else 0; portHint
    ClosedEarly,         // serverText: the server's last text, may be empty
    SocketError,         // socketError (a Windows Sockets or TlsError number), detail; portHint
  };
  // The encryption the port wants, when the one chosen cannot work there.
  enum class PortHint {
    None,
    UseStartTls,    // SSL/TLS chosen on 587 or 25: the handshake failed
    UseSslTlsOn465, // STARTTLS or none on 465: no greeting came
  };
  // The settings whose values go into command lines.
  enum class Setting { None, SmtpServer, SmtpUser, SmtpPassword, PopServer, PopUser, PopPassword };

  SendFailure() = default;  // for Qt's meta-type system (queued signals, tests)
  explicit SendFailure(Kind what) : kind(what) {}

  Kind kind = Kind::ClosedEarly;
  QString serverText;
  QString detail;  // the system's own words of a socket error
  KeyringTrouble keyring;
  Setting setting = Setting::None;
  std::int16_t socketError = 0;
  std::uint16_t tlsPort = 0;
  PortHint portHint = PortHint::None;
  bool addressRefused = false;
  // The address the server refused, when the mail had several recipients
  // (then it went to none of them).
  QString refusedRecipient;
};

// Where the dialogues report a failure, at the moment it happens (the
// connection is already given up where the dialogue gives it up).
class SendFailureSink {
 public:
  virtual void report(const SendFailure& failure) = 0;

 protected:
  ~SendFailureSink() = default;
};

// What the checks before a send found in the typed mail and the settings.
// Only TextUnmappable leaves the choice to the user; the others stop the
// send before the confirmation.
struct SendCheck {
  enum class Problem {
    None,
    NoRecipient,          // nothing typed: nothing to say
    InvalidRecipient,
    InvalidSender,
    ControlCharacterInSetting,  // setting
    RecipientUnmappable,  // lost: the characters Shift-JIS cannot hold
    SenderUnmappable,     // lost
    TextUnmappable,       // lost: they would go as "?" (the Shift_JIS mode)
  };
  Problem problem = Problem::None;
  QStringList recipients;  // each without the blanks around it
  // The recipients as the confirmation names them; the one refused.
  QString recipient;
  QString from;
  QString lost;
  SendFailure::Setting setting = SendFailure::Setting::None;
};
