// The MIME pieces of the mail text: the subject folded into encoded words
// of whole characters, the headers of each mode, and the fall-back to
// UTF-8 where ISO-2022-JP cannot carry the mail.
#include "mime_text.h"

#include <QRegularExpression>
#include <QTest>

using Charset = MailSettings::Charset;
// Registered so Charset can be a QTest data column.
Q_DECLARE_METATYPE(Charset)

namespace {

// The encoded words of a SUBJECT header, decoded from base64.
QList<QByteArray> wordsOf(const QByteArray& lines) {
  QList<QByteArray> words;
  // Captures the charset and the base64 text of each B-encoded word; only the text is decoded.
  const QRegularExpression word(QStringLiteral("=\\?([^?]+)\\?B\\?([A-Za-z0-9+/=]*)\\?="));
  for (auto it = word.globalMatch(QString::fromLatin1(lines)); it.hasNext();)
    words << QByteArray::fromBase64(it.next().captured(2).toLatin1());
  return words;
}

}  // namespace

class TstMimeText : public QObject {
  Q_OBJECT

 private slots:
  void subjectFolds_data();
  void subjectFolds();
  void headersOfEachMode_data();
  void headersOfEachMode();
  void messageIdCarriesTheDomain_data();
  void messageIdCarriesTheDomain();
  void jisAndWindowsFormsGoAsOneCode_data();
  void jisAndWindowsFormsGoAsOneCode();
};

void TstMimeText::subjectFolds_data() {
  QTest::addColumn<Charset>("charset");
  QTest::addColumn<QString>("subject");
  // Twelve characters repeated five times: sixty full-width characters, more than one line can
  // hold.
  const QString sixty = QStringLiteral("明日の会議は十時からです").repeated(5);
  QTest::newRow("ISO-2022-JP, 60 full-width") << Charset::Iso2022Jp << sixty;
  QTest::newRow("UTF-8, 60 full-width") << Charset::Utf8 << sixty;
  // Each emoji is a surrogate pair and four bytes in UTF-8, so a word cut inside one would decode
  // with a replacement character.
  QTest::newRow("UTF-8, emoji") << Charset::Utf8 << QStringLiteral("😀").repeated(40);
  QTest::newRow("ISO-2022-JP, mixed") << Charset::Iso2022Jp << QStringLiteral("Re: 会議 (10:00) のお知らせ").repeated(4);
  // Even a subject all in ASCII must come out as encoded words, as the prefix check below
  // requires.
  QTest::newRow("long ASCII") << Charset::Utf8 << QStringLiteral("Meeting ").repeated(30);
}

// Every line under 76 characters; every word whole characters (in
// ISO-2022-JP back in ASCII at its end); the words together the subject.
void TstMimeText::subjectFolds() {
  QFETCH(Charset, charset);
  QFETCH(QString, subject);
  const QByteArray lines = MimeText::subjectLines(subject, charset);
  QVERIFY(lines.startsWith("SUBJECT: =?"));
  QVERIFY(lines.endsWith("?=\r\n"));
  // chopped(2) drops the final CR LF; after the split each line but the last keeps its CR, and
  // chopped(bool) removes it (1 or 0 bytes) before measuring.
  for (const QByteArray& line : lines.chopped(2).split('\n')) QVERIFY2(line.chopped(line.endsWith('\r')).size() < 76, line);
  QString joined;
  for (const QByteArray& word : wordsOf(lines)) {
    if (charset == Charset::Iso2022Jp) {
      // The last shift of the word is back to ASCII.
      const qsizetype lastShift = word.lastIndexOf('\x1b');
      // ESC ( B is the ISO-2022-JP shift back to ASCII; a word with no escape at all is plain
      // ASCII.
      QVERIFY(lastShift < 0 || word.mid(lastShift, 3) == "\x1b(B");
    } else {
      const QString text = QString::fromUtf8(word);
      QVERIFY(!text.contains(QChar::ReplacementCharacter));
      joined += text;
    }
  }
  // Only the UTF-8 words are decoded and joined, so only they are compared with the subject.
  if (charset == Charset::Utf8) QCOMPARE(joined, subject);
  // An empty subject gives the header with no encoded word.
  QCOMPARE(MimeText::subjectLines(QString(), charset), QByteArray("SUBJECT:\r\n"));
}

void TstMimeText::headersOfEachMode_data() {
  QTest::addColumn<Charset>("chosen");
  QTest::addColumn<QString>("body");
  QTest::addColumn<bool>("eightBit");
  QTest::addColumn<QByteArray>("headers");
  QTest::newRow("ISO-2022-JP") << Charset::Iso2022Jp << QStringLiteral("本文") << false
                               << QByteArray("Content-Type: text/plain; charset=ISO-2022-JP\r\n"
                                             "Content-Transfer-Encoding: 7bit\r\n");
  // ㈱ is outside what ISO-2022-JP carries, so the chosen charset gives way to UTF-8 in base64.
  QTest::newRow("ISO-2022-JP cannot carry ㈱") << Charset::Iso2022Jp << QStringLiteral("㈱本文") << false
                                               << QByteArray("Content-Type: text/plain; charset=UTF-8\r\n"
                                                             "Content-Transfer-Encoding: base64\r\n");
  QTest::newRow("UTF-8") << Charset::Utf8 << QStringLiteral("本文") << false
                         << QByteArray("Content-Type: text/plain; charset=UTF-8\r\n"
                                       "Content-Transfer-Encoding: base64\r\n");
  // UTF-8 goes as 8bit only when the server offers 8BITMIME.
  QTest::newRow("UTF-8 to a server with 8BITMIME") << Charset::Utf8 << QStringLiteral("本文") << true
                                                   << QByteArray("Content-Type: text/plain; charset=UTF-8\r\n"
                                                                 "Content-Transfer-Encoding: 8bit\r\n");
  // A line past 998 octets would have to be broken: base64 carries it whole.
  const QString longLine = QStringLiteral("本文").repeated(300);
  // 600 characters make 1200 bytes in ISO-2022-JP and 1800 in UTF-8, both past 998.
  QTest::newRow("ISO-2022-JP with a long line") << Charset::Iso2022Jp << longLine << false
                                                << QByteArray("Content-Type: text/plain; charset=UTF-8\r\n"
                                                              "Content-Transfer-Encoding: base64\r\n");
  // The long line is the second one, so the limit is checked for each line, not just the first.
  QTest::newRow("UTF-8 with a long line, 8BITMIME") << Charset::Utf8 << QStringLiteral("a\n") + longLine << true
                                                    << QByteArray("Content-Type: text/plain; charset=UTF-8\r\n"
                                                                  "Content-Transfer-Encoding: base64\r\n");
  // NUL may go in neither 7bit nor 8bit.
  const QString withNul = QStringLiteral("本文") + QChar(u'\0') + QStringLiteral("後");
  QTest::newRow("ISO-2022-JP, a NUL in the body") << Charset::Iso2022Jp << withNul << false
                                                 << QByteArray("Content-Type: text/plain; charset=UTF-8\r\n"
                                                               "Content-Transfer-Encoding: base64\r\n");
  QTest::newRow("UTF-8, a NUL in the body, 8BITMIME") << Charset::Utf8 << withNul << true
                                                      << QByteArray("Content-Type: text/plain; charset=UTF-8\r\n"
                                                                    "Content-Transfer-Encoding: base64\r\n");
  // 496 characters at 2 bytes is 992, plus ESC $ B and ESC ( B at 3 bytes each: 998 exactly, which
  // still goes as 7bit.
  QTest::newRow("ISO-2022-JP, 998 octets") << Charset::Iso2022Jp << QStringLiteral("本").repeated(496) << false
                                           << QByteArray("Content-Type: text/plain; charset=ISO-2022-JP\r\n"
                                                         "Content-Transfer-Encoding: 7bit\r\n");
}

void TstMimeText::headersOfEachMode() {
  QFETCH(Charset, chosen);
  QFETCH(QString, body);
  QFETCH(bool, eightBit);
  QFETCH(QByteArray, headers);
  const MimeText::Composed mail = MimeText::compose(QStringLiteral("件名"), body, chosen, eightBit,
                                                    QStringLiteral("example.jp"));
  // The headers sit right after MIME-Version and are followed by the blank line that ends the
  // header block.
  QVERIFY(mail.text.contains("\r\nMIME-Version: 1.0\r\n" + headers + "\r\n"));
  QVERIFY(mail.text.contains("\r\nMessage-ID: <"));
  // A body in 7 bits (or base64) has no byte above 127.
  if (!headers.contains("8bit"))
    for (const char c : mail.text) QVERIFY(static_cast<unsigned char>(c) < 0x80);
}

void TstMimeText::messageIdCarriesTheDomain_data() {
  QTest::addColumn<QString>("senderDomain");
  QTest::addColumn<bool>("kept");
  // Expected ids are angle brackets around 36 characters of hex digits and hyphens, an @ and an
  // ASCII host name.
  QTest::newRow("plain domain") << QStringLiteral("example.jp") << true;
  QTest::newRow("hyphen and digits") << QStringLiteral("mx-1.example.co.jp") << true;
  // A blank, non-ASCII or malformed domain must be replaced, not copied into the id.
  QTest::newRow("blank") << QStringLiteral(" ") << false;
  QTest::newRow("Japanese domain") << QStringLiteral("例え.jp") << false;
  QTest::newRow("with >") << QStringLiteral("example.jp> x") << false;
  QTest::newRow("with a space") << QStringLiteral("exa mple.jp") << false;
  QTest::newRow("with NUL") << QStringLiteral("example.jp") + QChar(u'\0') << false;
  QTest::newRow("label beginning with a hyphen") << QStringLiteral("-x.example.jp") << false;
}

// The sender's domain only when it is a plain ASCII host name; otherwise
// the machine's host name or "localhost", never raw bytes of something else.
void TstMimeText::messageIdCarriesTheDomain() {
  QFETCH(QString, senderDomain);
  QFETCH(bool, kept);
  const QByteArray id = MimeText::messageId(senderDomain);
  const QRegularExpressionMatch match =
      QRegularExpression(QStringLiteral("^<[0-9a-f-]{36}@([A-Za-z0-9.-]+)>$")).match(QString::fromLatin1(id));
  QVERIFY2(match.hasMatch(), id.constData());
  if (kept)
    QCOMPARE(match.captured(1), senderDomain);
  else
    QVERIFY(match.captured(1) != senderDomain);
  // A second call for the same domain gives a different id.
  QVERIFY(MimeText::messageId(senderDomain) != id);
}

// 〜 ‖ − ¢ £ ¬ come as JIS has them from a Linux input method and as CP932
// has them from Windows: either way the mail stays in ISO-2022-JP, with
// JIS X 0208's code for them.
void TstMimeText::jisAndWindowsFormsGoAsOneCode_data() {
  QTest::addColumn<QString>("jisForm");
  QTest::addColumn<QString>("windowsForm");
  QTest::addColumn<QByteArray>("code");
  // Each row's two code points must give the same two bytes of JIS X 0208.
  QTest::newRow("wave dash") << QStringLiteral("\u301C") << QStringLiteral("\uFF5E") << QByteArray("!A");
  QTest::newRow("double vertical line") << QStringLiteral("\u2016") << QStringLiteral("\u2225") << QByteArray("!B");
  QTest::newRow("minus sign") << QStringLiteral("\u2212") << QStringLiteral("\uFF0D") << QByteArray("!]");
  QTest::newRow("cent sign") << QStringLiteral("\u00A2") << QStringLiteral("\uFFE0") << QByteArray("!q");
  QTest::newRow("pound sign") << QStringLiteral("\u00A3") << QStringLiteral("\uFFE1") << QByteArray("!r");
  QTest::newRow("not sign") << QStringLiteral("\u00AC") << QStringLiteral("\uFFE2") << QByteArray("\"L");
}

void TstMimeText::jisAndWindowsFormsGoAsOneCode() {
  QFETCH(QString, jisForm);
  QFETCH(QString, windowsForm);
  QFETCH(QByteArray, code);
  // Both forms go through the same check; the sign goes in the subject as well as the body.
  for (const QString& typed : {jisForm, windowsForm}) {
    const MimeText::Composed mail = MimeText::compose(QStringLiteral("件名") + typed, QStringLiteral("10時") + typed,
                                                      Charset::Iso2022Jp, false, QStringLiteral("example.jp"));
    // The mail must stay in ISO-2022-JP rather than falling back to UTF-8.
    QVERIFY2(mail.text.contains("charset=ISO-2022-JP\r\n"), qPrintable(typed));
    // The body: 10, then 時 and the sign in JIS X 0208.
    QVERIFY2(mail.text.contains("\r\n\r\n10\x1b$B;~" + code + "\x1b(B"), qPrintable(typed));
  }
}

QTEST_GUILESS_MAIN(TstMimeText)
#include "tst_mime_text.moc"
