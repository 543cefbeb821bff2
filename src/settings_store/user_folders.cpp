// The user's folders on Linux and other POSIX systems: the XDG folders,
// folders made 0700, and the checks of OwnPlace on descriptors.
#include "user_folders.h"

#include "own_place.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UserFolders {

QString programFolderName() { return QStringLiteral("talvenor"); }

QString settingsHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

QString dataHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }

bool makeFolder(const QString& path) {
  return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST;
}

bool publish(QTemporaryFile& file, const QString& target) {
  if (::fsync(file.handle()) != 0) return false;
  // link() never replaces: a file that appeared meanwhile stays the one used.
  const bool linked = ::link(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target).constData()) == 0;
  return linked || errno == EEXIST;
}

QString checkFolder(const QString& path) {
  OwnPlace::Descriptor own;
  return OwnPlace::openFolder(AT_FDCWD, QFile::encodeName(path), true, true, own);
}

QString checkFile(const QString& path, const QString& name, bool& exists) {
  exists = false;
  OwnPlace::Descriptor own;
  const QString reason = OwnPlace::openFolder(AT_FDCWD, QFile::encodeName(path), false, true, own);
  if (!reason.isEmpty()) return reason;
  return OwnPlace::checkOwnFile(own.get(), QFile::encodeName(name), exists);
}

}  // namespace UserFolders
