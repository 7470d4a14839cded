// The workbook for spreadsheets, with typed cells: what a pupil typed is text (a name that looks
// like a formula stays a name, without the apostrophe the CSV needs), times are durations shown
// as hours, minutes and seconds, marks, counts and shares are numbers. Two sheets: the pupils
// with the summary of the class under them, apart, and the item analysis.
#pragma once

#include "reading/pupilrows.h"

#include "analysis/items.h"
#include "class/pupils.h"
#include "reading/format.h"

#include <optional>

namespace report {

// Sheet names, as the teacher sees them on the tabs.
inline constexpr const char *PupilsSheetName = "Ученики";
inline constexpr const char *ItemsSheetName = "Анализ заданий";

// The workbook's bytes; nothing, with the reason in Russian, when it could not be made. The
// library writes to a file only: it is made in a private temporary folder and read back.
// The item analysis counts the pupils of the scope; the share under each task in the pupils' sheet
// is over the rows above it.
// The pupils' columns after the tasks say where each stands, how many attempts and when the attempt
// was written (a date cell): as given in states, or as the file and its lock tell.
std::optional<QByteArray> xlsxBytes(PupilRows pupils, ItemScope scope, QString *error,
                                    const QList<RowState> &states = {}, const OutputNotes &notes = {});

// To a file, replaced whole, or to a stream (see target.h).
bool writeXlsx(const QString &path, PupilRows pupils, ItemScope scope, QString *error,
               const QList<RowState> &states = {}, const OutputNotes &notes = {});

} // namespace report
