// The names Windows hands the tool, as bytes and back: UTF-8 for every
// valid string, an unpaired surrogate kept as its own three bytes.
#include "wtf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct name_form {
  const char* name;
  std::u16string units;
  std::string bytes;
};

const name_form forms[] = {
    {"empty", u"", ""},
    {"ASCII", u"a.tim", "a.tim"},
    {"two-byte a-umlaut", u"\u00e4", "\xc3\xa4"},
    {"three-byte euro", u"\u20ac.h", "\xe2\x82\xac.h"},
    {"last unit before the surrogates", u"\ud7ff", "\xed\x9f\xbf"},
    {"first unit after them", u"\ue000", "\xee\x80\x80"},
    {"U+FFFF", u"\uffff", "\xef\xbf\xbf"},
    {"a pair: U+1F3AE", u"\U0001f3ae", "\xf0\x9f\x8e\xae"},
    {"the last code point", u"\U0010ffff", "\xf4\x8f\xbf\xbf"},
    {"lone high surrogate inside",
     u"a\xd800"
     u"b.h",
     "a\xed\xa0\x80"
     "b.h"},
    {"lone high surrogate last", u"pal\xdbff", "pal\xed\xaf\xbf"},
    {"lone low surrogate first", u"\xdc00x", "\xed\xb0\x80x"},
    {"last low surrogate", u"\xdfff", "\xed\xbf\xbf"},
    {"low before high: two lone ones", u"\xdc00\xd800",
     "\xed\xb0\x80\xed\xa0\x80"},
    {"two high surrogates", u"\xd800\xd800", "\xed\xa0\x80\xed\xa0\x80"},
    {"high, then a whole pair", u"\xd83d\xd83c\xdfae",
     "\xed\xa0\xbd\xf0\x9f\x8e\xae"},
};

TEST(Wtf8Test, EveryFormRoundTripsToTheSameUnits)
{
  for (const name_form& form : forms) {
    SCOPED_TRACE(form.name);
    EXPECT_EQ(wtf8_from_utf16(form.units), form.bytes);
    EXPECT_EQ(utf16_from_wtf8(form.bytes), form.units);
  }
}

// No such bytes come from the conversion above; each is told apart from a
// name, never read as another name's unit.
TEST(Wtf8Test, BytesNoFormHoldsBecomeReplacementCharacters)
{
  struct row {
    const char* name;
    std::string bytes;
    std::u16string units;
  };
  const row rows[] = {
      {"continuation byte alone",
       "a\x80"
       "b",
       u"a\ufffdb"},
      {"overlong NUL", "\xc0\x80", u"\ufffd\ufffd"},
      {"overlong slash in three bytes", "\xe0\x80\xaf", u"\ufffd\ufffd\ufffd"},
      {"cut three-byte form", "\xe2\x82", u"\ufffd\ufffd"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
      {"lead byte F5", "\xf5", u"\ufffd"},
      {"a pair as two three-byte forms", "\xed\xa0\x80\xed\xb0\x80",
       u"\xd800\ufffd"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(utf16_from_wtf8(r.bytes), r.units);
  }
}

}  // namespace
