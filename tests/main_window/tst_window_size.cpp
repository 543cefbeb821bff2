// The composing window's size: the classic size at first, room to write
// when the user enlarges it, and the size and place the user gave it kept
// in [Window] of Data.ini for the next start.

#include "find_child.h"
#include "main_window.h"

#include "fake_socket.h"
#include "scripted_message_boxes.h"
#include "settings_in_use.h"
#include "temp_app_folder.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

namespace {

const QString kIni = QStringLiteral(
    "; Talvenor settings\n[CarrierNum]\nNum=0\nDefaultNum=0\n[CarrierIndex]\n0=docomo\n[CarrierData]\n0=10000\n"
    "[AddrNum]\nNum=0\n[AddrIndex]\n0=\n[MAIL]\nTo=\nFrom=\nServer=\nPBSMTP=False\nOUTLOG=False\n");

std::unique_ptr<MainWindow> startWindow() {
  auto window = std::make_unique<MainWindow>(SettingsFile::inUse(), std::make_unique<FakeSocket>());
  window->move(120, 40);
  window->showAndLoad();
  window->activateWindow();
  if (!QTest::qWaitForWindowActive(window.get())) qWarning("main window not active");
  return window;
}

QWidget* control(const MainWindow& window, const char* name) { return child<QWidget>(window, name); }

QRect availableGeometry() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// The user drags the window by its bare surface (left of the column).
void dragBySurface(MainWindow& window, QPoint delta) {
  const QPoint grabbed(3, 200);
  QTest::mousePress(&window, Qt::LeftButton, {}, grabbed);
  QMouseEvent move(QEvent::MouseMove, grabbed + delta, window.mapToGlobal(grabbed + delta), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &move);
  QTest::mouseRelease(&window, Qt::LeftButton, {}, grabbed);
}

// The [Window] section of the file, or nothing.
QStringList windowSection() {
  QStringList values;
  for (const char* key : {"Left", "Top", "Width", "Height", "Maximized"})
    if (SettingsInUse::has(QStringLiteral("Window"), QLatin1String(key)))
      values << QLatin1String(key) + u'=' + SettingsInUse::value(QStringLiteral("Window"), QLatin1String(key));
  return values;
}

}  // namespace

class TestWindowSize : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void opensAsItAlwaysHas();
  void controlsGrowWithTheWindow_data();
  void controlsGrowWithTheWindow();
  void userSizeAndPlaceComeBack_data();
  void userSizeAndPlaceComeBack();
  void storedPlaceFitsTheScreen_data();
  void storedPlaceFitsTheScreen();

 private:
  std::unique_ptr<TempAppFolder> folder_;
};

void TestWindowSize::init() {
  folder_.reset();
  folder_ = std::make_unique<TempAppFolder>();
  folder_->writeIni(kIni);
}

// Without [Window]: the classic geometry, not smaller, and a close after
// typing, sending nothing, moving nothing leaves Data.ini byte for byte.
void TestWindowSize::opensAsItAlwaysHas() {
  const QByteArray before = folder_->iniBytes();
  auto window = startWindow();
  QCOMPARE(window->size(), QSize(161, 419));
  QCOMPARE(window->minimumSize(), QSize(161, 419));
  QVERIFY(window->maximumWidth() > 161);
  QCOMPARE(control(*window, "carrierBox")->geometry(), QRect(8, 21, 145, 22));
  QCOMPARE(control(*window, "recipientBox")->geometry(), QRect(8, 64, 145, 22));
  QCOMPARE(control(*window, "subjectCounter")->geometry(), QRect(68, 90, 85, 17));
  QCOMPARE(control(*window, "subjectEdit")->geometry(), QRect(8, 107, 145, 22));
  QCOMPARE(control(*window, "bodyCounter")->geometry(), QRect(68, 133, 85, 17));
  QCOMPARE(control(*window, "bodyEdit")->geometry(), QRect(8, 150, 145, 137));
  QCOMPARE(control(*window, "sendButton")->geometry(), QRect(8, 293, 145, 25));
  QCOMPARE(control(*window, "closeButton")->geometry(), QRect(8, 386, 145, 25));

  window->resize(100, 300);
  QCOMPARE(window->size(), QSize(161, 419));
  window->subjectEdit()->setText(QStringLiteral("件名"));
  window->subjectEdit()->clear();
  QVERIFY(window->close());
  QCOMPARE(folder_->iniBytes(), before);
}

void TestWindowSize::controlsGrowWithTheWindow_data() {
  QTest::addColumn<QSize>("size");  // empty: maximised
  QTest::newRow("wider and taller") << QSize(480, 560);
  QTest::newRow("only wider") << QSize(300, 419);
  QTest::newRow("maximised") << QSize();
}

// The body box takes the extra width and height, every other box and
// button the width; the counters stay at the right end of their lines.
void TestWindowSize::controlsGrowWithTheWindow() {
  QFETCH(QSize, size);
  auto window = startWindow();
  if (size.isEmpty()) {
    window->showMaximized();
    QTRY_VERIFY(window->isMaximized());
    QTRY_VERIFY(window->width() > 400 && window->height() > 500);
    size = window->size();
  } else {
    window->resize(size);
  }
  const int column = size.width() - 16;
  for (const char* name : {"carrierBox", "recipientBox", "subjectEdit", "sendButton", "closeButton"}) {
    QCOMPARE(control(*window, name)->x(), 8);
    QCOMPARE(control(*window, name)->width(), column);
  }
  QCOMPARE(control(*window, "subjectEdit")->height(), 22);
  QCOMPARE(control(*window, "sendButton")->height(), 25);
  QCOMPARE(control(*window, "bodyEdit")->geometry(), QRect(8, 150, column, 137 + size.height() - 419));
  QCOMPARE(control(*window, "closeButton")->geometry().bottom(), size.height() - 9);
  for (const char* name : {"subjectCounter", "bodyCounter"}) {
    auto* counter = child<QLabel>(*window, name);
    QCOMPARE(counter->geometry().right(), 8 + column - 1);
    QVERIFY(counter->alignment() & Qt::AlignRight);
  }

  // A long note needs less scrolling in the larger box than at the classic size.
  QPlainTextEdit* body = window->bodyEdit();
  body->setPlainText(QStringLiteral("明日の会議は十時からです。資料を忘れずに。").repeated(400));
  QTRY_VERIFY(body->verticalScrollBar()->maximum() > 0);
  const int largeScroll = body->verticalScrollBar()->maximum();
  window->showNormal();
  window->resize(161, 419);
  QTRY_COMPARE(window->size(), QSize(161, 419));
  QTRY_VERIFY(body->verticalScrollBar()->maximum() > largeScroll);
}

void TestWindowSize::userSizeAndPlaceComeBack_data() {
  QTest::addColumn<QString>("change");
  QTest::newRow("resized") << QStringLiteral("resize");
  QTest::newRow("dragged by its surface") << QStringLiteral("drag");
  QTest::newRow("maximised") << QStringLiteral("maximise");
}

// [Window] is written at the close once the user changed the window, and
// only then; the next start opens the window as the user left it.
void TestWindowSize::userSizeAndPlaceComeBack() {
  QFETCH(QString, change);
  const QByteArray before = folder_->iniBytes();
  QRect normal;
  {
    auto window = startWindow();
    if (change == QStringLiteral("resize")) window->resize(400, 520);
    if (change == QStringLiteral("drag")) dragBySurface(*window, QPoint(30, 25));
    normal = window->geometry();
    if (change == QStringLiteral("maximise")) {
      window->showMaximized();
      QTRY_VERIFY(window->isMaximized());
    }
    QVERIFY(window->close());
  }
  // The other keys stay as they were; [Window] comes after them.
  QVERIFY(folder_->iniBytes().startsWith(before));
  const QString maximised = change == QStringLiteral("maximise") ? QStringLiteral("True") : QStringLiteral("False");
  QCOMPARE(windowSection(), QStringList({QStringLiteral("Left=%1").arg(normal.x()), QStringLiteral("Top=%1").arg(normal.y()),
                                        QStringLiteral("Width=%1").arg(normal.width()),
                                        QStringLiteral("Height=%1").arg(normal.height()),
                                        QStringLiteral("Maximized=") + maximised}));

  auto window = std::make_unique<MainWindow>(SettingsFile::inUse(), std::make_unique<FakeSocket>());
  window->showAndLoad();
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  QCOMPARE(window->isMaximized(), change == QStringLiteral("maximise"));
  QCOMPARE(window->normalGeometry(), normal);
  if (!window->isMaximized()) QCOMPARE(window->geometry(), normal);
  QCOMPARE(control(*window, "bodyEdit")->width(), window->width() - 16);
}

void TestWindowSize::storedPlaceFitsTheScreen_data() {
  const QRect screen = availableGeometry();
  QTest::addColumn<QString>("stored");  // Left, Top, Width, Height
  QTest::addColumn<QRect>("opens");
  QTest::newRow("on the screen") << QStringLiteral("40,30,300,450") << QRect(40, 30, 300, 450);
  QTest::newRow("beyond the right and bottom edges")
      << QStringLiteral("%1,%2,300,450").arg(screen.right() + 500).arg(screen.bottom() + 90)
      << QRect(screen.right() + 1 - 300, screen.bottom() + 1 - 450, 300, 450);
  QTest::newRow("left of and above the screen") << QStringLiteral("-900,-50,200,430")
                                                << QRect(screen.left(), screen.top(), 200, 430);
  QTest::newRow("larger than the screen") << QStringLiteral("0,0,%1,%2").arg(screen.width() * 2).arg(screen.height() + 1)
                                          << screen;
  QTest::newRow("smaller than the classic size") << QStringLiteral("50,60,20,30") << QRect(50, 60, 161, 419);
  QTest::newRow("not a number: as always") << QStringLiteral("50,60,wide,30") << QRect();
}

// A stored place from another screen arrangement is fitted to this one.
void TestWindowSize::storedPlaceFitsTheScreen() {
  QFETCH(QString, stored);
  QFETCH(QRect, opens);
  const QStringList values = stored.split(u',');
  int i = 0;
  for (const char* key : {"Left", "Top", "Width", "Height"})
    QVERIFY(SettingsInUse::write(QStringLiteral("Window"), QLatin1String(key), values.at(i++)));
  const QByteArray before = folder_->iniBytes();

  auto window = std::make_unique<MainWindow>(SettingsFile::inUse(), std::make_unique<FakeSocket>());
  window->showAndLoad();
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  if (opens.isNull()) {
    QCOMPARE(window->size(), QSize(161, 419));
  } else {
    QCOMPARE(window->size(), opens.size());
    // The system may push the window by its frame to keep the frame on the screen.
    const QPoint frame = window->geometry().topLeft() - window->frameGeometry().topLeft();
    const QPoint off = window->geometry().topLeft() - opens.topLeft();
    QVERIFY2(off.x() >= 0 && off.x() <= frame.x() && off.y() >= 0 && off.y() <= frame.y(),
             qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
  }
  // Opening is not a change of the user's: nothing is written back.
  QVERIFY(window->close());
  QCOMPARE(folder_->iniBytes(), before);
}

QTEST_MAIN(TestWindowSize)
#include "tst_window_size.moc"
