/*
 * Checks the task texts and the results file names that the facts functions build, against literal
 * values and against item texts put together again from number and topic.
 */
#include "facts/Facts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(Facts, TopicIsTheItemWithoutNumberAndBrackets)
{
    EXPECT_EQ(facts::TaskTopic(1), "Элементы прямоугольного треугольника");
    EXPECT_EQ(facts::TaskTopic(25), "Векторы");
    std::set<std::string_view> topics;
    for (int n = 1; n <= facts::TaskCount; ++n) {
        // Rebuilds the item from its parts: task 25 must read "25 (Векторы)".
        const std::string item = std::to_string(n) + " (" + std::string(facts::TaskTopic(n)) + ")";
        EXPECT_EQ(facts::TaskItemText(n), item);
        topics.insert(facts::TaskTopic(n));
    }
    EXPECT_EQ(topics.size(), 18u) << "the 25 tasks cover 18 topics";
    // Numbers on both sides of the range 1 to 25 give an empty text, and past its end the key is
    // 0.
    EXPECT_EQ(facts::TaskItemText(0), "");
    EXPECT_EQ(facts::TaskItemText(26), "");
    EXPECT_EQ(facts::TaskKey(26), 0);
}

TEST(Facts, ResultsFileNames)
{
    // Copy 0 adds no number to the name. Each replaced character becomes one underscore, so the
    // lengths of the fields stay the same.
    struct Case {
        const char *name, *surname, *cls;
        int copy;
        const char *expected;
    } cases[] = {
        {"Мария", "Кузнецова", "9Б", 0, "Мария_Кузнецова_-_9Б.txt"},
        {"Мария", "Кузнецова", "9Б", 1, "Мария_Кузнецова_-_9Б.1.txt"},
        {"Мария", "Кузнецова", "9Б", 12, "Мария_Кузнецова_-_9Б.12.txt"},
        {"a/b", "c\\d", "e:f*g?", 0, "a_b_c_d_-_e_f_g_.txt"},
        {"\"<", ">|", "\t\x1f", 0, "______-___.txt"},
        {".hidden", "Иванов", "9А", 0, "_hidden_Иванов_-_9А.txt"},
        {"..", "..", "..", 0, "_._.._-_...txt"},
        {"Ан.на", ".Ив", "9.", 0, "Ан.на_.Ив_-_9..txt"}, // only the very first dot would hide the file
    };
    for (const Case &c : cases)
        EXPECT_EQ(facts::ResultsFileName(c.name, c.surname, c.cls, c.copy), c.expected) << c.name;
}

} // namespace
