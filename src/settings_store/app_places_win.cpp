// Where Windows keeps the settings: beside the program (portable, as the
// program has always been used), or, installed, in %APPDATA%\Talvenor
// (Data.ini and mailLOG). The user's profile folders are the user's alone
// by the ACL they inherit.
#include "app_places.h"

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

// folder, made when missing with its parents.
bool makeOwnFolder(const QString& folder) { return QDir().mkpath(folder); }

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

bool prepareSettingsFile() {
  const Places& places = current();
  const QString path = settingsPath();
  if (QFileInfo::exists(path)) return true;
  if (places.mode == Mode::Portable) return false;
  return makeOwnFolder(places.settingsFolder) && copyShippedSettings(shippedSettingsPath(programFolder()), path);
}

void prepareLogParent() {
  if (current().mode == Mode::PerUser) makeOwnFolder(current().logParent);
}

}  // namespace AppPlaces
