#pragma once

#include <QString>

// How many mails a log file holds: each one the program logs begins with
// its Date line. The file is read in pieces of a fixed size, so that any
// size of file is counted in bounded memory.
namespace LogFileMails {

qsizetype count(const QString& path);

}  // namespace LogFileMails
