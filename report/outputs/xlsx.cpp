#include "outputs/xlsx.h"

#include "analysis/items.h"
#include "analysis/summary.h"
#include "analysis/topics.h"
#include "outputs/target.h"
#include "table/columns.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace report {

namespace {

constexpr double SecondsPerDay = 86400;

// Why the library could not make the workbook. Its own texts are English and name its internals;
// the errno of the failed call, where there is one, says what the teacher can act on.
QString libraryErrorText(lxw_error error, int cause, const QString &folder)
{
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return writeErrorText(ENOMEM);
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE: {
        QString text = QStringLiteral("не удалось собрать файл XLSX во временной папке %1")
                           .arg(QDir::toNativeSeparators(folder));
        if (cause != 0)
            text += QStringLiteral(": ") + writeErrorText(cause);
        return text;
    }
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return QStringLiteral("текст длиннее 32 767 знаков не помещается в ячейку");
    default:
        return QStringLiteral("ошибка библиотеки XLSX: %1").arg(QString::fromUtf8(lxw_strerror(error)));
    }
}

// The library prints its own English diagnostics on standard error, which is for the report's
// messages (the reason reaches the teacher through the error text); GEOTEST_DEBUG=1 lets them
// through, as it does the toolkit's.
class QuietLibrary {
public:
    QuietLibrary()
    {
        const QByteArray debug = qgetenv("GEOTEST_DEBUG");
        if (!debug.isEmpty() && debug != "0")
            return;
        std::fflush(stderr);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        m_saved = null < 0 ? -1 : ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (m_saved >= 0 && ::dup2(null, STDERR_FILENO) < 0) {
            ::close(m_saved);
            m_saved = -1;
        }
        if (null >= 0)
            ::close(null);
    }
    ~QuietLibrary()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    QuietLibrary(const QuietLibrary &) = delete;
    QuietLibrary &operator=(const QuietLibrary &) = delete;

private:
    int m_saved = -1;
};

// A sheet being filled; the first refused cell is remembered, the rest are still tried, so that
// one check at the end tells.
class Sheet {
public:
    Sheet(lxw_worksheet *sheet, lxw_error *firstError)
        : m_sheet(sheet)
        , m_error(firstError)
    {
    }

    void text(lxw_row_t row, lxw_col_t col, const QString &value, lxw_format *format = nullptr)
    {
        // An empty cell rather than an empty string, so that a count of filled cells skips it.
        if (value.isEmpty())
            return;
        const QByteArray utf8 = value.toUtf8();
        check(worksheet_write_string(m_sheet, row, col, utf8.constData(), format));
    }

    void number(lxw_row_t row, lxw_col_t col, double value, lxw_format *format = nullptr)
    {
        check(worksheet_write_number(m_sheet, row, col, value, format));
    }

    void number(lxw_row_t row, lxw_col_t col, const std::optional<double> &value, lxw_format *format = nullptr)
    {
        if (value)
            number(row, col, *value, format);
    }

    void header(lxw_row_t row, const QStringList &titles, lxw_format *format)
    {
        for (int c = 0; c < titles.size(); ++c)
            text(row, lxw_col_t(c), titles[c], format);
    }

    void width(lxw_col_t first, lxw_col_t last, double characters)
    {
        check(worksheet_set_column(m_sheet, first, last, characters, nullptr));
    }

    lxw_worksheet *get() const { return m_sheet; }

private:
    void check(lxw_error e)
    {
        if (e != LXW_NO_ERROR && *m_error == LXW_NO_ERROR)
            *m_error = e;
    }

    lxw_worksheet *m_sheet;
    lxw_error *m_error;
};

struct Formats {
    lxw_format *header;
    lxw_format *label;    // the first cell of a summary row
    lxw_format *duration; // days, shown as hours past 24 too: "4:16:00", "27:00:00"
    lxw_format *mean;     // one decimal
    lxw_format *share;    // a share of 0 to 1 as a percentage
    lxw_format *index;    // the discrimination index, two decimals
    lxw_format *moment;   // a date and time of day
};

Formats makeFormats(lxw_workbook *book)
{
    Formats f{};
    f.header = workbook_add_format(book);
    format_set_bold(f.header);
    format_set_bottom(f.header, LXW_BORDER_THIN);
    f.label = workbook_add_format(book);
    format_set_bold(f.label);
    f.duration = workbook_add_format(book);
    format_set_num_format(f.duration, "[h]:mm:ss");
    f.mean = workbook_add_format(book);
    format_set_num_format(f.mean, "0.0");
    f.share = workbook_add_format(book);
    format_set_num_format(f.share, "0%");
    f.index = workbook_add_format(book);
    format_set_num_format(f.index, "0.00");
    f.moment = workbook_add_format(book);
    format_set_num_format(f.moment, "dd.mm.yyyy hh:mm");
    return f;
}

// Whole seconds, as the CSV and the window round them, so that the cell shows what it holds.
double durationDays(double seconds)
{
    return double(std::llround(seconds)) / SecondsPerDay;
}

// A moment as a spreadsheet counts days: from 30 December 1899, in local time, as the window shows it.
double spreadsheetDays(qint64 ms)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
    return double(QDate(1899, 12, 30).daysTo(local.date())) + double(local.time().msecsSinceStartOfDay()) / 86400000.0;
}

// A value in its cell's type: text as text, a time as a duration, figures as numbers; a summary
// row's name in the label's format.
void write(Sheet &sheet, const Formats &f, lxw_row_t row, lxw_col_t col, const Value &v, bool summary)
{
    switch (v.kind) {
    case Value::Kind::Empty: break;
    case Value::Kind::Text: sheet.text(row, col, v.text, summary ? f.label : nullptr); break;
    case Value::Kind::Count: sheet.number(row, col, v.number); break;
    case Value::Kind::Duration: sheet.number(row, col, durationDays(v.number), f.duration); break;
    case Value::Kind::Decimal: sheet.number(row, col, v.number, f.mean); break;
    case Value::Kind::Share: sheet.number(row, col, v.number, f.share); break;
    case Value::Kind::Moment: sheet.number(row, col, spreadsheetDays(qint64(v.number)), f.moment); break;
    case Value::Kind::Outcome:
        if (v.outcome != TaskOutcome::Unanswered)
            sheet.number(row, col, v.outcome == TaskOutcome::Right ? 1 : 0);
        break;
    }
}

void fillPupils(Sheet &sheet, const Formats &f, PupilRows pupils, const QList<RowState> &states,
                const OutputNotes &notes)
{
    const QList<PupilColumn> &columns = columnsOf(ShownIn::Workbook);
    QStringList header;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        header << columns[c].title(ShownIn::Workbook);
        sheet.width(lxw_col_t(c), lxw_col_t(c), columns[c].sheetWidth());
    }
    sheet.header(0, header, f.header);
    // The names stay in sight while the tasks scroll sideways, the titles while the rows scroll.
    worksheet_freeze_panes(sheet.get(), 1, lxw_col_t(columnIndex(ShownIn::Workbook, Field::Class)));

    lxw_row_t row = 1;
    for (qsizetype i = 0; i < pupils.size(); ++i) {
        const PupilResult &p = pupils[i];
        const RowState state = stateAt(states, i, p);
        const PupilRow pupil{p, state.progress, state.attempts, state.listing};
        // A pupil who never finished has neither time nor mark: empty cells, which averages skip.
        for (qsizetype c = 0; c < columns.size(); ++c)
            write(sheet, f, row, lxw_col_t(c), columns[c].value(pupil), false);
        ++row;
    }
    if (pupils.isEmpty())
        return;

    // The summary, apart from the pupils by an empty row: a sum over a column stops there.
    const SummaryFigures sums(pupils);
    const Summary &s = sums.summary;
    const lxw_col_t Surname = 0, FirstName = 1; // a label, then its number
    ++row;
    struct Count {
        QString label;
        int count;
    };
    QList<Count> counts{{QStringLiteral("Учеников"), s.pupils},
                        {QStringLiteral("Закончили тест"), s.finished},
                        {QStringLiteral("Не закончили"), s.unfinished}};
    // Only a class list tells who never started.
    if (notes.classList)
        counts.append({QStringLiteral("Не начинали"), s.notStarted});
    for (const Count &c : std::as_const(counts)) {
        sheet.text(row, Surname, c.label, f.label);
        sheet.number(row, FirstName, c.count);
        ++row;
    }
    for (SummaryRow which : AllSummaryRows) {
        for (qsizetype c = 0; c < columns.size(); ++c)
            write(sheet, f, row, lxw_col_t(c), columns[c].summary(sums, which), true);
        ++row;
    }
    // The school's figures over those who finished: a label, then the number in the next cell.
    for (int mark = facts::TopMark; mark >= facts::LowestMark; --mark) {
        sheet.text(row, Surname, QStringLiteral("Оценка «%1»").arg(mark), f.label);
        sheet.number(row, FirstName, s.marks[mark]);
        ++row;
    }
    const struct {
        QString label;
        std::optional<double> percent;
    } figures[] = {{QStringLiteral("Успеваемость, %"), s.success},
                   {QStringLiteral("Качество знаний, %"), s.quality},
                   {QStringLiteral("СОУ, %"), s.learning}};
    for (const auto &figure : figures) {
        sheet.text(row, Surname, figure.label, f.label);
        sheet.number(row, FirstName, figure.percent, f.mean);
        ++row;
    }
    sheet.text(row, Surname, QStringLiteral("Учитывается попытка"), f.label);
    sheet.text(row, FirstName, attemptRuleText(notes.rule));
    ++row;
    if (const QString date = lessonDateText(pupils); !date.isEmpty()) {
        sheet.text(row, Surname, QStringLiteral("Дата урока"), f.label);
        sheet.text(row, FirstName, date);
    }
}

void fillItems(Sheet &sheet, const Formats &f, PupilRows pupils, ItemScope scope, AttemptRule rule)
{
    const ItemAnalysis a = analyseItems(pupils, scope);
    sheet.header(0,
                 {QStringLiteral("Задание"), QStringLiteral("Тема"), QStringLiteral("Верно"), QStringLiteral("Неверно"),
                  QStringLiteral("Без ответа"), QStringLiteral("Доля верных"), QStringLiteral("Индекс различения"),
                  QStringLiteral("Замечание")},
                 f.header);
    sheet.width(0, 0, 9);
    sheet.width(1, 1, 38); // "Элементы прямоугольного треугольника"
    sheet.width(2, 4, 15);
    sheet.width(5, 6, 18);
    sheet.width(7, 7, 30);
    worksheet_freeze_panes(sheet.get(), 1, 0);

    lxw_row_t row = 1;
    for (const TaskAnalysis &t : a.tasks) {
        sheet.number(row, 0, t.task);
        sheet.text(row, 1, topicOnly(t.task));
        sheet.number(row, 2, t.right);
        sheet.number(row, 3, t.wrong);
        sheet.number(row, 4, t.unanswered);
        sheet.number(row, 5, t.facility, f.share);
        sheet.number(row, 6, t.discrimination, f.index);
        sheet.text(row, 7, remarkText(t.remark));
        ++row;
    }

    // The topics, a table of their own under an empty row, the topic under the tasks' topics
    // where the column is wide enough for it.
    ++row;
    QStringList header{QString(), QStringLiteral("Тема"), QStringLiteral("Задания"), QStringLiteral("Верных ответов"),
                       QStringLiteral("Ответов всего"), QStringLiteral("Доля верных"), QStringLiteral("Слабая тема")};
    sheet.header(row++, header, f.header);
    for (const TopicAnalysis &t : a.topics) {
        QStringList tasks;
        for (int n : t.tasks)
            tasks << QString::number(n);
        sheet.text(row, 1, t.topic);
        sheet.text(row, 2, tasks.join(QStringLiteral(", ")));
        sheet.number(row, 3, t.right);
        sheet.number(row, 4, t.answers);
        sheet.number(row, 5, t.share, f.share);
        if (weakTopic(t))
            sheet.text(row, 6, QStringLiteral("да"));
        ++row;
    }
    ++row;
    const QString scopeLine = scopeText(a);
    sheet.text(row, 0, scopeLine.left(1).toUpper() + scopeLine.mid(1));
    ++row;
    sheet.text(row, 0, QStringLiteral("Учитывается попытка"), f.label);
    sheet.text(row, 1, attemptRuleText(rule));
}

} // namespace

std::optional<QByteArray> xlsxBytes(PupilRows pupils, ItemScope scope, QString *error,
                                    const QList<RowState> &states, const OutputNotes &notes)
{
    auto fail = [error](const QString &why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // A TMPDIR that does not exist gives no path at all, and a relative template would land in
    // the current folder.
    const QString temp = QDir::tempPath();
    if (temp.isEmpty())
        return fail(QStringLiteral("не удалось создать временную папку: папки %1 (TMPDIR) нет")
                        .arg(QDir::toNativeSeparators(qEnvironmentVariable("TMPDIR"))));
    // Private to the user (0700): the pupils' names pass through it.
    QTemporaryDir folder(QDir(temp).filePath(QStringLiteral("geotest-report-XXXXXX")));
    if (!folder.isValid())
        return fail(QStringLiteral("не удалось создать временную папку в %1: %2")
                        .arg(QDir::toNativeSeparators(temp), folder.errorString()));
    const QString file = folder.filePath(QStringLiteral("book.xlsx"));
    const QByteArray fileName = QFile::encodeName(file);
    // The library's own temporary files go there too, not to wherever TMPDIR points.
    QByteArray tmpdir = QFile::encodeName(folder.path());
    lxw_workbook_options options{};
    // Restores standard error on every way out, after the close and before the message.
    std::optional<QuietLibrary> quiet;
    quiet.emplace();
    options.tmpdir = tmpdir.data();
    lxw_workbook *book = workbook_new_opt(fileName.constData(), &options);
    if (!book)
        return fail(writeErrorText(ENOMEM));

    lxw_error first = LXW_NO_ERROR;
    QByteArray title = QStringLiteral("Итоги теста по геометрии").toUtf8();
    lxw_doc_properties properties{};
    properties.title = title.data();
    first = workbook_set_properties(book, &properties);
    const Formats formats = makeFormats(book);
    lxw_worksheet *pupilsSheet = workbook_add_worksheet(book, PupilsSheetName);
    lxw_worksheet *itemsSheet = workbook_add_worksheet(book, ItemsSheetName);
    if (pupilsSheet && itemsSheet) {
        // Printed from the spreadsheet on A4 with the titles on every page; the pupils' 33
        // columns across several pages, each with the names, as fitting them on one would make
        // the print too small to read.
        for (lxw_worksheet *w : {pupilsSheet, itemsSheet}) {
            worksheet_set_paper(w, 9);
            first = first != LXW_NO_ERROR ? first : worksheet_repeat_rows(w, 0, 0);
        }
        worksheet_set_landscape(pupilsSheet);
        first = first != LXW_NO_ERROR ? first : worksheet_repeat_columns(pupilsSheet, 0, 1);
        worksheet_fit_to_pages(itemsSheet, 1, 0);
        Sheet sheet(pupilsSheet, &first);
        fillPupils(sheet, formats, pupils, states, notes);
        Sheet items(itemsSheet, &first);
        fillItems(items, formats, pupils, scope, notes.rule);
    } else if (first == LXW_NO_ERROR) {
        first = LXW_ERROR_MEMORY_MALLOC_FAILED;
    }

    // The close writes the file and frees the workbook, also after a refused cell.
    errno = 0;
    const lxw_error closed = workbook_close(book);
    const int cause = errno;
    quiet.reset();
    if (first != LXW_NO_ERROR)
        return fail(libraryErrorText(first, 0, folder.path()));
    if (closed != LXW_NO_ERROR)
        return fail(libraryErrorText(closed, cause, folder.path()));

    QFile made(file);
    if (!made.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("не удалось прочитать собранный файл XLSX: %1").arg(made.errorString()));
    QByteArray bytes = made.readAll();
    if (made.error() != QFileDevice::NoError || bytes.isEmpty())
        return fail(QStringLiteral("не удалось прочитать собранный файл XLSX: %1").arg(made.errorString()));
    return bytes;
}

bool writeXlsx(const QString &path, PupilRows pupils, ItemScope scope, QString *error,
               const QList<RowState> &states, const OutputNotes &notes)
{
    const std::optional<QByteArray> bytes = xlsxBytes(pupils, scope, error, states, notes);
    return bytes && writeTarget(path, *bytes, error);
}

} // namespace report
