// The summary's, the charts' and the shares' figures kept as rows come, go and change: counts,
// sums and counts per value, so that neither a mean nor a median needs a pass over the pupils.
// The discrimination index needs the pupils in order and is not kept here. Pure data; no widgets.
#pragma once

#include "analysis/items.h"
#include "analysis/stats.h"
#include "analysis/summary.h"

#include <map>

namespace report {

// What the figures take of one attempt, small enough to keep one for every row.
struct TallyEntry {
    qint64 seconds = -1;
    quint32 right = 0, wrong = 0; // a bit per task (task 1 the lowest); neither bit: unanswered
    qint16 mark = 0; // 0 to 5
    qint16 solved = 0, correct = 0; // at most TaskCount
    bool notStarted = false;
    bool finished = false;

    static TallyEntry of(const PupilResult &attempt);
    friend bool operator==(const TallyEntry &, const TallyEntry &) = default;
};

class RunningTally {
public:
    void add(const TallyEntry &e) { count(e, 1); }
    void remove(const TallyEntry &e) { count(e, -1); }
    void clear() { *this = RunningTally(); }

    // summarize() of the attempts counted.
    Summary summary() const;
    // computeStats() of them.
    Stats stats() const;
    // analyseItems(…, ItemScope::All) of them without the discrimination index (and so without
    // the remarks that rest on it): the counts, the facility and the topics.
    ItemAnalysis shares() const;

private:
    void count(const TallyEntry &e, int by);
    using Counts = std::map<qint64, int>; // value → how many
    static void bump(Counts &counts, qint64 value, int by);
    static std::optional<double> medianOf(const Counts &counts, qint64 n);

    int m_shown = 0, m_notStarted = 0, m_finished = 0;
    qint64 m_markSum = 0, m_secondsSum = 0, m_solvedSum = 0, m_correctSum = 0;
    Counts m_marks, m_seconds, m_solved, m_correct; // marks and times of the finished; the others of the started
    // Per task: of the pupils who started, and of those on the list who did not.
    std::array<AnswerCounts, TaskCount> m_started{}, m_notStartedAnswers{};
};

} // namespace report
