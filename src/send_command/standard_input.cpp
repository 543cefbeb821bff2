#include "standard_input.h"

#include <QFile>

#include <cstdio>
#include <unistd.h>

namespace StandardInput {

bool isTerminal() { return ::isatty(STDIN_FILENO); }

bool readAll(QByteArray& bytes, QString& error) {
  QFile in;
  if (in.open(stdin, QIODevice::ReadOnly)) bytes = in.readAll();
  // Standard input a directory, say.
  if (!in.isOpen() || in.error() != QFileDevice::NoError) {
    error = in.errorString();
    return false;
  }
  return true;
}

}  // namespace StandardInput
