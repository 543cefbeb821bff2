// The sent-mail log on Windows. mailLOG and the day folders this program
// makes are the user's alone: their access list (protected from the
// parent's) lets in the user and the system only. A link or junction in a
// folder's place, or a file of that name, is refused, as is a log file
// that is a link.
#include "write_log.h"

#include "app_places.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <windows.h>
#include <sddl.h>

#include <optional>

namespace MailLog {

namespace {

const QString kFolderIsLink = QStringLiteral("フォルダがシンボリックリンクです");
const QString kNotAFolder = QStringLiteral("フォルダではありません");
const QString kFileIsLink = QStringLiteral("ファイルがシンボリックリンクです");
const QString kNotRegular = QStringLiteral("通常のファイルではありません");

// The user's security identifier as SDDL writes it ("S-1-5-21-...").
QString userSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return QString();
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  QByteArray buffer(int(size), '\0');
  QString sid;
  LPWSTR text = nullptr;
  if (::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
      ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    sid = QString::fromWCharArray(text);
    ::LocalFree(text);
  }
  ::CloseHandle(token);
  return sid;
}

// Makes the folder with full access for the user and the system only,
// inherited by what is made in it.
bool makePrivateFolder(const QString& path) {
  const QString sddl = QStringLiteral("D:P(A;OICI;FA;;;%1)(A;OICI;FA;;;SY)").arg(userSid());
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(reinterpret_cast<const wchar_t*>(sddl.utf16()),
                                                              SDDL_REVISION_1, &attributes.lpSecurityDescriptor,
                                                              nullptr))
    return false;
  const QString native = QDir::toNativeSeparators(path);
  const bool made = ::CreateDirectoryW(reinterpret_cast<const wchar_t*>(native.utf16()), &attributes) ||
                    ::GetLastError() == ERROR_ALREADY_EXISTS;
  ::LocalFree(attributes.lpSecurityDescriptor);
  return made;
}

// The folder, made (private) when missing if `create`; why not, or nothing.
QString openFolder(const QString& path, bool create) {
  QFileInfo info(path);
  if (info.isSymLink() || info.isJunction()) return kFolderIsLink;
  if (!info.exists() && create && !makePrivateFolder(path)) return qt_error_string(int(::GetLastError()));
  info.refresh();
  if (!info.exists()) return qt_error_string(ERROR_PATH_NOT_FOUND);
  if (!info.isDir()) return kNotAFolder;
  return {};
}

std::optional<LogResult> openDayFolder(const QDateTime& now, QString& dayFolder) {
  AppPlaces::prepareLogParent();
  QString logParent = AppPlaces::current().logParent;
  while (logParent.size() > 1 && logParent.endsWith(QLatin1Char('/'))) logParent.chop(1);
  QString reason = openFolder(logParent, false);
  if (!reason.isEmpty()) return LogResult{false, logParent, reason};
  const QString logFolder = logFolderPath();
  reason = openFolder(logFolder, true);
  if (!reason.isEmpty()) return LogResult{false, logFolder, reason};
  dayFolder = logFolder + QLatin1Char('/') + now.toString(QStringLiteral("yyyyMMdd"));
  reason = openFolder(dayFolder, true);
  if (!reason.isEmpty()) return LogResult{false, dayFolder, reason};
  return std::nullopt;
}

}  // namespace

// Asking whether a name is free is creating it: the first name made is
// the mail's; when every name is taken, the mail joins the last one.
LogResult writeLog(const QByteArray& mailText, const QString& mSubject, const QDateTime& now) {
  QString dayFolder;
  if (auto failure = openDayFolder(now, dayFolder)) return *failure;
  const QString dayPrefix = dayFolder + QLatin1Char('/');
  QFile file;
  const QString name = chooseLogFileName(dayPrefix, mSubject, now, [&](const QString& path) {
    file.setFileName(path);
    return !file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && QFileInfo(path).exists();
  });
  const QString path = dayPrefix + name;
  if (!file.isOpen()) {
    const QFileInfo info(path);
    if (info.isSymLink()) return {false, path, kFileIsLink};
    if (info.exists() && !info.isFile()) return {false, path, kNotRegular};
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return {false, path, file.errorString()};
  }
  const QByteArray bytes = mailText + QByteArrayLiteral("\r\n");
  if (file.write(bytes) != bytes.size() || !file.flush()) return {false, path, file.errorString()};
  file.close();
  return {true, path, QString()};
}

}  // namespace MailLog
