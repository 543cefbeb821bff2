// Modules on Windows come from the program's own folder only: the full
// path is given, and the folders Windows would otherwise search (the
// current folder, PATH) are never asked, for the module nor for what it
// links.
#include "trusted_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace TrustedModule {

QString programFolder() {
  wchar_t path[32768];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
  if (length == 0 || length >= std::size(path)) return QString();
  return QFileInfo(QString::fromWCharArray(path, int(length))).canonicalPath();
}

void* load(const QString& path) {
  const QFileInfo file(path);
  if (!file.isFile() || file.isSymLink()) return nullptr;
  const QString native = QDir::toNativeSeparators(file.absoluteFilePath());
  return ::LoadLibraryExW(reinterpret_cast<const wchar_t*>(native.utf16()), nullptr,
                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void* loadProgramModule(const QString& fileName) {
  const QString folder = programFolder();
  if (folder.isEmpty()) return nullptr;
  return load(folder + QLatin1Char('/') + fileName);
}

}  // namespace TrustedModule
