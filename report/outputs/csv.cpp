#include "outputs/csv.h"

#include "analysis/items.h"
#include "analysis/summary.h"
#include "analysis/topics.h"
#include "outputs/target.h"

#include <cmath>

namespace report {

namespace {

QString textField(QString text)
{
    // A spreadsheet would run a cell that starts like a formula; pupils type these fields freely.
    if (!text.isEmpty() && (text[0] == u'=' || text[0] == u'+' || text[0] == u'-' || text[0] == u'@'))
        text.prepend(u'\'');
    const bool needsQuotes = text.contains(u';') || text.contains(u'"') || text.contains(u'\r')
                             || text.contains(u'\n')
                             || (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!needsQuotes)
        return text;
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

QString optionalDecimal(const std::optional<double> &value)
{
    return value ? decimalText(*value) : QString();
}

QString optionalClock(const std::optional<double> &seconds)
{
    return seconds ? hoursClockText(*seconds) : QString();
}

QString optionalSeconds(const std::optional<double> &seconds)
{
    return seconds ? QString::number(std::llround(*seconds)) : QString();
}

class Rows {
public:
    void add(const QStringList &fields)
    {
        m_out += fields.join(u';');
        m_out += QLatin1String("\r\n");
    }
    QByteArray bytes() const { return QByteArray("\xEF\xBB\xBF") + m_out.toUtf8(); }

private:
    QString m_out;
};

QString shareText(double share)
{
    return fixedDecimal(share);
}

} // namespace

QByteArray csvBytes(const QList<PupilResult> &pupils, const QList<Progress> &progress)
{
    QStringList header{QStringLiteral("Фамилия"), QStringLiteral("Имя"),
                       QStringLiteral("Класс"), QStringLiteral("Время"),
                       QStringLiteral("Время, с"), QStringLiteral("Решено"),
                       QStringLiteral("Верно"), QStringLiteral("Оценка")};
    for (int task = 1; task <= TaskCount; ++task)
        header << QStringLiteral("Задание %1").arg(task);
    header << QStringLiteral("Статус");

    Rows rows;
    rows.add(header);
    for (qsizetype i = 0; i < pupils.size(); ++i) {
        const PupilResult &p = pupils[i];
        QStringList fields{textField(p.surname), textField(p.firstName), textField(p.schoolClass),
                           p.finished() ? hoursClockText(double(p.seconds)) : QString(),
                           p.finished() ? QString::number(p.seconds) : QString(),
                           QString::number(p.solved), QString::number(p.correct),
                           p.finished() ? QString::number(p.mark) : QString()};
        for (TaskOutcome t : p.tasks)
            fields << (t == TaskOutcome::Right   ? QStringLiteral("1")
                       : t == TaskOutcome::Wrong ? QStringLiteral("0")
                                                 : QString());
        fields << progressText(i < progress.size() ? progress[i] : progressOf(p, false, 0));
        rows.add(fields);
    }
    if (pupils.isEmpty())
        return rows.bytes();

    // The summary, apart from the pupils by an empty row: a sum over a column stops there.
    const Summary s = summarize(pupils);
    const ItemAnalysis items = analyseItems(pupils, ItemScope::All); // the share per task over the rows above
    rows.add({});
    rows.add({QStringLiteral("Итого"), QStringLiteral("учеников: %1").arg(s.pupils),
              QStringLiteral("закончили: %1").arg(s.finished), QStringLiteral("не закончили: %1").arg(s.unfinished)});
    QStringList mean{QStringLiteral("Среднее"), QString(), QString(), optionalClock(s.meanSeconds),
                     optionalSeconds(s.meanSeconds), optionalDecimal(s.meanSolved), optionalDecimal(s.meanCorrect),
                     optionalDecimal(s.meanMark)};
    for (const TaskAnalysis &t : items.tasks)
        mean << shareText(t.facility);
    rows.add(mean);
    rows.add({QStringLiteral("Медиана"), QString(), QString(), optionalClock(s.medianSeconds),
              optionalSeconds(s.medianSeconds), optionalDecimal(s.medianSolved), optionalDecimal(s.medianCorrect),
              optionalDecimal(s.medianMark)});
    // The school's figures over those who finished: a label, then the number alone in the next cell.
    for (int mark = 5; mark >= 1; --mark)
        rows.add({QStringLiteral("Оценка «%1»").arg(mark), QString::number(s.marks[mark])});
    const auto percent = [](const std::optional<double> &v) { return v ? decimalText(*v) : QString(); };
    rows.add({QStringLiteral("Успеваемость, %"), percent(s.success)});
    rows.add({QStringLiteral("Качество знаний, %"), percent(s.quality)});
    rows.add({QStringLiteral("СОУ, %"), percent(s.learning)});
    return rows.bytes();
}

QByteArray itemsCsvBytes(const QList<PupilResult> &pupils, ItemScope scope)
{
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
              QStringLiteral("Ответов всего"), QStringLiteral("Доля верных")});
    for (const TopicAnalysis &t : a.topics) {
        QStringList tasks;
        for (int n : t.tasks)
            tasks << QString::number(n);
        rows.add({textField(t.topic), tasks.join(QStringLiteral(", ")), QString::number(t.right),
                  QString::number(t.answers), shareText(t.share)});
    }
    rows.add({});
    const QString scopeLine = scopeText(a);
    rows.add({scopeLine.left(1).toUpper() + scopeLine.mid(1)});
    return rows.bytes();
}

bool writeCsv(const QString &path, const QList<PupilResult> &pupils, QString *error, const QList<Progress> &progress)
{
    return writeTarget(path, csvBytes(pupils, progress), error);
}

bool writeItemsCsv(const QString &path, const QList<PupilResult> &pupils, ItemScope scope, QString *error)
{
    return writeTarget(path, itemsCsvBytes(pupils, scope), error);
}

} // namespace report
