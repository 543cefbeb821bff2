// The SMTP dialogue and the POP login read as their tables: replies fed
// one at a time, the state each ends in and the line it sent last, with
// no network under them.
#include "fake_socket.h"
#include "outgoing_mail.h"
#include "pop_login.h"
#include "server_link.h"
#include "smtp_dialogue.h"
#include "smtp_session_setup.h"

#include <QTest>
#include <vector>

using Smtp = SmtpDialogue::State;
using Pop = PopLogin::State;
using Outcome = PopLogin::Outcome;

// These enums are used as QTest data columns, so each must be a registered metatype or addColumn
// and QFETCH will not compile.
Q_DECLARE_METATYPE(Smtp)
Q_DECLARE_METATYPE(Pop)
Q_DECLARE_METATYPE(Outcome)

namespace {

// The last line of what went out, without its CR LF.
QByteArray lastLine(const QByteArray& sent) {
  // Example: "RSET\r\nHELO x\r\n" becomes "RSET\r\nHELO x", the last CR LF is at 4, mid(5) gives
  // "\nHELO x" and trimmed() drops the leading LF.
  QByteArray text = sent;
  if (text.endsWith("\r\n")) text.chop(2);
  // With no CR LF left, lastIndexOf gives -1 and mid(0) keeps the whole text; an empty send gives
  // an empty line.
  return text.mid(text.lastIndexOf("\r\n") + 1).trimmed();
}

// Keeps what the dialogues report.
struct Failures : SendFailureSink {
  // Each report is kept in order, so reported[0] is the first failure a test saw.
  void report(const SendFailure& failure) override { reported.push_back(failure); }
  qsizetype count() const { return qsizetype(reported.size()); }
  std::vector<SendFailure> reported;
};

// One fake connection per test: what the client writes collects in socket.sent and failures
// collects what the dialogue reports.
struct Line {
  FakeSocket socket;
  // The link takes the socket by reference, so socket must be declared, and therefore built,
  // before server.
  ServerLink server{socket};
  QString lastReply;
  Failures failures;
  Line() {
    // Set before connect so that the link is open when the first reply is fed; the rows that
    // expect an open link rely on it.
    socket.connectsAtOnce = true;
    server.connect(QStringLiteral("mx.example.jp"), 25);
  }
};

// The replies, in order, of a dialogue that goes well up to QUIT; rows take a prefix with mid(0,
// n) to stop after the n-th reply.
const QStringList kToQuit = {QStringLiteral("220 mx"), QStringLiteral("250 reset"), QStringLiteral("250 hello"),
                             QStringLiteral("250 sender ok"), QStringLiteral("250 recipient ok"),
                             QStringLiteral("354 go ahead"), QStringLiteral("250 queued")};

}  // namespace

// QTest runs each _data slot first and then its test slot once per row, with QFETCH reading that
// row's columns.
class TstDialogueSteps : public QObject {
  Q_OBJECT

 private slots:
  void smtpSteps_data();
  void smtpSteps();
  void severalRecipients_data();
  void severalRecipients();
  void popSteps_data();
  void popSteps();
  void sessionSetup_data();
  void sessionSetup();
  void cramMd5Response();
  void oauthSteps_data();
  void oauthSteps();
};

void TstDialogueSteps::smtpSteps_data() {
  QTest::addColumn<QStringList>("replies");
  QTest::addColumn<Smtp>("state");
  QTest::addColumn<QByteArray>("lastSent");
  QTest::addColumn<bool>("open");

  QTest::newRow("greeting") << kToQuit.mid(0, 1) << Smtp::AwaitRset << QByteArray("RSET") << true;
  // The reply to RSET is not checked: even an odd code moves on to HELO.
  QTest::newRow("any reply to RSET") << QStringList{QStringLiteral("220 mx"), QStringLiteral("999 odd")}
                                     << Smtp::AwaitHelo << QByteArray("HELO") << true;
  QTest::newRow("250 to HELO") << kToQuit.mid(0, 3) << Smtp::AwaitMailFrom
                               << QByteArray("MAIL FROM:<taro@example.jp>") << true;
  // Only 250 moves HELO on; 251 leaves the dialogue waiting with HELO as the last line.
  QTest::newRow("other reply to HELO waits") << kToQuit.mid(0, 2) + QStringList{QStringLiteral("251 hm")}
                                             << Smtp::AwaitHelo << QByteArray("HELO") << true;
  QTest::newRow("250 to MAIL FROM") << kToQuit.mid(0, 4) << Smtp::AwaitRcptTo
                                    << QByteArray("RCPT TO:<hanako@example.jp>") << true;
  QTest::newRow("250 to RCPT TO") << kToQuit.mid(0, 5) << Smtp::AwaitDataGoAhead << QByteArray("DATA") << true;
  QTest::newRow("354 to DATA") << kToQuit.mid(0, 6) << Smtp::AwaitDataAccepted << QByteArray(".") << true;
  QTest::newRow("250 to the mail") << kToQuit << Smtp::AwaitQuit << QByteArray("QUIT") << true;
  // The 221 changes nothing: the state stays AwaitQuit and the link stays open.
  QTest::newRow("221 to QUIT") << kToQuit + QStringList{QStringLiteral("221 bye")} << Smtp::AwaitQuit
                               << QByteArray("QUIT") << true;
  // A 550 to RCPT TO closes the link and reports one failure; the last line sent is still the RCPT
  // TO.
  QTest::newRow("5xx closes") << kToQuit.mid(0, 4) + QStringList{QStringLiteral("550 no such user")}
                              << Smtp::AwaitGreeting << QByteArray("RCPT TO:<hanako@example.jp>") << false;
  // A 4xx greeting closes before anything is sent, so lastSent is empty.
  QTest::newRow("4xx closes") << QStringList{QStringLiteral("421 busy")} << Smtp::AwaitGreeting << QByteArray()
                              << false;
}

void TstDialogueSteps::smtpSteps() {
  QFETCH(QStringList, replies);
  QFETCH(Smtp, state);
  QFETCH(QByteArray, lastSent);
  QFETCH(bool, open);
  Line line;
  SmtpDialogue dialogue(line.server, line.lastReply, line.failures);
  OutgoingMail mail{QStringList{QStringLiteral("hanako@example.jp")}, QStringLiteral("taro@example.jp"), QStringLiteral("件名"),
                    QStringLiteral("本文"), SmtpLogin{}};

  // Each reply is fed in turn on an unencrypted connection (the last argument is false).
  for (const QString& reply : replies) dialogue.step(SmtpReply(reply), mail, false);

  QCOMPARE(dialogue.state(), state);
  // startsWith, not equality, because HELO and the addresses carry more text than the expected
  // prefix.
  QVERIFY(lastLine(line.socket.sent).startsWith(lastSent));
  QCOMPARE(line.server.isOpen(), open);
  // A closed link always goes with exactly one reported failure, an open one with none.
  QCOMPARE(line.failures.count(), open ? 0 : 1);
}

void TstDialogueSteps::severalRecipients_data() {
  QTest::addColumn<QStringList>("recipients");
  QTest::addColumn<QStringList>("replies");        // after the 250 to MAIL FROM
  QTest::addColumn<QByteArray>("sentAfterMailFrom");
  QTest::addColumn<Smtp>("state");
  QTest::addColumn<QString>("refused");            // the address the failure names
  QTest::addColumn<bool>("addressRefused");        // the hint of a 550

  const QStringList three = {QStringLiteral("a@example.jp"), QStringLiteral("b@example.jp"),
                             QStringLiteral("c@example.jp")};
  const QString ok = QStringLiteral("250 ok");
  const QString unknown = QStringLiteral("550 5.1.1 unknown");
  // Each RCPT TO is a line of its own, so the expected tail is these lines concatenated.
  const QByteArray rcptA = "RCPT TO:<a@example.jp>\r\n";
  const QByteArray rcptB = "RCPT TO:<b@example.jp>\r\n";
  const QByteArray rcptC = "RCPT TO:<c@example.jp>\r\n";
  QTest::newRow("all accepted: one RCPT TO each, then DATA")
      << three << QStringList{ok, ok, ok} << rcptA + rcptB + rcptC + "DATA\r\n" << Smtp::AwaitDataGoAhead << QString()
      << false;
  // A refusal after a 250 for another recipient ends with QUIT before DATA, so none of them gets
  // the mail.
  QTest::newRow("the second refused: QUIT before DATA")
      << three << QStringList{ok, unknown} << rcptA + rcptB + "QUIT\r\n" << Smtp::AwaitGreeting
      << QStringLiteral("b@example.jp") << true;
  QTest::newRow("the first refused") << three << QStringList{unknown} << rcptA + "QUIT\r\n" << Smtp::AwaitGreeting
                                     << QStringLiteral("a@example.jp") << true;
  // A 450 also ends in QUIT and names the address, but addressRefused stays false since only a 550
  // sets it.
  QTest::newRow("the last put off with 450")
      << three << QStringList{ok, ok, QStringLiteral("450 try later")} << rcptA + rcptB + rcptC + "QUIT\r\n"
      << Smtp::AwaitGreeting << QStringLiteral("c@example.jp") << false;
  // 251 is not a failure: the dialogue waits in AwaitFurtherRcptTo and sends nothing after the
  // second RCPT TO.
  QTest::newRow("251 to the second waits") << three << QStringList{ok, QStringLiteral("251 forwarded")}
                                           << rcptA + rcptB << Smtp::AwaitFurtherRcptTo << QString() << false;
  // One recipient: the connection closes without QUIT, as it always has.
  QTest::newRow("one recipient refused") << three.mid(0, 1) << QStringList{unknown} << rcptA << Smtp::AwaitGreeting
                                         << QString() << true;
  // A single accepted recipient goes straight on to DATA.
  QTest::newRow("one recipient accepted") << three.mid(0, 1) << QStringList{ok} << rcptA + "DATA\r\n"
                                          << Smtp::AwaitDataGoAhead << QString() << false;
}

// A mail to several recipients names each in a RCPT TO of its own and goes
// to all of them or to none.
void TstDialogueSteps::severalRecipients() {
  QFETCH(QStringList, recipients);
  QFETCH(QStringList, replies);
  QFETCH(QByteArray, sentAfterMailFrom);
  QFETCH(Smtp, state);
  QFETCH(QString, refused);
  QFETCH(bool, addressRefused);
  Line line;
  SmtpDialogue dialogue(line.server, line.lastReply, line.failures);
  OutgoingMail mail{recipients, QStringLiteral("taro@example.jp"), QStringLiteral("件名"), QStringLiteral("本文"),
                    SmtpLogin{}};

  // The first four replies of kToQuit bring the dialogue to the 250 for MAIL FROM; the row's
  // replies follow.
  for (const QString& reply : kToQuit.mid(0, 4) + replies) dialogue.step(SmtpReply(reply), mail, false);

  const QByteArray mailFrom = "MAIL FROM:<taro@example.jp>\r\n";
  // Only the bytes after the MAIL FROM line are compared, so the greeting, RSET and HELO lines do
  // not matter here.
  QCOMPARE(line.socket.sent.mid(line.socket.sent.indexOf(mailFrom) + mailFrom.size()), sentAfterMailFrom);
  QCOMPARE(dialogue.state(), state);
  // Every row that fails ends in AwaitGreeting, so the state alone tells success from failure.
  const bool failed = state == Smtp::AwaitGreeting;
  QCOMPARE(line.server.isOpen(), !failed);
  QCOMPARE(line.failures.count(), failed ? 1 : 0);
  if (failed) {
    // In the one-recipient refusal the expected name is an empty string.
    QCOMPARE(line.failures.reported[0].refusedRecipient, refused);
    QCOMPARE(line.failures.reported[0].addressRefused, addressRefused);
  }
  // The TO header lists every recipient joined by ", ", whatever the outcome of the RCPT TO lines.
  QVERIFY2(dialogue.mailText().contains("\r\nTO:" + recipients.join(QStringLiteral(", ")).toLatin1() + "\r\n"),
           dialogue.mailText().constData());
}

void TstDialogueSteps::popSteps_data() {
  QTest::addColumn<QStringList>("replies");
  QTest::addColumn<Pop>("state");
  QTest::addColumn<Outcome>("lastOutcome");
  QTest::addColumn<QByteArray>("lastSent");

  // The +OK greeting is answered with USER carrying the given name.
  QTest::newRow("greeting") << QStringList{QStringLiteral("+OK ready")} << Pop::AwaitUserAccepted
                            << Outcome::Waiting << QByteArray("USER taro");
  QTest::newRow("user accepted") << QStringList{QStringLiteral("+OK ready"), QStringLiteral("+OK")}
                                 << Pop::AwaitPassAccepted << Outcome::Waiting << QByteArray("PASS secret");
  // After PASS is accepted the login sends QUIT and reports LoggedIn while waiting for the server
  // to close.
  QTest::newRow("logged in") << QStringList{QStringLiteral("+OK ready"), QStringLiteral("+OK"), QStringLiteral("+OK in")}
                             << Pop::AwaitServerClose << Outcome::LoggedIn << QByteArray("QUIT");
  // A reply with neither marker leaves the state and the last line as they were.
  QTest::newRow("neither +OK nor -ERR waits") << QStringList{QStringLiteral("+OK ready"), QStringLiteral("hm")}
                                              << Pop::AwaitUserAccepted << Outcome::Waiting << QByteArray("USER taro");
  // A greeting that holds -ERR gives Refused with nothing sent, and the link is closed.
  QTest::newRow("-ERR before +OK counts") << QStringList{QStringLiteral("+OK ready -ERR no")} << Pop::AwaitGreeting
                                          << Outcome::Refused << QByteArray();
}

void TstDialogueSteps::popSteps() {
  QFETCH(QStringList, replies);
  QFETCH(Pop, state);
  QFETCH(Outcome, lastOutcome);
  QFETCH(QByteArray, lastSent);
  Line line;
  PopLogin login(line.server, line.lastReply, line.failures);

  Outcome outcome = Outcome::Waiting;
  // Only the outcome of the last reply is kept and checked.
  for (const QString& reply : replies)
    outcome = login.step(PopReply(reply), false, QStringLiteral("taro"), QStringLiteral("secret"));

  QCOMPARE(login.state(), state);
  QCOMPARE(outcome, lastOutcome);
  QCOMPARE(lastLine(line.socket.sent), lastSent);
  // The link stays open for every outcome but Refused.
  QCOMPARE(line.server.isOpen(), outcome != Outcome::Refused);
}

void TstDialogueSteps::sessionSetup_data() {
  // The security mode goes through an int column and is cast back in the test.
  QTest::addColumn<int>("security");
  QTest::addColumn<bool>("auth");
  QTest::addColumn<QStringList>("replies");
  // handshakeAfter is the reply index at which the test reports the TLS handshake done; -1 means
  // it is never reported.
  QTest::addColumn<int>("handshakeAfter");  // the reply after which the handshake ends; -1: none
  QTest::addColumn<Smtp>("state");
  // sent is looked for anywhere in what went out, not as the whole of it.
  QTest::addColumn<QByteArray>("sent");     // what the client sent, among other lines
  // boxes is the number of failures expected; none means the link must still be open.
  QTest::addColumn<int>("boxes");

  using S = MailSettings::SmtpSecurity;
  const QString greeting = QStringLiteral("220 mx ESMTP");
  // The lowercase starttls is still taken as the offer: the rows using it expect STARTTLS to be
  // sent.
  const QString withTls = QStringLiteral("250-mx\r\n250-starttls\r\n250 8BITMIME");
  const QString afterTls = QStringLiteral("250-mx\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME");
  // The explicit length 12 (NUL, 4, NUL, 6) is needed: built from the literal alone the array
  // would stop at its first NUL.
  const QByteArray plain = "AUTH PLAIN " + QByteArray("\0taro\0secret", 12).toBase64();

  // Index 2 is the "220 go ahead"; after the handshake the client sends EHLO again and afterTls
  // answers it.
  QTest::newRow("STARTTLS, then EHLO again")
      << int(S::StartTls) << false << QStringList{greeting, withTls, QStringLiteral("220 go ahead"), afterTls} << 2
      << Smtp::AwaitMailFrom << QByteArray("STARTTLS\r\nEHLO ") << 0;
  QTest::newRow("STARTTLS and PLAIN")
      << int(S::StartTls) << true
      << QStringList{greeting, withTls, QStringLiteral("220 go ahead"), afterTls, QStringLiteral("235 ok")} << 2
      << Smtp::AwaitMailFrom << plain << 0;
  // STARTTLS is demanded but the EHLO reply lacks it, so the setup stops after EHLO with one
  // failure.
  QTest::newRow("STARTTLS not offered") << int(S::StartTls) << true << QStringList{greeting, afterTls} << -1
                                        << Smtp::AwaitGreeting << QByteArray("EHLO ") << 1;
  QTest::newRow("STARTTLS refused") << int(S::StartTls) << false
                                    << QStringList{greeting, withTls, QStringLiteral("454 not now")} << -1
                                    << Smtp::AwaitGreeting << QByteArray("STARTTLS") << 1;
  // A reply arrives after "220 go" while the handshake has not been reported, and the setup gives
  // up.
  QTest::newRow("a reply before the handshake")
      << int(S::StartTls) << false << QStringList{greeting, withTls, QStringLiteral("220 go"), QStringLiteral("250 x")}
      << -1 << Smtp::AwaitGreeting << QByteArray("STARTTLS") << 1;
  QTest::newRow("SSL and LOGIN")
      << int(S::Ssl) << true
      << QStringList{greeting, QStringLiteral("250-mx\r\n250 AUTH LOGIN"), QStringLiteral("334 VXNlcm5hbWU6"),
                     QStringLiteral("334 UGFzc3dvcmQ6"), QStringLiteral("235 ok")}
      << -1 << Smtp::AwaitMailFrom << QByteArray("AUTH LOGIN\r\ndGFybw==\r\nc2VjcmV0\r\n") << 0;
  // Both PLAIN and LOGIN offered under SSL: PLAIN is the one sent.
  QTest::newRow("SSL prefers PLAIN to LOGIN")
      << int(S::Ssl) << true << QStringList{greeting, afterTls, QStringLiteral("235 ok")} << -1 << Smtp::AwaitMailFrom
      << plain << 0;
  // CRAM-MD5 is accepted without encryption; only the AUTH line is checked, the answer is checked
  // byte for byte in cramMd5Response.
  QTest::newRow("CRAM-MD5 on a plain connection")
      << int(S::None) << true
      << QStringList{greeting, QStringLiteral("250-mx\r\n250 AUTH PLAIN CRAM-MD5"),
                     QStringLiteral("334 ") + QString::fromLatin1(QByteArray("<1896.697170952@mx>").toBase64()),
                     QStringLiteral("235 ok")}
      << -1 << Smtp::AwaitMailFrom << QByteArray("AUTH CRAM-MD5\r\n") << 0;
  // PLAIN alone on an unencrypted connection is refused rather than sent.
  QTest::newRow("only PLAIN on a plain connection") << int(S::None) << true << QStringList{greeting, afterTls} << -1
                                                    << Smtp::AwaitGreeting << QByteArray("EHLO ") << 1;
  QTest::newRow("AUTH not offered") << int(S::Ssl) << true << QStringList{greeting, QStringLiteral("250 mx")} << -1
                                    << Smtp::AwaitGreeting << QByteArray("EHLO ") << 1;
  // A 535 after PLAIN closes the link with one failure.
  QTest::newRow("wrong password") << int(S::Ssl) << true
                                  << QStringList{greeting, afterTls, QStringLiteral("535 5.7.8 no")} << -1
                                  << Smtp::AwaitGreeting << plain << 1;
  // SSL without AUTH stays with RSET and HELO, waiting in AwaitHelo after the 250 to RSET.
  QTest::newRow("SSL alone keeps HELO") << int(S::Ssl) << false << QStringList{greeting, QStringLiteral("250 ok")}
                                        << -1 << Smtp::AwaitHelo << QByteArray("RSET\r\nHELO ") << 0;
}

// EHLO, STARTTLS and AUTH in front of MAIL FROM; whatever the server does,
// the password itself never crosses the connection.
void TstDialogueSteps::sessionSetup() {
  QFETCH(int, security);
  QFETCH(bool, auth);
  QFETCH(QStringList, replies);
  QFETCH(int, handshakeAfter);
  QFETCH(Smtp, state);
  QFETCH(QByteArray, sent);
  QFETCH(int, boxes);
  Line line;
  SmtpDialogue dialogue(line.server, line.lastReply, line.failures);
  OutgoingMail mail{QStringList{QStringLiteral("hanako@example.jp")}, QStringLiteral("taro@example.jp"), QStringLiteral("件名"),
                    QStringLiteral("本文"),
                    SmtpLogin{MailSettings::SmtpSecurity(security), auth, QStringLiteral("taro"),
                              QStringLiteral("secret")}};
  // The third argument of step tells whether the connection is already encrypted; only Ssl makes
  // it so from the start.
  const bool ssl = MailSettings::SmtpSecurity(security) == MailSettings::SmtpSecurity::Ssl;

  for (qsizetype i = 0; i < replies.size(); ++i) {
    // Replies after the link has closed are not fed, as a real server's would not be read.
    if (!line.server.isOpen()) break;
    dialogue.step(SmtpReply(replies[i]), mail, ssl);
    if (i == handshakeAfter) {
      // The handshake must have been asked for exactly once before the test reports it done.
      QCOMPARE(line.socket.tlsStarts, 1);
      dialogue.tlsReady(mail);
    }
  }

  QCOMPARE(dialogue.state(), state);
  QVERIFY2(line.socket.sent.contains(sent), line.socket.sent.constData());
  QCOMPARE(line.failures.count(), boxes);
  QCOMPARE(line.server.isOpen(), boxes == 0);
  // None of the rows, whatever the mechanism, lets the password's bytes appear in what was sent.
  QVERIFY(!line.socket.sent.contains("secret"));
  if (state == Smtp::AwaitMailFrom && auth) QVERIFY(mail.login.password.isEmpty());  // wiped once sent
}

// RFC 2195's own example of CRAM-MD5.
void TstDialogueSteps::cramMd5Response() {
  Line line;
  SmtpSessionSetup setup(line.server, line.failures);
  SmtpLogin login{MailSettings::SmtpSecurity::None, true, QStringLiteral("tim"), QStringLiteral("tanstaaftanstaaf")};
  // The sent bytes are cleared after the EHLO reply so that only the answer to the challenge is
  // left to compare.
  setup.begin(false);
  setup.step(SmtpReply(QStringLiteral("250-mx\r\n250 AUTH CRAM-MD5")), login);
  line.socket.sent.clear();
  setup.step(SmtpReply(QStringLiteral("334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+")), login);
  // The exact answer line expected for that user, password and challenge.
  QCOMPARE(line.socket.sent, QByteArray("dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw\r\n"));
}

void TstDialogueSteps::oauthSteps_data() {
  QTest::addColumn<bool>("encrypted");
  // Every row starts with the greeting, fed in the test itself before these replies.
  QTest::addColumn<QStringList>("replies");  // after the greeting
  QTest::addColumn<QByteArray>("sent");      // what went out after EHLO
  QTest::addColumn<Smtp>("state");
  // The expected SendFailure kind as an int, compared with the cast kind of the first report.
  QTest::addColumn<int>("failure");          // the kind reported; -1: none

  using K = SendFailure::Kind;
  const QString both = QStringLiteral("250-mx\r\n250 AUTH PLAIN XOAUTH2 OAUTHBEARER");
  // The field strings hold their own \x01 separators; base64 of the whole string follows the
  // mechanism name on one line.
  const QByteArray xoauth2 =
      "AUTH XOAUTH2 " + QByteArray("user=taro@example.jp\x01" "auth=Bearer ya29.tok\x01\x01").toBase64() + "\r\n";
  const QByteArray bearer =
      "AUTH OAUTHBEARER " + QByteArray("n,a=taro@example.jp,\x01" "auth=Bearer ya29.tok\x01\x01").toBase64() + "\r\n";
  const QString json = QStringLiteral("334 eyJzdGF0dXMiOiI0MDEifQ==");
  // When both are offered XOAUTH2 is sent.
  QTest::newRow("XOAUTH2 preferred") << true << QStringList{both, QStringLiteral("235 ok")} << xoauth2
                                     << Smtp::AwaitMailFrom << -1;
  QTest::newRow("OAUTHBEARER when alone")
      << true << QStringList{QStringLiteral("250-mx\r\n250 AUTH OAUTHBEARER"), QStringLiteral("235 ok")} << bearer
      << Smtp::AwaitMailFrom << -1;
  // The 334 carrying a status is answered with an empty line, then the 535 ends the setup as a
  // refused token.
  QTest::newRow("XOAUTH2 refused with a status")
      << true << QStringList{both, json, QStringLiteral("535 5.7.8 no")} << xoauth2 + "\r\n" << Smtp::AwaitGreeting
      << int(K::OAuthTokenRefused);
  // Here the 334 is answered with the fixed line AQ== before the 535.
  QTest::newRow("OAUTHBEARER refused with a status")
      << true << QStringList{QStringLiteral("250-mx\r\n250 AUTH OAUTHBEARER"), json, QStringLiteral("535 no")}
      << bearer + "AQ==\r\n" << Smtp::AwaitGreeting << int(K::OAuthTokenRefused);
  QTest::newRow("refused at once") << true << QStringList{both, QStringLiteral("535 no")} << xoauth2
                                   << Smtp::AwaitGreeting << int(K::OAuthTokenRefused);
  // With no encryption the token is never sent at all, and the failure asks for TLS.
  QTest::newRow("plain connection") << false << QStringList{both} << QByteArray() << Smtp::AwaitGreeting
                                    << int(K::OAuthNeedsTls);
  QTest::newRow("only passwords offered")
      << true << QStringList{QStringLiteral("250-mx\r\n250 AUTH PLAIN LOGIN")} << QByteArray() << Smtp::AwaitGreeting
      << int(K::AuthNotOffered);
}

// AUTH with an access token: the initial responses byte for byte, the
// failure exchange of RFC 7628, and no token on a plain connection.
void TstDialogueSteps::oauthSteps() {
  QFETCH(bool, encrypted);
  QFETCH(QStringList, replies);
  QFETCH(QByteArray, sent);
  QFETCH(Smtp, state);
  QFETCH(int, failure);
  Line line;
  SmtpDialogue dialogue(line.server, line.lastReply, line.failures);
  OutgoingMail mail{{QStringLiteral("hanako@example.jp")}, QStringLiteral("taro@example.jp"), QStringLiteral("件名"),
                    QStringLiteral("本文"),
                    SmtpLogin{encrypted ? MailSettings::SmtpSecurity::Ssl : MailSettings::SmtpSecurity::None, true,
                              QStringLiteral("taro@example.jp"), QStringLiteral("ya29.tok"), true}};
  dialogue.step(SmtpReply(QStringLiteral("220 mx ESMTP")), mail, encrypted);
  // Clearing after the greeting leaves only what followed EHLO in sent.
  line.socket.sent.clear();
  for (const QString& reply : replies) dialogue.step(SmtpReply(reply), mail, encrypted);

  QCOMPARE(dialogue.state(), state);
  // On success only the AUTH line and the start of MAIL FROM are checked; on failure the whole
  // output must match, so nothing else went out.
  if (state == Smtp::AwaitMailFrom) QVERIFY(line.socket.sent.startsWith(sent + "MAIL FROM:"));
  else QCOMPARE(line.socket.sent, sent);
  QCOMPARE(line.failures.count(), failure < 0 ? 0 : 1);
  if (failure >= 0) QCOMPARE(int(line.failures.reported[0].kind), failure);
  // The token is emptied in every row, success or not.
  QVERIFY(mail.login.password.isEmpty());  // wiped once sent, or when the setup stopped
}

QTEST_GUILESS_MAIN(TstDialogueSteps)
#include "tst_dialogue_steps.moc"
