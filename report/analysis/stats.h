#pragma once

#include "reading/format.h"

#include <array>

namespace report {

// What the charts show, counted over the pupils on screen.
struct Stats {
    int pupils = 0;
    std::array<int, 6> markCounts{}; // index is the mark; 0 counts pupils who never finished
    std::array<int, TaskCount> right{};
    std::array<int, TaskCount> wrong{};
    std::array<int, TaskCount> unanswered{};

    // Percent of pupils, 0 when there are none; task is 1-based.
    double rightPercent(int task) const;
    double wrongPercent(int task) const;
    double unansweredPercent(int task) const;
};

Stats computeStats(const QList<PupilResult> &pupils);

} // namespace report
