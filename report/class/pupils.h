// The class: pupils rather than files. Attempts of the same pupil (same first name, surname and
// class once typing differences are set aside) fold into one pupil; which attempt counts is the
// teacher's choice (the last by default). Plain data; no widgets.
#pragma once

#include "reading/collation.h"
#include "reading/pupilrows.h"

#include "reading/results.h"

#include <optional>

namespace report {

// The class as one spelling: blanks dropped, capitals, Latin look-alikes as the Cyrillic letters
// they stand for. "9А", "9A" (Latin A), "9а", "9 А" and " 9А " all give "9А".
QString classKey(const QString &typed);

// A first name or surname as compared: blanks trimmed and single, small letters, ё as е, Latin
// look-alikes as Cyrillic.
QString nameKey(const QString &typed);

// The identity attempts are folded by, and a class list's pupils matched by: the name, surname
// and class keys together.
QString identityKey(const QString &firstName, const QString &surname, const QString &schoolClass);

// An identity as a pupil keeps it: a digest of identityKey's text, two independent 64-bit hashes
// of it, 16 bytes in place where the text takes some dozens and an allocation of its own (a
// school's archive keeps a hundred thousand). Attempts are grouped by the texts themselves; two
// texts that differ digest alike about once in 2^128 pairs.
struct Identity {
    quint64 first = 0, second = 0;
    friend bool operator==(const Identity &, const Identity &) = default;
    // As a model role gives it.
    QByteArray bytes() const;
};
inline size_t qHash(const Identity &identity, size_t seed = 0)
{
    return ::qHash(identity.first, seed);
}
Identity identityOf(const QString &identityKey);
// Makes identityOf use `digest` (nullptr: its own), for tests of texts that digest alike.
void setIdentityDigestForTests(Identity (*digest)(const QString &identityKey));

// Which of a pupil's attempts counts. Last: the file written last (the retake replaces the
// lesson's earlier try). Best: a finished attempt before an unfinished one, then the higher mark,
// then more right answers, then the shorter time; attempts equal in all these, the later one.
// First: the file written first.
enum class AttemptRule { Last, Best, First };
inline constexpr AttemptRule AttemptRules[] = {AttemptRule::Last, AttemptRule::Best, AttemptRule::First};
// "last", "best", "first", as on the command line.
QString attemptRuleName(AttemptRule rule);
std::optional<AttemptRule> attemptRuleFromName(const QString &name);
// "последняя", "лучшая", "первая".
QString attemptRuleText(AttemptRule rule);
// "Учитывается попытка: последняя", printed with the outputs.
QString attemptRuleLine(AttemptRule rule);

// Where a pupil stands against the class list opened: no list, on it, or not on it.
enum class Listing : quint8 { NoList, Listed, NotListed };
// "нет в списке" for a pupil not on the list, else empty.
QString listingText(Listing listing);

struct Pupil {
    Attempt current;        // the attempt that counts; for a pupil who never started, the names only
    QList<Attempt> earlier; // the other attempts (under the last-attempt rule the earlier ones), newest first
    QString classKey;
    Identity key; // of its attempts' identityKey
    Listing listing = Listing::NoList;
    // The ranks of the attempt that counts among the attempts grouped with it (groupPupils); none
    // where its texts were set or grouped apart from the rest of the class.
    std::optional<OrderRanks> ranks;

    bool started() const { return !current->notStarted; }
    int attempts() const { return started() ? 1 + int(earlier.size()) : 0; }
    // Every attempt, the one that counts among them, oldest first.
    QList<Attempt> attemptsInOrder() const;
};

// One pupil per identity, ordered by class, surname and first name; of a pupil's files the one
// the rule picks counts. Files of equal times are ordered by their copy number (".2.txt" after
// ".1.txt" and after the file without a number).
// The pupils share the attempts given: none is copied.
QList<Pupil> groupPupils(QList<Attempt> attempts, AttemptRule rule = AttemptRule::Last);

// What one scan of a folder gives beside the one before (AttemptChanges, with the scan). Nothing when more than `limit` files differ: then the class is grouped afresh.
std::optional<AttemptChanges> attemptChanges(const QList<PupilResult> &before, const QList<PupilResult> &after,
                                             qsizetype limit);
// a comes before b in the order groupPupils reads attempts in (sortPupils with classKey).
bool attemptSortsBefore(const PupilResult &a, const PupilResult &b);
// Of a pupil's attempts, the one that places the pupil among the others.
const PupilResult &leadAttempt(const Pupil &pupil);

// Orders pupils by class, surname and first name of the attempt that counts, as sortPupils orders
// files.
void sortClass(QList<Pupil> &pupils);

// A file's last change as the table shows it: "26.12.2026 09:41", in local time.
QString attemptTimeText(qint64 modifiedMs);
// The date of the lesson: the days of the attempts given, "26.12.2026" or, when they differ,
// "25.12.2026 – 26.12.2026". Pupils who never started, and files without a time, have no day;
// empty when no one has one.
QString lessonDateText(PupilRows attempts);

// Where a pupil stands: finished (pressed the finish button), still working, or stopped without
// finishing. Working is exactly while the pupil program holds its lock on the file. Only where the
// file system tells nothing of locks is it guessed: the file seen changing while the folder was
// watched, and written within a lesson's time. A file's age alone does not tell: copying it makes
// it new.
// A pupil of the class list without a file has not started.
enum class Progress : quint8 { Finished, Working, Unfinished, NotStarted };
inline constexpr qint64 LessonMs = 45 * 60 * 1000;
Progress progressOf(const PupilResult &attempt, bool seenChanging, qint64 nowMs);
// How an attempt stands, in the words of the table's status column and the exports.
QString progressText(Progress progress);
// True when progressOf had to guess from the file's times.
inline bool progressGuessed(const PupilResult &attempt)
{
    return !attempt.notStarted && !attempt.finished() && attempt.lock == FileLock::Unknown;
}

// What the outputs show of a pupil beside the attempt that counts.
struct RowState {
    Progress progress = Progress::Unfinished;
    int attempts = 1;
    Listing listing = Listing::NoList;
    QList<Attempt> others; // the pupil's other attempts, oldest first
};

// What every output says of how its pupils were chosen.
struct OutputNotes {
    AttemptRule rule = AttemptRule::Last;
    bool classList = false; // a class list was open: who never started is known
};

// The state of a pupil whose progress is as given.
RowState rowState(const Pupil &pupil, Progress progress);
// For outputs given no states: where the attempt stands as its file and lock tell, one attempt.
RowState stateAt(const QList<RowState> &states, qsizetype row, const PupilResult &attempt);

} // namespace report
