// The Windows build has no QtSvg: the icon comes as PNG files drawn from
// the same SVG when the program was built (cmake/WindowsPackage.cmake).
#include "application_setup.h"

#include "talvenor_version.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ApplicationSetup {

QIcon applicationIcon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128})
    icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
  return icon;
}

void prepare(QApplication& app, QTranslator& qtTranslator) {
  QApplication::setApplicationName(QStringLiteral("Talvenor"));
  QApplication::setApplicationVersion(QLatin1String(TalvenorVersion::kText));
  QApplication::setWindowIcon(applicationIcon());
  // translations/ beside bin/, as installed.
  if (qtTranslator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qtTranslator);
}

}  // namespace ApplicationSetup
