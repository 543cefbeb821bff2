// Standard input on Windows, read through its handle: Qt's QFile over the
// C library's stdin cannot read a pipe there.
#include "standard_input.h"

#include <windows.h>

#include <algorithm>

namespace StandardInput {

bool isTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode);
}

bool read(qsizetype cap, QByteArray& bytes, bool& more, QString& error) {
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  char buffer[64 * 1024];
  while (bytes.size() <= cap) {
    const auto wanted = DWORD(std::min<qsizetype>(sizeof buffer, cap + 1 - bytes.size()));
    DWORD read = 0;
    if (!::ReadFile(in, buffer, wanted, &read, nullptr)) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_BROKEN_PIPE) break;  // the writer has closed: the end
      error = qt_error_string(int(code));
      return false;
    }
    if (read == 0) break;
    bytes.append(buffer, read);
  }
  more = bytes.size() > cap;
  bytes.truncate(cap);
  return true;
}

}  // namespace StandardInput
