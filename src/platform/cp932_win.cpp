// CP932 through Windows' own code page 932 (no ICU on Windows): the same
// tables the program has always converted with there, close matches
// ("best fit", e.g. U+00A5 -> 0x5C) included, "?" for the rest.
#include "cp932.h"
#include "plain_text.h"

#include <windows.h>

namespace Cp932 {
namespace {

constexpr UINT kCodePage = 932;

QByteArray encode(QStringView text) {
  if (text.isEmpty()) return QByteArray();
  const auto* units = reinterpret_cast<const wchar_t*>(text.utf16());
  // Every unit becomes at most two bytes.
  QByteArray out(text.size() * 2, Qt::Uninitialized);
  const int written = ::WideCharToMultiByte(kCodePage, 0, units, int(text.size()), out.data(), int(out.size()),
                                            "?", nullptr);
  out.resize(written > 0 ? written : 0);
  return out;
}

}  // namespace

QByteArray fromUnicode(QStringView text) { return encode(text); }

QString toUnicode(QByteArrayView bytes) {
  if (bytes.isEmpty()) return QString();
  // CP932 never yields more UTF-16 units than bytes.
  QString out(bytes.size(), Qt::Uninitialized);
  const int written = ::MultiByteToWideChar(kCodePage, 0, bytes.data(), int(bytes.size()),
                                            reinterpret_cast<wchar_t*>(out.data()), int(out.size()));
  out.resize(written > 0 ? written : 0);
  return out;
}

QString unmappable(QStringView text) {
  QString found;
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype units = unitsOfCharacterAt(text, i);
    const QStringView c = text.sliced(i, units);
    i += units;
    // Plain ASCII always fits; "?" itself is no loss.
    if (units == 1 && c[0].unicode() < 0x80) continue;
    if (found.contains(c)) continue;
    if (encode(c) == "?") found += c;
  }
  return found;
}

// The system's conversion is a table look-up already: both ways of
// counting convert.
qsizetype byteCount(QStringView text, Counting) {
  qsizetype ascii = 0;
  while (ascii < text.size() && text[ascii].unicode() < 0x80) ++ascii;
  if (ascii == text.size()) return ascii;
  return ascii + encode(text.sliced(ascii)).size();
}

std::int16_t charCode(QChar c) {
  const QByteArray bytes = encode(QStringView(&c, 1));
  if (bytes.size() == 1) return static_cast<std::uint8_t>(bytes[0]);
  if (bytes.size() == 2) {
    const auto word = static_cast<std::uint16_t>((static_cast<std::uint8_t>(bytes[0]) << 8) |
                                                 static_cast<std::uint8_t>(bytes[1]));
    return static_cast<std::int16_t>(word);
  }
  return '?';
}

QString charFromCode(std::int32_t code) {
  if (code >= 0 && code <= 255) {
    const char byte = static_cast<char>(code);
    return toUnicode(QByteArrayView(&byte, 1));
  }
  if (code < -32768 || code > 65535) return QString();
  const auto word = static_cast<std::uint16_t>(code);
  const char bytes[2] = {static_cast<char>(word >> 8), static_cast<char>(word & 0xFF)};
  return toUnicode(QByteArrayView(bytes, 2));
}

}  // namespace Cp932
