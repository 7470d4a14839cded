// The workbook as a real spreadsheet program reads it: converted headless into a flat sheet, whose
// cells are read back sheet by sheet with their types and values; the command line's and the
// window's ways to it, and a workbook that cannot be made.
#include "analysis/items.h"
#include "analysis/topics.h"
#include "app.h"
#include "csv.h"
#include "model.h"
#include "pdf.h"
#include "mainwindow.h"
#include "support.h"
#include "xlsx.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QDateTime>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

// Failures show the texts, not their bytes.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace report;
using namespace report::test;

namespace {

struct Cell {
    QString type;  // office:value-type: "string", "float", "time", "date", "percentage"; empty for an empty cell
    QString value; // office:value or office:time-value
    QString text;  // what the cell shows
    bool formula = false;
};

using Rows = QList<QList<Cell>>;

// Every table of a flat OpenDocument sheet, by name, row by row.
QMap<QString, Rows> readSheets(const QByteArray &fods)
{
    QMap<QString, Rows> tables;
    Rows *rows = nullptr;
    QXmlStreamReader xml(fods);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.qualifiedName() == u"table:table")
            rows = nullptr;
        if (!xml.isStartElement())
            continue;
        const QStringView name = xml.qualifiedName();
        const auto a = xml.attributes();
        if (name == u"table:table") {
            rows = &tables[a.value(QLatin1String("table:name")).toString()];
        } else if (rows && name == u"table:table-row") {
            const int repeat = std::max(1, a.value(QLatin1String("table:number-rows-repeated")).toInt());
            for (int i = 0; i < std::min(repeat, 64); ++i)
                rows->append(QList<Cell>());
        } else if (rows && name == u"table:table-cell" && !rows->isEmpty()) {
            Cell cell;
            cell.type = a.value(QLatin1String("office:value-type")).toString();
            cell.value = a.hasAttribute(QLatin1String("office:time-value"))
                             ? a.value(QLatin1String("office:time-value")).toString()
                         : a.hasAttribute(QLatin1String("office:date-value"))
                             ? a.value(QLatin1String("office:date-value")).toString()
                             : a.value(QLatin1String("office:value")).toString();
            cell.formula = a.hasAttribute(QLatin1String("table:formula"));
            const int repeat = std::max(1, a.value(QLatin1String("table:number-columns-repeated")).toInt());
            while (!(xml.isEndElement() && xml.qualifiedName() == u"table:table-cell") && !xml.atEnd()) {
                xml.readNext();
                if (xml.isCharacters())
                    cell.text += xml.text();
            }
            cell.text = cell.text.trimmed();
            for (int i = 0; i < std::min(repeat, 64); ++i)
                rows->last().append(cell);
        }
    }
    return tables;
}

// The workbook through LibreOffice, headless, with a profile of its own so that runs side by side
// do not share one.
QMap<QString, Rows> readWithOffice(const QString &xlsx, const QString &workDir)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    EXPECT_FALSE(soffice.isEmpty()) << "soffice is missing: scripts/setup.sh test installs libreoffice-calc-nogui";
    if (soffice.isEmpty())
        return {};
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + QDir(workDir).filePath(QStringLiteral("profile")),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("fods"),
                      QStringLiteral("--outdir"), workDir, xlsx});
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "soffice did not finish";
        return {};
    }
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QByteArray fods = readAll(QDir(workDir).filePath(QFileInfo(xlsx).completeBaseName() + QStringLiteral(".fods")));
    EXPECT_FALSE(fods.isEmpty()) << p.readAllStandardOutput().toStdString();
    return readSheets(fods);
}

// The cell's column, from the table's first row, or -1.
int column(const Rows &rows, int headerRow, const QString &title)
{
    if (rows.size() <= headerRow)
        return -1;
    for (int c = 0; c < rows[headerRow].size(); ++c)
        if (rows[headerRow][c].text == title)
            return c;
    return -1;
}

Cell at(const Rows &rows, int row, int col)
{
    if (row < 0 || row >= rows.size() || col < 0 || col >= rows[row].size())
        return {};
    return rows[row][col];
}

// What one cell must hold: its type and its value as the flat sheet writes it; an empty type for
// an empty cell.
struct Expected {
    const char *title;
    QString type;
    QString value;
    QString shown = {}; // checked where given: durations past a day, shares as percentages
};

void expectRow(const Rows &rows, int headerRow, int row, const QList<Expected> &cells, const char *what)
{
    for (const Expected &e : cells) {
        const int c = column(rows, headerRow, QString::fromUtf8(e.title));
        ASSERT_GE(c, 0) << "no column «" << e.title << "»";
        const Cell cell = at(rows, row, c);
        EXPECT_EQ(cell.type, e.type) << what << ", «" << e.title << "»: shows «" << cell.text.toStdString() << "»";
        if (e.type == u"float" || e.type == u"percentage")
            EXPECT_NEAR(cell.value.toDouble(), e.value.toDouble(), 1e-9) << what << ", «" << e.title << "»";
        else if (e.type == u"string")
            EXPECT_EQ(cell.text, e.value) << what << ", «" << e.title << "»";
        else
            EXPECT_EQ(cell.value, e.value) << what << ", «" << e.title << "»";
        if (!e.shown.isEmpty()) {
            EXPECT_EQ(cell.text, e.shown) << what << ", «" << e.title << "»";
        }
    }
}

QString num(double v)
{
    return QString::number(v, 'g', 17);
}

const QString Text = QStringLiteral("string");
const QString Float = QStringLiteral("float");
const QString Time = QStringLiteral("time");
const QString Share = QStringLiteral("percentage");

} // namespace

TEST(XlsxCells, EveryColumnOfBothSheetsArrivesWithItsType)
{
    QList<PupilResult> pupils{
        makePupil(QStringLiteral("Кузнецова"), QStringLiteral("Мария"), QStringLiteral("9Б"), QStringLiteral("12:10"), 2,
                  QStringLiteral("RRRRRRRRRRRRRWWWWWWWWWWNN")),
        // Over a day on the clock: a duration, not a time of day that wraps at 24 hours.
        makePupil(QStringLiteral("Долгов"), QStringLiteral("Пётр"), QStringLiteral("11"), QStringLiteral("1620:00"), 1,
                  QStringLiteral("RWNNNNNNNNNNNNNNNNNNNNNNN")),
        // Typed by a pupil: formulas, a leading apostrophe, a class that looks like a number.
        makePupil(QStringLiteral("=СУММ(1;2)"), QStringLiteral("@SUM(A1)"), QStringLiteral("-9Б"), QString(), 0,
                  QStringLiteral("RWNNNNNNNNNNNNNNNNNNNNNNN")),
        makePupil(QStringLiteral("'Ли"), QStringLiteral("+7"), QStringLiteral("9"), QString(), 0,
                  QStringLiteral("WWNNNNNNNNNNNNNNNNNNNNNNR")),
    };
    // Written at 09:41 here, whatever the time zone: the sheet shows the window's local time.
    pupils[0].modifiedMs = QDateTime(QDate(2026, 12, 26), QTime(9, 41)).toMSecsSinceEpoch();
    TempFolder tmp;
    const QString file = tmp.filePath(QStringLiteral("итоги.xlsx"));
    QString error;
    ASSERT_TRUE(writeXlsx(file, pupils, ItemScope::Finished, &error)) << error.toStdString();

    const QMap<QString, Rows> sheets = readWithOffice(file, tmp.path());
    ASSERT_EQ(sheets.keys(), (QStringList{QString::fromUtf8(ItemsSheetName), QString::fromUtf8(PupilsSheetName)}));

    // The pupils, every column.
    const Rows &p = sheets[QString::fromUtf8(PupilsSheetName)];
    struct PupilRow {
        QString surname, firstName, schoolClass, time, shownTime, seconds, solved, correct, mark;
        QString tasks; // R: 1, W: 0, N: empty
        QString status;
        QString written = {}; // office:date-value; empty for a file without a time
    } expected[] = {
        {QStringLiteral("Кузнецова"), QStringLiteral("Мария"), QStringLiteral("9Б"), QStringLiteral("PT00H12M10S"),
         QStringLiteral("0:12:10"), QStringLiteral("730"), QStringLiteral("23"), QStringLiteral("13"), QStringLiteral("2"),
         QStringLiteral("RRRRRRRRRRRRRWWWWWWWWWWNN"), QStringLiteral("закончил"), QStringLiteral("2026-12-26T09:41:00")},
        {QStringLiteral("Долгов"), QStringLiteral("Пётр"), QStringLiteral("11"), QStringLiteral("PT27H00M00S"),
         QStringLiteral("27:00:00"), QStringLiteral("97200"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("1"),
         QStringLiteral("RWNNNNNNNNNNNNNNNNNNNNNNN"), QStringLiteral("закончил")},
        {QStringLiteral("=СУММ(1;2)"), QStringLiteral("@SUM(A1)"), QStringLiteral("-9Б"), {}, {}, {}, QStringLiteral("2"),
         QStringLiteral("1"), {}, QStringLiteral("RWNNNNNNNNNNNNNNNNNNNNNNN"), QStringLiteral("не закончен")},
        {QStringLiteral("'Ли"), QStringLiteral("+7"), QStringLiteral("9"), {}, {}, {}, QStringLiteral("3"),
         QStringLiteral("1"), {}, QStringLiteral("WWNNNNNNNNNNNNNNNNNNNNNNR"), QStringLiteral("не закончен")},
    };
    ASSERT_GE(p.size(), 1 + 4 + 1 + 5);
    for (int i = 0; i < 4; ++i) {
        const PupilRow &e = expected[i];
        auto typed = [](const QString &type, const QString &value) { return value.isEmpty() ? QString() : type; };
        QList<Expected> cells{{"Фамилия", Text, e.surname},
                              {"Имя", Text, e.firstName},
                              {"Класс", Text, e.schoolClass},
                              {"Время", typed(Time, e.time), e.time, e.shownTime},
                              {"Время, с", typed(Float, e.seconds), e.seconds},
                              {"Решено", Float, e.solved},
                              {"Верно", Float, e.correct},
                              {"Оценка", typed(Float, e.mark), e.mark}};
        QList<QByteArray> titles;
        for (int t = 0; t < TaskCount; ++t) {
            titles << QStringLiteral("Задание %1").arg(t + 1).toUtf8();
            const QChar o = e.tasks[t];
            cells << Expected{titles.last().constData(), o == u'N' ? QString() : Float,
                              o == u'R' ? QStringLiteral("1") : o == u'W' ? QStringLiteral("0") : QString()};
        }
        cells << Expected{"Статус", Text, e.status} << Expected{"Попыток", Float, QStringLiteral("1")}
              << Expected{"Записан", typed(QStringLiteral("date"), e.written), e.written,
                          e.written.isEmpty() ? QString() : QStringLiteral("26.12.2026 09:41")};
        expectRow(p, 0, 1 + i, cells, QStringLiteral("pupil %1").arg(i + 1).toUtf8().constData());
    }
    // Nothing a pupil typed is calculated, and no protective apostrophe shows.
    for (int row = 1; row <= 4; ++row)
        for (int c = 0; c < 3; ++c)
            EXPECT_FALSE(at(p, row, c).formula) << "row " << row << ", column " << c;

    // The summary, apart under an empty row: the counts, then the mean and the median in the
    // columns they sum up, with each task's share of right answers under it.
    for (const Cell &cell : p[5])
        EXPECT_EQ(cell.type, QString()) << "the row between the pupils and the summary holds «" << cell.text.toStdString() << "»";
    const struct {
        const char *label;
        int count;
    } counts[] = {{"Учеников", 4}, {"Закончили тест", 2}, {"Не закончили", 2}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(at(p, 6 + i, 0).text, QString::fromUtf8(counts[i].label));
        EXPECT_EQ(at(p, 6 + i, 0).type, Text);
        expectRow(p, 0, 6 + i, {{"Имя", Float, QString::number(counts[i].count)}}, counts[i].label);
    }
    // (730 + 97200) / 2 = 48965 s; solved (23 + 2 + 2 + 3) / 4, right (13 + 1 + 1 + 1) / 4.
    EXPECT_EQ(at(p, 9, 0).text, QStringLiteral("Среднее"));
    QList<Expected> mean{{"Время", Time, QStringLiteral("PT13H36M05S"), QStringLiteral("13:36:05")},
                         {"Время, с", Float, QStringLiteral("48965")},
                         {"Решено", Float, QStringLiteral("7.5")},
                         {"Верно", Float, QStringLiteral("4")},
                         {"Оценка", Float, QStringLiteral("1.5")},
                         {"Задание 1", Share, num(3.0 / 4), QStringLiteral("75%")},
                         {"Задание 2", Share, QStringLiteral("0.25")},
                         {"Задание 3", Share, QStringLiteral("0.25")},
                         {"Задание 14", Share, QStringLiteral("0")},
                         {"Задание 25", Share, QStringLiteral("0.25")}};
    expectRow(p, 0, 9, mean, "mean");
    EXPECT_EQ(at(p, 10, 0).text, QStringLiteral("Медиана"));
    QList<Expected> medianRow{{"Время", Time, QStringLiteral("PT13H36M05S")},
                              {"Время, с", Float, QStringLiteral("48965")},
                              {"Решено", Float, QStringLiteral("2.5")},
                              {"Верно", Float, QStringLiteral("1")},
                              {"Оценка", Float, QStringLiteral("1.5")},
                              {"Задание 1", QString(), QString()}};
    expectRow(p, 0, 10, medianRow, "median");
    // The school's figures over the two who finished (marks 2 and 1): label, then the number.
    const struct {
        const char *label;
        double value;
    } figures[] = {{"Оценка «5»", 0},        {"Оценка «4»", 0},         {"Оценка «3»", 0},
                   {"Оценка «2»", 1},        {"Оценка «1»", 1},         {"Успеваемость, %", 0},
                   {"Качество знаний, %", 0}, {"СОУ, %", (16.0 + 7.0) / 2}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(at(p, 11 + i, 0).text, QString::fromUtf8(figures[i].label));
        expectRow(p, 0, 11 + i, {{"Имя", Float, num(figures[i].value)}}, figures[i].label);
    }

    // The item analysis: a row per task, every column, then the topics under an empty row.
    const Rows &items = sheets[QString::fromUtf8(ItemsSheetName)];
    const ItemAnalysis a = analyseItems(pupils, ItemScope::Finished);
    ASSERT_GE(items.size(), 1 + TaskCount + 2 + int(a.topics.size()));
    for (int t = 0; t < TaskCount; ++t) {
        const TaskAnalysis &task = a.tasks[t];
        expectRow(items, 0, 1 + t,
                  {{"Задание", Float, QString::number(t + 1)},
                   {"Тема", Text, topicOnly(t + 1)},
                   {"Верно", Float, QString::number(task.right)},
                   {"Неверно", Float, QString::number(task.wrong)},
                   {"Без ответа", Float, QString::number(task.unanswered)},
                   {"Доля верных", Share, num(task.facility)},
                   {"Индекс различения", task.discrimination ? Float : QString(),
                    task.discrimination ? num(*task.discrimination) : QString()},
                   {"Замечание", remarkText(task.remark).isEmpty() ? QString() : Text, remarkText(task.remark)}},
                  QStringLiteral("task %1").arg(t + 1).toUtf8().constData());
    }
    // Figures worked out by hand over the two who finished, so that the sheet is not only as right
    // as the analysis.
    expectRow(items, 0, 1, {{"Верно", Float, QStringLiteral("2")}, {"Неверно", Float, QStringLiteral("0")}}, "task 1");
    expectRow(items, 0, 24, {{"Без ответа", Float, QStringLiteral("2")}, {"Доля верных", Share, QStringLiteral("0")}},
              "task 24");
    const int topicsHeader = 1 + TaskCount + 1;
    for (const Cell &cell : items[topicsHeader - 1])
        EXPECT_EQ(cell.type, QString()) << "the row between the tables holds «" << cell.text.toStdString() << "»";
    int weak = 0;
    for (int i = 0; i < a.topics.size(); ++i) {
        const TopicAnalysis &topic = a.topics[i];
        QStringList tasks;
        for (int n : topic.tasks)
            tasks << QString::number(n);
        expectRow(items, topicsHeader, topicsHeader + 1 + i,
                  {{"Тема", Text, topic.topic},
                   {"Задания", Text, tasks.join(QStringLiteral(", "))},
                   {"Верных ответов", Float, QString::number(topic.right)},
                   {"Ответов всего", Float, QString::number(topic.answers)},
                   {"Доля верных", Share, num(topic.share)},
                   {"Слабая тема", weakTopic(topic) ? Text : QString(), weakTopic(topic) ? QStringLiteral("да") : QString()}},
                  topic.topic.toUtf8().constData());
        weak += weakTopic(topic);
    }
    EXPECT_GT(weak, 0) << "no weak topic in the class: the column is not tried";
    // Whose answers were counted, under the topics.
    const int scopeRow = topicsHeader + 1 + int(a.topics.size()) + 1;
    EXPECT_EQ(at(items, scopeRow, 0).type, Text);
    EXPECT_TRUE(at(items, scopeRow, 0).text.contains(QStringLiteral("2 из 4"))) << at(items, scopeRow, 0).text.toStdString();
}

namespace {

// The workbook's own XML, read without a spreadsheet program: per sheet (by its name in the
// workbook) the cells of each row as "A2 s Кузнецова": the reference, the type ("s" a shared
// string, "n" a number) and the value, shared strings looked up.
QMap<QString, QMap<int, QStringList>> readWorkbookXml(const QString &xlsx)
{
    static const char *script = R"(
import re, sys, zipfile
from xml.etree import ElementTree as ET
ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}
z = zipfile.ZipFile(sys.argv[1])
strings = [''.join(t.text or '' for t in si.iter('{%s}t' % ns['m']))
           for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('m:si', ns)]
sheets = ET.fromstring(z.read('xl/workbook.xml')).find('m:sheets', ns)
for n, sheet in enumerate(sheets, 1):
    data = ET.fromstring(z.read('xl/worksheets/sheet%d.xml' % n))
    for row in data.iter('{%s}row' % ns['m']):
        for c in row.findall('m:c', ns):
            t = c.get('t', 'n')
            v = c.findtext('m:v', '', ns)
            if t == 's':
                v = strings[int(v)]
            sys.stdout.write('%s\t%s\t%s %s %s\n' % (sheet.get('name'), row.get('r'), c.get('r'), t, v))
)";
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script), xlsx});
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
    }
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QMap<QString, QMap<int, QStringList>> out;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u'\t');
        if (f.size() == 3)
            out[f[0]][f[1].toInt()] << f[2];
    }
    return out;
}

// Answers the save dialog with the path, once, within a bound.
class SaveDialogAnswer : public QObject {
public:
    explicit SaveDialogAnswer(const QString &path)
        : m_path(path)
        , m_deadline(20000)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); d && d->isVisible()) {
                seen = true;
                // The name field is left alone by selectFile while it has the focus, which the
                // dialog gives it once its window is active: sooner or later, by the load. From
                // the event loop, not from here, so that a box the press raises is answered too.
                QTimer::singleShot(0, d, [d, path = m_path] {
                    if (QWidget *focused = d->focusWidget())
                        focused->clearFocus();
                    d->selectFile(path);
                    QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
                });
                m_timer.stop();
            } else if (m_deadline.hasExpired()) {
                m_timer.stop();
                if (auto *other = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                    other->reject();
            }
        });
        m_timer.start(20);
    }
    bool seen = false;

private:
    QString m_path;
    QDeadlineTimer m_deadline;
    QTimer m_timer;
};

} // namespace

// The command line and the window write the pupils they show: one class, in both sheets, each
// name a shared string and each count a number.
namespace {

// The titles a PDF's table page sets over its columns: the line that starts with the first title.
QStringList pdfTableTitles(const QString &pdf)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QStringLiteral("2"),
                                                  QStringLiteral("-l"), QStringLiteral("2"), pdf, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext is missing or failed: scripts/setup.sh test installs poppler-utils";
        return {};
    }
    const QStringList lines = QString::fromUtf8(pdftotext.readAllStandardOutput()).split(u'\n');
    for (const QString &line : lines)
        if (line.trimmed().startsWith(QStringLiteral("Фамилия")))
            return line.split(u' ', Qt::SkipEmptyParts);
    return {};
}

QStringList sheetTitles(const Rows &rows)
{
    QStringList titles;
    if (!rows.isEmpty())
        for (const Cell &c : rows[0])
            titles << c.text;
    while (!titles.isEmpty() && titles.last().isEmpty())
        titles.removeLast();
    return titles;
}

} // namespace

// The window, the CSV, the PDF and the workbook name each column alike, whatever of it they show;
// a title renamed reaches all four.
TEST(ColumnTitles, EveryOutputNamesTheColumnsAlike)
{
    const QStringList names{QStringLiteral("Фамилия"), QStringLiteral("Имя"), QStringLiteral("Класс"),
                            QStringLiteral("Время")};
    const QStringList figures{QStringLiteral("Решено"), QStringLiteral("Верно"), QStringLiteral("Оценка")};
    QStringList tasks, fileTasks;
    for (int t = 1; t <= TaskCount; ++t) {
        tasks << QString::number(t);
        fileTasks << QStringLiteral("Задание %1").arg(t);
    }
    const QStringList window = names + figures
                               + QStringList{QStringLiteral("Статус"), QStringLiteral("Попыток"), QStringLiteral("Записан")}
                               + tasks + QStringList{QStringLiteral("Папка")};
    const QStringList files = names + QStringList{QStringLiteral("Время, с")} + figures + fileTasks
                              + QStringList{QStringLiteral("Статус"), QStringLiteral("Попыток"), QStringLiteral("Записан")};
    const QStringList page = names + figures + QStringList{QStringLiteral("Записан")} + tasks;

    const QList<PupilResult> pupils{makePupil(QStringLiteral("Кузнецова"), QStringLiteral("Мария"), QStringLiteral("9Б"),
                                              QStringLiteral("12:10"), 4, QStringLiteral("RRRRRRRRRRRRRWWWWWWWWWWNN"))};
    TempFolder tmp;
    QString error;
    const QString pdf = tmp.filePath(QStringLiteral("итоги.pdf"));
    ASSERT_TRUE(writePdf(pdf, pupils, PdfOptions{QStringLiteral("9Б"), 0}, &error)) << error.toStdString();
    const QString xlsx = tmp.filePath(QStringLiteral("итоги.xlsx"));
    ASSERT_TRUE(writeXlsx(xlsx, pupils, ItemScope::Finished, &error)) << error.toStdString();

    ResultsModel model;
    model.setPupils(groupPupils(attemptsOf(pupils)));
    QStringList shown;
    for (int c = 0; c < model.columnCount(); ++c)
        shown << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    const QString csvFirstLine = QString::fromUtf8(csvBytes(pupils).mid(3)).section(QStringLiteral("\r\n"), 0, 0);

    const struct {
        const char *output;
        QStringList titles;
        const QStringList &want;
    } cases[] = {
        {"window", shown, window},
        {"CSV", csvFirstLine.split(u';'), files},
        {"PDF", pdfTableTitles(pdf), page},
        {"XLSX", sheetTitles(readWithOffice(xlsx, tmp.path()).value(QString::fromUtf8(PupilsSheetName))), files},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.titles, c.want) << c.output;
}

TEST(XlsxWays, CommandLineAndWindowWriteTheClassShown)
{
    TempFolder tmp;
    const QString folder = fixture(QStringLiteral("class"));
    const QString fromCommandLine = tmp.filePath(QStringLiteral("9Б.xlsx"));
    const Outcome r = runReport({QStringLiteral("--class"), QStringLiteral("9Б"), QStringLiteral("--xlsx"),
                                 fromCommandLine, folder},
                                tmp.path());
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, ExitOk) << r.err.toStdString();

    const QString fromWindow = tmp.filePath(QStringLiteral("окно.xlsx"));
    QString windowMessage;
    {
        QSettings().clear();
        MainWindow window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_EQ(window.openFolder(folder), QString());
        auto *classFilter = window.findChild<QComboBox *>(QStringLiteral("classFilter"));
        ASSERT_TRUE(classFilter);
        ASSERT_GE(classFilter->findText(QStringLiteral("9Б")), 0);
        classFilter->setCurrentIndex(classFilter->findText(QStringLiteral("9Б")));
        QAction *exportAction = nullptr;
        for (QAction *menu : window.menuBar()->actions())
            if (menu->menu())
                for (QAction *a : menu->menu()->actions())
                    if (a->text() == QStringLiteral("Экспорт в XLSX…"))
                        exportAction = a;
        ASSERT_TRUE(exportAction) << "no «Экспорт в XLSX…» in the menus";
        ASSERT_TRUE(exportAction->isEnabled());
        SaveDialogAnswer answer(fromWindow);
        exportAction->trigger();
        ASSERT_TRUE(answer.seen) << "no save dialog";
        windowMessage = window.statusBar()->currentMessage();
        EXPECT_TRUE(windowMessage.startsWith(QStringLiteral("Сохранено:"))) << windowMessage.toStdString();
    }
    SCOPED_TRACE(windowMessage.toStdString());

    for (const QString &file : {fromCommandLine, fromWindow}) {
        SCOPED_TRACE(file.toStdString());
        const auto sheets = readWorkbookXml(file);
        ASSERT_EQ(sheets.keys(), (QStringList{QString::fromUtf8(ItemsSheetName), QString::fromUtf8(PupilsSheetName)}));
        const QMap<int, QStringList> &pupils = sheets[QString::fromUtf8(PupilsSheetName)];
        // The titles, Кузнецова (14:05, 20 solved, 16 right, 4) and Петров (9:30, 25, 23), as the
        // table sorts them; then, under an empty row, the summary.
        ASSERT_TRUE(pupils.contains(2) && pupils.contains(3));
        const QStringList first = pupils[2].mid(0, 8);
        EXPECT_EQ(first, (QStringList{QStringLiteral("A2 s Кузнецова"), QStringLiteral("B2 s Мария"),
                                      QStringLiteral("C2 s 9Б"), QStringLiteral("D2 n ") + num(845.0 / 86400),
                                      QStringLiteral("E2 n 845"), QStringLiteral("F2 n 20"), QStringLiteral("G2 n 16"),
                                      QStringLiteral("H2 n 4")}));
        EXPECT_TRUE(pupils[3].value(0) == QStringLiteral("A3 s Петров")) << pupils[3].join(u' ').toStdString();
        EXPECT_FALSE(pupils.contains(4)) << "a third pupil: " << pupils[4].join(u' ').toStdString();
        EXPECT_EQ(pupils.value(5).value(0), QStringLiteral("A5 s Учеников"));
        EXPECT_EQ(pupils.value(5).value(1), QStringLiteral("B5 n 2"));
        // Task 1 of the item analysis over the two.
        const QStringList task1 = sheets[QString::fromUtf8(ItemsSheetName)].value(2);
        EXPECT_EQ(task1.value(0), QStringLiteral("A2 n 1"));
        EXPECT_TRUE(task1.value(1).startsWith(QStringLiteral("B2 s "))) << task1.join(u' ').toStdString();
    }
}

// The item sheet ends with the attempt that counts, as the pupils' sheet does: a label, then the
// rule in words.
TEST(XlsxCells, ItemSheetNamesTheAttemptThatCounts)
{
    const QList<PupilResult> pupils{makePupil(QStringLiteral("Кузнецова"), QStringLiteral("Мария"), QStringLiteral("9Б"),
                                              QStringLiteral("12:10"), 4, QString(TaskCount, u'R'))};
    TempFolder tmp;
    const struct {
        AttemptRule rule;
        const char *text;
    } table[] = {{AttemptRule::Last, "последняя"}, {AttemptRule::Best, "лучшая"}, {AttemptRule::First, "первая"}};
    for (const auto &c : table) {
        SCOPED_TRACE(c.text);
        const QString file = tmp.filePath(attemptRuleName(c.rule) + QStringLiteral(".xlsx"));
        QString error;
        ASSERT_TRUE(writeXlsx(file, pupils, ItemScope::Finished, &error, {}, OutputNotes{c.rule, false}))
            << error.toStdString();
        const QMap<int, QStringList> items = readWorkbookXml(file)[QString::fromUtf8(ItemsSheetName)];
        ASSERT_FALSE(items.isEmpty());
        const int last = items.lastKey();
        EXPECT_EQ(items.last(), (QStringList{QStringLiteral("A%1 s Учитывается попытка").arg(last),
                                             QStringLiteral("B%1 s ").arg(last) + QString::fromUtf8(c.text)}));
        // Under the line that says whose answers were counted.
        EXPECT_TRUE(items.value(last - 1).value(0).contains(QStringLiteral("закончившие тест"))) << items.value(last - 1).join(u' ').toStdString();
    }
}

// A workbook that cannot be made (here: no temporary folder) is a failure with its reason, and
// the file it was to replace stays as it was.
TEST(XlsxWays, NoTemporaryFolderFailsAndKeepsTheOldFile)
{
    TempFolder tmp;
    const QString target = tmp.filePath(QStringLiteral("итоги.xlsx"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    ASSERT_EQ(old.write("прежний"), qint64(qstrlen("прежний")));
    old.close();

    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.filePath(QStringLiteral("нет такой"))));
    QString error;
    const bool ok = writeXlsx(target, QList<PupilResult>{makePupil(QStringLiteral("Ли"), QStringLiteral("Анна"), QStringLiteral("9Б"),
                                                 QStringLiteral("12:10"), 4, QStringLiteral("RRRRRRRRRRRRRRRRRRRRRRRRR"))},
                              ItemScope::Finished, &error);
    if (saved.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", saved);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.contains(QStringLiteral("временную папку"))) << error.toStdString();
    EXPECT_EQ(readAll(target), QByteArray("прежний"));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("итоги.xlsx")});
}
