// The sent-mail log on Windows. mailLOG and the day folders this program
// makes are the user's alone: their access list (protected from the
// parent's) lets in the user and the system only. A link or junction in a
// folder's place, a file of that name or a folder of another user's is
// refused (OwnPlace), as is a log file that is a link.
#include "write_log.h"

#include "app_places.h"
#include "own_place_win.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace MailLog {

namespace {

using OwnPlace::openFolder;

std::optional<LogResult> openDayFolder(const LogPlace& place, const QDateTime& now, QString& dayFolder) {
  if (place.makeParent) AppPlaces::makeOwnFolder(place.parent);
  QString logParent = place.parent;
  while (logParent.size() > 1 && logParent.endsWith(QLatin1Char('/'))) logParent.chop(1);
  QString reason = openFolder(logParent, false, false);
  if (!reason.isEmpty()) return LogResult{false, logParent, reason};
  const QString logFolder = place.folder();
  reason = openFolder(logFolder, true, true);
  if (!reason.isEmpty()) return LogResult{false, logFolder, reason};
  dayFolder = logFolder + QLatin1Char('/') + now.toString(QStringLiteral("yyyyMMdd"));
  reason = openFolder(dayFolder, true, true);
  if (!reason.isEmpty()) return LogResult{false, dayFolder, reason};
  return std::nullopt;
}

}  // namespace

// Asking whether a name is free is creating it: the first name made is
// the mail's; when every name is taken, the mail joins the last one.
LogResult writeLog(const LogPlace& place, const QByteArray& mailText, const QString& mSubject,
                   const QDateTime& now) {
  QString dayFolder;
  if (auto failure = openDayFolder(place, now, dayFolder)) return *failure;
  const QString dayPrefix = dayFolder + QLatin1Char('/');
  QFile file;
  const QString name = chooseLogFileName(dayPrefix, mSubject, now, [&](const QString& path) {
    file.setFileName(path);
    return !file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && QFileInfo(path).exists();
  });
  const QString path = dayPrefix + name;
  if (!file.isOpen()) {
    const QFileInfo info(path);
    if (info.isSymLink()) return {false, path, OwnPlace::kFileIsLink};
    if (info.exists() && !info.isFile()) return {false, path, OwnPlace::kNotRegular};
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return {false, path, file.errorString()};
  }
  const QByteArray bytes = mailText + QByteArrayLiteral("\r\n");
  if (file.write(bytes) != bytes.size() || !file.flush()) return {false, path, file.errorString()};
  file.close();
  return {true, path, QString()};
}

}  // namespace MailLog
