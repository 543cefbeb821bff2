// A TLS 1.2 server that asks for a second handshake after the first one,
// where it could present another certificate: the connection refuses it,
// and the send ends with the TLS failure, nothing more sent. The server is
// OpenSSL's own s_server, whose SMTP side the test writes line by line.
#include "keyring_of_the_build.h"
#include "mail_settings.h"
#include "mail_transmission.h"
#include "scripted_message_boxes.h"
#include "send_boxes.h"
#include "tcp_socket_control.h"
#include "temp_app_folder.h"
#include "write_log.h"

#include <QFileInfo>
#include <QProcess>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// openssl s_server on one connection, TLS 1.2 only. Each line written to
// it goes to the client (LF made CR LF); a line "r" alone asks the client
// for renegotiation. What the client sends is in output().
class RenegotiatingServer {
 public:
  RenegotiatingServer(const QString& certificates, quint16 port) {
    server_.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&server_, &QProcess::readyRead, [this] { output_ += server_.readAll(); });
    server_.start(QStringLiteral("openssl"),
                  {QStringLiteral("s_server"), QStringLiteral("-tls1_2"), QStringLiteral("-crlf"),
                   QStringLiteral("-naccept"), QStringLiteral("1"), QStringLiteral("-accept"),
                   QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-cert"),
                   certificates + QStringLiteral("/localhost.pem"), QStringLiteral("-key"),
                   certificates + QStringLiteral("/localhost.key")});
  }
  ~RenegotiatingServer() {
    server_.kill();
    server_.waitForFinished();
  }
  const QByteArray& output() const { return output_; }
  void writeLine(const QByteArray& line) { server_.write(line + '\n'); }

 private:
  QProcess server_;
  QByteArray output_;
};

quint16 freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

}  // namespace

class TstTlsRenegotiation : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void renegotiationAfterTheGreetingEndsTheSend();

 private:
  QTemporaryDir certificates_;
};

void TstTlsRenegotiation::initTestCase() {
  QVERIFY(certificates_.isValid());
  QProcess make;
  make.setProcessChannelMode(QProcess::ForwardedChannels);
  make.start(qEnvironmentVariable("TALVENOR_SOURCE_DIR") + QStringLiteral("/tests/servers/make_test_certificates.sh"),
             {certificates_.path()});
  QVERIFY(make.waitForFinished(60000));
  QCOMPARE(make.exitCode(), 0);
  // The test CA is trusted as a system certificate would be.
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.addCaCertificates(certificates_.filePath(QStringLiteral("ca.pem")));
  QSslConfiguration::setDefaultConfiguration(config);
}

// The server renegotiates once the client has answered its greeting, and then plays
// a willing SMTP server: without the refusal the mail would go out.
void TstTlsRenegotiation::renegotiationAfterTheGreetingEndsTheSend() {
  const quint16 port = freePort();
  RenegotiatingServer server(certificates_.path(), port);
  QTRY_VERIFY_WITH_TIMEOUT(server.output().contains("ACCEPT"), 30000);

  TempAppFolder folder;
  ScriptedMessageBoxes boxes;
  MailSettings settings;
  settings.from = QStringLiteral("taro@talvenor.test");
  settings.smtpServer = QStringLiteral("localhost");
  settings.smtpPort = port;
  settings.smtpSecurity = MailSettings::SmtpSecurity::Ssl;
  settings.keepLog = true;
  TcpSocketControl socket;
  MailTransmission mail(socket);
  SendBoxes sendBoxes(mail, settings, passwordsInUse());
  sendBoxes.send(QStringLiteral("hanako@talvenor.test"), QStringLiteral("件名"), QStringLiteral("本文"));

  QTRY_VERIFY_WITH_TIMEOUT(server.output().contains("CIPHER is"), 30000);  // the first handshake is done
  server.writeLine("220 renegotiating.test ESMTP");
  QTRY_VERIFY_WITH_TIMEOUT(server.output().contains("RSET"), 30000);
  server.writeLine("r");
  // s_server has sent its HelloRequest (or the client has given up already).
  QTRY_VERIFY_WITH_TIMEOUT(server.output().contains("SSL_do_handshake") || boxes.count() >= 2, 30000);
  server.writeLine("250 ok");
  const std::pair<const char*, QByteArray> dialogue[] = {
      {"HELO", "250 renegotiating.test"}, {"MAIL FROM", "250 ok"}, {"RCPT TO", "250 ok"},
      {"DATA", "354 go ahead"}, {"\r\n.\r\n", "250 queued"}, {"QUIT", "221 bye"}};
  for (const auto& [command, reply] : dialogue) {
    QTRY_VERIFY_WITH_TIMEOUT(boxes.count() >= 2 || server.output().contains(command), 60000);
    if (boxes.count() >= 2) break;
    server.writeLine(reply);
  }

  QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 2, 60000);  // the confirmation, then the end
  const QString box = boxes.texts().last();
  QVERIFY2(box.startsWith(QStringLiteral("暗号化通信（TLS）を開始できませんでした。")), qPrintable(box));
  QVERIFY2(box.contains(QStringLiteral("renegotiation")), qPrintable(box));
  QVERIFY2(!box.contains(QStringLiteral("250")), qPrintable(box));  // no stale reply quoted as the reason
  QVERIFY2(!server.output().contains("MAIL FROM"), server.output().constData());
  QVERIFY(!QFileInfo::exists(MailLog::logFolderPath()));  // no log of a mail never sent
}

QTEST_MAIN(TstTlsRenegotiation)
#include "tst_tls_renegotiation.moc"
