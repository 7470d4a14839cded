// Single-byte text, short strings and integer formatting.
#include "rtl/AnsiString.h"
#include "rtl/ShortString.h"
#include "rtl/SysUtils.h"

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// Bytes as "D2 E5 F1 F2", so that a failure shows what was produced.
std::string Hex(const std::string &bytes)
{
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        if (!out.empty())
            out += ' ';
        out += buf;
    }
    return out;
}

std::string Hex(const AnsiString &s) { return Hex(s.Bytes()); }

} // namespace

TEST(rtlAnsiString, LiteralsBecomeWindows1251Bytes)
{
    EXPECT_EQ(Hex(AnsiString("Тест")), "D2 E5 F1 F2");
    EXPECT_EQ(Hex(AnsiString("Ёё№")), "A8 B8 B9");
    EXPECT_EQ(AnsiString("9Б; x=1").Bytes(), "9\xC1; x=1");
    EXPECT_EQ(AnsiString("Тест").Length(), 4);
}

// Whatever the entry point (a literal, UTF-8, or UTF-16 as the window layer hands it over), a
// character that Windows-1251 cannot hold becomes exactly one "?", and the real SUB control
// character, which the converter also uses as its own marker, stays itself.
TEST(rtlAnsiString, EachUnmappableCodePointBecomesOneQuestionMark)
{
    struct Case {
        const char *label;
        const char *utf8;
        const char *expected;
    };
    const Case cases[] = {
        {"emoji outside the basic plane", "a😀b", "a?b"},
        {"two emoji in a row", "😀😀", "??"},
        {"Chinese", "中文", "??"},
        {"combining accent after a letter: one letter, composed", "e\u0301", "?"},
        {"combining accent after a letter that takes none", "\u0436\u0301", "\xE6?"},
        {"a combining mark alone", "\u0306", "?"},
        {"precomposed e acute", "é", "?"},
        {"between Cyrillic letters", "Ж😀Ж", "\xC6?\xC6"},
        {"a real SUB alone", "a\x1A" "b", "a\x1A" "b"},
        {"a real SUB beside unmappable ones", "\x1A😀\x1A中", "\x1A?\x1A?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string expected = c.expected;
        EXPECT_EQ(Hex(AnsiString(c.utf8)), Hex(expected));
        EXPECT_EQ(Hex(AnsiString::FromUtf8(c.utf8)), Hex(expected));
        EXPECT_EQ(Hex(AnsiString::FromUtf16(QString::fromUtf8(c.utf8).toStdU16String())), Hex(expected));
    }
}

// A Cyrillic letter typed as base and combining mark is the code page's letter, so that one name
// is one name however it was typed.
TEST(rtlAnsiString, DecomposedLettersAreComposedFirst)
{
    struct Case {
        const char *label;
        const char16_t *utf16;
        const char *expected;
    };
    const Case cases[] = {
        {"short i", u"\u0438\u0306", "\xE9"},
        {"capital short I", u"\u0418\u0306", "\xC9"},
        {"yo", u"\u0435\u0308", "\xB8"},
        {"capital Yo", u"\u0415\u0308", "\xA8"},
        {"Андрей in a name", u"\u0410\u043D\u0434\u0440\u0435\u0438\u0306", "\xC0\xED\xE4\xF0\xE5\xE9"},
        {"the composed letter stays", u"\u0439", "\xE9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Hex(AnsiString::FromUtf16(c.utf16)), Hex(std::string(c.expected)));
        EXPECT_EQ(Hex(AnsiString::FromUtf8(QString::fromStdU16String(c.utf16).toStdString())), Hex(std::string(c.expected)));
    }
}

TEST(rtlAnsiString, BrokenUnicodeInputBecomesQuestionMarks)
{
    std::u16string loneSurrogate = u"a";
    loneSurrogate += char16_t(0xD800);
    loneSurrogate += u"b";
    EXPECT_EQ(AnsiString::FromUtf16(loneSurrogate).Bytes(), "a?b");
    EXPECT_EQ(AnsiString::FromUtf8("a\xFF" "b").Bytes(), "a?b");
}

// Every byte of the upper half but 0x98 is a character of the code page and must come back
// unchanged through Unicode, the way text travels to a window and back.
TEST(rtlAnsiString, UpperHalfRoundTripsThroughUnicode)
{
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (b == 0x98)
            continue;
        SCOPED_TRACE("byte " + Hex(std::string(1, char(b))));
        const AnsiString s = AnsiString::FromBytes(std::string(1, char(b)));
        const std::u16string u = s.ToUtf16();
        ASSERT_EQ(u.size(), 1u);
        EXPECT_NE(u[0], u'\uFFFD');
        EXPECT_NE(u[0], u'?');
        EXPECT_EQ(AnsiString::FromUtf16(u), s);
        EXPECT_EQ(AnsiString::FromUtf8(s.ToUtf8()), s);
    }
}

// 0x98 is the one position that Windows-1251 leaves unassigned; the converter maps it to the C1
// control U+0098. C1 controls are invisible and have no place in the code page: text coming from
// Unicode leaves them all out, so that a pasted one can never reach a file as a control byte.
TEST(rtlAnsiString, C1ControlsAreLeftOut)
{
    const AnsiString s = AnsiString::FromBytes("\x98");
    EXPECT_EQ(s.ToUtf16(), std::u16string(1, char16_t(0x0098)));
    EXPECT_EQ(AnsiString::FromUtf16(s.ToUtf16()).Bytes(), "");
    for (char16_t c = 0x80; c <= 0x9F; ++c) {
        SCOPED_TRACE("U+00" + Hex(std::string(1, char(c))));
        EXPECT_EQ(Hex(AnsiString::FromUtf16(u"\u0416" + std::u16string(1, c) + u"x")), "C6 78");
        EXPECT_EQ(Hex(AnsiString::FromUtf8(QString(QChar(c)).toStdString() + "x")), "78");
    }
    // The letters beside them in Unicode stay.
    EXPECT_EQ(Hex(AnsiString::FromUtf16(u"\u00A0\u007F")), "A0 7F");
}

// The code page is built in from the toolkit's converter: it must still say what the converter
// says, for every byte and for every character of the basic plane. What it cannot hold becomes
// "?", also the invisible characters that the converter drops without a mark; C1 controls go.
TEST(rtlAnsiString, AgreesWithTheToolkitsConverterEverywhere)
{
    QStringDecoder decoder("windows-1251");
    QStringEncoder encoder("windows-1251");
    ASSERT_TRUE(decoder.isValid() && encoder.isValid());
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, char(b));
        EXPECT_EQ(QString::fromStdU16String(AnsiString::FromBytes(byte).ToUtf16()), decoder.decode(QByteArray::fromStdString(byte)))
            << "byte " << Hex(byte);
        decoder.resetState();
    }
    int differing = 0;
    for (char32_t cp = 1; cp <= 0xFFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const QString one{QChar(char16_t(cp))};
        std::string expected = QByteArray(encoder.encode(one)).toStdString();
        encoder.resetState();
        if ((expected == "\x1A" && cp != 0x1A) || expected.empty())
            expected = "?";
        if (cp >= 0x80 && cp <= 0x9F)
            expected.clear(); // C1 controls are left out, as above
        const std::string got = AnsiString::FromUtf16(one.toStdU16String()).Bytes();
        if (got != expected && ++differing <= 5)
            ADD_FAILURE() << "U+" << std::hex << unsigned(cp) << ": " << Hex(got) << " instead of " << Hex(expected);
    }
    EXPECT_EQ(differing, 0);
}

TEST(rtlAnsiString, SubStringCountsFromOneAndStaysInside)
{
    const AnsiString s("Привет");
    struct Case {
        int index, count;
        const char *expected;
    };
    const Case cases[] = {
        {1, 3, "При"}, {4, 3, "вет"}, {6, 1, "т"},   {4, 100, "вет"}, {7, 1, ""},
        {100, 1, ""},  {1, 0, ""},    {2, -1, ""},   {0, 2, "Пр"},    {-5, 3, "При"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("SubString(" + std::to_string(c.index) + ", " + std::to_string(c.count) + ")");
        EXPECT_EQ(Hex(s.SubString(c.index, c.count)), Hex(AnsiString(c.expected)));
    }
    EXPECT_TRUE(AnsiString().SubString(1, 1).IsEmpty());
    EXPECT_EQ(s[1], 0xCF); // "П"
    EXPECT_EQ(s[6], 0xF2); // "т"
}

TEST(rtlShortString, KeepsAtMostTwentyBytes)
{
    struct Case {
        const char *label;
        const char *text;
        const char *stored;
    };
    const Case cases[] = {
        {"longer text keeps its first 20", "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst"},
        {"exactly 20", "abcdefghijklmnopqrst", "abcdefghijklmnopqrst"},
        {"empty", "", ""},
        {"Cyrillic counts one byte a letter", "Александра-Константиновна", "Александра-Константи"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ShortString<20> s;
        s = AnsiString(c.text);
        EXPECT_EQ(Hex(s.Str()), Hex(AnsiString(c.stored)));
        EXPECT_EQ(s.Length(), AnsiString(c.stored).Length());
    }
    // The 20th Cyrillic letter is in; a UTF-8 count would have stopped at the 10th.
    EXPECT_EQ(ShortString<20>(AnsiString("Александра-Константиновна")).Length(), 20);
}

TEST(rtlShortString, ShorterTextReplacesLongerCompletely)
{
    ShortString<20> s = AnsiString("Константинопольская");
    s = AnsiString("Ия");
    EXPECT_EQ(Hex(s.Str()), Hex(AnsiString("Ия")));
}

TEST(rtlStripControlCharacters, LeavesOutCodesBelowBlankAndDelete)
{
    struct Case {
        std::string bytes, kept;
    };
    const Case cases[] = {
        {"", ""},
        {"\t", ""},
        {"a\tb", "ab"},
        {std::string("\x00\x01\x1A\x1B\x1F\x7F", 6), ""},
        {" !~", " !~"},                      // the printable neighbours stay
        {"\x80\x98\x9F\xA0\xFF", "\x80\x98\x9F\xA0\xFF"}, // letters of the code page, whatever Unicode says of the codes
        {"\xC8\x1B\xE2\xE0\xED", "\xC8\xE2\xE0\xED"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Hex(c.bytes));
        EXPECT_EQ(Hex(StripControlCharacters(AnsiString::FromBytes(c.bytes))), Hex(c.kept));
    }
}

TEST(rtlIntToStr, PlainDecimal)
{
    struct Case {
        std::int64_t value;
        const char *text;
    };
    const Case cases[] = {
        {0, "0"},
        {7, "7"},
        {25, "25"},
        {-1, "-1"},
        {-25, "-25"},
        {std::numeric_limits<std::int32_t>::max(), "2147483647"},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IntToStr(c.value).Bytes(), c.text);
}
