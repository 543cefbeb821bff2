#pragma once

#include "mail_settings.h"

#include <QString>
#include <QStringList>

// How the program logs in to the SMTP server for one mail.
struct SmtpLogin {
  MailSettings::SmtpSecurity security = MailSettings::SmtpSecurity::None;
  bool auth = false;
  QString user;
  QString password;  // with oauth2: the access token
  bool oauth2 = false;  // AUTH XOAUTH2 or OAUTHBEARER with an access token

  // EHLO and what may follow it, instead of the plain HELO.
  bool extended() const { return security == MailSettings::SmtpSecurity::StartTls || auth; }
};

// One mail as the user confirmed it: captured when the send button is
// pressed and confirmed, and not changed while it is sent.
struct OutgoingMail {
  QStringList recipients;  // as typed, each without the blanks around it
  QString from;
  QString subject;    // line breaks removed
  QString body;       // as typed, lines ending in CR LF
  SmtpLogin login;
  MailSettings::Charset charset = MailSettings::Charset::ShiftJis;
};
