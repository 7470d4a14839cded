// The pupils' table as every output shows it, described once: each column's title, how a pupil's
// value in it is formed, its alignment and its colour, and the mean and median rows under the
// pupils. The window, the CSV, the PDF and the workbook each show the columns of their layout in
// its order and write a value their own way: a page (the window, the PDF) shows its text, a file
// (the CSV, the workbook) the typed figure behind it.
#pragma once

#include "reading/pupilrows.h"

#include "analysis/items.h"
#include "analysis/summary.h"
#include "class/pupils.h"

#include <QVariant>

#include <span>

namespace report {

// What a column holds; the task column stands for one column per task.
enum class Field { Surname, FirstName, Class, Time, Seconds, Solved, Correct, Mark, Status, Attempts, Written, Task, Source };

// Which colour a value is shown in, where an output shows colours (see palette.h).
enum class Tone { Plain, Right, Wrong, Working, Missing, Marked, Warning };

struct Value {
    enum class Kind {
        Empty,    // nothing: a file leaves the cell empty, a page shows the text ("—", "не закончен")
        Text,     // as typed or said
        Count,    // a whole number
        Duration, // number is seconds; the text is how a page shows them
        Decimal,  // a mean or a median: one decimal at most
        Share,    // number is 0 to 1; a page shows whole percent without the sign
        Outcome,  // a task's answer
        Moment,   // number is milliseconds since the epoch; the text is the local date and time
    };
    Kind kind = Kind::Empty;
    QString text;
    double number = 0;
    TaskOutcome outcome = TaskOutcome::Unanswered;
    Tone tone = Tone::Plain;
    QVariant key; // the sort key where it is not the figure or the text

    static Value blank(const QString &shown = {}, Tone tone = Tone::Plain);
    static Value plain(const QString &text);
    static Value count(qint64 n);
    static Value duration(double seconds, const QString &shown);
    static Value decimal(const std::optional<double> &v); // empty "—" without one
    static Value share(double share);
    static Value answer(TaskOutcome outcome);
    static Value moment(qint64 ms);

    Value &withKey(QVariant k) { key = std::move(k); return *this; }
    Value &withTone(Tone t) { tone = t; return *this; }
    // The window sorts by this: numbers as numbers, texts as texts.
    QVariant sortKey() const;
};

// A pupil as a row of the table: the attempt that counts and where the pupil stands.
struct PupilRow {
    const PupilResult &result;
    Progress progress;
    int attempts = 1;
    Listing listing = Listing::NoList;
};

// The figures the rows under the pupils are formed from.
struct SummaryFigures {
    Summary summary;
    ItemAnalysis items; // over every pupil above, finished or not: the share per task
    explicit SummaryFigures(PupilRows pupils);
    SummaryFigures(Summary s, ItemAnalysis i)
        : summary(std::move(s))
        , items(std::move(i))
    {
    }
};
// The share of right answers per task stands in the mean's row where a reader takes the row for
// what it is (a window's tooltip, a file's cell format), and in a row of its own on the page.
enum class SummaryRow { Mean, Median, Shares };
inline constexpr SummaryRow AllSummaryRows[] = {SummaryRow::Mean, SummaryRow::Median};
inline constexpr SummaryRow PageSummaryRows[] = {SummaryRow::Mean, SummaryRow::Median, SummaryRow::Shares};

// Where the table is shown.
enum class ShownIn { Window, Csv, Pdf, Workbook };

// One column of an output: its field, and for a task column the task (0-based).
class PupilColumn {
public:
    PupilColumn(Field field, int task = -1)
        : m_field(field)
        , m_task(task)
    {
    }
    Field field() const { return m_field; }
    int task() const { return m_task; }

    QString title(ShownIn medium) const;
    QString hint() const; // what the header's tooltip explains; empty for none
    Qt::Alignment alignment() const;
    bool bold() const;
    double pageWidthMm() const;  // on the PDF's sheet; 0 for a task, which shares what is left
    double sheetWidth() const;   // characters, in the workbook
    Value value(const PupilRow &row) const;
    // value(row).sortKey(), without the text where making it costs: a file's time is written out
    // in local time, which takes a lock for each, and a sort asks it of every row.
    QVariant sortKey(const PupilRow &row) const;
    Value summary(const SummaryFigures &figures, SummaryRow row) const;

private:
    Field m_field;
    int m_task;
};

// The fields of each output, in its order.
inline constexpr Field WindowFields[] = {Field::Surname, Field::FirstName, Field::Class,  Field::Time,
                                         Field::Solved,  Field::Correct,   Field::Mark,   Field::Status,
                                         Field::Attempts, Field::Written,  Field::Task,   Field::Source};
inline constexpr Field FileFields[] = {Field::Surname, Field::FirstName, Field::Class,  Field::Time,
                                       Field::Seconds, Field::Solved,    Field::Correct, Field::Mark,
                                       Field::Task,    Field::Status,    Field::Attempts, Field::Written};
// No room on the sheet for a status of its own: the time's place says it.
inline constexpr Field PageFields[] = {Field::Surname, Field::FirstName, Field::Class, Field::Time,
                                       Field::Solved,  Field::Correct,   Field::Mark,  Field::Written, Field::Task};

std::span<const Field> fieldsOf(ShownIn medium);
// The columns of an output, the task field spread over one column per task.
const QList<PupilColumn> &columnsOf(ShownIn medium);
// Where a field's (first) column stands in an output; -1 where it does not show.
int columnIndex(ShownIn medium, Field field);

} // namespace report
