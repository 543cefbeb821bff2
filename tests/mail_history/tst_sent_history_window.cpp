// The 送信履歴 window over a log folder: its rows and texts, the search,
// reuse in the main window and deleting, and how it is opened.
#include "find_child.h"
#include "fake_socket.h"
#include "settings_window.h"
#include "logged_mail.h"
#include "scripted_message_boxes.h"
#include "sent_history_opener.h"
#include "sent_history_window.h"
#include "sent_mail_body_view.h"
#include "settings_window_opener.h"
#include "main_window.h"
#include "temp_app_folder.h"
#include "write_log.h"

#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QTreeView>

using Charset = MailSettings::Charset;

namespace {

const QString kEmpty = QStringLiteral("送信ログはまだありません。");

struct LogFolder {
  TempAppFolder app;
  QString path = MailLog::logFolderPath();

  // A mail as the program logs it, sent at the given minute of 17 May 2024.
  QString add(const QString& day, const QString& name, const QString& subject, const QString& body,
              Charset charset, int minute, const QString& to = QStringLiteral("hanako@docomo.ne.jp")) {
    LoggedMail::Typed typed;
    typed.subject = subject;
    typed.body = body;
    typed.to = to;
    typed.date = typed.date.addSecs(minute * 60);
    const QString file = path + QLatin1Char('/') + day + QLatin1Char('/') + name;
    LoggedMail::write(file, LoggedMail::bytes(typed, charset));
    return file;
  }

  // Every file under the folder with its bytes and time.
  QMap<QString, QPair<QByteArray, QDateTime>> snapshot() const {
    QMap<QString, QPair<QByteArray, QDateTime>> files;
    for (QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
      const QString file = it.next();
      QFile f(file);
      f.open(QIODevice::ReadOnly);
      files.insert(file, {f.readAll(), it.fileInfo().lastModified()});
    }
    return files;
  }
};

QStringList shownColumn(QWidget& window, int column) {
  QStringList texts;
  const QAbstractItemModel* model = child<QTreeView>(window, "mailList")->model();
  for (int row = 0; row < model->rowCount(); ++row) texts << model->index(row, column).data().toString();
  return texts;
}

void waitUntilLoaded(SentHistoryWindow& window) {
  QTRY_VERIFY(!window.index().isLoading());
  QTRY_VERIFY(!window.index().isSearching());
}

void select(QWidget& window, int shownRow) {
  child<QTreeView>(window, "mailList")
      ->setCurrentIndex(child<QTreeView>(window, "mailList")->model()->index(shownRow, 0));
}

int shownRowOf(SentHistoryWindow& window, const QString& subject) {
  return int(shownColumn(window, SentMailListModel::SubjectColumn).indexOf(subject));
}

// The peak of this process's memory so far (VmHWM), started afresh.
qint64 peakMemory() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
    if (line.startsWith("VmHWM:")) return line.simplified().split(' ').value(1).toLongLong() * 1024;
  return -1;
}

void resetPeakMemory() {
  QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
  if (clearRefs.open(QIODevice::WriteOnly)) clearRefs.write("5");
}

std::unique_ptr<MainWindow> mainWindow(const TempAppFolder& app) {
  QFile::copy(qEnvironmentVariable("TALVENOR_SOURCE_DIR") + QStringLiteral("/Data.ini"), app.iniPath());
  QFile::setPermissions(app.iniPath(), QFile::ReadOwner | QFile::WriteOwner);
  auto window = std::make_unique<MainWindow>(app.settingsFile(), std::make_unique<FakeSocket>());
  MainWindow* main = window.get();
  QObject::connect(main, &MainWindow::historyRequested, main, [main] { showSentHistory(*main); });
  QObject::connect(main, &MainWindow::settingsRequested, main, [main] { showSettingsWindow(*main); });
  window->showAndLoad();
  return window;
}

// The window the program made through the history module.
QWidget* historyOf(MainWindow& main) {
  return main.findChild<QWidget*>(QStringLiteral("sentHistoryWindow"), Qt::FindDirectChildrenOnly);
}

}  // namespace

class TstSentHistoryWindow : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { useHistoryModuleFileForTesting(QStringLiteral(TALVENOR_HISTORY_MODULE)); }
  void rowsAndTexts();
  void noLogYet();
  void newLogsAppear();
  void search_data();
  void search();
  void headerClickSorts_data();
  void headerClickSorts();
  void composeFillsTheMainWindow();
  void deleteRemovesOneFile();
  void longBodyShownInBoundedPieces_data();
  void longBodyShownInBoundedPieces();
  void deleteCountsTheMailsOfAHugeFile();
  void deleteQuestionShowsControlsOfTheName_data();
  void deleteQuestionShowsControlsOfTheName();
  void openedByCtrlHAndFromTheSettings();
  void missingModuleIsSaidAndTheProgramGoesOn();
};

void TstSentHistoryWindow::rowsAndTexts() {
  LogFolder log;
  log.add(QStringLiteral("20240517"), QStringLiteral("会議.eml"), QStringLiteral("会議"),
          QStringLiteral("明日は十時から。\n以上"), Charset::ShiftJis, 3);
  log.add(QStringLiteral("20240517"), QStringLiteral("会議(1).eml"), QStringLiteral("会議"),
          QStringLiteral("二通目"), Charset::Iso2022Jp, 4);
  log.add(QStringLiteral("20240517"), QStringLiteral("絵文字.eml"), QStringLiteral("絵文字 🎉"),
          QStringLiteral("🎉"), Charset::Utf8, 5, QStringLiteral("jiro@softbank.ne.jp"));
  for (int i = 0; i < 100; ++i)
    log.add(QStringLiteral("20240516"), QStringLiteral("お知らせ(%1).eml").arg(i), QStringLiteral("お知らせ%1").arg(i),
            QStringLiteral("本文%1").arg(i), Charset(i % 3), -1440 + i);
  LoggedMail::write(log.path + QStringLiteral("/20240517/空.eml"), QByteArray());
  LoggedMail::write(log.path + QStringLiteral("/20240517/メモ.eml"), "買い物リスト\nたまご\n");
  LoggedMail::write(log.path + QStringLiteral("/20240517/readme.txt"), "Date: x\r\n\r\n");
  const auto before = log.snapshot();

  SentHistoryWindow window(log.path);
  window.show();
  waitUntilLoaded(window);

  QCOMPARE(child<QTreeView>(window, "mailList")->model()->rowCount(), 103);
  QCOMPARE(shownColumn(window, SentMailListModel::SubjectColumn).mid(0, 4),
           (QStringList{QStringLiteral("絵文字 🎉"), QStringLiteral("会議"), QStringLiteral("会議"),
                        QStringLiteral("お知らせ99")}));
  QCOMPARE(shownColumn(window, SentMailListModel::SubjectColumn).last(), QStringLiteral("お知らせ0"));
  const QDateTime sent = QDateTime(QDate(2024, 5, 17), QTime(9, 35), Qt::OffsetFromUTC, 9 * 3600).toLocalTime();
  QCOMPARE(shownColumn(window, SentMailListModel::DateColumn).first(), sent.toString(u"yyyy/MM/dd HH:mm"));
  QCOMPARE(shownColumn(window, SentMailListModel::RecipientColumn).first(), QStringLiteral("jiro@softbank.ne.jp"));
  QVERIFY(child<QLabel>(window, "unreadableNote")->isVisible());
  QCOMPARE(child<QLabel>(window, "unreadableNote")->text(), QStringLiteral("読み込めなかったファイル: 2 件"));
  QVERIFY(!child<QLabel>(window, "emptyNote")->isVisible());

  select(window, 2);  // the Shift_JIS mail
  QCOMPARE(child<QLineEdit>(window, "shownTo")->text(), QStringLiteral("hanako@docomo.ne.jp"));
  QCOMPARE(child<QLineEdit>(window, "shownFrom")->text(), QStringLiteral("taro@example.jp"));
  QCOMPARE(child<QLineEdit>(window, "shownSubject")->text(), QStringLiteral("会議"));
  QCOMPARE(child<QPlainTextEdit>(window, "shownBody")->toPlainText(), QStringLiteral("明日は十時から。\n以上"));
  QVERIFY(child<QPlainTextEdit>(window, "shownBody")->isReadOnly());
  QVERIFY(child<QLineEdit>(window, "shownSubject")->isReadOnly());

  QCOMPARE(log.snapshot(), before);  // reading changes nothing
}

void TstSentHistoryWindow::noLogYet() {
  LogFolder log;
  SentHistoryWindow window(log.path);
  window.show();
  waitUntilLoaded(window);
  QVERIFY(child<QLabel>(window, "emptyNote")->isVisible());
  QCOMPARE(child<QLabel>(window, "emptyNote")->text(), kEmpty);
  QVERIFY(!child<QLabel>(window, "unreadableNote")->isVisible());
  QVERIFY(!QFileInfo::exists(log.path));
}

// Mails the program logs while the window is open come into the list,
// also when the log folder itself is made only then.
void TstSentHistoryWindow::newLogsAppear() {
  LogFolder log;
  SentHistoryWindow window(log.path);
  window.show();
  waitUntilLoaded(window);

  QVERIFY(MailLog::writeLog(MailLog::placeInUse(), LoggedMail::bytes({.subject = QStringLiteral("一通目"), .body = {}}, Charset::ShiftJis).chopped(2),
                            QStringLiteral("一通目"))
              .written);
  QTRY_COMPARE(shownColumn(window, SentMailListModel::SubjectColumn), QStringList{QStringLiteral("一通目")});
  QTRY_VERIFY(!child<QLabel>(window, "emptyNote")->isVisible());

  QVERIFY(MailLog::writeLog(MailLog::placeInUse(), LoggedMail::bytes({.subject = QStringLiteral("二通目"), .body = {}}, Charset::Utf8).chopped(2),
                            QStringLiteral("二通目"))
              .written);
  QTRY_COMPARE(child<QTreeView>(window, "mailList")->model()->rowCount(), 2);
}

void TstSentHistoryWindow::search_data() {
  QTest::addColumn<QString>("word");
  QTest::addColumn<QStringList>("subjects");
  const QString meeting = QStringLiteral("Weekly Meeting");
  const QString report = QStringLiteral("ＲＥＰＯＲＴ提出");
  const QString guide = QStringLiteral("ｶﾞｲﾄﾞ");
  const QString plain = QStringLiteral("連絡");
  QTest::newRow("ASCII, other case") << QStringLiteral("MEETING") << QStringList{meeting};
  QTest::newRow("full-width for half-width") << QStringLiteral("ｍｅｅｔｉｎｇ") << QStringList{meeting};
  QTest::newRow("half-width for full-width") << QStringLiteral("report") << QStringList{report};
  QTest::newRow("katakana, full-width for half-width") << QStringLiteral("ガイド") << QStringList{guide};
  QTest::newRow("katakana, half-width for half-width") << QStringLiteral("ｶﾞｲ") << QStringList{guide};
  QTest::newRow("Japanese in subjects and bodies") << QStringLiteral("提出") << QStringList{plain, report};
  QTest::newRow("a word only in one body") << QStringLiteral("合言葉") << QStringList{plain};
  QTest::newRow("recipient") << QStringLiteral("SOFTBANK") << QStringList{guide};
  QTest::newRow("nothing") << QStringLiteral("見つからない") << QStringList{};
  QTest::newRow("blank") << QStringLiteral("  ") << QStringList{plain, guide, report, meeting};
}

void TstSentHistoryWindow::search() {
  QFETCH(QString, word);
  QFETCH(QStringList, subjects);
  LogFolder log;
  log.add(QStringLiteral("20240517"), QStringLiteral("a.eml"), QStringLiteral("Weekly Meeting"),
          QStringLiteral("Agenda attached."), Charset::Utf8, 1);
  log.add(QStringLiteral("20240517"), QStringLiteral("b.eml"), QStringLiteral("ＲＥＰＯＲＴ提出"),
          QStringLiteral("よろしく"), Charset::Iso2022Jp, 2);
  log.add(QStringLiteral("20240517"), QStringLiteral("c.eml"), QStringLiteral("ｶﾞｲﾄﾞ"), QStringLiteral("案内"),
          Charset::ShiftJis, 3, QStringLiteral("jiro@softbank.ne.jp"));
  log.add(QStringLiteral("20240517"), QStringLiteral("d.eml"), QStringLiteral("連絡"),
          QStringLiteral("書類は提出済み。\n合言葉は山と川。"), Charset::ShiftJis, 4);

  SentHistoryWindow window(log.path);
  window.show();
  waitUntilLoaded(window);
  QTest::keyClicks(child<QLineEdit>(window, "searchBox"),
                   QStringLiteral("x"));  // a word before, replaced as the user types on
  waitUntilLoaded(window);
  child<QLineEdit>(window, "searchBox")->setText(word);
  waitUntilLoaded(window);
  QCOMPARE(shownColumn(window, SentMailListModel::SubjectColumn), subjects);
  QCOMPARE(child<QLabel>(window, "matchCount")->text(), QStringLiteral("%1 件").arg(subjects.size()));

  child<QLineEdit>(window, "searchBox")->clear();
  QCOMPARE(child<QTreeView>(window, "mailList")->model()->rowCount(), 4);
  QCOMPARE(child<QLabel>(window, "matchCount")->text(), QStringLiteral("4 件"));
}

void TstSentHistoryWindow::headerClickSorts_data() {
  QTest::addColumn<QList<int>>("clicks");  // the columns whose titles are clicked, in turn
  QTest::addColumn<QStringList>("subjects");
  const int date = SentMailListModel::DateColumn;
  const int to = SentMailListModel::RecipientColumn;
  const int subject = SentMailListModel::SubjectColumn;
  const QString upper = QStringLiteral("Beta"), alpha = QStringLiteral("alpha"), gamma = QStringLiteral("ガンマ"),
                lower = QStringLiteral("beta");
  QTest::newRow("as opened: newest first") << QList<int>{} << QStringList{lower, gamma, alpha, upper};
  QTest::newRow("日時: oldest first") << QList<int>{date} << QStringList{upper, alpha, gamma, lower};
  QTest::newRow("宛先: A to Z, newest first among equals") << QList<int>{to} << QStringList{lower, gamma, upper, alpha};
  QTest::newRow("宛先 twice: Z to A, newest first among equals")
      << QList<int>{to, to} << QStringList{alpha, gamma, upper, lower};
  QTest::newRow("題名: A to Z whatever the case") << QList<int>{subject} << QStringList{alpha, lower, upper, gamma};
  QTest::newRow("題名, then 日時: newest first") << QList<int>{subject, date} << QStringList{lower, gamma, alpha, upper};
}

void TstSentHistoryWindow::headerClickSorts() {
  QFETCH(QList<int>, clicks);
  QFETCH(QStringList, subjects);
  LogFolder log;
  const QString day = QStringLiteral("20240517");
  log.add(day, QStringLiteral("1.eml"), QStringLiteral("Beta"), QString(), Charset::Utf8, 1);
  log.add(day, QStringLiteral("2.eml"), QStringLiteral("alpha"), QString(), Charset::Utf8, 2,
          QStringLiteral("Jiro@softbank.ne.jp"));
  log.add(day, QStringLiteral("3.eml"), QStringLiteral("ガンマ"), QString(), Charset::Utf8, 3);
  log.add(day, QStringLiteral("4.eml"), QStringLiteral("beta"), QString(), Charset::Utf8, 4,
          QStringLiteral("aki@ezweb.ne.jp"));
  SentHistoryWindow window(log.path);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  waitUntilLoaded(window);
  QHeaderView* header = child<QTreeView>(window, "mailList")->header();
  for (const int column : clicks) {
    const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
  }
  QCOMPARE(shownColumn(window, SentMailListModel::SubjectColumn), subjects);
  QCOMPARE(child<QLabel>(window, "matchCount")->text(), QStringLiteral("4 件"));
}

void TstSentHistoryWindow::composeFillsTheMainWindow() {
  LogFolder log;
  log.add(QStringLiteral("20240517"), QStringLiteral("会議.eml"), QStringLiteral("会議"),
          QStringLiteral("十時から\n第２会議室"), Charset::Iso2022Jp, 1, QStringLiteral("jiro@softbank.ne.jp"));
  ScriptedMessageBoxes boxes;
  auto main = mainWindow(log.app);
  emit main->historyRequested();
  QWidget* history = historyOf(*main);
  QVERIFY(history && history->isVisible());
  QTRY_COMPARE(child<QTreeView>(*history, "mailList")->model()->rowCount(), 1);
  select(*history, 0);

  // Empty boxes: filled without a question; the counters count.
  QTest::mouseClick(child<QPushButton>(*history, "composeButton"), Qt::LeftButton);
  QCOMPARE(boxes.count(), 0);
  QCOMPARE(child<QComboBox>(*main, "recipientBox")->currentText(), QStringLiteral("jiro@softbank.ne.jp"));
  QCOMPARE(child<QLineEdit>(*main, "subjectEdit")->text(), QStringLiteral("会議"));
  QCOMPARE(child<QPlainTextEdit>(*main, "bodyEdit")->toPlainText(), QStringLiteral("十時から\n第２会議室"));
  QCOMPARE(child<QLabel>(*main, "subjectCounter")->text(), QStringLiteral("4"));
  QVERIFY(child<QLabel>(*main, "bodyCounter")->text().contains(QStringLiteral("20")));

  // Text being written: asked first, いいえ keeps it.
  child<QLineEdit>(*main, "subjectEdit")->setText(QStringLiteral("書きかけ"));
  child<QPlainTextEdit>(*main, "bodyEdit")->setPlainText(QStringLiteral("途中"));
  boxes.queue(MessageBox::Answer::No);
  QTest::mouseClick(child<QPushButton>(*history, "composeButton"), Qt::LeftButton);
  QCOMPARE(boxes.count(), 1);
  QCOMPARE(boxes.shown().last().text, QStringLiteral("作成中の題名と本文を、このメールの内容で置き換えますか？"));
  QCOMPARE(boxes.shown().last().defaultButton, MessageBox::Answer::No);
  QCOMPARE(child<QLineEdit>(*main, "subjectEdit")->text(), QStringLiteral("書きかけ"));
  QCOMPARE(child<QPlainTextEdit>(*main, "bodyEdit")->toPlainText(), QStringLiteral("途中"));

  boxes.queue(MessageBox::Answer::Yes);
  QTest::mouseClick(child<QPushButton>(*history, "composeButton"), Qt::LeftButton);
  QCOMPARE(child<QLineEdit>(*main, "subjectEdit")->text(), QStringLiteral("会議"));
  QCOMPARE(child<QPlainTextEdit>(*main, "bodyEdit")->toPlainText(), QStringLiteral("十時から\n第２会議室"));
}

void TstSentHistoryWindow::deleteRemovesOneFile() {
  LogFolder log;
  const QString older = log.add(QStringLiteral("20240516"), QStringLiteral("会議.eml"), QStringLiteral("会議"),
                                QStringLiteral("前日"), Charset::ShiftJis, -1440);
  const QString newer = log.add(QStringLiteral("20240517"), QStringLiteral("会議.eml"), QStringLiteral("会議"),
                                QStringLiteral("当日"), Charset::ShiftJis, 1);
  log.add(QStringLiteral("20240517"), QStringLiteral("他.eml"), QStringLiteral("他"), QString(), Charset::Utf8, 0);
  auto before = log.snapshot();
  ScriptedMessageBoxes boxes;
  SentHistoryWindow window(log.path);
  window.show();
  waitUntilLoaded(window);
  select(window, shownRowOf(window, QStringLiteral("会議")));
  QCOMPARE(window.selectedPath(), newer);

  boxes.queue(MessageBox::Answer::No);
  QTest::mouseClick(child<QPushButton>(window, "deleteButton"), Qt::LeftButton);
  QCOMPARE(boxes.count(), 1);
  QCOMPARE(boxes.shown().last().defaultButton, MessageBox::Answer::No);
  QCOMPARE(boxes.shown().last().buttons, MessageBox::Buttons::YesNo);
  QVERIFY(boxes.shown().last().text.startsWith(QStringLiteral("選択したメールのログファイルを削除しますか？")));
  QCOMPARE(log.snapshot(), before);

  boxes.queue(MessageBox::Answer::Yes);
  QTest::mouseClick(child<QPushButton>(window, "deleteButton"), Qt::LeftButton);
  before.remove(newer);
  QCOMPARE(log.snapshot(), before);
  QVERIFY(QFileInfo::exists(older));
  QCOMPARE(child<QTreeView>(window, "mailList")->model()->rowCount(), 2);
  QCOMPARE(child<QPlainTextEdit>(window, "shownBody")->toPlainText(), QString());

  // A file that holds two mails says so before both go.
  const QString shared = log.path + QStringLiteral("/20240517/他.eml");
  QFile file(shared);
  QVERIFY(file.open(QIODevice::Append));
  file.write(LoggedMail::bytes({.subject = QStringLiteral("他"), .body = {}}, Charset::Utf8));
  file.close();
  select(window, shownRowOf(window, QStringLiteral("他")));
  QCOMPARE(window.selectedPath(), shared);
  boxes.queue(MessageBox::Answer::No);
  QTest::mouseClick(child<QPushButton>(window, "deleteButton"), Qt::LeftButton);
  QVERIFY2(boxes.shown().last().text.endsWith(
               QStringLiteral("このファイルには 2 通のメールが含まれています。すべて削除されます。")),
           qPrintable(boxes.shown().last().text));
  QVERIFY(QFileInfo::exists(shared));
}

// A long body shows its beginning at once; 「全文を表示」 brings the rest
// in while the window goes on running. No line in the box is longer than
// a piece: one line of a megabyte would hold the window for a minute.
void TstSentHistoryWindow::longBodyShownInBoundedPieces_data() {
  QTest::addColumn<Charset>("charset");
  QTest::addColumn<QString>("body");
  QTest::newRow("one line of 1 MB, UTF-8") << Charset::Utf8 << QStringLiteral("あいうえお0123456789").repeated(70000);
  QTest::newRow("one line of 1 MB, ISO-2022-JP") << Charset::Iso2022Jp << QStringLiteral("会議室ABC").repeated(170000);
  QTest::newRow("surrogate pairs across every cut") << Charset::Utf8 << QStringLiteral("a🎉").repeated(300000);
  QTest::newRow("short lines, 2 MB") << Charset::Utf8 << QStringLiteral("一行の本文です。\n").repeated(200000);
}

void TstSentHistoryWindow::longBodyShownInBoundedPieces() {
  QFETCH(Charset, charset);
  QFETCH(QString, body);
  LogFolder log;
  log.add(QStringLiteral("20240517"), QStringLiteral("長い.eml"), QStringLiteral("長い本文"), body, charset, 1);
  SentHistoryWindow window(log.path);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  waitUntilLoaded(window);
  auto* shown = child<QPlainTextEdit>(window, "shownBody");
  const auto longestLine = [shown] {
    qsizetype longest = 0;
    for (QTextBlock block = shown->document()->begin(); block.isValid(); block = block.next())
      longest = std::max<qsizetype>(longest, block.length() - 1);
    return longest;
  };
  const QString bodyUnbroken = QString(body).remove(QLatin1Char('\n'));

  QElapsedTimer clock;
  clock.start();
  select(window, 0);
  window.grab();  // lays out and draws what is in view
  qInfo("selected and drawn in %lld ms", clock.elapsed());
  QVERIFY(shown->document()->characterCount() <= SentMailBodyView::kPreviewChars + 1);
  QVERIFY(bodyUnbroken.startsWith(shown->toPlainText().remove(QLatin1Char('\n'))));
  QVERIFY(longestLine() <= SentMailBodyView::kLinePieceChars);
  QVERIFY(child<QLabel>(window, "bodyCutNote")->isVisible());
  auto* whole = child<QPushButton>(window, "wholeBodyButton");
  QVERIFY(whole->isVisible());
  QCOMPARE(whole->text(), QStringLiteral("全文を表示"));

  // A timer of the window's thread fires again and again while the rest comes in.
  int ticksWhileLoading = 0;
  QTimer tick;
  tick.setInterval(0);
  connect(&tick, &QTimer::timeout, [&] { ticksWhileLoading += whole->isVisible() ? 1 : 0; });
  tick.start();
  clock.restart();
  QTest::mouseClick(whole, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!whole->isVisible(), 120000);
  qInfo("the whole body in %lld ms, %d timer turns meanwhile", clock.elapsed(), ticksWhileLoading);
  QVERIFY(ticksWhileLoading >= 2);
  QVERIFY(!child<QLabel>(window, "bodyCutNote")->isVisible());
  QCOMPARE(shown->toPlainText().remove(QLatin1Char('\n')), bodyUnbroken);
  QVERIFY(longestLine() <= SentMailBodyView::kLinePieceChars);
  shown->verticalScrollBar()->setValue(shown->verticalScrollBar()->maximum());
  window.grab();

  // Another mail shows at once, from its beginning.
  log.add(QStringLiteral("20240517"), QStringLiteral("短い.eml"), QStringLiteral("短い"), QStringLiteral("一行"),
          charset, 2);
  QTRY_COMPARE(child<QTreeView>(window, "mailList")->model()->rowCount(), 2);
  select(window, shownRowOf(window, QStringLiteral("短い")));
  QCOMPARE(shown->toPlainText(), QStringLiteral("一行"));
  QVERIFY(!whole->isVisible());
}

// The question before 削除 counts the mails of a file of any size in
// pieces: a file of a gigabyte (sparse) is never held whole.
void TstSentHistoryWindow::deleteCountsTheMailsOfAHugeFile() {
  LogFolder log;
  const QString path = log.add(QStringLiteral("20240517"), QStringLiteral("大.eml"), QStringLiteral("大"),
                               QStringLiteral("一通目"), Charset::Utf8, 1);
  const QByteArray more = "\r\n" + LoggedMail::bytes({.subject = QStringLiteral("大"), .body = {}}, Charset::Utf8);
  {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // One Date line cut at a mebibyte, where pieces of any power of two end.
    QVERIFY(file.seek((qint64(1) << 20) - 4));
    file.write(more);
    QVERIFY(file.seek((qint64(1) << 30) - more.size()));
    file.write(more);
  }
  ScriptedMessageBoxes boxes;
  SentHistoryWindow window(log.path);
  window.show();
  waitUntilLoaded(window);
  select(window, 0);
  QCOMPARE(window.selectedPath(), path);

  resetPeakMemory();
  const qint64 before = peakMemory();
  boxes.queue(MessageBox::Answer::No);
  QTest::mouseClick(child<QPushButton>(window, "deleteButton"), Qt::LeftButton);
  const qint64 after = peakMemory();
  qInfo("peak memory %lld KiB before the question, %lld KiB at the most", before / 1024, after / 1024);
  QCOMPARE(boxes.count(), 1);
  QVERIFY2(boxes.shown().last().text.endsWith(
               QStringLiteral("このファイルには 3 通のメールが含まれています。すべて削除されます。")),
           qPrintable(boxes.shown().last().text));
  QVERIFY(before > 0);
  QVERIFY2(after - before < 64 * 1024 * 1024, qPrintable(QString::number(after - before)));
  QVERIFY(QFileInfo::exists(path));
}

void TstSentHistoryWindow::deleteQuestionShowsControlsOfTheName_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("shown");
  QTest::newRow("terminal escape") << QStringLiteral("赤\x1b[31m字.eml") << QStringLiteral("赤␛[31m字.eml");
  QTest::newRow("line breaks") << QStringLiteral("一\r\n\r\n二.eml") << QStringLiteral("一␍␊␍␊二.eml");
  QTest::newRow("bell, tab and DEL") << QStringLiteral("\a\t\x7f.eml") << QStringLiteral("␇␉␡.eml");
  QTest::newRow("right-to-left override") << QStringLiteral("invoice\u202Elmx.eml")
                                          << QStringLiteral("invoice<U+202E>lmx.eml");
  QTest::newRow("C1 control, line separator") << QStringLiteral("a\u0085b\u2028c.eml")
                                              << QStringLiteral("a<U+0085>b<U+2028>c.eml");
}

// The name in the question before 削除 shows what it holds, on one line.
void TstSentHistoryWindow::deleteQuestionShowsControlsOfTheName() {
  QFETCH(QString, name);
  QFETCH(QString, shown);
  LogFolder log;
  const QString path = log.add(QStringLiteral("20240517"), name, QStringLiteral("件名"), QString(), Charset::Utf8, 1);
  ScriptedMessageBoxes boxes;
  SentHistoryWindow window(log.path);
  window.show();
  waitUntilLoaded(window);
  select(window, 0);
  QCOMPARE(window.selectedPath(), path);
  boxes.queue(MessageBox::Answer::No);
  QTest::mouseClick(child<QPushButton>(window, "deleteButton"), Qt::LeftButton);
  const QString question = boxes.shown().last().text;
  QCOMPARE(question, QStringLiteral("選択したメールのログファイルを削除しますか？\r\n\r\n") + log.path +
                         QStringLiteral("/20240517/") + shown);
  QVERIFY(QFileInfo::exists(path));
}

void TstSentHistoryWindow::openedByCtrlHAndFromTheSettings() {
  LogFolder log;
  ScriptedMessageBoxes boxes;
  auto main = mainWindow(log.app);
  main->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(main.get()));

  child<QPlainTextEdit>(*main, "bodyEdit")->setFocus();
  QTest::keyClick(child<QPlainTextEdit>(*main, "bodyEdit"), Qt::Key_H, Qt::ControlModifier);
  QVERIFY(historyOf(*main) && historyOf(*main)->isVisible());
  QVERIFY(!historyOf(*main)->isModal());
  QCOMPARE(child<QPlainTextEdit>(*main, "bodyEdit")->toPlainText(),
           QString());  // the key went to the history, not into the body
  historyOf(*main)->close();

  // From the settings window, over it and usable while it is open.
  bool historyShown = false;
  bool historyModal = false;
  QTimer::singleShot(0, [&] {
    auto* settings = qobject_cast<SettingsWindow*>(QApplication::activeModalWidget());
    if (settings == nullptr) return;
    QCOMPARE(child<QPushButton>(*settings, "historyButton")->text(), QStringLiteral("送信履歴..."));
    child<QPushButton>(*settings, "historyButton")->click();
    QWidget* history = historyOf(*main);
    historyShown = history && history->isVisible();
    historyModal = history && history->isModal();
    if (history) history->close();
    settings->reject();
  });
  child<QPushButton>(*main, "settingsButton")->click();
  QVERIFY(historyShown);
  QVERIFY(historyModal);
}

// Without the module the user is told so, the main window stays, and the
// window opens once the module is there.
void TstSentHistoryWindow::missingModuleIsSaidAndTheProgramGoesOn() {
  LogFolder log;
  log.add(QStringLiteral("20240517"), QStringLiteral("会議.eml"), QStringLiteral("会議"), QStringLiteral("本文"),
          Charset::ShiftJis, 1);
  ScriptedMessageBoxes boxes;
  auto main = mainWindow(log.app);
  QTemporaryDir empty;
  useHistoryModuleFileForTesting(empty.filePath(QStringLiteral("talvenor_history.so")));
  emit main->historyRequested();
  QCOMPARE(boxes.count(), 1);
  QCOMPARE(boxes.shown().last().text, QStringLiteral("送信履歴を開く部品（talvenor_history.so）を読み込めませんでした。"));
  QCOMPARE(boxes.shown().last().buttons, MessageBox::Buttons::Ok);
  QVERIFY(historyOf(*main) == nullptr);
  QVERIFY(main->isVisible());

  useHistoryModuleFileForTesting(QStringLiteral(TALVENOR_HISTORY_MODULE));
  emit main->historyRequested();
  QCOMPARE(boxes.count(), 1);
  QVERIFY(historyOf(*main) && historyOf(*main)->isVisible());
  QTRY_COMPARE(shownColumn(*historyOf(*main), SentMailListModel::SubjectColumn), QStringList{QStringLiteral("会議")});
}

QTEST_MAIN(TstSentHistoryWindow)
#include "tst_sent_history_window.moc"
