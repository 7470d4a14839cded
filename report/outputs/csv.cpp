/*
 * Builds two semicolon-separated tables in memory, one of pupils with a class summary and one
 * analysing tasks and topics, and hands the finished bytes to writeTarget. Values pass through
 * field or textField, which turn them into cell text, then through Rows, which joins the cells and
 * ends each row. In the pupil table one column list drives the header, the pupil rows and the
 * averages, so a new column shows up in all three. Row order matters, because summary rows follow
 * the data they describe.
 */
#include "outputs/csv.h"

#include "analysis/items.h"
#include "analysis/summary.h"
#include "analysis/topics.h"
#include "outputs/target.h"
#include "table/columns.h"

#include <cmath>

namespace report {

namespace {

// The apostrophe goes in before the quoting, so it ends up inside the quotes: =1;2 becomes
// "'=1;2".
QString textField(QString text)
{
    // A spreadsheet would run a cell that starts like a formula; pupils type these fields freely.
    if (!text.isEmpty() && (text[0] == u'=' || text[0] == u'+' || text[0] == u'-' || text[0] == u'@'))
        text.prepend(u'\'');
    // The emptiness check must come before front() and back(), which need at least one character.
    // Space at either end is quoted to mark it as part of the text.
    const bool needsQuotes = text.contains(u';') || text.contains(u'"') || text.contains(u'\r')
                             || text.contains(u'\n')
                             || (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!needsQuotes)
        return text;
    // Inner quotes are doubled before the outer pair is added, otherwise the outer pair would be
    // doubled too: 5"x becomes "5""x".
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

// A value as a spreadsheet reads it: times as hours, minutes and seconds, shares as fractions,
// a task as 1 for right and 0 for wrong, so that a column can be summed.
QString field(const Value &v)
{
    switch (v.kind) {
    case Value::Kind::Empty: return {};
    case Value::Kind::Text: return textField(v.text);
    // Numbers skip textField on purpose: a leading minus would get an apostrophe there and the
    // cell would turn into text.
    case Value::Kind::Count:
    case Value::Kind::Decimal: return v.text;
    case Value::Kind::Duration: return hoursClockText(v.number);
    case Value::Kind::Share: return fixedDecimal(v.number);
    case Value::Kind::Moment: return v.text; // "26.12.2026 09:41", which a Russian spreadsheet reads as a date
    case Value::Kind::Outcome:
        return v.outcome == TaskOutcome::Right   ? QStringLiteral("1")
               : v.outcome == TaskOutcome::Wrong ? QStringLiteral("0")
                                                 : QString();
    }
    return {};
}

// Collects rows as one string. Joining adds no quoting, so a field that may hold a semicolon,
// quote or line break has to go through textField first.
class Rows {
public:
    void add(const QStringList &fields)
    {
        m_out += fields.join(u';');
        m_out += QLatin1String("\r\n");
    }
    // The byte-order mark is put in front here and not kept in m_out, so it appears once, even
    // when there are no rows.
    QByteArray bytes() const { return QByteArray("\xEF\xBB\xBF") + m_out.toUtf8(); }

private:
    QString m_out;
};

// Uses the same format as field does for a share, so both tables write shares alike.
QString shareText(double share)
{
    return fixedDecimal(share);
}

} // namespace

QByteArray csvBytes(PupilRows pupils, const QList<RowState> &states, const OutputNotes &notes)
{
    const QList<PupilColumn> &columns = columnsOf(ShownIn::Csv);
    QStringList header;
    for (const PupilColumn &c : columns)
        header << c.title(ShownIn::Csv);

    Rows rows;
    rows.add(header);
    for (qsizetype i = 0; i < pupils.size(); ++i) {
        const PupilResult &p = pupils[i];
        // States are matched to pupils by position, so both lists must be in the same order.
        const RowState state = stateAt(states, i, p);
        const PupilRow row{p, state.progress, state.attempts, state.listing};
        QStringList fields;
        for (const PupilColumn &c : columns)
            fields << field(c.value(row));
        rows.add(fields);
    }
    // Without pupils the table is the header alone, with no summary, attempt rule or date.
    if (pupils.isEmpty())
        return rows.bytes();

    // The summary, apart from the pupils by an empty row: a sum over a column stops there.
    const SummaryFigures figures(pupils);
    const Summary &s = figures.summary;
    rows.add({});
    QStringList counts{QStringLiteral("Итого"), QStringLiteral("учеников: %1").arg(s.pupils),
                       QStringLiteral("закончили: %1").arg(s.finished), QStringLiteral("не закончили: %1").arg(s.unfinished)};
    // Only a class list tells who never started.
    if (notes.classList)
        counts << QStringLiteral("не начинали: %1").arg(s.notStarted);
    rows.add(counts);
    // Empty cells between figures stay, since they hold later figures under their columns; only
    // the trailing ones go. Five cells with the last two empty become three.
    for (SummaryRow which : AllSummaryRows) {
        QStringList fields;
        for (const PupilColumn &c : columns)
            fields << field(c.summary(figures, which));
        // A row ends at its last figure.
        while (!fields.isEmpty() && fields.last().isEmpty())
            fields.removeLast();
        rows.add(fields);
    }
    // The school's figures over those who finished: a label, then the number alone in the next cell.
    for (int mark = 5; mark >= 1; --mark)
        rows.add({QStringLiteral("Оценка «%1»").arg(mark), QString::number(s.marks[mark])});
    // A figure that has no value leaves the cell after its label empty, not zero.
    const auto percent = [](const std::optional<double> &v) { return v ? decimalText(*v) : QString(); };
    rows.add({QStringLiteral("Успеваемость, %"), percent(s.success)});
    rows.add({QStringLiteral("Качество знаний, %"), percent(s.quality)});
    rows.add({QStringLiteral("СОУ, %"), percent(s.learning)});
    rows.add({QStringLiteral("Учитывается попытка"), attemptRuleText(notes.rule)});
    if (const QString date = lessonDateText(pupils); !date.isEmpty())
        rows.add({QStringLiteral("Дата урока"), date});
    return rows.bytes();
}

QByteArray itemsCsvBytes(PupilRows pupils, ItemScope scope, const OutputNotes &notes)
{
    // There is no early return for an empty class here, unlike in csvBytes: the headings and
    // closing lines are written regardless.
    const ItemAnalysis a = analyseItems(pupils, scope);
    Rows rows;
    rows.add({QStringLiteral("Задание"), QStringLiteral("Тема"), QStringLiteral("Верно"), QStringLiteral("Неверно"),
              QStringLiteral("Без ответа"), QStringLiteral("Доля верных"), QStringLiteral("Индекс различения"),
              QStringLiteral("Замечание")});
    for (const TaskAnalysis &t : a.tasks)
        rows.add({QString::number(t.task), textField(topicOnly(t.task)), QString::number(t.right),
                  QString::number(t.wrong), QString::number(t.unanswered), shareText(t.facility),
                  discriminationText(t),
                  remarkText(t.remark)});
    rows.add({});
    rows.add({QStringLiteral("Тема"), QStringLiteral("Задания"), QStringLiteral("Верных ответов"),
              QStringLiteral("Ответов всего"), QStringLiteral("Доля верных"), QStringLiteral("Слабая тема")});
    for (const TopicAnalysis &t : a.topics) {
        QStringList tasks;
        for (int n : t.tasks)
            tasks << QString::number(n);
        // The task numbers share one cell: 3 and 7 give "3, 7", and a comma needs no quoting
        // because the separator is a semicolon.
        rows.add({textField(t.topic), tasks.join(QStringLiteral(", ")), QString::number(t.right),
                  QString::number(t.answers), shareText(t.share), weakTopic(t) ? QStringLiteral("да") : QString()});
    }
    rows.add({});
    const QString scopeLine = scopeText(a);
    // Only the first letter is raised; left and mid also accept an empty string.
    rows.add({scopeLine.left(1).toUpper() + scopeLine.mid(1)});
    rows.add({QStringLiteral("Учитывается попытка"), attemptRuleText(notes.rule)});
    return rows.bytes();
}

bool writeCsv(const QString &path, PupilRows pupils, QString *error, const QList<RowState> &states,
              const OutputNotes &notes)
{
    // The whole table exists before the target is touched, and the result and any error text come
    // from writeTarget.
    return writeTarget(path, csvBytes(pupils, states, notes), error);
}

bool writeItemsCsv(const QString &path, PupilRows pupils, ItemScope scope, QString *error,
                   const OutputNotes &notes)
{
    return writeTarget(path, itemsCsvBytes(pupils, scope, notes), error);
}

} // namespace report
