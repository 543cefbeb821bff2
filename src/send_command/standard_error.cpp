/*
 * Writes text to standard error line by line, each with the command's prefix, after turning CR LF
 * into LF; blank lines are dropped.
 */
#include "standard_error.h"

#include <QStringList>
#include <QTextStream>

#include <cstdio>

void SendCommand::tell(const QString& text) {
  QString lines = text;
  lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QTextStream err(stderr);
  for (const QString& line : lines.split(u'\n'))
    if (!line.isEmpty()) err << "talvenor-send: " << line << '\n';
}
