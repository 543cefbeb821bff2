// ISO-2022-JP on Windows (no ICU there): JIS X 0208 is CP932's two-byte
// part moved by arithmetic, so the conversion goes through code page 932
// and the row/cell arithmetic between Shift-JIS and JIS. The few places
// where CP932 chose other Unicode characters than JIS X 0208 (〜 ‖ − ¢ £ ¬)
// are mapped as JIS has them.
#include "iso2022jp.h"

#include "jis_cp932_pairs.h"

#include <windows.h>

namespace Iso2022Jp {
namespace {

using JisCp932Pairs::toCp932Character;
using JisCp932Pairs::toJisCharacter;

// The JIS code (row and cell plus 0x20) of one character, or 0 when JIS
// X 0208 has no place for it (rows 1 to 8 and 16 to 84 only).
int jisCode(char16_t c) {
  const wchar_t unit = toCp932Character(c);
  char bytes[2];
  BOOL lost = FALSE;
  const int n = ::WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, &unit, 1, bytes, 2, nullptr, &lost);
  if (n != 2 || lost) return 0;
  const int s1 = static_cast<unsigned char>(bytes[0]);
  const int s2 = static_cast<unsigned char>(bytes[1]);
  int row = (s1 <= 0x9F ? s1 - 0x81 : s1 - 0xC1) * 2 + 1;
  int cell;
  if (s2 >= 0x9F) {
    ++row;
    cell = s2 - 0x9E;
  } else {
    cell = s2 - (s2 >= 0x80 ? 0x40 : 0x3F);
  }
  if (row < 1 || (row > 8 && row < 16) || row > 84 || cell < 1 || cell > 94) return 0;
  return ((row + 0x20) << 8) | (cell + 0x20);
}

// The character of a JIS code, U+FFFD when it has none.
QChar fromJis(int j1, int j2) {
  const int row = j1 - 0x20;
  const int cell = j2 - 0x20;
  if (row < 1 || row > 94 || cell < 1 || cell > 94) return QChar::ReplacementCharacter;
  const char bytes[2] = {static_cast<char>((row + 1) / 2 + (row <= 62 ? 0x80 : 0xC0)),
                         static_cast<char>(row % 2 ? cell + (cell <= 63 ? 0x3F : 0x40) : cell + 0x9E)};
  wchar_t unit = 0;
  if (::MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes, 2, &unit, 1) != 1) return QChar::ReplacementCharacter;
  return QChar(toJisCharacter(char16_t(unit)));
}

}  // namespace

std::optional<QByteArray> encode(QStringView text) {
  QByteArray out;
  out.reserve(text.size() * 2 + 8);
  bool jis = false;
  for (const QChar c : text) {
    if (c.unicode() < 0x80) {
      if (jis) out += "\x1b(B";
      jis = false;
      out += char(c.unicode());
      continue;
    }
    const int code = jisCode(c.unicode());
    if (code == 0) return std::nullopt;
    if (!jis) out += "\x1b$B";
    jis = true;
    out += char(code >> 8);
    out += char(code & 0xFF);
  }
  if (jis) out += "\x1b(B";
  return out;
}

QString decode(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size());
  bool jis = false;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const char b = bytes[i];
    if (b == '\x1b' && i + 2 < bytes.size()) {
      const QByteArray escape = bytes.mid(i + 1, 2);
      if (escape == "$B" || escape == "$@" || escape == "(B" || escape == "(J") {
        jis = escape[0] == '$';
        i += 2;
        continue;
      }
    }
    if (jis && b != '\r' && b != '\n' && i + 1 < bytes.size()) {
      out += fromJis(static_cast<unsigned char>(b), static_cast<unsigned char>(bytes[++i]));
    } else {
      out += static_cast<unsigned char>(b) < 0x80 ? QChar(b) : QChar::ReplacementCharacter;
    }
  }
  return out;
}

}  // namespace Iso2022Jp
