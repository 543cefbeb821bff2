// 「アドレスから設定...」 and 「接続テスト」 in the 詳細設定 dialog, driven as a
// user drives them, against the real servers of
// tests/servers/run_account_setup_servers.sh: what is found fills the
// entries (and the settings window's server boxes) only when taken, and
// nothing reaches Data.ini before the user saves; a hostile answer is
// refused with a line; the test reports each step, offers a pair that
// works, stops on 中止, and closing the dialog leaves nothing running.
#include "find_child.h"
#include "settings_window.h"
#include "smtp_details_dialog.h"

#include "account_lookup.h"
#include "connection_probe.h"
#include "keyring_of_the_build.h"
#include "main_window.h"
#include "scripted_message_boxes.h"
#include "settings_in_use.h"
#include "temp_app_folder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSslConfiguration>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using Smtp = MailSettings::SmtpSecurity;

namespace {

const QString kIni = QStringLiteral(
    "[CarrierNum]\nNum=0\nDefaultNum=0\n[CarrierIndex]\n0=docomo\n[CarrierData]\n0=0\n"
    "[AddrNum]\nNum=0\n[AddrIndex]\n0=\n[MAIL]\nPBSMTP=False\nOUTLOG=False\n");

// Connections of this process still established to the port.
QString connectionsTo(int port) {
  QProcess ss;
  ss.start(QStringLiteral("ss"), {QStringLiteral("-Htn"), QStringLiteral("state"), QStringLiteral("established"),
                                   QStringLiteral("( dport = :%1 )").arg(port)});
  ss.waitForFinished();
  return QString::fromLocal8Bit(ss.readAllStandardOutput()).trimmed();
}

QStringList reportLines(const SmtpDetailsDialog& dialog) {
  QStringList lines;
  const auto* list = child<QListWidget>(dialog, "setupReport");
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  return lines;
}

bool running(const SmtpDetailsDialog& dialog) { return child<QPushButton>(dialog, "abortButton")->isVisible(); }

// A program folder with these saved settings, and its main window.
struct Program {
  TempAppFolder folder;
  std::unique_ptr<MainWindow> main;

  explicit Program(const MailSettings& saved) {
    folder.writeIni(kIni);
    SettingsInUse::writeMailSettings(saved);
    main = std::make_unique<MainWindow>(SettingsFile::inUse(), nullptr, keyringOfTheBuild());
  }
};

// The settings window over the program, and its details dialog opened with
// 詳細設定...: body runs while the dialog is shown modally, and the dialog
// is closed with キャンセル after it unless body closed it.
void withDetailsDialog(SettingsWindow& window, const std::function<void(SmtpDetailsDialog&)>& body) {
  bool ran = false;
  QTimer::singleShot(0, &window, [&] {
    QPointer<SmtpDetailsDialog> dialog = window.findChild<SmtpDetailsDialog*>();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    body(*dialog);
    ran = true;
    if (dialog && dialog->isVisible()) child<QPushButton>(*dialog, "cancelButton")->click();
  });
  child<QPushButton>(window, "smtpDetailsButton")->click();
  QVERIFY(ran);
}

MailSettings savedSettings(const QString& from, int port, Smtp security, bool auth, const QString& password) {
  MailSettings saved;
  saved.from = from;
  saved.recipient = QStringLiteral("hanako@talvenor.test");
  saved.smtpServer = QStringLiteral("localhost");
  saved.smtpPort = std::uint16_t(port);
  saved.smtpSecurity = security;
  saved.smtpAuth = auth;
  saved.smtpUser = QStringLiteral("taro");
  saved.smtpPassword = password;
  return saved;
}

}  // namespace

class TstAccountSetupDialog : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void lookupTakenFillsTheBoxesAndSavesNothing();
  void lookupOffersOnlyWhatCanBeUsed_data();
  void lookupOffersOnlyWhatCanBeUsed();
  void connectionTest_data();
  void connectionTest();
  void stopASilentPort();
  void closingLeavesNothingRunning_data();
  void closingLeavesNothingRunning();

 private:
  std::unique_ptr<Program> program_;
  std::unique_ptr<SettingsWindow> openSettings(const MailSettings& saved);
};

void TstAccountSetupDialog::initTestCase() {
  if (qEnvironmentVariableIsEmpty("TALVENOR_AUTOCONFIG_LOG"))
    QSKIP("needs the servers of tests/servers/run_account_setup_servers.sh");
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.addCaCertificates(qEnvironmentVariable("TALVENOR_TEST_CA"));
  QSslConfiguration::setDefaultConfiguration(config);
}

std::unique_ptr<SettingsWindow> TstAccountSetupDialog::openSettings(const MailSettings& saved) {
  program_.reset();  // one program folder at a time
  program_ = std::make_unique<Program>(saved);
  auto window = std::make_unique<SettingsWindow>(program_->main->settingsFile(), saved.recipient,
                                                 program_->main->runningSettings(), program_->main->sendBoxes(),
                                                 program_->main->passwords());
  window->show();
  return window;
}

// Found, shown, taken: the dialog's entries and, with OK, the settings
// window's SMTP and POP server boxes. Data.ini changes only with 保存して閉じる.
void TstAccountSetupDialog::lookupTakenFillsTheBoxesAndSavesNothing() {
  ScriptedMessageBoxes boxes;
  auto window = openSettings(savedSettings(QStringLiteral("taro@good.test"), 25, Smtp::None, false, QString()));
  child<QLineEdit>(*window, "smtpServerEdit")->setText(QStringLiteral("old.example.jp"));
  const QByteArray before = program_->folder.iniBytes();
  withDetailsDialog(*window, [&](SmtpDetailsDialog& dialog) {
    QVERIFY(!child<QWidget>(dialog, "setupPanel")->isVisible());
    child<QPushButton>(dialog, "autoConfigButton")->click();
    QVERIFY(child<QWidget>(dialog, "busySign")->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!running(dialog), 60000);
    const QString shown = reportLines(dialog).join(u'\n');
    for (const QString& part : {QStringLiteral("SMTPサーバ名: localhost"), QStringLiteral("ポート番号: 587"),
                                QStringLiteral("暗号化: STARTTLS"), QStringLiteral("ユーザ名: taro（メールアドレスの @ より前）"),
                                QStringLiteral("autoconfig.good.test"), QStringLiteral("POPサーバ名: pop.good.test:995")})
      QVERIFY2(shown.contains(part), qPrintable(part + QStringLiteral(" in\n") + shown));
    QVERIFY(!child<QWidget>(dialog, "busySign")->isVisible());
    QCOMPARE(child<QComboBox>(dialog, "encryptionBox")->currentIndex(), 0);  // nothing taken yet
    child<QPushButton>(dialog, "applyButton")->click();
    QCOMPARE(child<QComboBox>(dialog, "encryptionBox")->currentText(), QStringLiteral("STARTTLS"));
    QCOMPARE(child<QLineEdit>(dialog, "portBox")->text(), QStringLiteral("587"));
    QVERIFY(child<QCheckBox>(dialog, "authBox")->isChecked());
    QCOMPARE(child<QLineEdit>(dialog, "userBox")->text(), QStringLiteral("taro"));
    QVERIFY(!child<QPushButton>(dialog, "applyButton")->isVisible());
    QCOMPARE(program_->folder.iniBytes(), before);
    child<QPushButton>(dialog, "okButton")->click();
  });
  QCOMPARE(boxes.texts(), QStringList());
  QCOMPARE(child<QLineEdit>(*window, "smtpServerEdit")->text(), QStringLiteral("localhost"));
  QCOMPARE(child<QLineEdit>(*window, "popServerEdit")->text(), QStringLiteral("pop.good.test"));
  QCOMPARE(child<QLineEdit>(*window, "popUserEdit")->text(), QStringLiteral("taro@good.test"));
  QCOMPARE(child<QComboBox>(*window, "popSecurityBox")->currentText(), QStringLiteral("SSL/TLS"));
  QCOMPARE(child<QLineEdit>(*window, "popPortEdit")->text(), QStringLiteral("995"));
  QCOMPARE(program_->folder.iniBytes(), before);

  child<QPushButton>(*window, "saveButton")->click();
  const MailSettings saved = SettingsInUse::mailSettings();
  QCOMPARE(saved.smtpServer, QStringLiteral("localhost"));
  QCOMPARE(saved.smtpSecurity, Smtp::StartTls);
  QCOMPARE(saved.smtpPort, std::uint16_t(587));
  QVERIFY(saved.smtpAuth);
  QCOMPARE(saved.smtpUser, QStringLiteral("taro"));
  QCOMPARE(saved.popServer, QStringLiteral("pop.good.test"));
  QCOMPARE(saved.popPort, std::uint16_t(995));
}

// An OAuth2-only provider is named as such and offered with the sign-in
// (認証方式 OAuth 2.0 once taken); a refused answer gets its line and
// offers nothing to take.
void TstAccountSetupDialog::lookupOffersOnlyWhatCanBeUsed_data() {
  QTest::addColumn<QString>("address");
  QTest::addColumn<bool>("offered");
  QTest::addColumn<QString>("line");  // a line of the report holds this
  QTest::newRow("found") << "hanako@wellknown.test" << true << "SMTPサーバ名: localhost";
  QTest::newRow("OAuth2 only") << "taro@oauth.test" << true << "OAuth2 しか受け付けません";
  QTest::newRow("over 64 KiB") << "taro@huge.test" << false << "答えを使いませんでした";
  QTest::newRow("malformed XML") << "taro@malformed.test" << false << "答えを使いませんでした";
  QTest::newRow("port out of range") << "taro@badport.test" << false << "70000";
  QTest::newRow("redirect to http") << "taro@redirect.test" << false << "http://";
  QTest::newRow("not an address") << "taro" << false << "差出人のメールアドレスが正しくありません。";
}

void TstAccountSetupDialog::lookupOffersOnlyWhatCanBeUsed() {
  QFETCH(QString, address);
  QFETCH(bool, offered);
  QFETCH(QString, line);
  ScriptedMessageBoxes boxes;
  auto window = openSettings(savedSettings(address, 25, Smtp::None, false, QString()));
  withDetailsDialog(*window, [&](SmtpDetailsDialog& dialog) {
    child<QPushButton>(dialog, "autoConfigButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!running(dialog), 60000);
    const QString shown = reportLines(dialog).join(u'\n');
    QVERIFY2(shown.contains(line), qPrintable(shown));
    QCOMPARE(child<QPushButton>(dialog, "applyButton")->isVisible(), offered);
    QVERIFY(child<QPushButton>(dialog, "autoConfigButton")->isEnabled());
    if (!offered) return;
    child<QPushButton>(dialog, "applyButton")->click();
    const bool oauthOnly = address.endsWith(QStringLiteral("@oauth.test"));
    QCOMPARE(child<QComboBox>(dialog, "authMethodBox")->currentText(),
             oauthOnly ? QStringLiteral("OAuth 2.0") : QStringLiteral("パスワード"));
    QCOMPARE(child<QWidget>(dialog, "oauthSignInButton")->isVisibleTo(&dialog), oauthOnly);
  });
  QCOMPARE(boxes.texts(), QStringList());
  QCOMPARE(child<QLineEdit>(*window, "smtpServerEdit")->text(), QStringLiteral("localhost"));
}

// The dialog's entries as they stand, not as saved: each step on a line,
// then the end; a pair that works is offered and taken with 「この設定にする」.
void TstAccountSetupDialog::connectionTest_data() {
  QTest::addColumn<int>("port");
  QTest::addColumn<int>("encryption");  // the box's index: なし / STARTTLS / SSL/TLS
  QTest::addColumn<QString>("password");
  QTest::addColumn<QString>("ending");   // a line of the end
  QTest::addColumn<int>("offeredPort");  // 0: nothing offered
  QTest::newRow("works") << 587 << 1 << "secret" << "この設定で送信できます。" << 0;
  QTest::newRow("SSL/TLS on the STARTTLS port") << 587 << 2 << "secret" << "localhost:465（SSL/TLS） なら送信できます" << 465;
  QTest::newRow("STARTTLS on the TLS port") << 465 << 1 << "secret" << "localhost:465（SSL/TLS） なら送信できます" << 465;
  QTest::newRow("wrong password") << 587 << 1 << "wrong" << "サーバの応答: 535" << 0;
}

void TstAccountSetupDialog::connectionTest() {
  QFETCH(int, port);
  QFETCH(int, encryption);
  QFETCH(QString, password);
  QFETCH(QString, ending);
  QFETCH(int, offeredPort);
  ScriptedMessageBoxes boxes;
  // Saved: no encryption on port 25, no AUTH; the test takes the entries.
  auto window = openSettings(savedSettings(QStringLiteral("taro@talvenor.test"), 25, Smtp::None, false, QString()));
  const QByteArray before = program_->folder.iniBytes();
  withDetailsDialog(*window, [&](SmtpDetailsDialog& dialog) {
    child<QComboBox>(dialog, "encryptionBox")->setCurrentIndex(encryption);
    child<QLineEdit>(dialog, "portBox")->setText(QString::number(port));
    child<QCheckBox>(dialog, "authBox")->setChecked(true);
    child<QLineEdit>(dialog, "userBox")->setText(QStringLiteral("taro"));
    child<QLineEdit>(dialog, "passwordBox")->setText(password);
    child<QPushButton>(dialog, "smtpTestButton")->click();
    QVERIFY(!child<QPushButton>(dialog, "smtpTestButton")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!running(dialog), 90000);
    const QStringList lines = reportLines(dialog);
    QVERIFY2(lines.join(u'\n').contains(ending), qPrintable(lines.join(u'\n')));
    QVERIFY2(lines.join(u'\n').contains(QStringLiteral("localhost:%1").arg(port)), qPrintable(lines.join(u'\n')));
    QCOMPARE(child<QPushButton>(dialog, "applyButton")->isVisible(), offeredPort != 0);
    if (offeredPort) {
      child<QPushButton>(dialog, "applyButton")->click();
      QCOMPARE(child<QLineEdit>(dialog, "portBox")->text(), QString::number(offeredPort));
      QCOMPARE(child<QComboBox>(dialog, "encryptionBox")->currentText(), QStringLiteral("SSL/TLS"));
    }
    QVERIFY(child<QPushButton>(dialog, "smtpTestButton")->isEnabled());
  });
  QCOMPARE(program_->folder.iniBytes(), before);
  QVERIFY(boxes.texts().isEmpty());
}

// A port that takes the connection and never speaks: 中止 ends the test at
// once, with nothing left connected.
void TstAccountSetupDialog::stopASilentPort() {
  const int silent = qEnvironmentVariableIntValue("TALVENOR_SILENT_PORT");
  auto window = openSettings(savedSettings(QStringLiteral("taro@talvenor.test"), silent, Smtp::None, false, QString()));
  withDetailsDialog(*window, [&](SmtpDetailsDialog& dialog) {
    child<QPushButton>(dialog, "smtpTestButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(reportLines(dialog).join(u'\n').contains(QStringLiteral("接続しました。")), 60000);
    QVERIFY(running(dialog));
    QVERIFY(!connectionsTo(silent).isEmpty());
    child<QPushButton>(dialog, "abortButton")->click();
    QCOMPARE(reportLines(dialog).last(), QStringLiteral("中止しました。"));
    QVERIFY(!running(dialog));
    QVERIFY(!child<QPushButton>(dialog, "applyButton")->isVisible());
    QVERIFY(!dialog.findChild<ConnectionProbe*>()->isRunning());
    QTRY_COMPARE(connectionsTo(silent), QString());
    QVERIFY(child<QPushButton>(dialog, "smtpTestButton")->isEnabled());
  });
}

// Closed (キャンセル, Escape twice, OK) while a lookup or a test runs:
// nothing goes on behind the closed dialog.
void TstAccountSetupDialog::closingLeavesNothingRunning_data() {
  QTest::addColumn<QString>("button");  // what starts the work
  QTest::addColumn<QString>("closing");
  for (const char* button : {"autoConfigButton", "smtpTestButton"})
    for (const char* closing : {"cancelButton", "okButton", "escape"})
      QTest::addRow("%s, %s", button, closing) << QString::fromLatin1(button) << QString::fromLatin1(closing);
}

void TstAccountSetupDialog::closingLeavesNothingRunning() {
  QFETCH(QString, button);
  QFETCH(QString, closing);
  const int silent = qEnvironmentVariableIntValue("TALVENOR_SILENT_PORT");
  auto window = openSettings(savedSettings(QStringLiteral("taro@untrusted.test"), silent, Smtp::None, false, QString()));
  QPointer<AccountLookup> lookup;
  QPointer<ConnectionProbe> probe;
  withDetailsDialog(*window, [&](SmtpDetailsDialog& dialog) {
    child<QPushButton>(dialog, button)->click();
    lookup = dialog.findChild<AccountLookup*>();
    probe = dialog.findChild<ConnectionProbe*>();
    QVERIFY(running(dialog));
    if (closing == u"escape") {
      QTest::keyClick(&dialog, Qt::Key_Escape);  // the first stops the work
      QVERIFY(!running(dialog));
      QVERIFY(dialog.isVisible());
      QTest::keyClick(&dialog, Qt::Key_Escape);
    } else {
      child<QPushButton>(dialog, closing)->click();
    }
    QVERIFY(!dialog.isVisible());
    QVERIFY(!lookup || !lookup->isRunning());
    QVERIFY(!probe || !probe->isRunning());
  });
  QVERIFY(lookup.isNull());  // gone with the dialog
  QVERIFY(probe.isNull());
  QTRY_COMPARE(connectionsTo(silent), QString());
  QTRY_COMPARE(connectionsTo(443), QString());
  QVERIFY(window->isVisible());
}

QTEST_MAIN(TstAccountSetupDialog)
#include "tst_account_setup_dialog.moc"
