#include "csv.h"

#include "savefile.h"

#include <QSaveFile>

namespace report {

namespace {

QString textField(QString text)
{
    // A spreadsheet would run a cell that starts like a formula; pupils type
    // these fields freely.
    if (!text.isEmpty()
        && (text[0] == u'=' || text[0] == u'+' || text[0] == u'-' || text[0] == u'@'))
        text.prepend(u'\'');
    const bool needsQuotes = text.contains(u';') || text.contains(u'"') || text.contains(u'\r')
                             || text.contains(u'\n')
                             || (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!needsQuotes)
        return text;
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

} // namespace

QByteArray csvBytes(const QList<PupilResult> &pupils)
{
    QStringList header{QStringLiteral("Фамилия"), QStringLiteral("Имя"),
                       QStringLiteral("Класс"), QStringLiteral("Время"),
                       QStringLiteral("Время, с"), QStringLiteral("Решено"),
                       QStringLiteral("Верно"), QStringLiteral("Оценка")};
    for (int task = 1; task <= TaskCount; ++task)
        header << QStringLiteral("Задание %1").arg(task);

    QString out;
    out.reserve(64 + 120 * pupils.size());
    auto row = [&out](const QStringList &fields) {
        out += fields.join(u';');
        out += QLatin1String("\r\n");
    };
    row(header);
    for (const PupilResult &p : pupils) {
        QStringList fields{textField(p.surname), textField(p.firstName), textField(p.schoolClass),
                           p.timeText,
                           p.finished() ? QString::number(p.seconds) : QString(),
                           QString::number(p.solved), QString::number(p.correct),
                           QString::number(p.mark)};
        for (TaskOutcome t : p.tasks)
            fields << (t == TaskOutcome::Right   ? QStringLiteral("1")
                       : t == TaskOutcome::Wrong ? QStringLiteral("0")
                                                 : QString());
        row(fields);
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

bool writeCsv(const QString &path, const QList<PupilResult> &pupils, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = saveErrorText(path, file);
        return false;
    }
    file.write(csvBytes(pupils));
    if (!file.commit()) {
        if (error)
            *error = saveErrorText(path, file);
        return false;
    }
    return true;
}

} // namespace report
