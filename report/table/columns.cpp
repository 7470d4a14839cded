/*
 * Turns a pupil's result, or the figures over the pupils, into the cells of the table, whatever
 * output shows them. columnsOf() gives an output its columns, and each PupilColumn then yields
 * titles, widths, pupil cells and summary cells. A cell is a Value carrying both a display text
 * and a typed figure, with an optional key that overrides the figure when rows are sorted. What is
 * fixed per field comes from one table indexed by the Field enum, so that enum and the table must
 * keep the same order.
 */
#include "table/columns.h"

#include "analysis/topics.h"

#include <cmath>
#include <limits>

namespace report {

// The kind stays Empty even when a text is shown, so a blank sorts by that text unless the caller
// adds a key.
Value Value::blank(const QString &shown, Tone tone)
{
    Value v;
    v.text = shown;
    v.tone = tone;
    return v;
}

Value Value::plain(const QString &text)
{
    Value v;
    v.kind = Kind::Text;
    v.text = text;
    return v;
}

Value Value::count(qint64 n)
{
    Value v;
    v.kind = Kind::Count;
    v.number = double(n);
    v.text = QString::number(n);
    return v;
}

// The number keeps its fraction while sortKey() rounds it: 754.6 seconds sorts as 755.
Value Value::duration(double seconds, const QString &shown)
{
    Value v;
    v.kind = Kind::Duration;
    v.number = seconds;
    v.text = shown;
    return v;
}

// A missing figure becomes a dash of kind Empty and not a 0, which would read as a real mean or
// median.
Value Value::decimal(const std::optional<double> &figure)
{
    if (!figure)
        return blank(QStringLiteral("—"));
    Value v;
    v.kind = Kind::Decimal;
    v.number = *figure;
    v.text = decimalText(*figure);
    return v;
}

// Only the text is rounded, and number keeps the exact fraction: 0.666 shows as 67 but still sorts
// as 0.666.
Value Value::share(double share)
{
    Value v;
    v.kind = Kind::Share;
    v.number = share;
    v.text = QString::number(std::lround(share * 100));
    return v;
}

// An outcome that is neither Right nor Wrong gets no text and the plain tone, yet keeps its kind
// and key, so it still sorts by its place in TaskOutcome.
Value Value::answer(TaskOutcome outcome)
{
    Value v;
    v.kind = Kind::Outcome;
    v.outcome = outcome;
    v.text = outcome == TaskOutcome::Right ? QStringLiteral("+") : outcome == TaskOutcome::Wrong ? QStringLiteral("−") : QString();
    v.tone = outcome == TaskOutcome::Right ? Tone::Right : outcome == TaskOutcome::Wrong ? Tone::Wrong : Tone::Plain;
    v.key = int(outcome);
    return v;
}

Value Value::moment(qint64 ms)
{
    Value v;
    v.kind = Kind::Moment;
    v.number = double(ms);
    v.text = attemptTimeText(ms);
    // The key holds the milliseconds as the integer they came in, so sorting does not go through
    // the double.
    v.key = ms;
    return v;
}

QVariant Value::sortKey() const
{
    // An explicit key wins over kind and figure, which lets a blank cell take a chosen place among
    // numbers.
    if (key.isValid())
        return key;
    switch (kind) {
    case Kind::Count:
    case Kind::Duration:
        return qint64(std::llround(number));
    case Kind::Decimal:
    case Kind::Share:
        return number;
    case Kind::Moment:
        return qint64(number);
    case Kind::Outcome:
        return int(outcome);
    case Kind::Empty:
    case Kind::Text:
        break;
    }
    return text;
}

// Both analyses run once here, so summary() can be asked for every column without going over the
// pupils again.
SummaryFigures::SummaryFigures(PupilRows pupils)
    : summary(summarize(pupils))
    , items(analyseItems(pupils, ItemScope::All))
{
}

namespace {

bool isFile(ShownIn medium)
{
    return medium == ShownIn::Csv || medium == ShownIn::Workbook;
}

// What stays the same of a column whatever the pupil.
struct Description {
    const char *title;     // in the window and on the page; a task's with its number for %1
    const char *fileTitle; // in the files, where it differs; nullptr where not
    const char *hint;
    Qt::Alignment alignment;
    double pageWidthMm;
    double sheetWidth;
};

// The field's enum value is the index, so the entries must stand in the order of Field; the names
// beside them are only comments.
const Description &describe(Field field)
{
    static const Description descriptions[] = {
        /* Surname */ {"Фамилия", nullptr, nullptr, Qt::AlignLeft, 32, 16},
        /* FirstName */ {"Имя", nullptr, nullptr, Qt::AlignLeft, 26, 12},
        /* Class */ {"Класс", nullptr, nullptr, Qt::AlignLeft, 16, 7},
        /* Time */ {"Время", nullptr, "Минуты и секунды", Qt::AlignRight, 16, 9},
        /* Seconds */ {"Время, с", nullptr, nullptr, Qt::AlignRight, 14, 9},
        /* Solved */ {"Решено", nullptr, "Задач, на которые дан ответ", Qt::AlignRight, 12, 8},
        /* Correct */ {"Верно", nullptr, nullptr, Qt::AlignRight, 11, 8},
        /* Mark */ {"Оценка", nullptr, nullptr, Qt::AlignRight, 12, 8},
        /* Status */ {"Статус", nullptr, nullptr, Qt::AlignLeft, 20, 12},
        /* Attempts */ {"Попыток", nullptr, "Файлов того же ученика; какой учитывается, выбирает «Попытка:»", Qt::AlignRight, 14, 8},
        /* Written */ {"Записан", nullptr, "Дата и время попытки: когда ученик последний раз сохранил файл", Qt::AlignLeft, 12, 16},
        /* Task */ {"%1", "Задание %1", nullptr, Qt::AlignHCenter, 0, 10},
        /* Source */ {"Папка", nullptr, "Откуда файл", Qt::AlignLeft, 30, 20},
    };
    // This compares the number of entries, not their order: two swapped entries still compile.
    // Source has to remain the last enumerator, as the count is taken from it.
    static_assert(std::size(descriptions) == std::size_t(Field::Source) + 1, "one description per field");
    return descriptions[int(field)];
}

} // namespace

QString PupilColumn::title(ShownIn medium) const
{
    const Description &d = describe(m_field);
    const QString pattern = QString::fromUtf8(isFile(medium) && d.fileTitle ? d.fileTitle : d.title);
    // Tasks are stored from 0 and shown from 1: task 0 is titled "1" in the window and "Задание 1"
    // in a file. Other columns have task -1 and their title is left as it is.
    return m_task >= 0 ? pattern.arg(m_task + 1) : pattern;
}

QString PupilColumn::hint() const
{
    if (m_field == Field::Task)
        return taskTopic(m_task + 1);
    const char *hint = describe(m_field).hint;
    return hint ? QString::fromUtf8(hint) : QString();
}

Qt::Alignment PupilColumn::alignment() const
{
    return describe(m_field).alignment;
}

bool PupilColumn::bold() const
{
    return m_field == Field::Task; // a "+" or "−" alone in a narrow cell must stand out
}

double PupilColumn::pageWidthMm() const
{
    return describe(m_field).pageWidthMm;
}

double PupilColumn::sheetWidth() const
{
    return describe(m_field).sheetWidth;
}

// A Task column must carry a valid task number, because it indexes p.tasks directly; the columns
// made by spread() do.
Value PupilColumn::value(const PupilRow &row) const
{
    const PupilResult &p = row.result;
    const bool working = row.progress == Progress::Working;
    switch (m_field) {
    case Field::Surname: return Value::plain(p.surname);
    case Field::FirstName: return Value::plain(p.firstName);
    case Field::Class: return Value::plain(p.schoolClass).withKey(classKey(p.schoolClass));
    // No file, or a file system that keeps no times.
    case Field::Written: return p.notStarted || p.modifiedMs <= 0 ? Value::blank().withKey(qint64(0)) : Value::moment(p.modifiedMs);
    case Field::Time:
        // Tests still going after every finished one, and stopped ones last.
        if (row.progress == Progress::Finished)
            return Value::duration(double(p.seconds), p.timeText).withKey(p.seconds);
        // The progress text takes the place of the time. The two largest qint64 values serve as
        // keys, so a finished time, counted in seconds, stays below both.
        return Value::blank(progressText(row.progress), working ? Tone::Working : Tone::Missing)
            .withKey(working ? std::numeric_limits<qint64>::max() - 1 : std::numeric_limits<qint64>::max());
    case Field::Seconds: return p.finished() ? Value::count(p.seconds) : Value::blank();
    // Who never started answered nothing: no figure rather than a 0 that reads as a result.
    case Field::Solved: return p.notStarted ? Value::blank().withKey(-1) : Value::count(p.solved);
    // The key -1 places these pupils just below one with a real 0.
    case Field::Correct: return p.notStarted ? Value::blank().withKey(-1) : Value::count(p.correct);
    case Field::Mark:
        // The dash hides the mark, but p.mark stays as the key, so an unfinished row sorts by
        // number and not by the dash.
        return p.finished() ? Value::count(p.mark) : Value::blank(QStringLiteral("—"), Tone::Missing).withKey(p.mark);
    case Field::Status: {
        QString text = progressText(row.progress);
        if (row.listing == Listing::NotListed)
            text += QStringLiteral(", ") + listingText(row.listing);
        // Doubling leaves room for the listing between two progress values: progress 1 gives key
        // 2, or 3 when not listed. Rows therefore group by progress first. For the colour, Working
        // comes before the warning about the list.
        return Value::plain(text)
            .withKey(int(row.progress) * 2 + (row.listing == Listing::NotListed))
            .withTone(working                                 ? Tone::Working
                      : row.listing == Listing::NotListed     ? Tone::Warning
                      : row.progress == Progress::NotStarted ? Tone::Missing
                                                              : Tone::Plain);
    }
    case Field::Attempts:
        // A page marks retakes alone; a file counts every pupil's attempts.
        return row.attempts > 1 ? Value::count(row.attempts).withTone(Tone::Marked) : Value::count(row.attempts).withKey(row.attempts);
    case Field::Task: return Value::answer(p.tasks[m_task]);
    case Field::Source: return Value::plain(p.source());
    }
    return {};
}

QVariant PupilColumn::sortKey(const PupilRow &row) const
{
    // Repeats the rule for Written in value(), including the 0 for no usable time; change the two
    // together, or rows will sort differently from what their cells hold.
    if (m_field == Field::Written)
        return row.result.notStarted || row.result.modifiedMs <= 0 ? qint64(0) : row.result.modifiedMs;
    return value(row).sortKey();
}

Value PupilColumn::summary(const SummaryFigures &figures, SummaryRow row) const
{
    const Summary &s = figures.summary;
    // This row fills only the label and the task columns; without pupils the task cells stay empty
    // too.
    if (row == SummaryRow::Shares) {
        if (m_field == Field::Surname)
            return Value::plain(QStringLiteral("Верных ответов, %"));
        if (m_field == Field::Task && figures.items.pupils > 0)
            return Value::share(figures.items.tasks[m_task].facility);
        return {};
    }
    const bool mean = row == SummaryRow::Mean;
    switch (m_field) {
    case Field::Surname: return Value::plain(mean ? QStringLiteral("Среднее") : QStringLiteral("Медиана"));
    case Field::Time: {
        const std::optional<double> seconds = mean ? s.meanSeconds : s.medianSeconds;
        return seconds ? Value::duration(*seconds, clockText(*seconds)) : Value::blank(QStringLiteral("—"));
    }
    case Field::Seconds: {
        const std::optional<double> seconds = mean ? s.meanSeconds : s.medianSeconds;
        // Rounded to whole seconds, as the pupils' own cells in this column are: a mean of 754.5
        // gives 755.
        return seconds ? Value::count(std::llround(*seconds)) : Value::blank(QStringLiteral("—"));
    }
    case Field::Solved: return Value::decimal(mean ? s.meanSolved : s.medianSolved);
    case Field::Correct: return Value::decimal(mean ? s.meanCorrect : s.medianCorrect);
    case Field::Mark: return Value::decimal(mean ? s.meanMark : s.medianMark);
    // Under each task the share of the pupils above who answered it right.
    case Field::Task:
        return mean && figures.items.pupils > 0 ? Value::share(figures.items.tasks[m_task].facility) : Value::blank();
    case Field::FirstName:
    case Field::Class:
    case Field::Status:
    case Field::Attempts:
    case Field::Written:
    case Field::Source:
        break;
    }
    return {};
}

// The spans point at constants that live as long as the program, so a caller may keep them.
std::span<const Field> fieldsOf(ShownIn medium)
{
    switch (medium) {
    case ShownIn::Window: return WindowFields;
    case ShownIn::Csv:
    case ShownIn::Workbook: return FileFields;
    case ShownIn::Pdf: return PageFields;
    }
    return {};
}

namespace {

QList<PupilColumn> spread(std::span<const Field> fields)
{
    QList<PupilColumn> columns;
    for (Field f : fields) {
        if (f != Field::Task) {
            columns.append(PupilColumn(f));
            continue;
        }
        // The tasks take the place of the single Task field: with 25 tasks the window's stand at
        // 10 to 34, and Source moves from 11 to 35.
        for (int task = 0; task < TaskCount; ++task)
            columns.append(PupilColumn(f, task));
    }
    return columns;
}

} // namespace

// The first call builds all three lists, and later calls return references to the same ones, so
// they remain valid.
const QList<PupilColumn> &columnsOf(ShownIn medium)
{
    static const QList<PupilColumn> window = spread(fieldsOf(ShownIn::Window));
    static const QList<PupilColumn> files = spread(fieldsOf(ShownIn::Csv));
    static const QList<PupilColumn> page = spread(fieldsOf(ShownIn::Pdf));
    switch (medium) {
    case ShownIn::Window: return window;
    case ShownIn::Csv:
    case ShownIn::Workbook: return files;
    case ShownIn::Pdf: break;
    }
    return page;
}

// Counts columns after the tasks are spread, so the result can differ from the position in
// fieldsOf(). For Task it is task 0's column; Seconds in the window gives -1, which callers must
// check before using it as an index.
int columnIndex(ShownIn medium, Field field)
{
    const QList<PupilColumn> &columns = columnsOf(medium);
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns[i].field() == field)
            return int(i);
    return -1;
}

} // namespace report
