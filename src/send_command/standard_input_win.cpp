// Standard input on Windows, read through its handle: Qt's QFile over the
// C library's stdin cannot read a pipe there.
#include "standard_input.h"

#include <windows.h>

namespace StandardInput {

bool isTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode);
}

bool readAll(QByteArray& bytes, QString& error) {
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  char buffer[64 * 1024];
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(in, buffer, sizeof buffer, &read, nullptr)) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_BROKEN_PIPE) return true;  // the writer has closed: the end
      error = qt_error_string(int(code));
      return false;
    }
    if (read == 0) return true;
    bytes.append(buffer, read);
  }
}

}  // namespace StandardInput
