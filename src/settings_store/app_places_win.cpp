// Where Windows keeps the settings: beside the program (portable, as the
// program has always been used), or, installed, in %APPDATA%\Talvenor
// (Data.ini and mailLOG). The folders made there are the user's alone
// (OwnPlace); installed, the settings folder and file must be the user's.
#include "app_places.h"

#include "own_place_win.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <optional>

namespace AppPlaces {

namespace {

const QString kFolderName = QStringLiteral("Talvenor");
const QString kLogFolderName = QStringLiteral("mailLOG");

std::optional<Places>& decided() {
  static std::optional<Places> places;
  return places;
}

// Set by useProgramFolder; empty: the executable's folder.
QString& chosenProgramFolder() {
  static QString folder;
  return folder;
}

QString withSeparator(QString folder) {
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

QString withoutSeparator(QString folder) {
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  return folder;
}

// Copies the shipped default to target through a temporary file renamed
// into place once complete: a crash leaves no half file behind, and a file
// that appeared meanwhile is never replaced (QFile::rename does not).
bool copyShippedSettings(const QString& shipped, const QString& target) {
  QFile source(shipped);
  if (!source.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = source.readAll();
  if (source.error() != QFileDevice::NoError) return false;
  QTemporaryFile file(target + QStringLiteral(".XXXXXX"));
  if (!file.open()) return false;
  if (file.write(bytes) != bytes.size() || !file.flush()) return false;
  file.close();
  if (file.rename(target)) {
    file.setAutoRemove(false);
    return true;
  }
  return QFileInfo::exists(target);
}

}  // namespace

bool makeOwnFolder(const QString& folder) {
  const QString path = withoutSeparator(folder);
  if (QFileInfo(path).isDir()) return true;
  const QString parent = QFileInfo(path).path();
  if (parent != path && !makeOwnFolder(parent)) return false;
  return OwnPlace::makePrivateFolder(path);
}

QString shippedSettingsPath(const QString& programFolder) {
  return QDir::cleanPath(programFolder + QStringLiteral("../share/talvenor/") + kSettingsFileName);
}

Places decide(const QString& programFolder, const QString& configHome, const QString& dataHome) {
  const QString program = withSeparator(programFolder);
  const QString perUserSettings = withSeparator(configHome) + kFolderName + QLatin1Char('/');
  // The program's folder alone decides, never what the user's folders hold.
  const bool portable =
      QFileInfo::exists(program + kSettingsFileName) || !QFileInfo::exists(shippedSettingsPath(program));
  if (portable) return {Mode::Portable, program, program};
  return {Mode::PerUser, perUserSettings, withSeparator(dataHome) + kFolderName + QLatin1Char('/')};
}

const Places& current() {
  std::optional<Places>& places = decided();
  if (!places) {
    // %APPDATA% roams with the user, as settings should.
    const QString appData = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
    places = decide(programFolder(), appData, appData);
  }
  return *places;
}

QString programFolder() {
  QString folder = chosenProgramFolder();
  if (folder.isEmpty() && QCoreApplication::instance() != nullptr) folder = QCoreApplication::applicationDirPath();
  if (folder.isEmpty()) folder = QDir::currentPath();
  return withSeparator(folder);
}

void useProgramFolder(const QString& folder) {
  chosenProgramFolder() = folder;
  decided().reset();
}

QString settingsFolder() { return current().settingsFolder; }

QString settingsPath() { return settingsFolder() + kSettingsFileName; }

QString logFolderPath() { return current().logParent + kLogFolderName; }

namespace {

// The user's own settings folder, made with its parents when missing, and
// its Data.ini, made from the shipped default when missing. Only a folder
// and file of the user's are used.
SettingsCheck preparePerUserSettings(const QString& folder, const QString& shipped) {
  const QString path = withoutSeparator(folder);
  if (!makeOwnFolder(QFileInfo(path).path())) return {SettingsCheck::State::Missing, {}, {}};
  QString reason = OwnPlace::openFolder(path, true, true);
  if (!reason.isEmpty()) return {SettingsCheck::State::Refused, path, reason};
  const QString file = folder + kSettingsFileName;
  bool exists = false;
  reason = OwnPlace::checkOwnFile(file, exists);
  if (!exists && copyShippedSettings(shipped, file)) reason = OwnPlace::checkOwnFile(file, exists);
  if (!exists) return {SettingsCheck::State::Missing, {}, {}};
  if (!reason.isEmpty()) return {SettingsCheck::State::Refused, file, reason};
  return {SettingsCheck::State::Ready, {}, {}};
}

}  // namespace

SettingsCheck prepareSettingsFile() {
  const Places& places = current();
  if (places.mode == Mode::PerUser)
    return preparePerUserSettings(places.settingsFolder, shippedSettingsPath(programFolder()));
  const bool exists = QFileInfo::exists(settingsPath());
  return {exists ? SettingsCheck::State::Ready : SettingsCheck::State::Missing, {}, {}};
}

}  // namespace AppPlaces
