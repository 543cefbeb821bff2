#include "body_input.h"

#include "cp932.h"
#include "plain_text.h"

#include <QFileDevice>
#include <QStringDecoder>

namespace BodyInput {

std::optional<qsizetype> firstInvalidUtf8(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n;) {
    const unsigned char c = p[i];
    int length = 0;
    char32_t least = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) {
      length = 2;
      least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      least = 0x10000;
    } else {
      return i;
    }
    if (i + length > n) return i;
    char32_t code = c & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return i;
      code = (code << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not UTF-8.
    if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return i;
    i += length;
  }
  return std::nullopt;
}

QByteArray withoutCutCharacter(const QByteArray& bytes) {
  for (qsizetype back = 1; back <= 4 && back <= bytes.size(); ++back) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: its lead is further back
    const int length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    return length > back ? bytes.left(bytes.size() - back) : bytes;
  }
  return bytes;
}

QString asMailBody(const QString& text) {
  QString body = text;
  body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  if (body.endsWith(u'\n')) body.chop(1);
  body.replace(QLatin1Char('\n'), kCrLf);
  return body;
}

// The command counts one body once: converting beats building the table.
qsizetype byteCount(const QString& crLfBody) { return Cp932::byteCount(crLfBody, Cp932::Counting::Conversion); }

namespace {

const QString kCutMark = QStringLiteral("…");

// UTF-16 units of the character that begins at i, or ends at end: CR LF
// and a surrogate pair are one character each.
qsizetype unitsFrom(QStringView text, qsizetype i) {
  return text.sliced(i).startsWith(kCrLf) ? 2 : unitsOfCharacterAt(text, i);
}
qsizetype unitsBefore(QStringView text, qsizetype end) {
  if (end >= 2 && (text.sliced(end - 2, 2) == kCrLf || (text[end - 1].isLowSurrogate() && text[end - 2].isHighSurrogate())))
    return 2;
  return 1;
}

}  // namespace

Truncated truncated(const QString& crLfBody, qsizetype limit, Keep keep) {
  const qsizetype total = byteCount(crLfBody);
  if (total <= limit) return {crLfBody, 0};
  const QString mark = limit >= byteCount(kCutMark) ? kCutMark : QString();
  const qsizetype room = limit - byteCount(mark);
  const QStringView text(crLfBody);
  qsizetype kept = 0;   // bytes
  qsizetype units = 0;  // from the end kept
  while (units < text.size()) {
    const qsizetype n = keep == Keep::Head ? unitsFrom(text, units) : unitsBefore(text, text.size() - units);
    const qsizetype size = byteCount(text.sliced(keep == Keep::Head ? units : text.size() - units - n, n).toString());
    if (kept + size > room) break;
    kept += size;
    units += n;
  }
  return {keep == Keep::Head ? crLfBody.left(units) + mark : mark + crLfBody.right(units), total - kept};
}

namespace {

// The count of text left out of a tail, its line breaks counted as CR LF.
qsizetype leftOutCount(const QByteArray& bytes) {
  QString text = QString::fromUtf8(bytes);
  text.replace(kCrLf, QStringLiteral("\n"));
  return byteCount(text) + text.count(u'\n');  // a line break is 2 bytes, LF alone 1
}

}  // namespace

bool readTail(QFile& in, qsizetype cap, Tail& tail, QString& error) {
  constexpr qsizetype kChunk = 64 * 1024;
  for (;;) {
    const QByteArray chunk = in.read(kChunk);
    if (chunk.isEmpty()) break;  // the end, or an error told below
    tail.bytes += chunk;
    if (tail.bytes.size() <= cap + kChunk) continue;
    // Leave out all but the last cap bytes, at a character's first byte
    // and not between CR and LF.
    qsizetype cut = tail.bytes.size() - cap;
    while (cut < tail.bytes.size() && (static_cast<unsigned char>(tail.bytes[cut]) & 0xC0) == 0x80) ++cut;
    if (cut < tail.bytes.size() && tail.bytes[cut] == '\n' && tail.bytes[cut - 1] == '\r') ++cut;
    tail.leftOutBytes += leftOutCount(tail.bytes.left(cut));
    tail.bytes.remove(0, cut);
  }
  if (in.error() != QFileDevice::NoError) {
    error = in.errorString();
    return false;
  }
  return true;
}

}  // namespace BodyInput
