#pragma once

#include "found_account.h"
#include "mail_settings.h"
#include "oauth_sign_in_panel.h"
#include "probe_report.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>

class AccountLookup;
class ConnectionProbe;
class FittingScrollArea;
class SetupPanel;
struct LookupStepReport;

class QCheckBox;
class QKeyEvent;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidgetItem;
class QPushButton;

// How the program reaches the SMTP server beyond its name (encryption,
// port, SMTP AUTH), and the character set of the mail text.
struct SmtpDetails {
  MailSettings::SmtpSecurity security = MailSettings::SmtpSecurity::None;
  std::uint16_t port = MailSettings::kSmtpPort;
  bool auth = false;
  QString user;
  QString password;
  MailSettings::Charset charset = MailSettings::Charset::ShiftJis;
  // Both passwords, the POP one included.
  MailSettings::PasswordStore passwordStore = MailSettings::PasswordStore::File;
  // The keyring did not give the password: the field shows empty, with why.
  bool passwordUnread = false;
  // 認証方式: the password, or the sign-in with the provider (OAuth 2.0).
  MailSettings::SmtpAuthMethod authMethod = MailSettings::SmtpAuthMethod::Password;
  OAuthSignInValues oauth;
  // The settings window's sender address and SMTP server name as they
  // stand: the lookup starts from the one, the connection test goes to the
  // other.
  QString sender{};
  QString server{};
};

// The small modal dialog "詳細設定..." of the settings window opens. OK
// checks the entries and keeps the dialog open with a box when one is
// wrong; nothing is stored here, the settings window saves.
//
// 「アドレスから設定...」 looks the sender address up (AccountLookup) and
// 「接続テスト」 tries the entries as they stand (ConnectionProbe); both run
// on the event loop while the dialog stays usable, show their steps in a
// panel, can be stopped with 中止 (or Escape), and stop when the dialog
// closes. What they offer fills the entries only when the user takes it.
class SmtpDetailsDialog : public QDialog {
  Q_OBJECT

 public:
  // keyringOffered: a Secret Service answers, so the passwords may go to
  // the keyring; otherwise their store stays as it is.
  SmtpDetailsDialog(const SmtpDetails& details, bool keyringOffered, QWidget* parent = nullptr);

  // The entries as the user left them (checked once the dialog accepted).
  SmtpDetails details() const;
  // The looked-up settings the user took, whose SMTP server name (and POP
  // server, when there is one) belong to the settings window.
  const std::optional<FoundAccount>& takenAccount() const { return taken_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // Closing, in any way, stops a lookup or test under way.
  void done(int result) override;

 private:
  void buildControls();
  void layOutControls(QGridLayout* grid);
  void nameControls();
  void onEncryptionChosen();
  void onAuthToggled();
  void addAuthMethodControls(const SmtpDetails& details);
  void warnIfAuthInClear();
  void onOk();
  MailSettings::SmtpSecurity chosenSecurity() const;
  void chooseSecurity(MailSettings::SmtpSecurity security);
  // The port box as a port; a box and nothing when it is not one.
  std::optional<std::uint16_t> portOrBox();

  // The lookup and the connection test (smtp_details_setup.cpp).
  void buildSetupControls();
  void showSetupPanel(const QString& heading);
  void setSetupRunning(bool running);
  void stopSetupWork();
  void onAutoConfigClicked();
  void onLookupStepFinished(const LookupStepReport& report);
  void onLookupFound(const FoundAccount& account);
  void onLookupNotFound(const QString& reason);
  void onSmtpTestClicked();
  void onProbeFinished(const ProbeResult& result);
  void onAbortClicked();
  void onApplyClicked();
  void takeFoundAccount(const FoundAccount& account);
  void takePortAndEncryption(std::uint16_t port, MailSettings::SmtpSecurity security);

  MailSettings::SmtpSecurity shownSecurity_ = MailSettings::SmtpSecurity::None;
  std::optional<FoundAccount> taken_;
  // What 「この設定にする」 would take: a lookup's find, or a pair that worked.
  std::optional<FoundAccount> offeredAccount_;
  std::optional<ProbeSettings> offeredPair_;
  // Taking offered values: the warning about AUTH in clear waits for the end.
  bool taking_ = false;
  AccountLookup* lookup_ = nullptr;
  QListWidgetItem* askingLine_ = nullptr;  // the lookup step under way
  ConnectionProbe* probe_ = nullptr;
  MailSettings::PasswordStore storedPasswordStore_;
  bool passwordUnread_ = false;
  QString sender_;
  QString server_;

  // Controls; each one's objectName is its member's name without the underscore.
  QComboBox* encryptionBox_ = nullptr;  // なし / STARTTLS / SSL/TLS
  QLineEdit* portBox_ = nullptr;
  QCheckBox* authBox_ = nullptr;
  QLineEdit* userBox_ = nullptr;
  QLineEdit* passwordBox_ = nullptr;
  QComboBox* charsetBox_ = nullptr;      // Shift_JIS（従来どおり） / ISO-2022-JP（推奨） / UTF-8
  QCheckBox* keyringBox_ = nullptr;      // パスワードをキーリングに保存する
  QLabel* keyringSilentNote_ = nullptr;  // only when the keyring did not give the password
  QComboBox* authMethodBox_ = nullptr;  // パスワード / OAuth 2.0
  static constexpr int kOAuth2Row = 1;   // authMethodBox_'s row of OAuth 2.0
  QLabel* passwordCaption_ = nullptr;
  OAuthSignInPanel* oauthPanel_ = nullptr;  // in the password's place with OAuth 2.0
  QPushButton* autoConfigButton_ = nullptr;  // アドレスから設定...
  QPushButton* smtpTestButton_ = nullptr;    // 接続テスト
  SetupPanel* setupPanel_ = nullptr;
  FittingScrollArea* fieldsArea_ = nullptr;  // everything but OK and キャンセル
  QGridLayout* fieldsGrid_ = nullptr;        // the captions and their boxes
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};
