// Sending with a sign-in (OAuth 2.0) against real servers of
// tests/servers/run_oauth_servers.sh: XOAUTH2 and OAUTHBEARER over STARTTLS
// and TLS, the access token refreshed before the send and after a refusal,
// a revoked sign-in, a plain connection; the window's boxes and
// talvenor-send's exit status and messages.
#include "access_token_cache.h"
#include "data_ini_layout.h"
#include "keyring_of_the_build.h"
#include "mail_settings.h"
#include "mail_transmission.h"
#include "oauth_test_servers.h"
#include "scripted_message_boxes.h"
#include "send_boxes.h"
#include "send_progress.h"
#include "send_texts.h"
#include "tcp_socket_control.h"
#include "temp_app_folder.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <QWidget>
#include <QJsonArray>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

using namespace OAuthTestServers;
using Smtp = MailSettings::SmtpSecurity;

namespace {

const QString kCompleted = QStringLiteral("送信が完了しました。\r\n\r\n題名と本文をクリアしますか？");
const QString kSignInInvalid = SendTexts::kOAuthSignInInvalid + kCrLf + SendTexts::kSignInAgain;
int accounts = 0;

QStringList mailsAt(int port) {
  QStringList mails;
  for (const QString& name : QDir(spool(port)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    if (QFileInfo::exists(spool(port) + QLatin1Char('/') + name + QStringLiteral("/envelope.json"))) mails << name;
  return mails;
}

QJsonObject lastEnvelope(int port) {
  return QJsonDocument::fromJson(readFile(spool(port) + QLatin1Char('/') + mailsAt(port).last() +
                                          QStringLiteral("/envelope.json")))
      .object();
}

struct Sender {
  TempAppFolder folder;
  ScriptedMessageBoxes boxes;
  MailSettings settings;
  TcpSocketControl socket;
  MailTransmission mail{socket};
  SendBoxes sendBoxes{mail, settings, passwordsInUse()};
  QString account = QStringLiteral("user%1@talvenor.test").arg(++accounts);
  QString refreshToken;

  // A signed-in account (a refresh token the server issued, in Data.ini).
  Sender(Smtp security, int port, bool signedIn = true) {
    folder.writeIni(QStringLiteral("[CarrierNum]\nNum=0\nDefaultNum=0\n[CarrierIndex]\n0=x\n[CarrierData]\n0=0\n"
                                   "[AddrNum]\nNum=0\n[MAIL]\nPBSMTP=False\nOUTLOG=False\n"));
    settings.from = QStringLiteral("taro@talvenor.test");
    useTestProvider(settings, account);
    settings.smtpSecurity = security;
    settings.smtpPort = std::uint16_t(port);
    if (signedIn) refreshToken = admin(QStringLiteral("issue"), account).value(QStringLiteral("refresh_token")).toString();
    MailSettings stored = settings;
    stored.oauthRefreshToken = refreshToken;
    folder.settingsFile().update([&stored](IniDocument& ini) {
      DataIni::writeMailSettings(ini, stored);
      return true;
    });
  }
  QString storedRefreshToken() const {
    return DataIni::readScrambled(folder.settingsFile().read(), DataIni::Section::MAIL, DataIni::Key::OAuthRefreshToken);
  }
  void send() { sendBoxes.send(QStringLiteral("hanako@talvenor.test"), QStringLiteral("件名"), QStringLiteral("本文")); }
  // The box after the confirmation.
  QString sendAndWait() {
    const qsizetype before = boxes.count();
    send();
    [&] { QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), before + 2, 30000); }();
    return boxes.texts().last();
  }
};

struct Run {
  int status = -1;
  QString error;
};

}  // namespace

class TstOAuthSending : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void sends_data();
  void sends();
  void expiringTokenRefreshedBeforeTheSend();
  void refusedTokenRefreshedOnceAndSentAgain();
  void revokedSignIn_data();
  void revokedSignIn();
  void plainConnectionSendsNoToken();
  void tokenRequestFollowedAndStopped();
  void command_data();
  void command();

 private:
  Run runCommand(const QString& folder);
  QTemporaryDir certificates_;
};

void TstOAuthSending::initTestCase() {
  if (qEnvironmentVariableIsEmpty("TALVENOR_OAUTH_URL"))
    QSKIP("needs the servers of tests/servers/run_oauth_servers.sh (inside run_real_servers.sh, under unshare --net)");
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.addCaCertificates(qEnvironmentVariable("TALVENOR_TEST_CA"));
  QSslConfiguration::setDefaultConfiguration(config);
  QVERIFY(QFile::copy(qEnvironmentVariable("TALVENOR_TEST_CA"), certificates_.path() + QStringLiteral("/test-ca.pem")));
  QCOMPARE(QProcess::execute(QStringLiteral("openssl"), {QStringLiteral("rehash"), certificates_.path()}), 0);
}

void TstOAuthSending::sends_data() {
  QTest::addColumn<int>("security");
  QTest::addColumn<int>("port");
  QTest::newRow("XOAUTH2 after STARTTLS on 5587") << int(Smtp::StartTls) << 5587;
  QTest::newRow("XOAUTH2 over TLS on 5465") << int(Smtp::Ssl) << 5465;
  QTest::newRow("OAUTHBEARER, the only one offered") << int(Smtp::Ssl) << 5466;
}

// The stored sign-in gives an access token, the mail goes as that user, and
// the refresh token the provider rotated replaces the old one in Data.ini,
// scrambled.
void TstOAuthSending::sends() {
  QFETCH(int, security);
  QFETCH(int, port);
  Sender sender(Smtp(security), port);
  const qsizetype before = mailsAt(port).size();
  const qsizetype grants = refreshGrants();

  QCOMPARE(sender.sendAndWait(), kCompleted);

  QCOMPARE(mailsAt(port).size(), before + 1);
  QCOMPARE(lastEnvelope(port).value(QStringLiteral("oauth_user")).toString(), sender.account);
  QCOMPARE(refreshGrants(), grants + 1);
  const QString rotated = sender.storedRefreshToken();
  QVERIFY(rotated.startsWith(QStringLiteral("rt-")));
  QVERIFY(rotated != sender.refreshToken);
  QVERIFY(!sender.folder.iniBytes().contains("rt-"));
  QCOMPARE(QFile::permissions(sender.folder.iniPath()) & 0x0077, QFileDevice::Permissions());
}

// A token with less than a minute left is not used: a new one first, and
// the server never has to refuse one.
void TstOAuthSending::expiringTokenRefreshedBeforeTheSend() {
  Sender sender(Smtp::Ssl, 5465);
  const QJsonObject issued = admin(QStringLiteral("issue"), sender.account);
  AccessTokenCache::keep(sender.settings, issued.value(QStringLiteral("access_token")).toString(), 30);
  const qsizetype grants = refreshGrants();
  QCOMPARE(sender.sendAndWait(), kCompleted);
  QCOMPARE(refreshGrants(), grants + 1);
  QCOMPARE(lastEnvelope(5465).value(QStringLiteral("oauth_user")).toString(), sender.account);
}

// The server refuses the token it once took (it ran out early): one
// refresh, one more try, and the mail goes. The strip with 中止 stays up
// from the first connection to the box, the refresh between included.
void TstOAuthSending::refusedTokenRefreshedOnceAndSentAgain() {
  Sender sender(Smtp::StartTls, 5587);
  QCOMPARE(sender.sendAndWait(), kCompleted);
  admin(QStringLiteral("expire"), sender.account);
  const qsizetype grants = refreshGrants();
  const qsizetype before = mailsAt(5587).size();

  QWidget window;
  SendProgress progress(window, sender.mail);
  progress.followTokenRequests(sender.sendBoxes.oauth());
  bool shown = false;
  int turnsWithoutStrip = 0;  // turns of the event loop, once the strip was up
  QTimer poll;
  connect(&poll, &QTimer::timeout, this, [&] {
    const bool visible = progress.cancelButton()->isVisibleTo(&window);
    if (shown && !visible) ++turnsWithoutStrip;
    shown = shown || visible;
  });
  const qsizetype boxesBefore = sender.boxes.count();
  sender.boxes.onShow = [&](const MessageBox::Request&) {
    if (sender.boxes.count() > boxesBefore + 1) poll.stop();  // the outcome, not the confirmation
  };
  poll.start(0);
  QCOMPARE(sender.sendAndWait(), kCompleted);
  QVERIFY(shown);
  QCOMPARE(turnsWithoutStrip, 0);
  QVERIFY(!progress.cancelButton()->isVisibleTo(&window));
  QCOMPARE(refreshGrants(), grants + 1);
  QCOMPARE(mailsAt(5587).size(), before + 1);
}

void TstOAuthSending::revokedSignIn_data() {
  QTest::addColumn<bool>("tokenHeld");  // an access token of this run is held when the sign-in dies
  QTest::newRow("refresh refused") << false;
  QTest::newRow("token refused, then the refresh") << true;
}

void TstOAuthSending::revokedSignIn() {
  QFETCH(bool, tokenHeld);
  Sender sender(Smtp::Ssl, 5465);
  if (tokenHeld) QCOMPARE(sender.sendAndWait(), kCompleted);
  admin(QStringLiteral("revoke"), sender.account);
  const qsizetype before = mailsAt(5465).size();
  const QString box = sender.sendAndWait();
  QCOMPARE(box, kSignInInvalid);
  QCOMPARE(mailsAt(5465).size(), before);
  QVERIFY(!box.contains(QStringLiteral("rt-")) && !box.contains(QStringLiteral("at-")));
}

// A token endpoint that takes the connection and never answers: the
// window's strip says 認証中… with 中止, which ends the wait at once;
// no box, no mail, and the strip goes.
void TstOAuthSending::tokenRequestFollowedAndStopped() {
  QTcpServer silent;
  QVERIFY(silent.listen(QHostAddress::LocalHost));
  Sender sender(Smtp::Ssl, 5465);
  sender.settings.oauthTokenUrl = QStringLiteral("https://127.0.0.1:%1/token").arg(silent.serverPort());
  QWidget window;
  SendProgress progress(window, sender.mail);
  progress.followTokenRequests(sender.sendBoxes.oauth());
  auto* status = window.findChild<QLabel*>(QStringLiteral("sendStatus"));
  QVERIFY(status);
  const qsizetype before = mailsAt(5465).size();
  const qsizetype boxes = sender.boxes.count();
  sender.send();
  QTRY_VERIFY_WITH_TIMEOUT(progress.cancelButton()->isVisibleTo(&window), 10000);
  QCOMPARE(status->text(), QStringLiteral("認証中…"));
  QVERIFY(sender.sendBoxes.oauth().waiting());
  progress.cancelButton()->click();
  QVERIFY(!sender.sendBoxes.oauth().waiting());
  QVERIFY(!progress.cancelButton()->isVisibleTo(&window));
  QTest::qWait(300);  // anything reported late would show a box now
  QCOMPARE(sender.boxes.count(), boxes + 1);  // the confirmation only
  QCOMPARE(mailsAt(5465).size(), before);
}

// Offered XOAUTH2 in clear, the program says no before any token leaves.
void TstOAuthSending::plainConnectionSendsNoToken() {
  Sender sender(Smtp::None, 5525);
  QCOMPARE(sender.sendAndWait(), SendTexts::kOAuthNeedsTls);
  const QByteArray wire = captured(5525);
  QVERIFY(wire.contains("EHLO"));
  QVERIFY(!wire.contains("AUTH"));
  QVERIFY(!wire.contains("at-"));
  QVERIFY(mailsAt(5525).isEmpty());
}

void TstOAuthSending::command_data() {
  QTest::addColumn<QString>("sign");  // "signed in", "none", "revoked"
  QTest::addColumn<int>("status");
  QTest::newRow("signed in") << QStringLiteral("signed in") << 0;
  QTest::newRow("never signed in") << QStringLiteral("none") << 77;
  QTest::newRow("sign-in revoked") << QStringLiteral("revoked") << 77;
}

// talvenor-send uses the stored sign-in (no browser) and writes back the
// rotated refresh token, changing no other byte of Data.ini.
void TstOAuthSending::command() {
  QFETCH(QString, sign);
  QFETCH(int, status);
  Sender sender(Smtp::StartTls, 5587, sign != u"none");
  if (sign == u"revoked") admin(QStringLiteral("revoke"), sender.account);
  const QByteArray before = sender.folder.iniBytes();

  const Run run = runCommand(sender.folder.path());

  QCOMPARE(run.status, status);
  if (status == 0) {
    QVERIFY2(run.error.isEmpty(), qPrintable(run.error));
    const QString rotated = sender.storedRefreshToken();
    QVERIFY(rotated.startsWith(QStringLiteral("rt-")) && rotated != sender.refreshToken);
    // Only the sign-in's line differs.
    const QList<QByteArray> beforeLines = before.split('\n');
    const QList<QByteArray> afterLines = sender.folder.iniBytes().split('\n');
    QCOMPARE(afterLines.size(), beforeLines.size());
    for (qsizetype i = 0; i < beforeLines.size(); ++i)
      if (!beforeLines[i].startsWith("OAuthRefreshToken=")) QCOMPARE(afterLines[i], beforeLines[i]);
  } else {
    QVERIFY2(run.error.contains(QStringLiteral("talvenor-send: メール設定の「サインイン...」でサインインし直してください。")),
             qPrintable(run.error));
    QCOMPARE(sender.folder.iniBytes(), before);
  }
}

Run TstOAuthSending::runCommand(const QString& folder) {
  QProcess command;
  // The command trusts the system's certificates: the test CA is the
  // system store of a private mount namespace.
  command.start(QStringLiteral("unshare"),
                QStringList{QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                            QStringLiteral("mount --bind \"$0\" /etc/ssl/certs && exec \"$@\""), certificates_.path(),
                            qEnvironmentVariable("TALVENOR_SEND"), QStringLiteral("--config"), folder,
                            QStringLiteral("--body"), QStringLiteral("本文"), QStringLiteral("hanako@talvenor.test")});
  command.waitForFinished(60000);
  return {command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -1,
          QString::fromUtf8(command.readAllStandardError())};
}

QTEST_MAIN(TstOAuthSending)
#include "tst_oauth_sending.moc"
