// Log files of every form the program writes, read back as typed.
#include "logged_mail.h"
#include "sent_mail_reader.h"

#include <QTemporaryDir>
#include <QTest>

using Charset = MailSettings::Charset;

// Each *_data slot feeds rows to the test of the same name; rows are built through LoggedMail or
// written as raw bytes, and every check reads them back through SentMailReader.
class TstSentMailReader : public QObject {
  Q_OBJECT

 private slots:
  void readsAsTyped_data();
  void readsAsTyped();
  void foreignForms_data();
  void foreignForms();
  void notMails_data();
  void notMails();
  void headersAloneReadTheSame();
  void longSubjectsDecodeWhatFits_data();
  void longSubjectsDecodeWhatFits();
};

void TstSentMailReader::readsAsTyped_data() {
  QTest::addColumn<Charset>("charset");
  QTest::addColumn<bool>("eightBit");
  QTest::addColumn<QString>("subject");
  QTest::addColumn<QString>("body");

  // The line holding only "." and the empty line must come back exactly as typed.
  const QString body = QStringLiteral("明日の会議は十時から、第２会議室です。\n.\n\n以上。\n");
  // Eighteen characters repeated four times gives 72 characters, the long subject used by the
  // folded and base64 rows.
  const QString longSubject = QStringLiteral("来週の打ち合わせの件について（再送）").repeated(4);
  QTest::newRow("Shift_JIS") << Charset::ShiftJis << false << QStringLiteral("会議のお知らせ") << body;
  // The backslash at the end of the body must round-trip through Shift_JIS too.
  QTest::newRow("Shift_JIS, CP932's own and half-width")
      << Charset::ShiftJis << false << QStringLiteral("㈱髙島屋 ｶﾞｲﾄﾞ ①") << QStringLiteral("～∥－￢ ｱｲｳ\\");
  // Blanks before and after the subject must survive both writing and reading.
  QTest::newRow("Shift_JIS, blanks around the subject")
      << Charset::ShiftJis << false << QStringLiteral("  前後に空白  ") << QStringLiteral("  字下げ\n");
  QTest::newRow("Shift_JIS, no subject, no body") << Charset::ShiftJis << false << QString() << QString();
  QTest::newRow("ISO-2022-JP") << Charset::Iso2022Jp << false << QStringLiteral("会議のお知らせ") << body;
  QTest::newRow("ISO-2022-JP, folded subject") << Charset::Iso2022Jp << false << longSubject << body;
  // ㈱, 髙 and the emoji are typed with ISO-2022-JP chosen; as the row's name has it, UTF-8 is sent,
  // and the check is only that the typed text comes back.
  QTest::newRow("ISO-2022-JP asked, UTF-8 sent")
      << Charset::Iso2022Jp << false << QStringLiteral("㈱の件") << QStringLiteral("髙橋さん 🎉\n");
  QTest::newRow("UTF-8, base64") << Charset::Utf8 << false << longSubject + QStringLiteral("🎉")
                                 << QStringLiteral("Ünïcödé 한국어 🎉\n二行目");
  // The only row with eightBit set.
  QTest::newRow("UTF-8, 8bit") << Charset::Utf8 << true << QStringLiteral("Straße 会議") << body;
  QTest::newRow("UTF-8, no subject") << Charset::Utf8 << false << QString() << QStringLiteral("本文だけ");
}

void TstSentMailReader::readsAsTyped() {
  QFETCH(Charset, charset);
  QFETCH(bool, eightBit);
  QFETCH(QString, subject);
  QFETCH(QString, body);
  LoggedMail::Typed typed;
  typed.subject = subject;
  typed.body = body;

  // The bytes go straight to parseMail without a file, so only the parsing is checked here.
  const SentMailReader::SentMail mail = SentMailReader::parseMail(LoggedMail::bytes(typed, charset, eightBit));

  QVERIFY(mail.isMail);
  QCOMPARE(mail.subject, subject);
  QCOMPARE(mail.body, body);
  // to, from and date keep whatever LoggedMail::Typed starts with and must come back unchanged.
  QCOMPARE(mail.to, typed.to);
  QCOMPARE(mail.from, typed.from);
  QCOMPARE(mail.date, typed.date);
}

// Forms the program does not write itself but a log may hold.
void TstSentMailReader::foreignForms_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<QString>("subject");
  QTest::addColumn<QString>("body");

  // Both rows share this header block; only the Subject and the body part differ.
  const QByteArray head = "Date: Fri, 17 May 2024 09:30:15 +0900\r\nFrom: taro@example.jp\r\nTo: hanako@example.jp\r\n";
  // The "=" ending the first body line is a soft break that joins the two lines into one, the "_"
  // in the Q-encoded subject stands for the blank in the expected subject, and the file's final CR
  // LF does not reach the body.
  QTest::newRow("UTF-8, quoted-printable, soft break")
      << head + "Subject: =?utf-8?Q?=E4=BC=9A=E8=AD=B0_=E3=81=AE=E4=BB=B6?=\r\nMIME-Version: 1.0\r\n"
                "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                "=E6=98=8E=E6=97=A5=\r\n=E3=81=AF=E4=BC=91=E3=81=BF\r\n"
      << QStringLiteral("会議 の件") << QStringLiteral("明日は休み");
  // The CR LF to LF replacement runs over the whole assembled file, headers included, after the
  // base64 is made, so the reader has to find the end of the headers at a blank line of a bare LF.
  QTest::newRow("Shift_JIS declared, base64, LF line breaks")
      << QByteArray(head + "Subject: =?Shift_JIS?B?" + QByteArray("\x89\xef\x8b\x63").toBase64() +
                    "?=\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=Shift_JIS\r\n"
                    "Content-Transfer-Encoding: base64\r\n\r\n" +
                    QByteArray("\x96\x7b\x95\xb6\n").toBase64() + "\r\n")
             .replace("\r\n", "\n")
      << QStringLiteral("会議") << QStringLiteral("本文\n");
}

void TstSentMailReader::foreignForms() {
  QFETCH(QByteArray, file);
  QFETCH(QString, subject);
  QFETCH(QString, body);
  const SentMailReader::SentMail mail = SentMailReader::parseMail(file);
  QVERIFY(mail.isMail);
  QCOMPARE(mail.subject, subject);
  QCOMPARE(mail.body, body);
  QCOMPARE(mail.to, QStringLiteral("hanako@example.jp"));
}

void TstSentMailReader::notMails_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::newRow("empty") << QByteArray();
  QTest::newRow("a line break") << QByteArray("\r\n");
  QTest::newRow("plain text") << QByteArray("買い物リスト\nたまご\n牛乳\n");
  // The length 16 is given because the bytes hold NULs, where the constructor would otherwise
  // stop.
  QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  // A header block with only a Foo field, none that a logged mail has.
  QTest::newRow("other headers only") << QByteArray("Foo: bar\r\n\r\nbody\r\n");
}

void TstSentMailReader::notMails() {
  QFETCH(QByteArray, file);
  // Both readers must refuse every row.
  QVERIFY(!SentMailReader::parseMail(file).isMail);
  QVERIFY(!SentMailReader::parseHeaders(file).isMail);
}

// The list reads only the header block: the same fields, no body.
void TstSentMailReader::headersAloneReadTheSame() {
  LoggedMail::Typed typed;
  typed.subject = QStringLiteral("見出し");
  // The body is 20000 lines, 40000 characters, and parseHeaders must leave it out: its body comes
  // back empty.
  typed.body = QStringLiteral("X\n").repeated(20000);
  for (const Charset charset : {Charset::ShiftJis, Charset::Iso2022Jp, Charset::Utf8}) {
    const QByteArray file = LoggedMail::bytes(typed, charset);
    const SentMailReader::SentMail headers = SentMailReader::parseHeaders(file);
    const SentMailReader::SentMail whole = SentMailReader::parseMail(file);
    QVERIFY(headers.isMail);
    QCOMPARE(headers.subject, whole.subject);
    QCOMPARE(headers.to, whole.to);
    QCOMPARE(headers.date, whole.date);
    QVERIFY(headers.body.isEmpty());
  }
}

// A subject of a quarter of a megabyte (no mail of the program has one),
// four times what the list reads of a file: the list decodes what it read,
// and both readings keep a bounded beginning of it. (Larger, GMime's
// line-by-line growth of a folded header costs minutes under
// AddressSanitizer and tells nothing more.)
void TstSentMailReader::longSubjectsDecodeWhatFits_data() {
  QTest::addColumn<QByteArray>("between");  // what separates the encoded words
  QTest::addColumn<QByteArray>("body");
  QTest::newRow("one line of encoded words") << QByteArray(" ") << QByteArray("本文");
  QTest::newRow("folded lines") << QByteArray("\r\n ") << QByteArray("本文");
  // The body is about six megabytes (6 bytes of UTF-8 repeated 2^20 times) after the folded
  // subject, to check that a large body changes nothing in what is read of the subject.
  QTest::newRow("folded, then a body of megabytes") << QByteArray("\r\n ") << QByteArray("本文").repeated(1 << 20);
}

void TstSentMailReader::longSubjectsDecodeWhatFits() {
  QFETCH(QByteArray, between);
  QFETCH(QByteArray, body);
  const QString word = QStringLiteral("会議のお知らせ");
  // Seven characters are 21 bytes of UTF-8 and 28 base64 characters, so each encoded word is 10 +
  // 28 + 2 = 40 bytes.
  const QByteArray encoded = "=?UTF-8?B?" + word.toUtf8().toBase64() + "?=";
  QByteArrayList words;
  // 262144 / 40 gives 6553 words, decoding to 45871 characters in full.
  for (int i = 0; i < 256 * 1024 / encoded.size(); ++i) words << encoded;
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("長い.eml"));
  LoggedMail::write(path, "Date: Fri, 17 May 2024 09:30:15 +0900\r\nFrom: taro@example.jp\r\nTo: hanako@example.jp\r\n"
                          "Subject: " + words.join(between) + "\r\nMIME-Version: 1.0\r\n"
                          "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
                          body + "\r\n\r\n");

  // These are the file-reading entry points, unlike the parse functions above, and both must give
  // the same bounded result.
  for (const SentMailReader::SentMail& mail : {SentMailReader::readHeaders(path), SentMailReader::readMail(path)}) {
    QVERIFY(mail.isMail);
    QCOMPARE(mail.to, QStringLiteral("hanako@example.jp"));
    // The first 70 decoded characters must be present as whole words, not as raw encoded text.
    QVERIFY2(mail.subject.startsWith(word.repeated(10)), qPrintable(mail.subject.left(80)));
    QVERIFY(!mail.subject.contains(QLatin1String("=?")));
    // The +1 leaves room for the U+2026 ellipsis checked next, after a subject cut to
    // kMaxFieldChars.
    QVERIFY(mail.subject.size() <= SentMailReader::kMaxFieldChars + 1);
    QVERIFY(mail.subject.endsWith(QChar(0x2026)));
  }
}

QTEST_GUILESS_MAIN(TstSentMailReader)
#include "tst_sent_mail_reader.moc"
