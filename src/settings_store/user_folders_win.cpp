// The user's folders on Windows: %APPDATA% (it roams with the user, as
// settings should), folders private to the user, and OwnPlace's checks by
// path.
#include "user_folders.h"

#include "own_place_win.h"

#include <QDir>
#include <QFileInfo>

namespace UserFolders {

QString programFolderName() { return QStringLiteral("Talvenor"); }

QString settingsHome() { return QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA")); }

QString dataHome() { return settingsHome(); }

bool makeFolder(const QString& path) { return OwnPlace::makePrivateFolder(path); }

bool publish(QTemporaryFile& file, const QString& target) {
  file.close();
  // QFile::rename never replaces an existing file.
  if (file.rename(target)) {
    file.setAutoRemove(false);
    return true;
  }
  return QFileInfo::exists(target);
}

QString checkFolder(const QString& path) { return OwnPlace::openFolder(path, true, true); }

QString checkFile(const QString& path, const QString& name, bool& exists) {
  return OwnPlace::checkOwnFile(path + QLatin1Char('/') + name, exists);
}

}  // namespace UserFolders
