// The main window, offscreen, sending to the real aiosmtpd of
// tests/servers/run_real_servers.sh (run it under unshare --net): what the
// user types in the recipient box, the boxes the window shows and what the
// server received. Skipped when started without the servers.

#include "find_child.h"
#include "keyring_of_the_build.h"
#include "main_window.h"
#include "scripted_message_boxes.h"
#include "settings_in_use.h"
#include "temp_app_folder.h"
#include "write_log.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The spool folder comes from the environment; initTestCase skips every row when it is empty, so
// the paths built from it below are used only after that check.
QString spool() { return qEnvironmentVariable("TALVENOR_SMTP_SPOOL"); }

// Builds one path per spool subfolder, ending in a slash and sorted by name, counting a folder
// only once its envelope.json exists; recipients() compares this list before and after a send and
// reads the new mail from its last entry.
QStringList spooledMails() {
  QStringList mails;
  for (const QString& name : QDir(spool()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    if (QFileInfo::exists(spool() + u'/' + name + QStringLiteral("/envelope.json")))
      mails << spool() + u'/' + name + u'/';
  return mails;
}

// Returns the whole file, or an empty array if it cannot be opened, so a missing envelope or
// message fails the later comparisons instead of stopping the run.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts files in the log folder and all its subfolders; recipients() expects one after a mail
// went out and none otherwise, and each row starts in its own TempAppFolder.
int logFiles() {
  int count = 0;
  for (QDirIterator it(MailLog::logFolderPath(), QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
    ++count;
  return count;
}

// aiosmtpd on localhost:25 (refusing nobody@talvenor.test), the log kept.
void writeSettings(const TempAppFolder& folder) {
  // The ini gives one carrier and one address slot, with POP before SMTP off and the log on;
  // writeMailSettings then stores the sender, server and log flag, and a failed write fails the
  // row through QVERIFY while recipients() carries on.
  folder.writeIni(QStringLiteral("[CarrierNum]\nNum=0\nDefaultNum=0\n[CarrierIndex]\n0=docomo\n[CarrierData]\n0=0\n"
                                 "[AddrNum]\nNum=1\n[MAIL]\nPBSMTP=False\nOUTLOG=True\n"));
  MailSettings settings;
  settings.from = QStringLiteral("taro@talvenor.test");
  settings.smtpServer = QStringLiteral("localhost");
  settings.keepLog = true;
  QVERIFY(SettingsInUse::writeMailSettings(settings));
}

// The %1 takes the recipients joined by ", ", as the rows fill it; the CR LF pairs are part of the
// expected box text.
const QString kConfirmation = QStringLiteral("メールを送信してよろしいですか？\r\n\r\n宛先： %1\r\n\r\n差出人： taro@talvenor.test\r\n");
const QString kCompleted = QStringLiteral("送信が完了しました。\r\n\r\n題名と本文をクリアしますか？");

}  // namespace

class TstWindowRealServers : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void recipients_data();
  void recipients();
};

void TstWindowRealServers::initTestCase() {
  if (spool().isEmpty()) QSKIP("needs the servers of tests/servers/run_real_servers.sh (run it under unshare --net)");
}

void TstWindowRealServers::recipients_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QStringList>("boxes");      // every box the send shows
  QTest::addColumn<QStringList>("received");   // the RCPT TOs the server took; empty: no mail
  QTest::addColumn<QByteArray>("toHeader");

  const QString hanako = QStringLiteral("hanako@talvenor.test");
  const QString jiro = QStringLiteral("jiro@talvenor.test");
  const QString nobody = QStringLiteral("nobody@talvenor.test");
  const QString refusedBy = QStringLiteral(
      "550 5.1.1 <nobody@talvenor.test>: Recipient address rejected: User unknown\r\n\r\n"
      "メールアドレスが正しいものか確認してください。");
  // The blanks around a single address are expected gone from the confirmation, the RCPT TO and
  // the TO header.
  QTest::newRow("one address, as always")
      << QStringLiteral(" hanako@talvenor.test ") << QStringList{kConfirmation.arg(hanako), kCompleted}
      << QStringList{hanako} << QByteArray("TO:hanako@talvenor.test\r\n");
  // A 、 with blanks around it separates two addresses, which the confirmation and the TO header
  // then join with ", ".
  QTest::newRow("two, separated by 、 and blanks")
      << QStringLiteral("hanako@talvenor.test 、 jiro@talvenor.test")
      << QStringList{kConfirmation.arg(hanako + QStringLiteral(", ") + jiro), kCompleted} << QStringList{hanako, jiro}
      << QByteArray("TO:hanako@talvenor.test, jiro@talvenor.test\r\n");
  // One refused RCPT TO stops the whole send: nothing is spooled although the first address was
  // accepted, and the box names the refused address before the server's reply.
  QTest::newRow("the second refused: sent to none")
      << QStringLiteral("hanako@talvenor.test,nobody@talvenor.test")
      << QStringList{kConfirmation.arg(hanako + QStringLiteral(", ") + nobody),
                     QStringLiteral("エラーが発生しました\r\n宛先 nobody@talvenor.test をサーバが受け付けなかったため、"
                                    "どの宛先にも送信していません。\r\n") + refusedBy}
      << QStringList() << QByteArray();
  QTest::newRow("one address refused, as always")
      << nobody << QStringList{kConfirmation.arg(nobody), QStringLiteral("エラーが発生しました\r\n") + refusedBy}
      << QStringList() << QByteArray();
  // In this row and the next, the check fails before any confirmation, so the only box expected is
  // the one naming the bad address.
  QTest::newRow("the second not an address: named, nothing sent")
      << QStringLiteral("hanako@talvenor.test, jiro") << QStringList{QStringLiteral("宛先メールアドレスが不正です\r\njiro")}
      << QStringList() << QByteArray();
  QTest::newRow("the second beyond Shift-JIS: named, nothing sent")
      << QStringLiteral("hanako@talvenor.test, 😀@talvenor.test")
      << QStringList{QStringLiteral("宛先メールアドレスに送信できない文字があります：😀\r\n😀@talvenor.test")}
      << QStringList() << QByteArray();
}

// The recipient box takes several addresses; the server hears one RCPT TO
// each and the TO header names them all, or none gets the mail.
void TstWindowRealServers::recipients() {
  QFETCH(QString, typed);
  QFETCH(QStringList, boxes);
  QFETCH(QStringList, received);
  QFETCH(QByteArray, toHeader);
  TempAppFolder folder;
  writeSettings(folder);
  ScriptedMessageBoxes shown({MessageBox::Answer::Ok, MessageBox::Answer::No});
  MainWindow window(SettingsFile::inUse(), nullptr, keyringOfTheBuild());
  window.showAndLoad();
  const QStringList before = spooledMails();

  child<QComboBox>(window, "recipientBox")->setEditText(typed);
  child<QLineEdit>(window, "subjectEdit")->setText(QStringLiteral("お知らせ"));
  child<QPlainTextEdit>(window, "bodyEdit")->setPlainText(QStringLiteral("本文"));
  QTest::mouseClick(child<QPushButton>(window, "sendButton"), Qt::LeftButton);

  // Both waits allow a minute; the send button turning enabled again marks the connection closed,
  // so the spool and the log are read only after that.
  QTRY_COMPARE_WITH_TIMEOUT(shown.count(), boxes.size(), 60000);
  QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(window, "sendButton")->isEnabled(), 60000);  // the connection closed
  QCOMPARE(shown.texts(), boxes);
  const QStringList mails = spooledMails();
  QCOMPARE(logFiles(), received.isEmpty() ? 0 : 1);
  if (received.isEmpty()) {
    QCOMPARE(mails, before);
    return;
  }
  // Exactly one new folder is expected, and mails.last() is taken as that folder.
  QCOMPARE(mails.size(), before.size() + 1);
  const QJsonObject envelope = QJsonDocument::fromJson(readFile(mails.last() + QStringLiteral("envelope.json"))).object();
  // The addresses the server recorded must match the expected list in the same order, one RCPT TO
  // each.
  QCOMPARE(envelope.value(QStringLiteral("rcpt_tos")).toArray(), QJsonArray::fromStringList(received));
  // Prefixing CR LF means the header has to begin a line of the stored message, not just appear
  // inside another header.
  QVERIFY2(readFile(mails.last() + QStringLiteral("message")).contains("\r\n" + toHeader), mails.last().toUtf8());
}

QTEST_MAIN(TstWindowRealServers)
#include "tst_window_real_servers.moc"
