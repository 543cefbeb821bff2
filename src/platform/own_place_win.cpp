// The user's own places on Windows: what own_place.cpp checks through
// descriptors on POSIX systems is checked here through the path, its
// attributes (links and junctions are reparse points) and its owner.
#include "own_place_win.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>

namespace OwnPlace {

namespace {

const wchar_t* wide(const QString& text) { return reinterpret_cast<const wchar_t*>(text.utf16()); }

// The user's security identifier, copied out of the process token.
std::unique_ptr<char[]> userSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  auto buffer = std::make_unique<char[]>(size);
  const bool read = ::GetTokenInformation(token, TokenUser, buffer.get(), size, &size);
  ::CloseHandle(token);
  return read ? std::move(buffer) : nullptr;
}

PSID sidOf(const std::unique_ptr<char[]>& tokenUser) {
  return reinterpret_cast<TOKEN_USER*>(tokenUser.get())->User.Sid;
}

bool isTrustedOwner(PSID owner) {
  const std::unique_ptr<char[]> user = userSid();
  if (user && ::EqualSid(owner, sidOf(user))) return true;
  return ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(owner, WinLocalSystemSid);
}

// Why the owner of path is not one the program trusts; empty when it is.
QString ownerProblem(const QString& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const QString native = QDir::toNativeSeparators(path);
  const DWORD error = ::GetNamedSecurityInfoW(wide(native), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                              nullptr, nullptr, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) return systemError(int(error));
  const bool trusted = owner != nullptr && isTrustedOwner(owner);
  ::LocalFree(descriptor);
  return trusted ? QString() : kOtherOwner;
}

// Whether something at path is a link or junction (followed by nothing).
bool isReparsePoint(const QString& path) {
  const DWORD attributes = ::GetFileAttributesW(wide(QDir::toNativeSeparators(path)));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

QString systemError(int error) { return qt_error_string(error); }

bool makePrivateFolder(const QString& path) {
  const std::unique_ptr<char[]> user = userSid();
  LPWSTR sid = nullptr;
  if (!user || !::ConvertSidToStringSidW(sidOf(user), &sid)) return false;
  const QString sddl = QStringLiteral("D:P(A;OICI;FA;;;%1)(A;OICI;FA;;;SY)").arg(QString::fromWCharArray(sid));
  ::LocalFree(sid);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(wide(sddl), SDDL_REVISION_1,
                                                              &attributes.lpSecurityDescriptor, nullptr))
    return false;
  const bool made = ::CreateDirectoryW(wide(QDir::toNativeSeparators(path)), &attributes) ||
                    ::GetLastError() == ERROR_ALREADY_EXISTS;
  ::LocalFree(attributes.lpSecurityDescriptor);
  return made;
}

QString openFolder(const QString& path, bool create, bool guarded) {
  if (isReparsePoint(path)) return kFolderIsLink;
  QFileInfo info(path);
  if (!info.exists() && create && !makePrivateFolder(path)) return systemError(int(::GetLastError()));
  info.refresh();
  if (!info.exists()) return systemError(ERROR_PATH_NOT_FOUND);
  if (!info.isDir()) return kNotAFolder;
  return guarded ? ownerProblem(path) : QString();
}

QString checkOwnFile(const QString& path, bool& exists) {
  const QFileInfo info(path);
  exists = info.exists() || info.isSymLink();
  if (!exists) return {};
  if (isReparsePoint(path)) return kFileIsLink;
  if (!info.isFile()) return kNotRegular;
  return ownerProblem(path);
}

}  // namespace OwnPlace
