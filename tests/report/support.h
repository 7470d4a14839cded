#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringEncoder>
#include <QStringList>

#include <utility>

namespace report::test {

inline QString fixture(const QString &relative)
{
    return QDir(QStringLiteral(REPORT_FIXTURES)).filePath(relative);
}

// The file's bytes, or nothing when it cannot be read.
inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline QByteArray cp1251(const QString &text)
{
    QStringEncoder encoder("windows-1251");
    return encoder(text);
}

// The 31 lines of Мария Кузнецова's results file (9Б, 14:05, mark 4), the
// file kept byte for byte in fixtures/example, as text.
inline QStringList exampleLines()
{
    QStringList lines{
        QStringLiteral("Мария Кузнецова ;Класс - 9Б"),
        QStringLiteral("Времени потрачено - 14:05"),
        QStringLiteral("Решено задач - 20; Из них верно - 16"),
        QStringLiteral("Итоги:"),
    };
    const QString tasks = QStringLiteral("RWRNRRRRNRWRRWRRNRRWRRNRN");
    for (int n = 1; n <= 25; ++n) {
        const QChar t = tasks[n - 1];
        lines << QStringLiteral("%1%2%3")
                     .arg(n, 5)
                     .arg(t == u'N' ? QStringLiteral("-") : QStringLiteral("+"), 5)
                     .arg(t == u'R' ? QStringLiteral("+") : QStringLiteral("-"), 5);
    }
    lines << QString() << QStringLiteral("Оценка - 4");
    return lines;
}

inline QByteArray joinLines(const QStringList &lines, const QByteArray &eol = "\r\n")
{
    QByteArray out;
    for (const QString &line : lines)
        out += cp1251(line) + eol;
    return out;
}

// Number of page objects in a PDF; "/Type /Pages" is the page tree, not a page.
inline int pdfPages(const QByteArray &pdf)
{
    int pages = 0;
    const QByteArray needle("/Type /Page");
    for (qsizetype at = pdf.indexOf(needle); at >= 0; at = pdf.indexOf(needle, at + 1)) {
        const qsizetype next = at + needle.size();
        if (next >= pdf.size() || pdf[next] != 's')
            ++pages;
    }
    return pages;
}

} // namespace report::test
