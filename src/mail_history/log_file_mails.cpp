#include "log_file_mails.h"

#include <QByteArray>
#include <QFile>

namespace LogFileMails {

qsizetype count(const QString& path) {
  constexpr qint64 kPieceBytes = 256 * 1024;
  static constexpr char kMailStart[] = "\r\nDate:";
  constexpr qsizetype kStartLength = sizeof(kMailStart) - 1;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  // The file's beginning counts as a line start; the end of each piece is
  // kept before the next, so that a Date line cut between two is found.
  QByteArray window = "\r\n";
  qsizetype mails = 0;
  for (;;) {
    const QByteArray piece = file.read(kPieceBytes);
    if (piece.isEmpty()) break;
    window += piece;
    mails += window.count(kMailStart);
    window = window.right(kStartLength - 1);
  }
  return mails;
}

}  // namespace LogFileMails
