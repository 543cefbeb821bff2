/*
 * The SMTP detail dialog's controls, checks on OK and collection of the entries, with the lookup
 * and connection test wired in through buildSetupControls. The constructor builds the controls,
 * names them, fills them from an SmtpDetails, and only then connects the user's changes, so
 * loading never warns. Encryption changes move the port and may warn about AUTH in clear. OK
 * rejects a bad port or missing user and asks about a port that does not match the encryption.
 * details() reads everything back, keeping the stored password store when the keyring box is
 * hidden.
 */
#include "smtp_details_dialog.h"

#include "fitting_scroll_area.h"
#include "focused_button.h"
#include "message_box.h"
#include "send_texts.h"
#include "plain_text.h"
#include "screen_fit.h"
#include "setup_panel.h"
#include "settings_controls.h"
#include "window_look.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

using Security = MailSettings::SmtpSecurity;
using namespace SettingsControls;

namespace {

constexpr int kBoxWidth = 200;

// These message texts are shared by OK, the connection test's port check and the encryption and
// auth toggles.
const QString kBadPort = QStringLiteral("ポート番号は 1 から 65535 までの整数で入力してください。");
const QString kNoUser = QStringLiteral("SMTP 認証のユーザ名を入力してください。");
const QString kAuthInClear =
    QStringLiteral("暗号化なしの SMTP 認証は、サーバが CRAM-MD5 に対応している場合にだけ使えます。") + kCrLf +
    QStringLiteral("それ以外の方式ではパスワードが読める形でネットワークを流れるため、Talvenor は送信を中止します。") +
    kCrLf + QStringLiteral("できるだけ STARTTLS か SSL/TLS を選んでください。");

// Ports whose usual encryption is not the one chosen: 465 speaks TLS from
// the first byte, 587 starts it with STARTTLS. A question, since a server
// may well be set up otherwise.
QString portMismatch(Security security, std::uint16_t port) {
  // 465 with なし or STARTTLS asks; 587 asks only with SSL/TLS, so 587 with なし passes without a
  // question.
  if (port == 465 && security != Security::Ssl)
    return QStringLiteral("ポート 465 は通常、暗号化 SSL/TLS（最初から暗号化）で使います。");
  if (port == 587 && security == Security::Ssl)
    return QStringLiteral("ポート 587 は通常、暗号化 STARTTLS で使います。");
  return QString();
}
const QString kKeepAnyway = QStringLiteral("この設定のままでよろしいですか？");

// The encryption box lists the values in this order.
Security securityAt(int index) {
  // Index 0 and any out-of-range index, such as -1 from an empty box, read as なし.
  switch (index) {
    case 1: return Security::StartTls;
    case 2: return Security::Ssl;
    default: return Security::None;
  }
}

// Inverse of securityAt: None gives 0, so both agree on the box order なし, STARTTLS, SSL/TLS.
int indexOf(Security security) {
  switch (security) {
    case Security::StartTls: return 1;
    case Security::Ssl: return 2;
    case Security::None: break;
  }
  return 0;
}

}  // namespace

SmtpDetailsDialog::SmtpDetailsDialog(const SmtpDetails& details, bool keyringOffered, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      storedPasswordStore_(details.passwordStore),
      sender_(details.sender),
      server_(details.server) {
  // buildControls must run first: nameControls and everything below use the pointers it sets.
  buildControls();
  nameControls();
  // The keyring is offered only where a Secret Service answers; passwords
  // already there can always be moved back to the file (the way out when
  // the keyring has stopped answering).
  keyringBox_->setVisible(keyringOffered || details.passwordStore == MailSettings::PasswordStore::Keyring);
  keyringBox_->setChecked(details.passwordStore == MailSettings::PasswordStore::Keyring);
  encryptionBox_->setCurrentIndex(indexOf(details.security));
  // Recorded so the first encryption change can compare the port against the default of what was
  // loaded.
  shownSecurity_ = details.security;
  portBox_->setText(QString::number(details.port));
  authBox_->setChecked(details.auth);
  userBox_->setText(details.user);
  passwordBox_->setText(details.password);
  passwordUnread_ = details.passwordUnread;
  keyringSilentNote_->setVisible(passwordUnread_);
  charsetBox_->setCurrentIndex(static_cast<int>(details.charset));
  // This adds the method box and OAuth panel that onAuthToggled reads, so it has to come before
  // that call.
  addAuthMethodControls(details);
  onAuthToggled();
  // Only the user's own choices warn.
  connect(encryptionBox_, &QComboBox::currentIndexChanged, this, &SmtpDetailsDialog::onEncryptionChosen);
  connect(authBox_, &QCheckBox::toggled, this, [this] {
    onAuthToggled();
    warnIfAuthInClear();
  });
  // Its natural size, as far as the screen holds it; the user may enlarge it.
  fieldsArea_->contentsChanged();
  // The layout is activated and the window created before ScreenFit::fittedSize measures the
  // dialog.
  layout()->activate();
  create();
  resize(ScreenFit::fittedSize(*this));
}

// Each control is named after its member, so that findChild reaches it.
void SmtpDetailsDialog::nameControls() {
  const std::pair<QWidget*, const char*> controls[] = {
      {encryptionBox_, "encryptionBox"},
      {portBox_, "portBox"},
      {authBox_, "authBox"},
      {userBox_, "userBox"},
      {passwordBox_, "passwordBox"},
      {charsetBox_, "charsetBox"},
      {keyringBox_, "keyringBox"},
      {keyringSilentNote_, "keyringSilentNote"},
      {autoConfigButton_, "autoConfigButton"},
      {smtpTestButton_, "smtpTestButton"},
      {fieldsArea_, "fieldsArea"},
      {okButton_, "okButton"},
      {cancelButton_, "cancelButton"}};
  // Uses the pointers from buildControls, which must already have run.
  for (auto [control, name] : controls) control->setObjectName(QLatin1String(name));
}

void SmtpDetailsDialog::buildControls() {
  setWindowTitle(QStringLiteral("SMTP 詳細設定"));
  WindowLook::paintBackground(this, WindowLook::kWindowColour);

  QLabel* encryptionCaption = label(QStringLiteral("暗号化"), this);
  encryptionBox_ = new QComboBox(this);
  encryptionBox_->addItems({QStringLiteral("なし"), QStringLiteral("STARTTLS"), QStringLiteral("SSL/TLS")});
  QLabel* portCaption = label(QStringLiteral("ポート番号"), this);
  portBox_ = textBox(this, kBoxWidth);
  authBox_ = checkBox(QStringLiteral("SMTP 認証を使う"), this);
  QLabel* userCaption = label(QStringLiteral("ユーザ名"), this);
  userBox_ = textBox(this, kBoxWidth);
  // The caption is kept so onAuthToggled can hide it together with the password box under OAuth
  // 2.0.
  QLabel* passwordCaption = passwordCaption_ = label(QStringLiteral("パスワード"), this);
  passwordBox_ = SettingsControls::passwordBox(this, kBoxWidth);
  QLabel* charsetCaption = label(QStringLiteral("文字コード"), this);
  charsetBox_ = new QComboBox(this);
  // In the order of MailSettings::Charset.
  charsetBox_->addItems(
      {QStringLiteral("Shift_JIS（従来どおり）"), QStringLiteral("ISO-2022-JP（推奨）"), QStringLiteral("UTF-8")});
  keyringBox_ = checkBox(QStringLiteral("パスワードをキーリングに保存する"), this);
  keyringSilentNote_ = label(SendTexts::kKeyringSilentNote, this);
  keyringSilentNote_->setWordWrap(true);
  keyringSilentNote_->setMaximumWidth(kBoxWidth * 2);
  okButton_ = button(QStringLiteral("OK"), this);
  cancelButton_ = button(QStringLiteral("キャンセル"), this);

  const std::pair<QLabel*, QWidget*> captions[] = {{encryptionCaption, encryptionBox_},
                                                   {portCaption, portBox_},
                                                   {userCaption, userBox_},
                                                   {passwordCaption, passwordBox_},
                                                   {charsetCaption, charsetBox_}};
  // Each caption's mnemonic moves focus to its box.
  for (const auto& [caption, box] : captions) caption->setBuddy(box);
  // Must precede layOutControls, which places the two setup buttons and the panel created here.
  buildSetupControls();

  auto* grid = new QGridLayout;
  int row = 0;
  for (const auto& [caption, box] : captions) {
    grid->addWidget(caption, row, 0);
    grid->addWidget(box, row++, 1);
    // Rows come out as encryption 0, port 1, auth 2, user 3, password 4, charset 5, then keyring 6
    // and its note 7; addAuthMethodControls relies on row 8 onwards being free.
    if (box == portBox_) grid->addWidget(authBox_, row++, 0, 1, 2);
  }
  grid->addWidget(keyringBox_, row++, 0, 1, 2);
  grid->addWidget(keyringSilentNote_, row, 0, 1, 2);
  fieldsGrid_ = grid;
  layOutControls(grid);
}

// The fields scroll when the screen is too small for them (a high scale);
// OK and キャンセル stay below, always in reach.
void SmtpDetailsDialog::layOutControls(QGridLayout* grid) {
  auto* fields = new QWidget;
  auto* setupButtons = new QHBoxLayout;
  setupButtons->addWidget(autoConfigButton_);
  setupButtons->addWidget(smtpTestButton_);
  setupButtons->addStretch(1);
  auto* fieldsLayout = new QVBoxLayout(fields);
  fieldsLayout->setContentsMargins(0, 0, 0, 0);
  fieldsLayout->addLayout(grid);
  fieldsLayout->addLayout(setupButtons);
  // The panel takes the stretch, so extra height goes to its list.
  fieldsLayout->addWidget(setupPanel_, 1);
  fieldsArea_ = new FittingScrollArea(fields, this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(okButton_);
  buttons->addWidget(cancelButton_);
  auto* root = new QVBoxLayout(this);
  root->addWidget(fieldsArea_, 1);
  root->addLayout(buttons);

  connect(okButton_, &QPushButton::clicked, this, &SmtpDetailsDialog::onOk);
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

void SmtpDetailsDialog::keyPressEvent(QKeyEvent* event) {
  // Escape stops a lookup or test under way; once nothing runs, it closes.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && setupPanel_->running()) {
    onAbortClicked();
    return;
  }
  // Another key, or Escape with modifiers or with nothing running, may press the focused button;
  // otherwise QDialog's handling applies, where Escape rejects.
  if (!pressFocusedButton(this, event)) QDialog::keyPressEvent(event);
}

void SmtpDetailsDialog::done(int result) {
  // accept, reject and the close button all end here, so no lookup or test outlives the dialog.
  stopSetupWork();
  QDialog::done(result);
}

void SmtpDetailsDialog::onEncryptionChosen() {
  const Security chosen = securityAt(encryptionBox_->currentIndex());
  // Passes the defaults of the previous and the new encryption; shownSecurity_ is updated after,
  // so the next change compares against this one.
  followDefaultPort(portBox_, MailSettings::defaultPort(shownSecurity_), MailSettings::defaultPort(chosen));
  shownSecurity_ = chosen;
  warnIfAuthInClear();
}

void SmtpDetailsDialog::onAuthToggled() {
  userBox_->setEnabled(authBox_->isChecked());
  passwordBox_->setEnabled(authBox_->isChecked());
  authMethodBox_->setEnabled(authBox_->isChecked());
  oauthPanel_->setEnabled(authBox_->isChecked());
  // Visibility follows the method even when auth is off, so the OAuth panel stays in the
  // password's place, only disabled.
  const bool oauth = authMethodBox_->currentIndex() == kOAuth2Row;
  passwordCaption_->setVisible(!oauth);
  passwordBox_->setVisible(!oauth);
  oauthPanel_->setVisible(oauth);
}

// 認証方式 and, with OAuth 2.0, the sign-in in the password's place.
void SmtpDetailsDialog::addAuthMethodControls(const SmtpDetails& details) {
  authMethodBox_ = new QComboBox(this);
  authMethodBox_->setObjectName(QStringLiteral("authMethodBox"));
  authMethodBox_->addItems({QStringLiteral("パスワード"), QStringLiteral("OAuth 2.0")});
  authMethodBox_->setCurrentIndex(details.authMethod == MailSettings::SmtpAuthMethod::OAuth2 ? kOAuth2Row : 0);
  QLabel* caption = label(QStringLiteral("認証方式"), this);
  caption->setBuddy(authMethodBox_);
  oauthPanel_ = new OAuthSignInPanel(details.oauth, [this] { return userBox_->text(); }, this);
  // Rows 8 and 9 come right after the keyring note at row 7 laid out by buildControls.
  fieldsGrid_->addWidget(caption, 8, 0);
  fieldsGrid_->addWidget(authMethodBox_, 8, 1);
  fieldsGrid_->addWidget(oauthPanel_, 9, 0, 1, 2);
  connect(authMethodBox_, &QComboBox::currentIndexChanged, this, &SmtpDetailsDialog::onAuthToggled);
}

void SmtpDetailsDialog::warnIfAuthInClear() {
  // While offered values are being taken, the warning waits so a single warning comes once
  // everything is set.
  if (taking_) return;
  if (authBox_->isChecked() && securityAt(encryptionBox_->currentIndex()) == Security::None)
    MessageBox::show(kAuthInClear, MessageBox::Buttons::Ok, MessageBox::Icon::Exclamation,
                       windowTitle());
}

MailSettings::SmtpSecurity SmtpDetailsDialog::chosenSecurity() const {
  return securityAt(encryptionBox_->currentIndex());
}

void SmtpDetailsDialog::chooseSecurity(Security security) { encryptionBox_->setCurrentIndex(indexOf(security)); }

std::optional<std::uint16_t> SmtpDetailsDialog::portOrBox() {
  // A port that does not parse shows the box and puts focus on the port field; callers stop on an
  // empty result.
  const std::optional<std::uint16_t> port = DataIni::parsePort(portBox_->text());
  if (!port) {
    MessageBox::show(kBadPort, MessageBox::Buttons::Ok, MessageBox::Icon::Exclamation, windowTitle());
    portBox_->setFocus();
  }
  return port;
}

void SmtpDetailsDialog::onOk() {
  if (!portOrBox()) return;
  if (authBox_->isChecked() && isBlank(userBox_->text())) {
    MessageBox::show(kNoUser, MessageBox::Buttons::Ok, MessageBox::Icon::Exclamation, windowTitle());
    userBox_->setFocus();
    return;
  }
  const QString mismatch =
      portMismatch(securityAt(encryptionBox_->currentIndex()), *DataIni::parsePort(portBox_->text()));
  // The default answer is No; anything but Yes keeps the dialog open with focus on the encryption
  // box.
  if (!mismatch.isEmpty() &&
      MessageBox::show(mismatch + kCrLf + kKeepAnyway, MessageBox::Buttons::YesNo, MessageBox::Icon::Question,
                         windowTitle(), MessageBox::Answer::No) != MessageBox::Answer::Yes) {
    encryptionBox_->setFocus();
    return;
  }
  accept();
}

SmtpDetails SmtpDetailsDialog::details() const {
  SmtpDetails details;
  details.security = securityAt(encryptionBox_->currentIndex());
  // When details() is read without OK, an unparsable port falls back to the chosen encryption's
  // default.
  details.port = DataIni::parsePort(portBox_->text()).value_or(MailSettings::defaultPort(details.security));
  details.auth = authBox_->isChecked();
  details.user = userBox_->text();
  details.password = passwordBox_->text();
  details.charset = static_cast<MailSettings::Charset>(charsetBox_->currentIndex());
  // A hidden keyring box means the user could not choose, so the store stays as loaded; a shown
  // box decides between keyring and file.
  details.passwordStore = !keyringBox_->isVisibleTo(this) ? storedPasswordStore_
                          : keyringBox_->isChecked()      ? MailSettings::PasswordStore::Keyring
                                                          : MailSettings::PasswordStore::File;
  // Still unread unless the user typed one.
  details.passwordUnread = passwordUnread_ && details.password.isEmpty();
  details.authMethod =
      authMethodBox_->currentIndex() == kOAuth2Row ? MailSettings::SmtpAuthMethod::OAuth2 : MailSettings::SmtpAuthMethod::Password;
  details.oauth = oauthPanel_->values();
  details.sender = sender_;
  details.server = server_;
  return details;
}
