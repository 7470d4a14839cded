// The class: pupils rather than files. Attempts of the same pupil (same first name, surname and
// class once typing differences are set aside) fold into one pupil whose latest attempt counts.
// Plain data; no widgets.
#pragma once

#include "reading/results.h"

namespace report {

// The class as one spelling: blanks dropped, capitals, Latin look-alikes as the Cyrillic letters
// they stand for. "9А", "9A" (Latin A), "9а", "9 А" and " 9А " all give "9А".
QString classKey(const QString &typed);

// A first name or surname as compared: blanks trimmed and single, small letters, ё as е, Latin
// look-alikes as Cyrillic.
QString nameKey(const QString &typed);

struct Pupil {
    PupilResult current;        // the attempt that counts: the file written last
    QList<PupilResult> earlier; // the attempts before it, newest first
    QString classKey;
    QString key; // who wrote its attempts: the name, surname and class keys together

    int attempts() const { return 1 + int(earlier.size()); }
};

// One pupil per identity, ordered by class, surname and first name. Of a pupil's files the one
// modified last counts; at equal times the one whose name orders last (a numbered copy ".2.txt"
// after ".1.txt").
QList<Pupil> groupPupils(QList<PupilResult> attempts);

// Where a pupil stands: finished (pressed the finish button), still working, or stopped without
// finishing. Working is exactly while the pupil program holds its lock on the file. Only where the
// file system tells nothing of locks is it guessed: the file seen changing while the folder was
// watched, and written within a lesson's time. A file's age alone does not tell: copying it makes
// it new.
enum class Progress { Finished, Working, Unfinished };
inline constexpr qint64 LessonMs = 45 * 60 * 1000;
Progress progressOf(const PupilResult &attempt, bool seenChanging, qint64 nowMs);
// How an attempt stands, in the words of the table's status column and the exports.
QString progressText(Progress progress);
// True when progressOf had to guess from the file's times.
inline bool progressGuessed(const PupilResult &attempt)
{
    return !attempt.finished() && attempt.lock == FileLock::Unknown;
}

} // namespace report
