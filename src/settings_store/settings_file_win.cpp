// Data.ini on Windows. A change replaces the file in one step through
// QSaveFile (written to a temporary file beside it, flushed to the disk,
// then moved over the old one). A read-only file, a link in its place or a
// file with a second name (a hard link) is left alone and the change fails.
#include "settings_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <io.h>
#include <windows.h>

namespace {

bool readFile(const QString& path, QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  bytes = file.readAll();
  return file.error() == QFileDevice::NoError;
}

// A file with more than one name: what is saved would show elsewhere too.
bool hasOtherNames(const QFile& file) {
  BY_HANDLE_FILE_INFORMATION information{};
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file.handle()));
  return !::GetFileInformationByHandle(handle, &information) || information.nNumberOfLinks != 1;
}

// What is replaced is read first; a missing file reads as empty.
bool readForUpdate(const QString& path, QByteArray& bytes, bool& exists) {
  const QFileInfo info(path);
  exists = info.exists() || info.isSymLink();
  if (!exists) return true;
  if (info.isSymLink() || info.isJunction() || !info.isFile() || !info.isWritable()) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || hasOtherNames(file)) return false;
  bytes = file.readAll();
  return file.error() == QFileDevice::NoError;  // never replace what could not be read
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes) != bytes.size()) return false;
  return file.commit();
}

}  // namespace

SettingsFile::SettingsFile(const QString& folder) : path_(folder) {
  if (!path_.endsWith(QLatin1Char('/'))) path_ += QLatin1Char('/');
  path_ += AppPlaces::kSettingsFileName;
}

SettingsFile SettingsFile::inUse() { return SettingsFile(AppPlaces::settingsFolder()); }

IniDocument SettingsFile::read() const {
  QByteArray bytes;
  if (!readFile(path_, bytes)) return IniDocument();
  return IniDocument(std::move(bytes));
}

bool SettingsFile::update(const std::function<bool(IniDocument&)>& change) const {
  QByteArray bytes;
  bool exists = false;
  if (!readForUpdate(path_, bytes, exists)) return false;
  IniDocument document(bytes);
  if (!change(document)) return false;
  if (exists && document.bytes() == bytes) return true;
  return writeFile(path_, document.bytes());
}

bool SettingsFile::write(const QString& section, const QString& key, const QString& value) const {
  return update([&](IniDocument& document) { return document.set(section, key, value); });
}
