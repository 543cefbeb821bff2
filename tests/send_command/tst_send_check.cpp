// talvenor-send --check against the real servers: each step on standard
// error, nothing sent, and the exit status a send with the saved settings
// would give (0 when one would go).

#include "data_ini_layout.h"
#include "mail_settings.h"
#include "settings_in_use.h"
#include "temp_app_folder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using Smtp = MailSettings::SmtpSecurity;

namespace {

// Mails the servers took, all ports together.
int mailsTaken() {
  // Counts every envelope.json under both spool roots, subdirectories included. check() takes this
  // count before and after a run, so an equal count shows that --check delivered no mail.
  int count = 0;
  for (const QString& root : {qEnvironmentVariable("TALVENOR_SECURE_SPOOL"), qEnvironmentVariable("TALVENOR_SMTP_SPOOL")}) {
    QDirIterator it(root, {QStringLiteral("envelope.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) it.next(), ++count;
  }
  return count;
}

// Counts the POP server's "Login: user=<" log entries, or gives 0 when the log cannot be opened.
// check() uses it to prove POP before SMTP really logged in.
int popLogins() {
  QFile log(qEnvironmentVariable("TALVENOR_POP_LOG"));
  return log.open(QIODevice::ReadOnly) ? int(log.readAll().count("Login: user=<")) : 0;
}

}  // namespace

class TstSendCheck : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void check_data();
  void check();
  void missingSettings();

 private:
  // Result of one command run: the exit code, or -1 when the process did not end with a normal
  // exit, plus everything it wrote to standard error.
  struct Run {
    int status = -1;
    QString err;
  };
  Run run(const QString& folder);
  // Holds the test CA, with the hash links made by openssl rehash. Each run bind-mounts this
  // folder over /etc/ssl/certs.
  QTemporaryDir certificates_;
};

void TstSendCheck::initTestCase() {
  if (qEnvironmentVariableIsEmpty("TALVENOR_SILENT_PORT"))
    QSKIP("needs the servers of tests/servers/run_account_setup_servers.sh");
  // The command trusts the system's certificates only: the test CA becomes
  // the system store of a private mount namespace.
  QVERIFY(QFile::copy(qEnvironmentVariable("TALVENOR_TEST_CA"), certificates_.path() + QStringLiteral("/test-ca.pem")));
  // OpenSSL looks up certificates in a directory through hash-named links, so the copied CA is
  // only found once rehash has created them.
  QCOMPARE(QProcess::execute(QStringLiteral("openssl"), {QStringLiteral("rehash"), certificates_.path()}), 0);
}

TstSendCheck::Run TstSendCheck::run(const QString& folder) {
  QProcess command;
  // unshare --mount gives the shell its own mount namespace, so the bind mount is seen by this
  // command alone. With sh -c, the word after the script becomes $0 (the certificate folder) and
  // the rest become "$@". exec then replaces the shell with talvenor-send --config folder --check.
  command.start(QStringLiteral("unshare"),
                {QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("mount --bind \"$0\" /etc/ssl/certs && exec \"$@\""), certificates_.path(),
                 qEnvironmentVariable("TALVENOR_SEND"), QStringLiteral("--config"), folder, QStringLiteral("--check")});
  // Closing the write channel gives the command end-of-file on standard input, so it cannot block
  // reading it.
  command.closeWriteChannel();
  // The command must finish within 120 s, so its own timeout for a silent port has to be shorter
  // than that.
  command.waitForFinished(120000);
  return {command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -1,
          QString::fromUtf8(command.readAllStandardError())};
}

void TstSendCheck::check_data() {
  QTest::addColumn<QString>("server");
  QTest::addColumn<int>("port");
  QTest::addColumn<int>("security");
  QTest::addColumn<QString>("password");
  QTest::addColumn<QString>("popPassword");  // empty: no POP before SMTP
  QTest::addColumn<QString>("from");
  QTest::addColumn<int>("status");
  QTest::addColumn<QStringList>("said");  // what standard error holds, in this order

  const QString host = QStringLiteral("localhost");
  const QString from = QStringLiteral("taro@talvenor.test");
  const QString works = QStringLiteral("この設定で送信できます。");
  // A port that accepts connections and never answers; the row using it expects the command's own
  // timeout message and status 75.
  const int silent = qEnvironmentVariableIntValue("TALVENOR_SILENT_PORT");
  QTest::newRow("STARTTLS and AUTH") << host << 587 << int(Smtp::StartTls) << "secret" << "" << from << 0
                                     << QStringList{"接続しました。", "EHLO", "SMTP 認証に成功しました。", works};
  QTest::newRow("SSL/TLS, POP before SMTP") << host << 465 << int(Smtp::Ssl) << "secret" << "secret" << from << 0
                                            << QStringList{"POP: ログインに成功しました。", "localhost:465", works};
  // The POP password is wrong, so the check stops at POP with status 77 and names the POP host and
  // port.
  QTest::newRow("POP login refused") << host << 465 << int(Smtp::Ssl) << "secret" << "wrong" << from << 77
                                     << QStringList{"POP: localhost:995"};
  QTest::newRow("wrong password") << host << 587 << int(Smtp::StartTls) << "wrong" << "" << from << 77
                                  << QStringList{"SMTP 認証に失敗しました。", "サーバの応答: 535"};
  // Security is SSL/TLS but the port speaks STARTTLS; the check is expected to suggest port 465
  // instead.
  QTest::newRow("SSL/TLS on the STARTTLS port") << host << 587 << int(Smtp::Ssl) << "secret" << "" << from << 69
                                                << QStringList{"localhost:465（SSL/TLS） なら送信できます"};
  QTest::newRow("nothing listens") << host << 2599 << int(Smtp::None) << "" << "" << from << 69
                                   << QStringList{"接続できませんでした"};
  QTest::newRow("host not found") << "nowhere.test" << 25 << int(Smtp::None) << "" << "" << from << 68
                                  << QStringList{"サーバ名が見つかりません"};
  QTest::newRow("a port that never speaks") << host << silent << int(Smtp::None) << "" << "" << from << 75
                                            << QStringList{"接続しました。", "時間内に応答がありませんでした"};
  QTest::newRow("sender not an address") << host << 25 << int(Smtp::None) << "" << "" << "taro" << 65
                                         << QStringList{"発信者メールアドレスが不正です"};
}

void TstSendCheck::check() {
  QFETCH(QString, server);
  QFETCH(int, port);
  QFETCH(int, security);
  QFETCH(QString, password);
  QFETCH(QString, popPassword);
  QFETCH(QString, from);
  QFETCH(int, status);
  QFETCH(QStringList, said);
  TempAppFolder folder;
  folder.writeIni(QStringLiteral("[CarrierNum]\nNum=0\nDefaultNum=0\n[CarrierIndex]\n0=docomo\n[CarrierData]\n0=0\n"
                                 "[AddrNum]\nNum=0\n[MAIL]\nPBSMTP=False\nOUTLOG=True\n"));
  MailSettings settings;
  settings.from = from;
  settings.recipient = QStringLiteral("hanako@talvenor.test");
  settings.smtpServer = server;
  settings.smtpPort = std::uint16_t(port);
  settings.smtpSecurity = Smtp(security);
  // AUTH is turned on only when the row gives a password, and POP before SMTP only when it gives a
  // POP password.
  settings.smtpAuth = !password.isEmpty();
  settings.smtpUser = QStringLiteral("taro");
  settings.smtpPassword = password;
  settings.keepLog = true;
  settings.popBeforeSmtp = !popPassword.isEmpty();
  settings.popServer = QStringLiteral("localhost");
  settings.popUser = QStringLiteral("taro");
  settings.popPassword = popPassword;
  settings.popSecurity = MailSettings::PopSecurity::Ssl;
  settings.popPort = 995;
  QVERIFY(SettingsInUse::writeMailSettings(settings));
  const QByteArray ini = folder.iniBytes();
  const int mails = mailsTaken();
  const int logins = popLogins();

  const Run result = run(folder.path());
  // The status is checked first; on a mismatch the message also shows standard error.
  QVERIFY2(result.status == status, qPrintable(QString::number(result.status) + u'\n' + result.err));
  // Each expected part is searched for from where the previous one was found, so order is
  // enforced: "接続しました。" must appear before "EHLO".
  qsizetype at = 0;
  for (const QString& part : std::as_const(said)) {
    at = result.err.indexOf(part, at);
    QVERIFY2(at >= 0, qPrintable(part + QStringLiteral(" in\n") + result.err));
  }
  // Every non-empty line of standard error must start with the "talvenor-send: " prefix.
  for (const QString& line : result.err.split(u'\n', Qt::SkipEmptyParts))
    QVERIFY2(line.startsWith(QStringLiteral("talvenor-send: ")), qPrintable(line));
  QCOMPARE(mailsTaken(), mails);  // nothing sent
  // Although keepLog is on, a check must not create the mail log.
  QVERIFY(!QFileInfo::exists(folder.path() + QStringLiteral("mailLOG")));
  QCOMPARE(folder.iniBytes(), ini);
  // Only the accepted POP password adds a login. QTRY retries because the server may write its log
  // after the command has ended.
  if (popPassword == u"secret") QTRY_COMPARE(popLogins(), logins + 1);
}

// A folder with no Data.ini must give status 78 and a message that names the file.
void TstSendCheck::missingSettings() {
  QTemporaryDir empty;
  const Run result = run(empty.path());
  QCOMPARE(result.status, 78);
  QVERIFY2(result.err.contains(QStringLiteral("Data.ini")), qPrintable(result.err));
}

QTEST_MAIN(TstSendCheck)
#include "tst_send_check.moc"
