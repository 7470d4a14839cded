#include "stats.h"

namespace report {

namespace {
double percent(int part, int whole)
{
    return whole > 0 ? 100.0 * part / whole : 0.0;
}
} // namespace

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

Stats computeStats(const QList<PupilResult> &pupils)
{
    Stats s;
    for (const PupilResult &p : pupils) {
        // No attempt: nothing to count.
        if (p.notStarted)
            continue;
        ++s.pupils;
        if (!p.finished())
            ++s.markCounts[0];
        else if (p.mark >= facts::LowestMark && p.mark <= facts::TopMark)
            ++s.markCounts[p.mark];
        for (int i = 0; i < facts::TaskCount; ++i) {
            switch (p.tasks[i]) {
            case TaskOutcome::Right: ++s.right[i]; break;
            case TaskOutcome::Wrong: ++s.wrong[i]; break;
            case TaskOutcome::Unanswered: ++s.unanswered[i]; break;
            }
        }
    }
    return s;
}

} // namespace report
