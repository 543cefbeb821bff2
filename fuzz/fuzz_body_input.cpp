// The body talvenor-send reads from standard input or --body: the UTF-8
// check agrees with Qt's decoder and names the first bad byte; a cut read
// of valid UTF-8 loses only the character it cut; the body made CR LF keeps
// every line; and the truncation to a carrier's limit stays within it, is a
// beginning of the body, never parts a CR LF or a surrogate pair, and keeps
// a body that fits whole.
//
// Input: bytes 0 and 1 give the limit (little-endian, bytes) and where the
// read is cut; the rest is the input as a pipe would bring it.
#include "body_input.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

bool decodesCleanly(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  (void)QString(decoder(bytes));
  return !decoder.hasError();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const qsizetype limit = data[0] | (data[1] << 8);
  const QByteArray input(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

  const auto bad = BodyInput::firstInvalidUtf8(input);
  check(bad.has_value() != decodesCleanly(input));
  if (bad) {
    check(*bad >= 0 && *bad < input.size());
    check(decodesCleanly(input.left(*bad)));
    return 0;
  }
  // Valid UTF-8 read only up to some byte: what is kept is valid, and only
  // the character cut short is gone.
  const QByteArray cut = input.left(limit % (input.size() + 1));
  const QByteArray kept = BodyInput::withoutCutCharacter(cut);
  check(cut.startsWith(kept) && cut.size() - kept.size() <= 3);
  check(!BodyInput::firstInvalidUtf8(kept).has_value());

  const QString text = QString::fromUtf8(input);
  const QString body = BodyInput::asMailBody(text);
  QString lines = text;
  lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  if (lines.endsWith(QLatin1Char('\n'))) lines.chop(1);
  check(QString(body).replace(QLatin1String("\r\n"), QLatin1String("\n")) == lines);
  check(body.count(QLatin1Char('\n')) == body.count(QLatin1String("\r\n")));

  const QString shortened = BodyInput::truncated(body, limit);
  check(body.startsWith(shortened));
  check(BodyInput::byteCount(shortened) <= limit);
  if (shortened.size() < body.size()) {
    check(!(shortened.endsWith(QLatin1Char('\r')) && body.at(shortened.size()) == QLatin1Char('\n')));
    check(!(body.at(shortened.size()).isLowSurrogate() && shortened.endsWith(body.at(shortened.size() - 1)) &&
            body.at(shortened.size() - 1).isHighSurrogate()));
  }
  if (BodyInput::byteCount(body) <= limit) check(shortened == body);
  return 0;
}
