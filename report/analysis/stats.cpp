/*
 * Counts a class's marks and its answers per task for the charts, and gives the answers as
 * percentages of the pupils. computeStats counts the marks itself and leaves the answers to
 * countAnswers, which analyseItems uses as well.
 */
#include "stats.h"

namespace report {

namespace {
// Starting with 100.0 keeps the division in floating point: 1 of 8 gives 12.5.
double percent(int part, int whole)
{
    return whole > 0 ? 100.0 * part / whole : 0.0;
}
} // namespace

// The range of task is not checked here; it must lie from 1 to TaskCount.
double Stats::rightPercent(int task) const
{
    return percent(right[task - 1], pupils);
}

double Stats::wrongPercent(int task) const
{
    return percent(wrong[task - 1], pupils);
}

double Stats::unansweredPercent(int task) const
{
    return percent(unanswered[task - 1], pupils);
}

std::array<AnswerCounts, facts::TaskCount> countAnswers(PupilRows pupils)
{
    std::array<AnswerCounts, facts::TaskCount> counts{};
    for (const PupilResult &p : pupils) {
        for (int i = 0; i < facts::TaskCount; ++i) {
            switch (p.tasks[i]) {
            case TaskOutcome::Right: ++counts[i].right; break;
            case TaskOutcome::Wrong: ++counts[i].wrong; break;
            case TaskOutcome::Unanswered: ++counts[i].unanswered; break;
            }
        }
    }
    return counts;
}

Stats computeStats(PupilRows pupils)
{
    Stats s;
    for (const PupilResult &p : pupils) {
        // No attempt: nothing to count.
        if (p.notStarted)
            continue;
        ++s.pupils;
        // A finished pupil whose mark is out of range still counts in pupils but in no mark's
        // column.
        if (!p.finished())
            ++s.markCounts[0];
        else if (p.mark >= facts::LowestMark && p.mark <= facts::TopMark)
            ++s.markCounts[p.mark];
    }
    const auto counts = countAnswers(pupils);
    for (int i = 0; i < facts::TaskCount; ++i) {
        s.right[i] = counts[i].right;
        s.wrong[i] = counts[i].wrong;
        s.unanswered[i] = counts[i].unanswered;
    }
    return s;
}

} // namespace report
