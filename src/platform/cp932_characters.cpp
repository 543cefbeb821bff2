// What the program builds on the two conversions, the same on every
// system: the characters the code page lacks, and the codes the
// scrambling of the settings uses.
#include "cp932.h"
#include "plain_text.h"

namespace Cp932 {

QString unmappable(QStringView text) {
  QString found;
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype units = unitsOfCharacterAt(text, i);
    const QStringView c = text.sliced(i, units);
    i += units;
    // Plain ASCII always fits; "?" itself is no loss.
    if (units == 1 && c[0].unicode() < 0x80) continue;
    if (found.contains(c)) continue;
    if (fromUnicode(c) == "?") found += c;
  }
  return found;
}

std::int16_t charCode(QChar c) {
  const QByteArray bytes = fromUnicode(QStringView(&c, 1));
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
