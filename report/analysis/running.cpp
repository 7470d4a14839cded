/*
 * Keeps a class's totals current as attempts are added and removed. Each attempt is reduced to a
 * TallyEntry, which count applies with +1 or -1 to the sums, the answers per task and the maps of
 * how many pupils have each value; summary, stats and shares then read these. An entry must be
 * removed exactly as it was added, so a changed row means removing its old entry and adding the
 * new one.
 */
#include "analysis/running.h"

#include <algorithm>

namespace report {

static_assert(TaskCount <= 32, "a bit per task");

// With tasks 1 and 3 right, right becomes binary 101, that is 5.
TallyEntry TallyEntry::of(const PupilResult &a)
{
    TallyEntry e;
    e.notStarted = a.notStarted;
    e.finished = a.finished();
    e.mark = qint16(a.mark);
    e.seconds = a.seconds;
    e.solved = qint16(a.solved);
    e.correct = qint16(a.correct);
    for (int t = 0; t < TaskCount; ++t) {
        if (a.tasks[size_t(t)] == TaskOutcome::Right)
            e.right |= 1u << t;
        else if (a.tasks[size_t(t)] == TaskOutcome::Wrong)
            e.wrong |= 1u << t;
    }
    return e;
}

// A new value starts at 0 before by is added. Values that nobody has any more are erased, so the
// map holds no more entries than there are values in use.
void RunningTally::bump(Counts &counts, qint64 value, int by)
{
    const auto it = counts.try_emplace(value, 0).first;
    it->second += by;
    if (it->second == 0)
        counts.erase(it);
}

// An entry goes as deep as the attempt went: all rows count as shown, started ones also feed
// solved and correct, and finished ones also marks and times. The path depends on the entry alone,
// so a removal undoes just what the addition did.
void RunningTally::count(const TallyEntry &e, int by)
{
    m_shown += by;
    // Kept apart because stats adds the two together, while shares uses only the pupils who
    // started.
    std::array<AnswerCounts, TaskCount> &answers = e.notStarted ? m_notStartedAnswers : m_started;
    for (int t = 0; t < TaskCount; ++t) {
        AnswerCounts &c = answers[size_t(t)];
        if (e.right >> t & 1u)
            c.right += by;
        else if (e.wrong >> t & 1u)
            c.wrong += by;
        else
            c.unanswered += by;
    }
    if (e.notStarted) {
        m_notStarted += by;
        return;
    }
    m_solvedSum += by * e.solved;
    m_correctSum += by * e.correct;
    bump(m_solved, e.solved, by);
    bump(m_correct, e.correct, by);
    if (!e.finished)
        return;
    m_finished += by;
    m_markSum += by * e.mark;
    m_secondsSum += by * e.seconds;
    bump(m_marks, e.mark, by);
    bump(m_seconds, e.seconds, by);
}

// The value at the middle of the counts, or the mean of the middle two, as median() of the values.
std::optional<double> RunningTally::medianOf(const Counts &counts, qint64 n)
{
    if (n <= 0)
        return std::nullopt;
    // n must be the sum of the counts. For 3 twice, 4 once and 5 once, n is 4 and the places are 1
    // and 2: the 3s cover place 1, the 4 covers place 2, and the result is 3.5. For an odd n both
    // places coincide, and the value is averaged with itself.
    const qint64 low = (n - 1) / 2, high = n / 2; // places of the middle one or two, from 0
    std::optional<double> lowValue;
    qint64 before = 0;
    for (const auto &[value, count] : counts) {
        before += count;
        if (!lowValue && before > low)
            lowValue = double(value);
        if (before > high)
            return (*lowValue + double(value)) / 2;
    }
    return lowValue;
}

Summary RunningTally::summary() const
{
    Summary s;
    s.pupils = m_shown;
    s.notStarted = m_notStarted;
    s.finished = m_finished;
    s.unfinished = s.pupils - s.finished - s.notStarted;
    const qint64 started = m_shown - m_notStarted;
    // Marks and times are averaged over finished pupils, solved and correct over all who started.
    // With nobody to divide by, the means are not set.
    if (m_finished > 0) {
        s.meanMark = double(m_markSum) / double(m_finished);
        s.meanSeconds = double(m_secondsSum) / double(m_finished);
    }
    if (started > 0) {
        s.meanSolved = double(m_solvedSum) / double(started);
        s.meanCorrect = double(m_correctSum) / double(started);
    }
    s.medianMark = medianOf(m_marks, m_finished);
    s.medianSeconds = medianOf(m_seconds, m_finished);
    s.medianSolved = medianOf(m_solved, started);
    s.medianCorrect = medianOf(m_correct, started);
    for (const auto &[mark, count] : m_marks)
        if (mark >= 1 && mark <= 5)
            s.marks[size_t(mark)] = count;
    // Needs the mark counts filled in just above.
    setSchoolFigures(s);
    return s;
}

Stats RunningTally::stats() const
{
    Stats s;
    s.pupils = m_shown - m_notStarted;
    // Slot 0 holds pupils who started but have not finished.
    s.markCounts[0] = s.pupils - m_finished;
    for (const auto &[mark, count] : m_marks)
        if (mark >= facts::LowestMark && mark <= facts::TopMark)
            s.markCounts[size_t(mark)] = count;
    // The answers of every row shown, as computeStats counts them.
    for (int t = 0; t < TaskCount; ++t) {
        s.right[size_t(t)] = m_started[size_t(t)].right + m_notStartedAnswers[size_t(t)].right;
        s.wrong[size_t(t)] = m_started[size_t(t)].wrong + m_notStartedAnswers[size_t(t)].wrong;
        s.unanswered[size_t(t)] = m_started[size_t(t)].unanswered + m_notStartedAnswers[size_t(t)].unanswered;
    }
    return s;
}

ItemAnalysis RunningTally::shares() const
{
    ItemAnalysis a;
    a.scope = ItemScope::All;
    a.shown = m_shown;
    a.pupils = m_shown - m_notStarted;
    a.unfinished = a.pupils - m_finished;
    for (int t = 0; t < TaskCount; ++t) {
        TaskAnalysis &task = a.tasks[size_t(t)];
        task.task = t + 1;
        task.right = m_started[size_t(t)].right;
        task.wrong = m_started[size_t(t)].wrong;
        task.unanswered = m_started[size_t(t)].unanswered;
        task.facility = a.pupils > 0 ? double(task.right) / a.pupils : 0;
    }
    a.topics = topicsOf(a.tasks, a.pupils);
    return a;
}

} // namespace report
