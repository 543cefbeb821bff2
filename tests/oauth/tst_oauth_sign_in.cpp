// The sign-in through 詳細設定 in the system browser, against the
// authorization server of tests/servers/run_oauth_servers.sh. The browser
// is its stand-in oauth_browser.py, named by BROWSER, which
// QDesktopServices starts (under Xvfb: the offscreen platform opens no
// URL); it follows the redirect to the loopback listener as a browser does.
#include "data_ini_layout.h"
#include "find_child.h"
#include "keyring_of_the_build.h"
#include "mail_settings.h"
#include "mail_transmission.h"
#include "oauth_test_servers.h"
#include "scripted_message_boxes.h"
#include "send_boxes.h"
#include "smtp_details_dialog.h"
#include "tcp_socket_control.h"
#include "temp_app_folder.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

using namespace OAuthTestServers;

namespace {

const QString kSignedIn = QStringLiteral("サインインしています");
const QString kNotSignedIn = QStringLiteral("サインインしていません");

QString browserLog() { return QString::fromUtf8(readFile(qEnvironmentVariable("TALVENOR_BROWSER_LOG"))); }

SmtpDetails detailsFor(const QString& clientId, const QString& account) {
  SmtpDetails details;
  details.security = MailSettings::SmtpSecurity::Ssl;
  details.port = 5465;
  details.auth = true;
  details.user = account;
  details.authMethod = MailSettings::SmtpAuthMethod::OAuth2;
  useTestProvider(details.oauth.provider, account);
  details.oauth.clientId = clientId;
  details.oauth.refreshToken = QString();
  return details;
}

}  // namespace

class TstOAuthSignIn : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void signInThenSend();
  void refused_data();
  void refused();
  void passwordGivesWay();

 private:
  QTemporaryDir logs_;
};

void TstOAuthSignIn::initTestCase() {
  if (qEnvironmentVariableIsEmpty("TALVENOR_OAUTH_URL") || qEnvironmentVariableIsEmpty("BROWSER"))
    QSKIP("needs the servers of tests/servers/run_oauth_servers.sh and a BROWSER (see tests/oauth/CMakeLists.txt)");
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.addCaCertificates(qEnvironmentVariable("TALVENOR_TEST_CA"));
  QSslConfiguration::setDefaultConfiguration(config);
}

void TstOAuthSignIn::init() {
  static int run = 0;
  qputenv("TALVENOR_BROWSER_LOG", (logs_.path() + QStringLiteral("/browser-%1.log").arg(++run)).toUtf8());
}

// 「サインイン...」: the browser comes back to the listener with the code,
// the page says so, the dialog holds the sign-in; saved, it sends mail.
// A second request to the listener (the browser asking again) is refused.
void TstOAuthSignIn::signInThenSend() {
  TempAppFolder folder;
  folder.writeIni(QStringLiteral("[CarrierNum]\nNum=0\nDefaultNum=0\n[CarrierIndex]\n0=x\n[CarrierData]\n0=0\n"
                                 "[AddrNum]\nNum=0\n[MAIL]\nPBSMTP=False\nOUTLOG=False\n"));
  ScriptedMessageBoxes boxes;
  qputenv("TALVENOR_BROWSER_SECOND_REQUEST", "1");
  const QString account = QStringLiteral("signin@talvenor.test");
  SmtpDetailsDialog dialog(detailsFor(kClientId, account), false);
  dialog.show();
  auto* state = child<QLabel>(dialog, QStringLiteral("oauthStateLine"));
  QCOMPARE(state->text(), kNotSignedIn);
  child<QPushButton>(dialog, QStringLiteral("oauthSignInButton"))->click();
  QTRY_COMPARE_WITH_TIMEOUT(state->text(), kSignedIn, 60000);
  QTRY_VERIFY_WITH_TIMEOUT(browserLog().contains(QStringLiteral("error second request refused")), 60000);
  QVERIFY(browserLog().contains(QStringLiteral("page 200 ")));
  QVERIFY(browserLog().contains(QStringLiteral("サインインしました。このページは閉じてかまいません。")));
  QCOMPARE(boxes.count(), 0);
  child<QPushButton>(dialog, QStringLiteral("okButton"))->click();
  const SmtpDetails details = dialog.details();
  QVERIFY(details.oauth.refreshToken && details.oauth.refreshToken->startsWith(QStringLiteral("rt-")));
  qunsetenv("TALVENOR_BROWSER_SECOND_REQUEST");

  // Saved as the settings window saves, the sign-in sends.
  MailSettings settings;
  settings.from = QStringLiteral("taro@talvenor.test");
  useTestProvider(settings, account);
  settings.smtpSecurity = details.security;
  settings.smtpPort = details.port;
  settings.oauthRefreshToken = details.oauth.refreshToken;
  folder.settingsFile().update([&settings](IniDocument& ini) {
    DataIni::writeMailSettings(ini, settings);
    return true;
  });
  settings.oauthRefreshToken.reset();
  TcpSocketControl socket;
  MailTransmission engine(socket);
  SendBoxes sendBoxes(engine, settings, passwordsInUse());
  sendBoxes.send(QStringLiteral("hanako@talvenor.test"), QStringLiteral("件名"), QStringLiteral("本文"));
  QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 2, 30000);
  QCOMPARE(boxes.texts().last(), QStringLiteral("送信が完了しました。\r\n\r\n題名と本文をクリアしますか？"));
}

void TstOAuthSignIn::refused_data() {
  QTest::addColumn<QString>("clientId");
  QTest::addColumn<QString>("box");  // its second paragraph
  QTest::addColumn<QString>("page");
  QTest::newRow("a state not of this request") << QStringLiteral("otherstate")
                                               << QStringLiteral("サインインの応答がこの要求のものではありませんでした。")
                                               << QStringLiteral("page 400 ");
  QTest::newRow("access denied") << QStringLiteral("deny")
                                 << QStringLiteral("サインインが許可されませんでした（access_denied）。")
                                 << QStringLiteral("page 400 ");
  QTest::newRow("unknown client") << QStringLiteral("nobody") << QString() << QStringLiteral("error authorize 400");
}

// Every failure is a box that says what happened, and nothing is kept.
void TstOAuthSignIn::refused() {
  QFETCH(QString, clientId);
  QFETCH(QString, box);
  QFETCH(QString, page);
  ScriptedMessageBoxes boxes;
  SmtpDetailsDialog dialog(detailsFor(clientId, QStringLiteral("refused@talvenor.test")), false);
  dialog.show();
  child<QPushButton>(dialog, QStringLiteral("oauthSignInButton"))->click();
  QTRY_VERIFY2_WITH_TIMEOUT(browserLog().contains(page), qPrintable(browserLog()), 60000);
  if (box.isEmpty()) {
    // The provider refused the request itself: the browser shows its page
    // and nothing comes back; the dialog goes on waiting.
    QCOMPARE(boxes.count(), 0);
  } else {
    QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, 60000);
    QCOMPARE(boxes.texts().first(), QStringLiteral("サインインできませんでした。\r\n\r\n") + box);
  }
  QCOMPARE(child<QLabel>(dialog, QStringLiteral("oauthStateLine"))->text(), kNotSignedIn);
  QCOMPARE(dialog.details().oauth.refreshToken, std::optional<QString>(QString()));
}

// With OAuth 2.0 the password field gives way to the sign-in, and back.
void TstOAuthSignIn::passwordGivesWay() {
  SmtpDetails details = detailsFor(kClientId, QStringLiteral("x@talvenor.test"));
  SmtpDetailsDialog dialog(details, false);
  dialog.show();
  auto* method = child<QComboBox>(dialog, QStringLiteral("authMethodBox"));
  QCOMPARE(method->currentText(), QStringLiteral("OAuth 2.0"));
  QVERIFY(!child<QWidget>(dialog, QStringLiteral("passwordBox"))->isVisible());
  QVERIFY(child<QPushButton>(dialog, QStringLiteral("oauthSignInButton"))->isVisible());
  method->setCurrentIndex(0);
  QCOMPARE(method->currentText(), QStringLiteral("パスワード"));
  QVERIFY(child<QWidget>(dialog, QStringLiteral("passwordBox"))->isVisible());
  QVERIFY(!child<QPushButton>(dialog, QStringLiteral("oauthSignInButton"))->isVisible());
  QCOMPARE(dialog.details().authMethod, MailSettings::SmtpAuthMethod::Password);
}

QTEST_MAIN(TstOAuthSignIn)
#include "tst_oauth_sign_in.moc"
