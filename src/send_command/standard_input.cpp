#include "standard_input.h"

#include <QFile>

#include <cstdio>
#include <unistd.h>

namespace StandardInput {

bool isTerminal() { return ::isatty(STDIN_FILENO); }

bool read(qsizetype cap, QByteArray& bytes, bool& more, QString& error) {
  QFile in;
  if (!in.open(stdin, QIODevice::ReadOnly)) {
    error = in.errorString();
    return false;
  }
  while (bytes.size() <= cap) {
    const QByteArray chunk = in.read(cap + 1 - bytes.size());
    if (chunk.isEmpty()) break;  // the end, or an error told below
    bytes += chunk;
  }
  // A read that fails (standard input a directory, say) is not an empty body.
  if (in.error() != QFileDevice::NoError) {
    error = in.errorString();
    return false;
  }
  more = bytes.size() > cap;
  bytes.truncate(cap);
  return true;
}

}  // namespace StandardInput
