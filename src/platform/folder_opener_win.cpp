// ログを開く on Windows: the folder opens in Explorer.
#include "folder_opener.h"

#include <QDir>

#include <windows.h>
#include <shellapi.h>

namespace FolderOpener {
bool open(const QString& folderPath) {
  const QString native = QDir::toNativeSeparators(folderPath);
  // Explorer itself, given the folder: no file association is asked.
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"explore", reinterpret_cast<const wchar_t*>(native.utf16()), nullptr, nullptr,
                      SW_SHOWNORMAL));
  return result > 32;
}

}  // namespace FolderOpener
