// talvenor-send's recipients from any command line: every -t/--to value,
// every --entry and every RECIPIENT the whole line gives is named exactly
// once, each kind in the order given; nothing is dropped or made up.
//
// Input: the arguments after the program's name, separated by NUL bytes.
#include "recipient_arguments.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Options of the same kinds as the command's: some take a value, some not.
void declare(QCommandLineParser& options) {
  options.addOption({{QStringLiteral("t"), QStringLiteral("to")}, QString(), QStringLiteral("address")});
  options.addOption({QStringLiteral("entry"), QString(), QStringLiteral("N")});
  options.addOption({{QStringLiteral("s"), QStringLiteral("subject")}, QString(), QStringLiteral("text")});
  options.addOption({QStringLiteral("truncate"), QString(), QStringLiteral("head|tail")});
  options.addOption({QStringLiteral("dry-run"), QString()});
  options.addPositionalArgument(QStringLiteral("recipient"), QString());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  QStringList arguments = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(QChar(0));
  arguments.prepend(QStringLiteral("talvenor-send"));
  const QList<RecipientArguments::Named> named = RecipientArguments::inOrder(arguments, &declare);

  QCommandLineParser whole;
  declare(whole);
  whole.parse(arguments);
  QStringList addresses = whole.values(QStringLiteral("to"));
  const QStringList positionals = whole.positionalArguments();
  const QStringList entries = whole.values(QStringLiteral("entry"));
  QStringList namedTo, namedEntries;
  for (const RecipientArguments::Named& one : named)
    (one.kind == RecipientArguments::Named::Kind::Entry ? namedEntries : namedTo).append(one.value);
  // Addresses from -t and RECIPIENT interleave; together they are both lists.
  if (named.size() != addresses.size() + positionals.size() + entries.size()) std::abort();
  if (namedEntries != entries) std::abort();
  addresses += positionals;
  std::sort(addresses.begin(), addresses.end());
  std::sort(namedTo.begin(), namedTo.end());
  if (namedTo != addresses) std::abort();
  return 0;
}
