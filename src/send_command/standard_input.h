#pragma once

#include <QByteArray>
#include <QString>

// talvenor-send's standard input, read the way each system reads it
// (standard_input.cpp, standard_input_win.cpp).
namespace StandardInput {

// A person at a terminal, not a pipe or a file.
bool isTerminal();

// Everything up to the end; false with the system's words in `error` when
// the read fails (a read that fails is not an empty body).
bool readAll(QByteArray& bytes, QString& error);

}  // namespace StandardInput
