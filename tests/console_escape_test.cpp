// Standard error's escapes, for both hosts' names: every control character
// shown, on POSIX every byte kept readable, printable text as it is.
#include "console_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wtf8.h"

namespace {

// `text` with each ill-formed part of its UTF-8 made U+FFFD: the same text
// exactly when it is valid.
std::string valid_utf8(const std::string& text)
{
  // Rebuilt from decoded code points, so comparing the result with the input tests validity
  // without a second decoder.
  std::string valid;
  // code_point_at must set next past at on each call, also for an ill-formed part, or the loop
  // would not end.
  for (std::size_t at = 0, next = 0; at < text.size(); at = next)
    append_utf8(valid, code_point_at(text, at, next));
  return valid;
}

// The texts are std::string because a row may hold a NUL, which needs an explicit length: the C0
// row passes 4.
struct escape_row {
  const char* name;
  std::string text;
  // Doubling the backslash keeps a real newline, shown as \n, apart from a name that holds a
  // backslash and an n, shown as \\n.
  std::string posix;
  // An encoded surrogate such as ED A0 80 gives one U+FFFD for its three bytes, while the overlong
  // E0 80 AF gives one for each byte. Backslashes stay single, so here a newline and a backslash
  // with an n look alike.
  std::string windows;
};

// A \x escape in a literal takes in all hex digits after it, so a row with a byte followed by a
// digit or a letter from a to f needs its literal split there.
const escape_row rows[] = {
    {"printable ASCII", "gfx/font_01.tim", "gfx/font_01.tim",
     "gfx/font_01.tim"},
    {"newline, tab, CR", "a\nb\tc\rd", "a\\nb\\tc\\rd", "a\\nb\\tc\\rd"},
    {"NUL and the other C0 as two hex digits", std::string("\0\x01\x08\x1f", 4),
     "\\x00\\x01\\x08\\x1f", "\\x00\\x01\\x08\\x1f"},
    {"an ESC sequence", "\x1b[2J\x1b]0;x\x07", "\\x1b[2J\\x1b]0;x\\x07",
     "\\x1b[2J\\x1b]0;x\\x07"},
    {"DEL", "a\x7f", "a\\x7f", "a\\x7f"},
    {"C1 as the character: first, NEL, CSI, last",
     "\xc2\x80\xc2\x85\xc2\x9b\xc2\x9f", "\\u0080\\u0085\\u009b\\u009f",
     "\\u0080\\u0085\\u009b\\u009f"},
    {"NBSP, first past C1, kept", "\xc2\xa0", "\xc2\xa0", "\xc2\xa0"},
    {"printable non-ASCII kept", "bild-\xc3\xa4\xe2\x82\xac\xf0\x9f\x8e\xae",
     "bild-\xc3\xa4\xe2\x82\xac\xf0\x9f\x8e\xae",
     "bild-\xc3\xa4\xe2\x82\xac\xf0\x9f\x8e\xae"},
    {"U+FFFD itself kept", "\xef\xbf\xbd", "\xef\xbf\xbd", "\xef\xbf\xbd"},
    {"backslash: doubled on POSIX, a separator on Windows", "sub\\a.tim",
     "sub\\\\a.tim", "sub\\a.tim"},
    {"a text already escaped is escaped again on POSIX", "\\n", "\\\\n", "\\n"},
    {"a stray continuation byte", "a\x80z", "a\\x80z", "a\xef\xbf\xbdz"},
    {"a byte no UTF-8 has", "\xff\xfe", "\\xff\\xfe",
     "\xef\xbf\xbd\xef\xbf\xbd"},
    {"a Latin-1 name", "caf\xe9.tim", "caf\\xe9.tim", "caf\xef\xbf\xbd.tim"},
    {"a cut form, the text after it whole", "\xe2\x82z", "\\xe2\\x82z",
     "\xef\xbf\xbd\xef\xbf\xbdz"},
    {"an overlong NUL", "\xc0\x80", "\\xc0\\x80", "\xef\xbf\xbd\xef\xbf\xbd"},
    {"an overlong slash in three bytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf",
     "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"an overlong newline", "\xc0\x8a", "\\xc0\\x8a",
     "\xef\xbf\xbd\xef\xbf\xbd"},
    {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80",
     "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"a lone high surrogate: bytes on POSIX, one U+FFFD on Windows",
     "a\xed\xa0\x80z", "a\\xed\\xa0\\x80z", "a\xef\xbf\xbdz"},
    {"a lone low surrogate last", "a\xed\xb0\x80", "a\\xed\\xb0\\x80",
     "a\xef\xbf\xbd"},
    {"a high surrogate before a whole pair", "\xed\xa0\xbd\xf0\x9f\x8e\xae",
     "\\xed\\xa0\\xbd\xf0\x9f\x8e\xae", "\xef\xbf\xbd\xf0\x9f\x8e\xae"},
    {"a pair as two three-byte forms", "\xed\xa0\x80\xed\xb0\x80",
     "\\xed\\xa0\\x80\\xed\\xb0\\x80", "\xef\xbf\xbd\xef\xbf\xbd"},
    {"a control after a bad byte", "\xff\n", "\\xff\\n", "\xef\xbf\xbd\\n"},
};

TEST(ConsoleEscapeTest, EachHostShowsEveryCharacterAsItsTable)
{
  for (const escape_row& row : rows) {
    // EXPECT_EQ lets the loop go on after a failure, so the trace tells which row failed.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(console_escaped(row.text, name_host::posix), row.posix);
    EXPECT_EQ(console_escaped(row.text, name_host::windows), row.windows);
  }
}

// What a log reader and a terminal rely on, for every single byte and for
// every character up to U+00FF, alone and between others: no control
// character is left, and what is left is valid UTF-8.
TEST(ConsoleEscapeTest, NoControlCharacterOrStrayByteIsLeft)
{
  std::vector<std::string> texts;
  // The counter is wider than a byte so that it can reach 0x100 and stop.
  for (unsigned byte = 0; byte < 0x100; ++byte)
    texts.push_back("a" + std::string(1, static_cast<char>(byte)) + "z");
  // Two-byte UTF-8 built by hand: 0x9b becomes C2 9B, and 0xe9 becomes C3 A9.
  for (unsigned c = 0x80; c < 0x100; ++c)
    texts.push_back({'a', static_cast<char>(0xc0 | c >> 6),
                     static_cast<char>(0x80 | (c & 0x3f)), 'z'});
  for (const std::string& text : texts) {
    for (const name_host host : {name_host::posix, name_host::windows}) {
      const std::string shown = console_escaped(text, host);
      SCOPED_TRACE(testing::PrintToString(text) + " shown as " + shown);
      // U+FFFD is itself valid, so the Windows replacements pass here.
      EXPECT_EQ(valid_utf8(shown), shown);
      for (std::size_t i = 0; i < shown.size(); ++i) {
        // Where char is signed, a byte such as 0xc2 would be negative and wrongly count as below
        // 0x20.
        const auto byte = static_cast<unsigned char>(shown[i]);
        EXPECT_FALSE(byte < 0x20 || byte == 0x7f);
        // C1 in UTF-8: C2 80 to C2 9F.
        EXPECT_FALSE(byte == 0xc2 && i + 1 < shown.size() &&
                     static_cast<unsigned char>(shown[i + 1]) < 0xa0);
      }
      // A lead byte such as 0xe2 must not swallow the z after it.
      EXPECT_EQ(shown.front(), 'a');
      EXPECT_EQ(shown.back(), 'z');
    }
  }
}

}  // namespace
