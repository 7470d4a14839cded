#include "zam1/TaskBank.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class Field { Topic, Question, Option1, Option2, Option3, Option4 };

// Short names keep the case tables readable.
constexpr Field T = Field::Topic;
constexpr Field Q = Field::Question;
constexpr Field O1 = Field::Option1;
constexpr Field O2 = Field::Option2;
constexpr Field O3 = Field::Option3;
constexpr Field O4 = Field::Option4;
constexpr Field kAllFields[] = {T, Q, O1, O2, O3, O4};

// Cyrillic letters that look like Latin ones, named after the Latin letter they look like.
constexpr char32_t CyrA = 0x0410;
constexpr char32_t CyrB = 0x0412;
constexpr char32_t CyrC = 0x0421;
constexpr char32_t CyrK = 0x041A;
constexpr char32_t CyrM = 0x041C;
constexpr char32_t CyrO = 0x041E;
constexpr char32_t CyrP = 0x0420;
constexpr char32_t CyrX = 0x0425;
constexpr char32_t Cyr_a = 0x0430;
constexpr char32_t Cyr_x = 0x0445;

const AnsiString &TextOf(const TTaskEntry &entry, Field field)
{
    switch (field) {
    case Field::Topic: return entry.Topic;
    case Field::Question: return entry.Question;
    case Field::Option1: return entry.Options[0];
    case Field::Option2: return entry.Options[1];
    case Field::Option3: return entry.Options[2];
    case Field::Option4: return entry.Options[3];
    }
    return entry.Topic;
}

const TTaskEntry &Task(int number) { return TaskBank(number - 1); }

std::u16string Text16(int task, Field field) { return TextOf(Task(task), field).ToUtf16(); }

std::string FieldName(Field field)
{
    switch (field) {
    case Field::Topic: return "topic";
    case Field::Question: return "question";
    default: return "option " + std::to_string(static_cast<int>(field) - 1);
    }
}

std::string Where(int task, Field field) { return "task " + std::to_string(task) + ", " + FieldName(field); }

std::string CodePoint(char32_t c)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

bool IsLatin(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsCyrillic(char16_t c) { return c >= 0x0400 && c <= 0x04FF; }

// Maps each Cyrillic look-alike to its Latin twin, so that a piece of text can be found
// whichever script its letters are in; the script itself is then checked by code point.
char16_t Fold(char16_t c)
{
    static constexpr struct { char16_t from, to; } kTwins[] = {
        {0x0410, u'A'}, {0x0412, u'B'}, {0x0415, u'E'}, {0x041A, u'K'}, {0x041C, u'M'}, {0x041D, u'H'},
        {0x041E, u'O'}, {0x0420, u'P'}, {0x0421, u'C'}, {0x0422, u'T'}, {0x0425, u'X'}, {0x0430, u'a'},
        {0x0435, u'e'}, {0x043E, u'o'}, {0x0440, u'p'}, {0x0441, u'c'}, {0x0443, u'y'}, {0x0445, u'x'},
        {0x0406, u'I'}, {0x0456, u'i'}, {0x0405, u'S'}, {0x0455, u's'}, {0x0408, u'J'}, {0x0458, u'j'},
    };
    for (const auto &twin : kTwins)
        if (twin.from == c)
            return twin.to;
    return c;
}

std::u16string Folded(std::u16string text)
{
    for (char16_t &c : text)
        c = Fold(c);
    return text;
}

bool HasTwin(char16_t c)
{
    static const std::u16string_view kLatinWithTwins = u"ACEHKMOPTXaceopxyijsIJS";
    return Fold(c) != c || kLatinWithTwins.find(c) != std::u16string_view::npos;
}

// Position of the first occurrence of piece in text, ignoring the script of look-alike letters.
size_t FindLoose(const std::u16string &text, std::string_view piece, size_t from = 0)
{
    return Folded(text).find(Folded(AnsiString::FromUtf8(piece).ToUtf16()), from);
}

struct LetterCase {
    int task;
    Field field;
    const char *piece;  // a piece of the text, found whatever script its letters are in
    int offset;         // which character of the piece is checked
    char32_t expected;
};

// Point names and variables: which are Latin and which are their Cyrillic look-alikes.
const LetterCase kLetterCases[] = {
    {1, Q, "ABC -", 0, CyrA}, {1, Q, "ABC -", 1, CyrB}, {1, Q, "ABC -", 2, CyrC},
    {1, Q, "C=90", 0, CyrC}, {1, Q, "A=60", 0, CyrA},
    {1, Q, "CD -", 0, 'C'}, {1, Q, "CD -", 1, 'D'}, {1, Q, "BC,", 0, 'B'}, {1, Q, "BC,", 1, 'C'}, {1, Q, "CD=6", 0, 'C'},
    {2, Q, "n-", 0, 'n'},
    {4, Q, "CDE C(", 0, CyrC}, {4, Q, "CDE C(", 1, 'D'}, {4, Q, "CDE C(", 2, 'E'}, {4, Q, "CDE C(", 4, 'C'},
    {4, Q, "D(4", 0, 'D'}, {4, Q, "E(1", 0, 'E'}, {4, Q, "DK", 0, 'D'}, {4, Q, "DK", 1, CyrK},
    {5, Q, "ABCD -", 0, CyrA}, {5, Q, "ABCD -", 1, CyrB}, {5, Q, "ABCD -", 2, CyrC}, {5, Q, "ABCD -", 3, 'D'},
    {5, Q, "BA ", 0, 'B'}, {5, Q, "BA ", 1, 'A'}, {5, Q, "BC||AD", 0, 'B'}, {5, Q, "BC||AD", 4, 'A'},
    {5, Q, "BC=6", 1, 'C'}, {5, Q, "AC=10", 0, 'A'}, {5, Q, "CD и", 0, 'C'},
    {6, Q, "ABCD -", 0, CyrA}, {6, Q, "ABCD -", 2, CyrC}, {6, Q, "ABCD -", 3, 'D'},
    {6, Q, ", O -", 2, CyrO}, {6, Q, ", K -", 2, CyrK}, {6, Q, "AO.", 0, CyrA}, {6, Q, "AO.", 1, CyrO},
    {6, Q, "DK  ", 0, 'D'}, {6, Q, "DK  ", 1, 'K'}, {6, Q, "AB и", 0, 'A'}, {6, Q, "AB и", 1, 'B'}, {6, Q, "AD.", 1, 'D'},
    {6, O1, "AB-", 0, 'A'}, {6, O1, "AB-", 1, 'B'}, {6, O4, "AD", 1, 'D'},
    {9, Q, "m{", 0, 'm'}, {9, Q, "n{", 0, 'n'}, {9, Q, "m*n", 0, 'm'}, {9, Q, "m*n", 2, 'n'},
    {10, Q, "CDK", 0, 'C'}, {10, Q, "CDK", 2, 'K'}, {10, Q, "KD=", 0, 'K'}, {10, Q, "CK=", 1, 'K'}, {10, Q, "DM", 1, 'M'},
    {11, Q, "AB -", 0, CyrA}, {11, Q, "AB -", 1, CyrB}, {11, Q, "A(1", 0, 'A'}, {11, Q, "B(3", 0, CyrB},
    {11, O1, "(x", 1, 'x'}, {11, O1, "(y", 1, 'y'}, {11, O2, "(x", 1, 'x'}, {11, O2, "(y", 1, 'y'},
    {11, O3, "(x", 1, Cyr_x}, {11, O3, "(y", 1, 'y'}, {11, O4, "(x", 1, 'x'}, {11, O4, "(y", 1, 'y'},
    {12, Q, "ABCD в", 0, CyrA}, {12, Q, "ABCD в", 1, CyrB}, {12, Q, "ABCD в", 2, CyrC}, {12, Q, "ABCD в", 3, 'D'},
    {12, Q, "(BC||AD)", 1, CyrB}, {12, Q, "(BC||AD)", 2, CyrC}, {12, Q, "(BC||AD)", 5, CyrA}, {12, Q, "(BC||AD)", 6, 'D'},
    {12, Q, "AB=6", 0, CyrA}, {12, Q, "AB=6", 1, CyrB}, {12, Q, "BD п", 0, CyrB}, {12, Q, "BD п", 1, 'D'},
    {12, Q, "AB,", 1, CyrB}, {12, Q, "BD=8", 1, 'D'},
    {12, O1, "пи", 0, 0x043F}, {12, O1, "пи", 1, 0x0438},
    {13, Q, "ABCD -", 0, CyrA}, {13, Q, "ABCD -", 3, 'D'}, {13, Q, "AB=a", 0, 'A'}, {13, Q, "AB=a", 3, 'a'},
    {13, Q, "AD=b", 1, 'D'}, {13, Q, "AD=b", 3, 'b'}, {13, Q, "a и b", 0, 'a'}, {13, Q, "a и b", 4, 'b'},
    {13, Q, "KM,", 0, 'K'}, {13, Q, "KM,", 1, 'M'}, {13, Q, "K -", 0, CyrK}, {13, Q, "M д", 0, CyrM},
    {13, Q, "BD в", 0, 'B'}, {13, Q, "точки B", 6, CyrB},
    {13, O1, "4a", 1, 'a'}, {13, O1, "4b", 1, 'b'}, {13, O3, "2b", 1, 'b'},
    {14, Q, "ABC,", 0, CyrA}, {14, Q, "ABC,", 1, CyrB}, {14, Q, "ABC,", 2, CyrC},
    {14, Q, ", D п", 2, 'D'}, {14, Q, "AB,", 0, 'A'}, {14, Q, ", E п", 2, 'E'}, {14, Q, "BC, т", 0, 'B'},
    {14, Q, "DE||", 1, 'E'}, {14, Q, "| AC,", 2, 'A'}, {14, Q, "DBE", 1, 'B'}, {14, Q, "ADEC", 3, 'C'},
    {14, Q, "DE=7", 0, 'D'}, {14, Q, "AC.", 0, CyrA}, {14, Q, "AC.", 1, CyrC},
    {15, Q, "MP -", 0, CyrM}, {15, Q, "MP -", 1, CyrP}, {15, Q, ", O -", 2, CyrO}, {15, Q, "K п", 0, CyrK},
    {15, Q, "OM=OK=MK", 0, CyrO}, {15, Q, "OM=OK=MK", 1, CyrM}, {15, Q, "OM=OK=MK", 4, CyrK},
    {15, Q, "OM=OK=MK", 6, CyrM}, {15, Q, "OM=OK=MK", 7, CyrK},
    {15, Q, "PKO", 0, CyrP}, {15, Q, "PKO", 1, CyrK}, {15, Q, "PKO", 2, CyrO},
    {16, Q, "AB -", 0, CyrA}, {16, Q, "AB -", 1, CyrB}, {16, Q, "AC п", 0, CyrA}, {16, Q, "AC п", 1, CyrC},
    {16, Q, "точке D", 6, 'D'}, {16, Q, "A-D-C", 0, CyrA}, {16, Q, "A-D-C", 2, 'D'}, {16, Q, "A-D-C", 4, CyrC},
    {16, Q, "AD,", 0, CyrA}, {16, Q, "AD,", 1, 'D'}, {16, Q, "AB=6", 1, CyrB}, {16, Q, "CD=5", 0, CyrC}, {16, Q, "CD=5", 1, 'D'},
    {20, Q, "ACB -", 0, CyrA}, {20, Q, "ACB -", 1, CyrC}, {20, Q, "ACB -", 2, CyrB}, {20, Q, ". O -", 2, CyrO},
    {20, Q, "AB=m, a", 0, CyrA}, {20, Q, "AB=m, a", 1, CyrB}, {20, Q, "AB=m, a", 3, 'm'}, {20, Q, "AB=m, a", 6, Cyr_a},
    {20, Q, "ACB=a", 0, CyrA}, {20, Q, "ACB=a", 2, CyrB}, {20, Q, "ACB=a", 4, 'a'},
    {20, O1, "m/", 0, 'm'}, {20, O2, "sina", 3, 'a'}, {20, O4, "(a/2)", 1, 'a'},
    {23, Q, "ABC,", 0, CyrA}, {23, Q, "ABC,", 1, CyrB}, {23, Q, "ABC,", 2, CyrC}, {23, Q, "C=90", 0, CyrC},
    {23, Q, "BC=8", 0, CyrB}, {23, Q, "BC=8", 1, CyrC}, {23, Q, "AB=10", 0, CyrA}, {23, Q, "AB=10", 1, CyrB},
    {23, Q, "CD -", 0, CyrC}, {23, Q, "CD -", 1, 'D'}, {23, Q, "BDC", 0, 'B'}, {23, Q, "BDC", 2, 'C'},
    {23, Q, "ADC", 0, 'A'}, {23, Q, "ADC", 2, 'C'},
    {24, Q, "2x+y", 1, Cyr_x}, {24, Q, "2x+y", 3, 'y'}, {24, Q, "x-y+8", 0, 'x'}, {24, Q, "x-y+8", 2, 'y'},
    {24, Q, "ABC,", 0, CyrA}, {24, Q, "ABC,", 1, CyrB}, {24, Q, "ABC,", 2, CyrC},
    {24, Q, "где A и B", 4, CyrA}, {24, Q, "где A и B", 8, CyrB},
    {24, Q, "OX,", 0, CyrO}, {24, Q, "OX,", 1, CyrX}, {24, Q, "C - т", 0, CyrC},
    {25, Q, "ABCD -", 0, CyrA}, {25, Q, "ABCD -", 1, CyrB}, {25, Q, "ABCD -", 2, CyrC}, {25, Q, "ABCD -", 3, 'D'},
    {25, Q, "AB=a", 0, 'A'}, {25, Q, "AB=a", 3, 'a'}, {25, Q, "AD=b", 1, 'D'}, {25, Q, "AD=b", 3, 'b'},
    {25, Q, "MK,", 0, 'M'}, {25, Q, "MK,", 1, 'K'}, {25, Q, "M -", 0, CyrM}, {25, Q, "CD и", 0, CyrC}, {25, Q, "CD и", 1, 'D'},
    {25, Q, "BK:KC", 0, CyrB}, {25, Q, "BK:KC", 1, CyrK}, {25, Q, "BK:KC", 3, CyrK}, {25, Q, "BK:KC", 4, CyrC},
    {25, O2, "-1/2a", 4, 'a'}, {25, O4, "3b", 1, 'b'},
};

TEST(TaskBankScript, LookAlikeLettersKeepTheirScript)
{
    for (const LetterCase &c : kLetterCases) {
        SCOPED_TRACE(Where(c.task, c.field) + ", \"" + c.piece + "\" letter " + std::to_string(c.offset));
        const std::u16string text = Text16(c.task, c.field);
        const size_t at = FindLoose(text, c.piece);
        ASSERT_NE(at, std::u16string::npos) << "piece not in the text";
        EXPECT_EQ(CodePoint(text[at + static_cast<size_t>(c.offset)]), CodePoint(c.expected));
    }
}

TEST(TaskBankScript, FunctionNamesAreLatin)
{
    for (int task = 1; task <= TaskCount; ++task)
        for (Field field : kAllFields) {
            const std::u16string text = Text16(task, field);
            const std::u16string folded = Folded(text);
            for (std::u16string_view name : {u"sqrt", u"sin"})
                for (size_t at = folded.find(name); at != std::u16string::npos; at = folded.find(name, at + 1))
                    EXPECT_EQ(text.substr(at, name.size()), name) << Where(task, field);
        }
}

// A word that holds a letter found in only one script must be wholly in that script:
// a Latin look-alike inside a Russian word, or a Cyrillic one inside "sina", is a typo.
// Point names such as "СDE" mix scripts on purpose, but consist only of letters that have twins.
TEST(TaskBankScript, WordsDoNotMixScripts)
{
    for (int task = 1; task <= TaskCount; ++task)
        for (Field field : kAllFields) {
            const std::u16string text = Text16(task, field);
            size_t i = 0;
            while (i < text.size()) {
                if (!IsLatin(text[i]) && !IsCyrillic(text[i])) {
                    ++i;
                    continue;
                }
                size_t end = i;
                while (end < text.size() && (IsLatin(text[end]) || IsCyrillic(text[end])))
                    ++end;
                const std::u16string word = text.substr(i, end - i);
                bool onlyCyrillic = false, onlyLatinSmall = false, allCyrillic = true, allLatin = true;
                for (char16_t c : word) {
                    onlyCyrillic = onlyCyrillic || (IsCyrillic(c) && !HasTwin(c));
                    onlyLatinSmall = onlyLatinSmall || (c >= u'a' && c <= u'z' && !HasTwin(c));
                    allCyrillic = allCyrillic && IsCyrillic(c);
                    allLatin = allLatin && IsLatin(c);
                }
                const std::string shown = AnsiString::FromUtf16(word).ToUtf8();
                if (onlyCyrillic) {
                    EXPECT_TRUE(allCyrillic) << Where(task, field) << ": \"" << shown << "\" has a Latin letter";
                }
                if (onlyLatinSmall) {
                    EXPECT_TRUE(allLatin) << Where(task, field) << ": \"" << shown << "\" has a Cyrillic letter";
                }
                i = end;
            }
        }
}

TEST(TaskBankScript, TopicsHaveNoLatinLetters)
{
    for (int task = 1; task <= TaskCount; ++task)
        for (char16_t c : Text16(task, T))
            EXPECT_FALSE(IsLatin(c)) << Where(task, T) << ": " << CodePoint(c);
}

// Blanks are shown as they stand, so doubled ones must survive exactly where they are.
TEST(TaskBankBlanks, DoubleBlanksStandWhereTheyAre)
{
    struct Case { int task; std::vector<const char *> pieces; };
    const Case kDoubled[] = {
        {1, {"если  угол"}},
        {4, {"2),  D", "3),  E"}},
        {6, {"DK  через"}},
        {9, {"7}  и"}},
        {10, {"см,  CK"}},
        {14, {"^2),  площадь"}},
        {23, {"ADC  ."}},
    };
    for (int task = 1; task <= TaskCount; ++task)
        for (Field field : kAllFields) {
            SCOPED_TRACE(Where(task, field));
            const std::u16string text = Text16(task, field);
            std::vector<const char *> expected;
            if (field == Q)
                for (const Case &c : kDoubled)
                    if (c.task == task)
                        expected = c.pieces;
            int doubles = 0;
            for (size_t at = text.find(u"  "); at != std::u16string::npos; at = text.find(u"  ", at + 1))
                ++doubles;
            EXPECT_EQ(doubles, static_cast<int>(expected.size()));
            EXPECT_EQ(text.find(u"   "), std::u16string::npos);
            for (const char *piece : expected)
                EXPECT_NE(FindLoose(text, piece), std::u16string::npos) << "\"" << piece << "\"";
        }
}

TEST(TaskBankBlanks, OnlyQuestionTwelveEndsWithABlank)
{
    for (int task = 1; task <= TaskCount; ++task)
        for (Field field : kAllFields) {
            SCOPED_TRACE(Where(task, field));
            const std::u16string text = Text16(task, field);
            ASSERT_FALSE(text.empty());
            EXPECT_NE(text.front(), u' ');
            EXPECT_EQ(text.back() == u' ', task == 12 && field == Q);
        }
    const std::u16string question12 = Text16(12, Q);
    EXPECT_EQ(question12.substr(question12.size() - 3), u"ю. ");
}

TEST(TaskBankOptions, OnlyTaskOneCarriesLabels)
{
    const char16_t kLabels[] = {0x0430, 0x0431, 0x0432, 0x0433};  // а б в г
    for (int k = 0; k < 4; ++k) {
        const std::u16string option = Task(1).Options[k].ToUtf16();
        ASSERT_GE(option.size(), 4u) << "task 1, option " << k + 1;
        EXPECT_EQ(CodePoint(option[0]), CodePoint(kLabels[k])) << "task 1, option " << k + 1;
        EXPECT_EQ(option.substr(1, 2), u") ") << "task 1, option " << k + 1;
    }
    // Bare options: no label, and no blank at all.
    for (int task = 2; task <= TaskCount; ++task)
        for (Field field : {O1, O2, O3, O4})
            EXPECT_EQ(Text16(task, field).find(u' '), std::u16string::npos) << Where(task, field);
}

TEST(TaskBankOptions, OnlyTaskFourRepeatsAnOption)
{
    const TTaskEntry &task4 = Task(4);
    EXPECT_EQ(task4.Options[0], AnsiString("6"));
    EXPECT_EQ(task4.Options[3], AnsiString("6"));
    EXPECT_EQ(task4.Key, 2);
    EXPECT_FALSE(task4.Options[1] == AnsiString("6"));

    for (int task = 1; task <= TaskCount; ++task)
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                if (!(task == 4 && i == 0 && j == 3)) {
                    EXPECT_FALSE(Task(task).Options[i] == Task(task).Options[j])
                        << "task " << task << ": options " << i + 1 << " and " << j + 1;
                }
}

TEST(TaskBankShape, LengthsAreWithinBounds)
{
    struct Bounds { Field field; int min, max; };
    const Bounds kBounds[] = {{T, 11, 41}, {Q, 50, 172}, {O1, 1, 18}, {O2, 1, 18}, {O3, 1, 18}, {O4, 1, 18}};
    for (int task = 1; task <= TaskCount; ++task)
        for (const Bounds &b : kBounds) {
            const int length = TextOf(Task(task), b.field).Length();
            EXPECT_GE(length, b.min) << Where(task, b.field);
            EXPECT_LE(length, b.max) << Where(task, b.field);
        }
}

TEST(TaskBankShape, TopicIsNumberBlankAndParenthesis)
{
    for (int task = 1; task <= TaskCount; ++task) {
        const std::string topic = Task(task).Topic.Bytes();
        const std::string head = std::to_string(task) + " (";
        EXPECT_EQ(topic.substr(0, head.size()), head) << "task " << task;
        EXPECT_EQ(topic.back(), ')') << "task " << task;
    }
}

TEST(TaskBankShape, KeysNameAnOption)
{
    for (int task = 1; task <= TaskCount; ++task) {
        EXPECT_GE(Task(task).Key, 1) << "task " << task;
        EXPECT_LE(Task(task).Key, 4) << "task " << task;
    }
    // R = m/(2*sin a) for an inscribed angle a on a chord m.
    EXPECT_EQ(Task(20).Key, 2);
    EXPECT_EQ(Task(20).Options[1], AnsiString("m/(2*sina)"));
}

TEST(TaskBankEncoding, EveryCharacterExistsInWindows1251)
{
    for (int task = 1; task <= TaskCount; ++task)
        for (Field field : kAllFields) {
            SCOPED_TRACE(Where(task, field));
            const AnsiString &text = TextOf(Task(task), field);
            // No task text has a real question mark, so any "?" is a lost character.
            EXPECT_EQ(text.Bytes().find('?'), std::string::npos);
            const std::u16string unicode = text.ToUtf16();
            EXPECT_EQ(static_cast<int>(unicode.size()), text.Length());
            EXPECT_EQ(AnsiString::FromUtf16(unicode), text);
        }
}

// The tricky texts in full, against their UTF-8 form.
TEST(TaskBankEncoding, RoundTripToUtf8)
{
    struct Case { int task; Field field; const char *utf8; };
    const Case kCases[] = {
        {1, O1, "а) 9*sqrt(3)"},
        {4, Q, "Дан треугольник СDE C(-5; 2),  D(4; 3),  E(1; -4). Найдите медиану DК"},
        {11, O3, "(х+2)^2+(y-1)^2=10"},
        {12, Q, "Трапеция АВСD вписана в окружность (ВС||АD), АВ=6 см, а ВD перпендикулярен АВ, ВD=8 см. Найдите площадь круга, ограниченного этой окружностью. "},
        {12, O1, "24*пи"},
        {24, Q, "Даны уравнения двух прямых: 2х+y+1=0 и x-y+8=0. Найдите площадь треугольника АВС, где А и В - точки пересечения прямых с осью ОХ, а С - точка пересечения этих прямых."},
    };
    for (const Case &c : kCases) {
        EXPECT_EQ(TextOf(Task(c.task), c.field).ToUtf8(), c.utf8) << Where(c.task, c.field);
        EXPECT_EQ(TextOf(Task(c.task), c.field), AnsiString(c.utf8)) << Where(c.task, c.field);
    }
}

} // namespace
