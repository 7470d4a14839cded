// Comparing what a test produced, line by line, with a fixture file a person can read and review.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Lines of the fixture that start with "#" explain it and are not compared. On a difference the
// lines as they stand are written beside the test (the fixture's name with ".actual"), to compare
// or to take over once the change is meant.
inline void ExpectLinesAsInFixture(const std::vector<std::string> &actual, const std::string &fixture)
{
    std::ifstream in(fixture, std::ios::binary);
    ASSERT_TRUE(in) << fixture;
    std::vector<std::string> expected;
    std::vector<int> fixtureLine; // where each compared line stands in the fixture
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.rfind("#", 0) != 0) {
            expected.push_back(line);
            fixtureLine.push_back(number);
        }
    }
    if (actual == expected)
        return;
    const std::string written = std::filesystem::path(fixture).stem().string() + ".actual.txt";
    std::ofstream out(written, std::ios::binary);
    for (const std::string &line : actual)
        out << line << "\n";
    int shown = 0;
    for (size_t i = 0; i < std::max(actual.size(), expected.size()) && shown < 10; ++i) {
        const std::string a = i < actual.size() ? actual[i] : "<none>", e = i < expected.size() ? expected[i] : "<none>";
        if (a != e) {
            ADD_FAILURE() << "fixture line " << (i < fixtureLine.size() ? fixtureLine[i] : number + 1) << "\n  now:     " << a
                          << "\n  fixture: " << e;
            ++shown;
        }
    }
    ADD_FAILURE() << "as it stands now: " << std::filesystem::absolute(written).string();
}
