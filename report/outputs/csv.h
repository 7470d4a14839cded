#pragma once

#include "results.h"

namespace report {

// UTF-8 with a byte-order mark (so that spreadsheets pick the encoding),
// ";" between fields, CR LF after every row, quotes only where needed.
// Task columns hold 1 for a right answer, 0 for a wrong one and nothing for
// no answer, so that a column can be summed.
QByteArray csvBytes(const QList<PupilResult> &pupils);

// Writes through a temporary file: a failed export leaves no half file.
bool writeCsv(const QString &path, const QList<PupilResult> &pupils, QString *error);

} // namespace report
