#pragma once

#include "facts/Facts.h"
#include "reading/pupilrows.h"
#include "reading/format.h"

#include <array>

namespace report {

// How a task was answered by a class.
struct AnswerCounts {
    int right = 0, wrong = 0, unanswered = 0;
};
// Per task (0-based), over the pupils given.
std::array<AnswerCounts, facts::TaskCount> countAnswers(PupilRows pupils);

// What the charts show, counted over the pupils on screen.
struct Stats {
    int pupils = 0;
    // Index is the mark, LowestMark to TopMark; 0 counts pupils who never finished, who have no mark.
    std::array<int, facts::TopMark + 1> markCounts{};
    std::array<int, facts::TaskCount> right{};
    std::array<int, facts::TaskCount> wrong{};
    std::array<int, facts::TaskCount> unanswered{};

    // Percent of pupils, 0 when there are none; task is 1-based.
    double rightPercent(int task) const;
    double wrongPercent(int task) const;
    double unansweredPercent(int task) const;
};

Stats computeStats(PupilRows pupils);

} // namespace report
