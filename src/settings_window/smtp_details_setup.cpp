#include "smtp_details_dialog.h"

// The 詳細設定 dialog's lookup from the sender address and its connection
// test: both run on the event loop (the dialog stays usable, no loop of
// their own), show each step in the panel and fill the entries only when
// the user takes what they offer. Nothing is saved here.

#include "account_lookup.h"
#include "connection_probe.h"
#include "fitting_scroll_area.h"
#include "plain_text.h"
#include "screen_fit.h"
#include "settings_controls.h"
#include "setup_panel.h"
#include "setup_texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPushButton>
#include <utility>

using Security = MailSettings::SmtpSecurity;

void SmtpDetailsDialog::buildSetupControls() {
  autoConfigButton_ = SettingsControls::button(QStringLiteral("アドレスから設定..."), this);
  autoConfigButton_->setToolTip(QStringLiteral("差出人メールアドレスから送信の設定を探します。"));
  smtpTestButton_ = SettingsControls::button(QStringLiteral("接続テスト"), this);
  smtpTestButton_->setToolTip(QStringLiteral("この設定でサーバに接続して確かめます（メールは送りません）。"));
  setupPanel_ = new SetupPanel(this);
  connect(autoConfigButton_, &QPushButton::clicked, this, &SmtpDetailsDialog::onAutoConfigClicked);
  connect(smtpTestButton_, &QPushButton::clicked, this, &SmtpDetailsDialog::onSmtpTestClicked);
  connect(setupPanel_, &SetupPanel::abortClicked, this, &SmtpDetailsDialog::onAbortClicked);
  connect(setupPanel_, &SetupPanel::applyClicked, this, &SmtpDetailsDialog::onApplyClicked);
}

// The panel appears (the dialog grows to show it, within the screen).
void SmtpDetailsDialog::showSetupPanel(const QString& heading) {
  offeredAccount_.reset();
  offeredPair_.reset();
  setupPanel_->begin(heading);
  setSetupRunning(true);
  fieldsArea_->contentsChanged();
  ScreenFit::growToHint(*this);
}

void SmtpDetailsDialog::setSetupRunning(bool running) {
  autoConfigButton_->setEnabled(!running);
  smtpTestButton_->setEnabled(!running);
}

void SmtpDetailsDialog::stopSetupWork() {
  if (lookup_) lookup_->cancel();
  if (probe_) probe_->cancel();
  setSetupRunning(false);
}

void SmtpDetailsDialog::onAutoConfigClicked() {
  stopSetupWork();
  showSetupPanel(QStringLiteral("%1 の送信設定を探しています。").arg(trimBlanks(sender_)));
  if (!lookup_) {
    lookup_ = new AccountLookup(this);
    connect(lookup_, &AccountLookup::stepStarted, this, [this](LookupStepReport::Step step, const QString& asked) {
      askingLine_ = setupPanel_->addLine(SetupTexts::stepAsking(step, asked));
    });
    connect(lookup_, &AccountLookup::stepFinished, this, &SmtpDetailsDialog::onLookupStepFinished);
    connect(lookup_, &AccountLookup::found, this, &SmtpDetailsDialog::onLookupFound);
    connect(lookup_, &AccountLookup::notFound, this, &SmtpDetailsDialog::onLookupNotFound);
  }
  lookup_->start(sender_);
}

// The line of the step under way says how it ended.
void SmtpDetailsDialog::onLookupStepFinished(const LookupStepReport& report) {
  const QString line = SetupTexts::stepEnded(report);
  if (askingLine_) askingLine_->setText(line);
  else setupPanel_->addLine(line);
  askingLine_ = nullptr;
}

void SmtpDetailsDialog::onLookupFound(const FoundAccount& account) {
  setSetupRunning(false);
  QStringList lines = SetupTexts::foundLines(account);
  // Taken, such a provider is signed in with (認証方式 OAuth 2.0).
  if (account.oauth2Only) lines << SetupTexts::oauth2OnlyLine();
  offeredAccount_ = account;
  setupPanel_->finish(lines, true);
}

void SmtpDetailsDialog::onLookupNotFound(const QString& reason) {
  setSetupRunning(false);
  setupPanel_->finish({reason, QStringLiteral("プロバイダの案内を見て、サーバ名・ポート番号・暗号化を入力してください。")},
                      false);
}

// The test tries the entries as they stand, not as saved.
void SmtpDetailsDialog::onSmtpTestClicked() {
  const std::optional<std::uint16_t> port = portOrBox();
  if (!port) return;
  stopSetupWork();
  const ProbeSettings settings{trimBlanks(server_), *port, chosenSecurity(), authBox_->isChecked(),
                               userBox_->text(), passwordBox_->text()};
  showSetupPanel(QStringLiteral("%1 に接続して確かめています（メールは送りません）。").arg(settings.label()));
  if (settings.server.isEmpty()) {
    setSetupRunning(false);
    setupPanel_->finish({QStringLiteral("SMTPサーバ名が入力されていません。設定画面の「SMTPサーバ名」に入力してください。")},
                        false);
    return;
  }
  if (!probe_) {
    probe_ = new ConnectionProbe(this);
    connect(probe_, &ConnectionProbe::stepReported, this,
            [this](const ProbeStepReport& step) { setupPanel_->addLine(SetupTexts::probeStepLine(step)); });
    connect(probe_, &ConnectionProbe::finished, this, &SmtpDetailsDialog::onProbeFinished);
  }
  probe_->start(settings);
}

void SmtpDetailsDialog::onProbeFinished(const ProbeResult& result) {
  setSetupRunning(false);
  offeredPair_ = result.alternative;
  setupPanel_->finish(SetupTexts::probeEndLines(result), offeredPair_.has_value());
}

void SmtpDetailsDialog::onAbortClicked() {
  stopSetupWork();
  askingLine_ = nullptr;
  setupPanel_->finish({QStringLiteral("中止しました。")}, false);
}

void SmtpDetailsDialog::onApplyClicked() {
  if (offeredAccount_) takeFoundAccount(*std::exchange(offeredAccount_, std::nullopt));
  else if (offeredPair_) takePortAndEncryption(offeredPair_->port, offeredPair_->security);
  offeredPair_.reset();
  setupPanel_->note(QStringLiteral("この設定を入れました。「OK」の後、設定画面で保存すると使われます。"));
}

// The entries as found; the server name (and the POP server) go to the
// settings window with OK. One warning at most, once all is in.
void SmtpDetailsDialog::takeFoundAccount(const FoundAccount& account) {
  taking_ = true;
  takePortAndEncryption(account.smtpPort, account.smtpSecurity);
  authBox_->setChecked(account.smtpAuth);
  if (account.smtpAuth) userBox_->setText(account.smtpUser);
  if (account.oauth2Only) authMethodBox_->setCurrentIndex(kOAuth2Row);
  oauthPanel_->setSmtpServer(account.smtpServer);  // the provider's endpoints follow the server
  taking_ = false;
  server_ = account.smtpServer;
  taken_ = account;
  warnIfAuthInClear();
}

void SmtpDetailsDialog::takePortAndEncryption(std::uint16_t port, Security security) {
  const bool wasTaking = std::exchange(taking_, true);
  chooseSecurity(security);
  portBox_->setText(QString::number(port));
  taking_ = wasTaking;
  if (!taking_) warnIfAuthInClear();
}
