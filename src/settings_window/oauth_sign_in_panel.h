#pragma once

#include "mail_settings.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class OAuthSignIn;
class QLabel;
class QLineEdit;
class QPushButton;

// What 詳細設定 knows of the sign-in with the provider (OAuth 2.0).
struct OAuthSignInValues {
  QString clientId;
  // The refresh token as its store gave it (empty: not signed in) or as a
  // sign-in in the dialog brought it; none: not read (the keyring did not
  // give it), and it stays as stored.
  std::optional<QString> refreshToken;
  // Where the provider's endpoints come from: the table by the SMTP server
  // (as typed in the settings window), or the URLs Data.ini names.
  MailSettings provider;

  bool signedIn() const { return refreshToken && !refreshToken->isEmpty(); }
};

// The part of 詳細設定 that stands in for the password with OAuth 2.0: the
// client id, 「サインイン...」 and whether the program holds a sign-in. The
// sign-in runs in the system browser; what it brings is kept here until
// the settings are saved, and a failure is told in a box with nothing
// kept. Closing the dialog ends a sign-in under way.
class OAuthSignInPanel : public QWidget {
  Q_OBJECT

 public:
  // account: the user name as typed now (the login_hint).
  OAuthSignInPanel(const OAuthSignInValues& values, std::function<QString()> account, QWidget* parent = nullptr);
  ~OAuthSignInPanel() override;

  OAuthSignInValues values() const;
  // The SMTP server changed in the dialog (a lookup's find was taken).
  void setSmtpServer(const QString& server) { values_.provider.smtpServer = server; }

 private:
  void onSignInClicked();
  void showState();

  OAuthSignInValues values_;
  std::function<QString()> account_;
  QPointer<OAuthSignIn> signIn_;
  QLineEdit* clientIdBox_ = nullptr;
  QPushButton* signInButton_ = nullptr;
  QLabel* stateLine_ = nullptr;
};
