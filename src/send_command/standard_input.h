#pragma once

#include <QByteArray>
#include <QString>

// talvenor-send's standard input, read the way each system reads it
// (standard_input.cpp, standard_input_win.cpp).
namespace StandardInput {

// A person at a terminal, not a pipe or a file.
bool isTerminal();

// Standard input up to cap bytes; `more` says it went on past them. False
// with the system's words in `error` when the read fails (a read that
// fails is not an empty body).
bool read(qsizetype cap, QByteArray& bytes, bool& more, QString& error);

}  // namespace StandardInput
