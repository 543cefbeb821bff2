#pragma once

#include <array>
#include <utility>

// The six codes of JIS X 0208 for which CP932 (and so the Windows IME)
// chose other Unicode characters than JIS did: 〜 ‖ − ¢ £ ¬ as JIS has
// them, and the character CP932 gives the same code. Text typed on Linux
// holds the first, text from Windows the second; both are the same
// character in a Japanese mail.
namespace JisCp932Pairs {

// JIS X 0208's character, CP932's character for the same code.
inline constexpr std::array<std::pair<char16_t, char16_t>, 6> kJisToCp932{{
    {u'\u301C', u'\uFF5E'}, {u'\u2016', u'\u2225'}, {u'\u2212', u'\uFF0D'},
    {u'\u00A2', u'\uFFE0'}, {u'\u00A3', u'\uFFE1'}, {u'\u00AC', u'\uFFE2'},
}};

constexpr char16_t toCp932Character(char16_t c) {
  for (const auto& [jis, cp932] : kJisToCp932)
    if (c == jis) return cp932;
  return c;
}

constexpr char16_t toJisCharacter(char16_t c) {
  for (const auto& [jis, cp932] : kJisToCp932)
    if (c == cp932) return jis;
  return c;
}

}  // namespace JisCp932Pairs
