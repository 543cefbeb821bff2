// The settings window and its 詳細設定 dialog on a 1280×1024 screen: at the
// default scale they open at their natural size, as they always have; at
// QT_SCALE_FACTOR=2 both fit on the screen and every button can be reached;
// and the user can make them larger.
#include "find_child.h"
#include "settings_window.h"
#include "smtp_details_dialog.h"

#include "keyring_of_the_build.h"
#include "main_window.h"
#include "scripted_message_boxes.h"
#include "temp_app_folder.h"

#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

const QString kIni = QStringLiteral(
    "[CarrierNum]\nNum=0\nDefaultNum=0\n[CarrierIndex]\n0=docomo\n[CarrierData]\n0=0\n"
    "[AddrNum]\nNum=0\n[AddrIndex]\n0=\n[MAIL]\nPBSMTP=True\nOUTLOG=False\n");

bool atDefaultScale() { return QGuiApplication::primaryScreen()->devicePixelRatio() == 1.0; }

// Every button the user may press can be brought into view: it lies inside
// the window, and inside the visible part of the scroll area it belongs to
// once that has scrolled to it.
void checkButtonsReachable(QWidget& window) {
  const QRect inside(QPoint(0, 0), window.size());
  for (QPushButton* button : window.findChildren<QPushButton*>()) {
    if (!button->isVisibleTo(&window)) continue;
    QScrollArea* area = nullptr;
    for (QWidget* up = button->parentWidget(); up && up != &window; up = up->parentWidget())
      if (auto* scroll = qobject_cast<QScrollArea*>(up)) area = scroll;
    QRect where(button->mapTo(&window, QPoint(0, 0)), button->size());
    if (area) {
      area->ensureWidgetVisible(button, 0, 0);
      where = QRect(button->mapTo(&window, QPoint(0, 0)), button->size());
      const QRect view(area->viewport()->mapTo(&window, QPoint(0, 0)), area->viewport()->size());
      QVERIFY2(view.contains(where), qPrintable(button->objectName() + QStringLiteral(" %1,%2 %3x%4 in %5,%6 %7x%8")
                                                                          .arg(where.x()).arg(where.y()).arg(where.width()).arg(where.height())
                                                                          .arg(view.x()).arg(view.y()).arg(view.width()).arg(view.height())));
    }
    QVERIFY2(inside.contains(where), qPrintable(button->objectName()));
  }
}

void checkFits(QWidget& window) {
  // A scroll area shows or hides its bars from a queued call.
  QCoreApplication::processEvents();
  const QRect free = window.screen()->availableGeometry();
  QVERIFY2(free.contains(window.frameGeometry()),
           qPrintable(QStringLiteral("%1,%2 %3×%4")
                          .arg(window.frameGeometry().x())
                          .arg(window.frameGeometry().y())
                          .arg(window.frameGeometry().width())
                          .arg(window.frameGeometry().height())));
  checkButtonsReachable(window);
  if (atDefaultScale()) {
    // Today's look: the natural size, nothing to scroll.
    QCOMPARE(window.size(), window.sizeHint());
    for (QScrollArea* area : window.findChildren<QScrollArea*>()) {
      QVERIFY(!area->verticalScrollBar()->isVisible());
      QVERIFY(!area->horizontalScrollBar()->isVisible());
    }
  }
}

struct Program {
  TempAppFolder folder;
  std::unique_ptr<MainWindow> main;
  Program() {
    folder.writeIni(kIni);
    main = std::make_unique<MainWindow>(SettingsFile::inUse(), nullptr, keyringOfTheBuild());
  }
};

}  // namespace

class TstSettingsLayout : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QCOMPARE(QGuiApplication::primaryScreen()->size() * QGuiApplication::primaryScreen()->devicePixelRatio(),
             QSize(1280, 1024));
  }

  void settingsWindowFits() {
    Program program;
    SettingsWindow window(program.main->settingsFile(), QString(), program.main->runningSettings(),
                          program.main->sendBoxes(), program.main->passwords());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    grabFor(window, "settings");
    checkFits(window);
  }

  void detailsDialogFits() {
    Program program;
    SettingsWindow window(program.main->settingsFile(), QString(), program.main->runningSettings(),
                          program.main->sendBoxes(), program.main->passwords());
    window.show();
    bool checked = false;
    QTimer::singleShot(0, &window, [&] {
      auto* details = window.findChild<SmtpDetailsDialog*>();
      QVERIFY(details);
      QVERIFY(QTest::qWaitForWindowExposed(details));
      grabFor(*details, "details");
      checkFits(*details);
      checked = true;
      details->reject();
    });
    child<QPushButton>(window, "smtpDetailsButton")->click();
    QVERIFY(checked);
  }

 private:
  void grabFor(QWidget& window, const char* name) {
    const QString folder = qEnvironmentVariable("TALVENOR_GRAB_DIR");
    if (folder.isEmpty()) return;
    window.grab().save(QStringLiteral("%1/%2-%3.png").arg(folder, QLatin1String(name)).arg(window.devicePixelRatio()));
    qInfo() << name << window.size() << window.frameGeometry();
  }
};

QTEST_MAIN(TstSettingsLayout)
#include "tst_settings_layout.moc"
