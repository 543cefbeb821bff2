#include "recipient_arguments.h"

namespace RecipientArguments {

QList<Named> inOrder(const QStringList& arguments, void (*declare)(QCommandLineParser&)) {
  QList<Named> named;
  qsizetype to = 0;
  qsizetype entry = 0;
  qsizetype positional = 0;
  // Each longer prefix adds at most one value: whichever list grew.
  for (qsizetype end = 1; end <= arguments.size(); ++end) {
    QCommandLineParser prefix;
    declare(prefix);
    prefix.parse(arguments.first(end));  // a value still missing at the end is no error of the whole
    const QStringList tos = prefix.values(QStringLiteral("to"));
    const QStringList entries = prefix.values(QStringLiteral("entry"));
    const QStringList positionals = prefix.positionalArguments();
    for (; to < tos.size(); ++to) named.append({Named::Kind::Address, tos[to]});
    for (; entry < entries.size(); ++entry) named.append({Named::Kind::Entry, entries[entry]});
    for (; positional < positionals.size(); ++positional) named.append({Named::Kind::Address, positionals[positional]});
  }
  return named;
}

}  // namespace RecipientArguments
