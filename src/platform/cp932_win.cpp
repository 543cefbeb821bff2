// CP932 through Windows' own code page 932 (no ICU on Windows), giving
// the same bytes as the program's ICU conversion elsewhere: Windows' own
// close matches ("best fit", which would turn é into e without a word)
// are off, ICU's are applied first, the invisible characters ICU leaves
// out are left out, and a character beyond the BMP is one "?", not one per
// UTF-16 unit. (Nine characters still differ: ICU swaps the controls
// 0x1A, 0x1C and 0x7F; U+0080 and U+F8F0 to U+F8F3 have bytes on Windows
// only, U+F86F in ICU only.)
#include "cp932.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

namespace Cp932 {
namespace {

constexpr UINT kCodePage = 932;

// ICU's close matches for windows-31j: every BMP character whose
// conversion differs with ICU's fallbacks on (U+00A5 -> 0x5C, WAVE DASH
// U+301C -> 0x81 0x60, ...), listed by asking ICU for each, in order.
constexpr std::pair<char16_t, std::uint16_t> kCloseMatches[] = {
    {0x00A5, 0x5C}, {0x00A6, 0xFA55}, {0x2014, 0x815C}, {0x2016, 0x8161}, {0x203E, 0x7E},
    {0x2212, 0x817C}, {0x301C, 0x8160}, {0x4FE0, 0x8BA0}, {0x525D, 0x948D}, {0x555E, 0x88A0},
    {0x5699, 0x8A9A}, {0x56CA, 0x9458}, {0x5861, 0x9355}, {0x5C5B, 0x9BA0}, {0x5C62, 0x8EC6},
    {0x6414, 0x917E}, {0x6451, 0x92CD}, {0x6522, 0x9DB7}, {0x6805, 0x8DF2}, {0x688E, 0x9E94},
    {0x6F51, 0x94AC}, {0x7006, 0x93C0}, {0x7130, 0x898B}, {0x7626, 0x9189}, {0x79B1, 0x9398},
    {0x7C1E, 0x925C}, {0x7E48, 0xE379}, {0x7E61, 0x8F4A}, {0x7E6B, 0x8C71}, {0x8141, 0xE445},
    {0x8346, 0x8C74}, {0x840A, 0x9789}, {0x8523, 0x8FD3}, {0x87EC, 0x90E4}, {0x881F, 0x9858},
    {0x8EC0, 0x8BEB}, {0x91AC, 0x8FDD}, {0x91B1, 0x94AE}, {0x9830, 0x966A}, {0x9839, 0xE8F6},
    {0x985A, 0x935E}, {0x9A52, 0x91CB}, {0x9DD7, 0x89A8}, {0x9E7C, 0x8CB2}, {0x9EB4, 0x8D8D},
    {0x9EB5, 0x96CB},
};
static_assert(std::ranges::is_sorted(kCloseMatches));

// The default-ignorable characters (soft hyphen, zero-width and direction
// marks, variation selectors, ...) that ICU's conversion leaves out where
// Windows would write "?", found the same way.
constexpr std::pair<char16_t, char16_t> kLeftOut[] = {
    {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
    {0x180B, 0x180F}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
    {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8},
};

const std::pair<char16_t, std::uint16_t>* closeMatch(char16_t unit) {
  const auto found = std::ranges::lower_bound(kCloseMatches, unit, {}, &std::pair<char16_t, std::uint16_t>::first);
  return found != std::end(kCloseMatches) && found->first == unit ? found : nullptr;
}

bool leftOut(char16_t unit) {
  return std::ranges::any_of(kLeftOut, [unit](const auto& range) { return unit >= range.first && unit <= range.second; });
}

void appendCode(QByteArray& out, std::uint16_t code) {
  if (code > 0xFF) out += char(code >> 8);
  out += char(code & 0xFF);
}

void appendConverted(QByteArray& out, QStringView run) {
  if (run.isEmpty()) return;
  const auto* units = reinterpret_cast<const wchar_t*>(run.utf16());
  // Every unit becomes at most two bytes.
  const qsizetype before = out.size();
  out.resize(before + run.size() * 2);
  const int written = ::WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, units, int(run.size()),
                                            out.data() + before, int(run.size() * 2), "?", nullptr);
  out.resize(before + (written > 0 ? written : 0));
}

QByteArray encode(QStringView text) {
  QByteArray out;
  out.reserve(text.size() * 2);
  // Runs the system converts as they are, between the units it would not
  // convert as ICU does.
  qsizetype runStart = 0;
  for (qsizetype i = 0; i < text.size();) {
    const char16_t unit = text[i].unicode();
    const auto* match = unit < 0x80 ? nullptr : closeMatch(unit);
    if (unit < 0x80 || (match == nullptr && !QChar::isSurrogate(unit) && !leftOut(unit))) {
      ++i;
      continue;
    }
    appendConverted(out, text.sliced(runStart, i - runStart));
    if (match != nullptr) {
      appendCode(out, match->second);
      ++i;
    } else if (QChar::isSurrogate(unit)) {
      // A pair (or a lone half) that the code page cannot hold.
      out += '?';
      i += QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    } else {
      ++i;  // left out
    }
    runStart = i;
  }
  appendConverted(out, text.sliced(runStart));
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

// The system's conversion is a table look-up already: both ways of
// counting convert.
qsizetype byteCount(QStringView text, Counting) {
  qsizetype ascii = 0;
  while (ascii < text.size() && text[ascii].unicode() < 0x80) ++ascii;
  if (ascii == text.size()) return ascii;
  return ascii + encode(text.sliced(ascii)).size();
}

}  // namespace Cp932
