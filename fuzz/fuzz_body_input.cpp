// The body talvenor-send reads from standard input or --body: the UTF-8
// check agrees with Qt's decoder and names the first bad byte; a cut read
// of valid UTF-8 loses only the character it cut; the body made CR LF keeps
// every line; and the truncation to a carrier's limit stays within it, is a
// beginning (or, keeping the tail, an end) of the body marked with "…",
// never parts a CR LF or a surrogate pair, and keeps a body that fits whole.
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

  // Head: a beginning of the body and "…"; tail: "…" and an end of it.
  for (const BodyInput::Keep keep : {BodyInput::Keep::Head, BodyInput::Keep::Tail}) {
    const BodyInput::Truncated cut = BodyInput::truncated(body, limit, keep);
    check(BodyInput::byteCount(cut.body) <= limit);
    if (BodyInput::byteCount(body) <= limit) {
      check(cut.body == body && cut.bytesCut == 0);
      continue;
    }
    QString kept = cut.body;  // without the mark, which a limit too small for it leaves out
    if (limit >= BodyInput::byteCount(QStringLiteral("…"))) {
      check(keep == BodyInput::Keep::Head ? kept.endsWith(QStringLiteral("…")) : kept.startsWith(QStringLiteral("…")));
      kept.remove(keep == BodyInput::Keep::Head ? kept.size() - 1 : 0, 1);
    }
    check(keep == BodyInput::Keep::Head ? body.startsWith(kept) : body.endsWith(kept));
    check(cut.bytesCut == BodyInput::byteCount(body) - BodyInput::byteCount(kept));
    const qsizetype at = keep == BodyInput::Keep::Head ? kept.size() : body.size() - kept.size();
    if (at > 0 && at < body.size()) {
      check(!(body.at(at - 1) == QLatin1Char('\r') && body.at(at) == QLatin1Char('\n')));
      check(!(body.at(at - 1).isHighSurrogate() && body.at(at).isLowSurrogate()));
    }
  }
  return 0;
}
