#pragma once

#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

// The recipients a command line names, in the order it names them: every
// -t/--to, every RECIPIENT and every --entry (each value may itself name
// several addresses, as the window's recipient box does).
namespace RecipientArguments {

struct Named {
  enum class Kind { Address, Entry };
  Kind kind;
  QString value;  // Address: the text given; Entry: the entry's number
};

// declare gives a parser the command's options. QCommandLineParser keeps
// each option's values and the positional arguments apart; parsing the
// arguments one more at a time tells which came first, by Qt's own rules.
QList<Named> inOrder(const QStringList& arguments, void (*declare)(QCommandLineParser&));

}  // namespace RecipientArguments
