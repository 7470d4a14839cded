// The table for spreadsheets: UTF-8 with a byte-order mark (so that spreadsheets pick the
// encoding), ";" between fields, CR LF after every row, quotes only where needed, numbers with a
// decimal comma as a Russian spreadsheet reads them.
#pragma once

#include "reading/pupilrows.h"

#include "analysis/items.h"
#include "class/pupils.h"
#include "reading/format.h"

namespace report {

// One row per pupil, then, after an empty row, the summary of the class: counts, the averages
// and the medians. The time is hours, minutes and seconds ("0:14:05"), which spreadsheets read as
// a duration; a pupil who never finished has neither time nor mark. Task columns hold 1 for a
// right answer, 0 for a wrong one and nothing for no answer, so that a column can be summed. The
// columns after the tasks say where each pupil stands, how many attempts the pupil made and when
// the attempt was written: as given in states (one per pupil), or, without them, as the file and
// its lock tell. The last rows say which attempt counts and the date of the lesson.
QByteArray csvBytes(PupilRows pupils, const QList<RowState> &states = {}, const OutputNotes &notes = {});

// The item analysis, a file of its own: one row per task, then, after an empty row, one per topic,
// and after another whose answers were counted and which attempt counts.
QByteArray itemsCsvBytes(PupilRows pupils, ItemScope scope = ItemScope::Finished,
                         const OutputNotes &notes = {});

// To a file, replaced whole, or to a stream (see target.h).
bool writeCsv(const QString &path, PupilRows pupils, QString *error,
              const QList<RowState> &states = {}, const OutputNotes &notes = {});
bool writeItemsCsv(const QString &path, PupilRows pupils, ItemScope scope, QString *error,
                   const OutputNotes &notes = {});

} // namespace report
