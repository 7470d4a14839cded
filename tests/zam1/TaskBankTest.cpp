#include "common/Golden.h"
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

// A letter that looks alike in both scripts is written as it stands when its word shows the script
// (a word with a letter found only in Cyrillic is Russian, any other word Latin), and as its
// code point when it is of the other script: "{U+0410}{U+0412}{U+0421}" is a Cyrillic point name.
std::string Readable(const std::u16string &text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = i;
        while (end < text.size() && (IsLatin(text[end]) || IsCyrillic(text[end])))
            ++end;
        if (end == i) {
            out += AnsiString::FromUtf16(text.substr(i, 1)).ToUtf8();
            ++i;
            continue;
        }
        bool russian = false;
        for (size_t k = i; k < end; ++k)
            russian = russian || (IsCyrillic(text[k]) && !HasTwin(text[k]));
        for (size_t k = i; k < end; ++k) {
            const bool otherScript = HasTwin(text[k]) && IsCyrillic(text[k]) != russian;
            out += otherScript ? "{" + CodePoint(text[k]) + "}" : AnsiString::FromUtf16(text.substr(k, 1)).ToUtf8();
        }
        i = end;
    }
    return out;
}

std::vector<std::string> BankAsLines()
{
    std::vector<std::string> lines;
    for (int task = 1; task <= TaskCount; ++task) {
        lines.push_back("task " + std::to_string(task) + ", key " + std::to_string(Task(task).Key));
        for (Field field : kAllFields) {
            const std::string name = FieldName(field);
            lines.push_back(name + std::string(10 - name.size(), ' ') + "«" + Readable(Text16(task, field)) + "»");
        }
        lines.push_back("");
    }
    return lines;
}

// The whole bank against the fixture, letter for letter and blank for blank.
TEST(TaskBank, EveryTextAndKeyAsTheFixtureHasThem)
{
    ExpectLinesAsInFixture(BankAsLines(), TASKBANK_FIXTURE);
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

} // namespace
