#include "analysis/items.h"
#include "csv.h"
#include "pdf.h"
#include "stats.h"
#include "support.h"
#include "views/model.h"

#include <QFile>
#include <QBrush>
#include <QHash>
#include <QImage>
#include <QXmlStreamReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace report;
using namespace report::test;

TEST(Csv, WritesRowsWithQuotingOnlyWhereNeeded)
{
    const QList<PupilResult> pupils{
        makePupil(QStringLiteral("Кузнецова"), QStringLiteral("Мария"), QStringLiteral("9Б"),
              QStringLiteral("14:05"), 4, QStringLiteral("RWRNRRRRNRWRRWRRNRRWRRNRN")),
        // Pupils type these fields freely: separators, quotes, blanks and
        // something a spreadsheet would take for a formula.
        makePupil(QStringLiteral("Ли;Ким"), QStringLiteral("Ан \"Ан\""), QStringLiteral("=1+1"), QString(), 0,
              QStringLiteral("WNNNNNNNNNNNNNNNNNNNNNNNN")),
        makePupil(QStringLiteral("Ёлкин"), QStringLiteral("  "), QStringLiteral("9А"), QStringLiteral("0:07"), 1,
              QStringLiteral("NNNNNNNNNNNNNNNNNNNNNNNNR")),
    };
    const QByteArray expected
        = csvHeader()
          + QStringLiteral("Кузнецова;Мария;9Б;0:14:05;845;20;16;4;"
                           "1;0;1;;1;1;1;1;;1;0;1;1;0;1;1;;1;1;0;1;1;;1;;закончил;1;\r\n"
                           "\"Ли;Ким\";\"Ан \"\"Ан\"\"\";'=1+1;;;1;0;;"
                           "0;;;;;;;;;;;;;;;;;;;;;;;;;не закончен;1;\r\n"
                           "Ёлкин;\"  \";9А;0:00:07;7;1;1;1;"
                           ";;;;;;;;;;;;;;;;;;;;;;;;1;закончил;1;\r\n"
                           // The class under an empty row: time and mark of the two who finished,
                           // counts and shares of right answers over all three.
                           "\r\n"
                           "Итого;учеников: 3;закончили: 2;не закончили: 1\r\n"
                           "Среднее;;;0:07:06;426;7,3;5,7;2,5;0,33;0,00;0,33;0,00;0,33;0,33;0,33;0,33;0,00;0,33;0,00;0,33;0,33;0,00;0,33;0,33;0,00;0,33;0,33;0,00;0,33;0,33;0,00;0,33;0,33\r\n"
                           "Медиана;;;0:07:06;426;1;1;2,5\r\n"
                           // The school's figures over the two who finished: a «4» and a «1».
                           "Оценка «5»;0\r\nОценка «4»;1\r\nОценка «3»;0\r\nОценка «2»;0\r\nОценка «1»;1\r\n"
                           "Успеваемость, %;50\r\nКачество знаний, %;50\r\nСОУ, %;35,5\r\n"
                           // Files without a time give no lesson date.
                           "Учитывается попытка;последняя\r\n")
                .toUtf8();
    EXPECT_EQ(csvBytes(pupils), expected);
}

TEST(Csv, EmptyListGivesTheHeaderOnly)
{
    EXPECT_EQ(csvBytes({}), csvHeader());
}

TEST(Csv, FailedWriteLeavesNoFileAndSaysWhy)
{
    TempFolder tmp;
    const QString path = tmp.filePath(QStringLiteral("нет/итоги.csv"));
    QString error;
    EXPECT_FALSE(writeCsv(path, {}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("папки"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

TEST(Stats, CountsMarksAndSharesPerTask)
{
    const QList<PupilResult> pupils{
        makePupil(QStringLiteral("А"), QStringLiteral("А"), QStringLiteral("9"), QStringLiteral("1:00"), 4,
              QStringLiteral("RRWNNNNNNNNNNNNNNNNNNNNNN")),
        makePupil(QStringLiteral("Б"), QStringLiteral("Б"), QStringLiteral("9"), QStringLiteral("2:00"), 4,
              QStringLiteral("RWWNNNNNNNNNNNNNNNNNNNNNN")),
        makePupil(QStringLiteral("В"), QStringLiteral("В"), QStringLiteral("9"), QString(), 0,
              QStringLiteral("WNNNNNNNNNNNNNNNNNNNNNNNR")),
        makePupil(QStringLiteral("Г"), QStringLiteral("Г"), QStringLiteral("9"), QStringLiteral("3:00"), 1,
              QStringLiteral("RNNNNNNNNNNNNNNNNNNNNNNNN")),
    };
    const Stats s = computeStats(pupils);
    EXPECT_EQ(s.pupils, 4);
    EXPECT_EQ(s.markCounts, (std::array<int, 6>{1, 1, 0, 0, 2, 0}));
    EXPECT_DOUBLE_EQ(s.rightPercent(1), 75.0);
    EXPECT_DOUBLE_EQ(s.wrongPercent(1), 25.0);
    EXPECT_DOUBLE_EQ(s.rightPercent(2), 25.0);
    EXPECT_DOUBLE_EQ(s.unansweredPercent(2), 50.0);
    EXPECT_DOUBLE_EQ(s.wrongPercent(3), 50.0);
    EXPECT_DOUBLE_EQ(s.rightPercent(25), 25.0);
    EXPECT_DOUBLE_EQ(s.unansweredPercent(24), 100.0);
}

// Every mark from 0 (never finished) to 5 in its own bar, each with a count of its own, so that a
// mark left out or counted in its neighbour's bar shows.
TEST(Stats, CountsEveryMarkInItsOwnBar)
{
    const std::array<int, 6> counts{2, 1, 3, 4, 1, 5};
    QList<PupilResult> pupils;
    for (int mark = 0; mark <= 5; ++mark)
        for (int i = 0; i < counts[mark]; ++i)
            pupils << makePupil(QStringLiteral("Фамилия"), QStringLiteral("Имя"), QStringLiteral("9А"),
                                mark == 0 ? QString() : QStringLiteral("10:00"), mark,
                                QStringLiteral("RNNNNNNNNNNNNNNNNNNNNNNNN"));
    EXPECT_EQ(computeStats(pupils).markCounts, counts);
}

TEST(Stats, NoPupilsGiveZeroSharesNotNaN)
{
    const Stats s = computeStats({});
    for (int task = 1; task <= TaskCount; ++task) {
        EXPECT_EQ(s.rightPercent(task), 0.0);
        EXPECT_EQ(s.unansweredPercent(task), 0.0);
    }
}

// The first page holds the charts; the table follows, a fixed number of
// rows to a page, and the item analysis closes the sheet. The edges of a page are where rows get lost or doubled.
struct PageCase {
    const char *name;
    int fullPages; // pupils = fullPages * rows per page + extraRows
    int extraRows;
    int pages;
};

class PdfPages : public ::testing::TestWithParam<PageCase> {};

TEST_P(PdfPages, ChartsPageThenTablePages)
{
    const PageCase &c = GetParam();
    const int rowsPerPage = pdfTableRowsPerPage();
    ASSERT_GE(rowsPerPage, 15);
    const int count = c.fullPages * rowsPerPage + c.extraRows;
    QList<PupilResult> pupils;
    for (int i = 0; i < count; ++i)
        pupils << makePupil(QStringLiteral("Фамилия%1").arg(i), QStringLiteral("Имя"), QStringLiteral("9А"),
                        QStringLiteral("%1:%2").arg(i % 60).arg(i % 60, 2, 10, QLatin1Char('0')), 3,
                        QStringLiteral("RRRRRRRRRWWWWWNNNNNNNNNNN"));
    TempFolder tmp;
    const QString path = tmp.filePath(QStringLiteral("итоги.pdf"));
    QString error;
    ASSERT_TRUE(writePdf(path, pupils, PdfOptions{QStringLiteral("9А"), 1}, &error)) << error.toStdString();
    const QByteArray pdf = readAll(path);
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_EQ(pdfPages(pdf), c.pages) << count << " pupils";
    EXPECT_EQ(pdfPageCount(count), c.pages);
    // Every pupil on exactly one page, in order, no page over-full.
    int next = 0;
    for (const PageRows &rows : pdfTablePages(count)) {
        EXPECT_EQ(rows.first, next);
        EXPECT_LE(rows.count, rowsPerPage);
        next += rows.count;
    }
    EXPECT_EQ(next, count);
    // A4 landscape, in points.
    EXPECT_TRUE(pdf.contains("/MediaBox [0 0 842.000000 595.000000]"));
}

INSTANTIATE_TEST_SUITE_P(Pdf, PdfPages,
                         ::testing::Values(PageCase{"NoPupils", 0, 0, 3}, PageCase{"OnePupil", 0, 1, 3},
                                           PageCase{"FullPage", 1, 0, 3}, PageCase{"OnePastAPage", 1, 1, 4},
                                           PageCase{"OnePastTwoPages", 2, 1, 5}),
                         [](const ::testing::TestParamInfo<PageCase> &info) { return info.param.name; });

TEST(Pdf, FailedWriteLeavesNoFile)
{
    TempFolder tmp;
    const QString path = tmp.filePath(QStringLiteral("нет/итоги.pdf"));
    QString error;
    EXPECT_FALSE(writePdf(path, {}, PdfOptions{}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

// The PDF names only fonts that the package brings along (fonts-paratype, fonts-urw-base35), and
// carries them inside, so that it prints the same on a machine without them.
TEST(Pdf, FontsAreThePackagesOwnAndEmbedded)
{
    TempFolder tmp;
    const QString path = tmp.filePath(QStringLiteral("итоги.pdf"));
    QString error;
    const QList<PupilResult> pupils{makePupil(QStringLiteral("Кузнецова"), QStringLiteral("Мария"), QStringLiteral("9Б"),
                                              QStringLiteral("14:05"), 4, QStringLiteral("RWRNRRRRNRWRRWRRNRRWRRNRN"))};
    ASSERT_TRUE(writePdf(path, pupils, PdfOptions{QStringLiteral("9Б"), 0}, &error)) << error.toStdString();

    QProcess pdffonts;
    pdffonts.start(QStringLiteral("pdffonts"), {path});
    ASSERT_TRUE(pdffonts.waitForFinished(30000)) << "pdffonts is missing: scripts/setup.sh test installs poppler-utils";
    ASSERT_EQ(pdffonts.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(pdffonts.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 2) << "no fonts in the PDF";
    static const QRegularExpression packaged(QStringLiteral("^([A-Z]{6}\\+)?(PT|Nimbus|URW|C059|P052|Z003|D050000L)"));
    for (const QString &line : lines.mid(2)) {
        const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
        ASSERT_GE(f.size(), 6) << line.toStdString();
        EXPECT_TRUE(packaged.match(f.first()).hasMatch()) << "not a font of the package: " << line.toStdString();
        EXPECT_EQ(f[f.size() - 5], QStringLiteral("yes")) << "not embedded: " << line.toStdString();
    }
}

// The widest texts a cell meets: a task every pupil got right ("100" in a narrow task column), a
// clock past four hours, the longest names a pupil can type. Each reaches the page whole.
TEST(Pdf, WidestCellsAreNotCutShort)
{
    const QList<PupilResult> pupils{
        makePupil(QStringLiteral("Константинопольская"), QStringLiteral("Александра-Мария"), QStringLiteral("11 Б (физмат)"),
                  QStringLiteral("256:00"), 5, QStringLiteral("RRRRRRRRRRRRRRRRRRRRRRRRR")),
        makePupil(QStringLiteral("Ли"), QStringLiteral("Ян"), QStringLiteral("9А"), QStringLiteral("9:30"), 3,
                  QStringLiteral("RWNRRRRRRRRRRRRRRRRRRRRRR")),
    };
    TempFolder tmp;
    const QString path = tmp.filePath(QStringLiteral("итоги.pdf"));
    QString error;
    ASSERT_TRUE(writePdf(path, pupils, PdfOptions{QStringLiteral("Все классы"), 0, true, true}, &error))
        << error.toStdString();

    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(30000)) << "pdftotext is missing: scripts/setup.sh test installs poppler-utils";
    ASSERT_EQ(pdftotext.exitCode(), 0);
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    EXPECT_FALSE(text.contains(u'…')) << text.toStdString();
    static const QRegularExpression sharesRow(QStringLiteral("Верных ответов, % +100 +50 +50 +100 "));
    EXPECT_TRUE(sharesRow.match(text).hasMatch()) << text.toStdString();
    for (const QString &whole : {QStringLiteral("Константинопольская"), QStringLiteral("Александра-Мария"),
                                 QStringLiteral("11 Б (физмат)"), QStringLiteral("256:00")})
        EXPECT_TRUE(text.contains(whole)) << whole.toStdString();
}

// The remark of each task reaches the window's table, the item CSV and the PDF alike.
TEST(ItemRemarks, ShowInTheWindowTheCsvAndThePdf)
{
    const QList<PupilResult> pupils = remarkClass();
    const QStringList remarks{QStringLiteral("решили все"), QStringLiteral("не решил никто"),
                              QStringLiteral("проверьте ключ и условие"), QStringLiteral("слабо различает"), QString()};

    TasksModel model;
    model.setAnalysis(analyseItems(pupils));
    const QStringList csv = QString::fromUtf8(itemsCsvBytes(pupils)).split(QStringLiteral("\r\n"));
    ASSERT_TRUE(csv[0].endsWith(QStringLiteral(";Замечание"))) << csv[0].toStdString();
    for (int task = 1; task <= 5; ++task) {
        const QString &want = remarks[task - 1];
        EXPECT_EQ(model.index(task - 1, TasksModel::RemarkColumn).data().toString(), want) << task;
        EXPECT_EQ(model.index(task - 1, TasksModel::RemarkColumn).data(Qt::ToolTipRole).isValid(), !want.isEmpty()) << task;
        EXPECT_EQ(csv[task].section(u';', -1), want) << csv[task].toStdString();
    }
    // The index of task 4 is 0 exactly, written without a sign.
    EXPECT_EQ(csv[4].section(u';', -2, -2), QStringLiteral("0,00"));

    TempFolder tmp;
    const QString path = tmp.filePath(QStringLiteral("итоги.pdf"));
    QString error;
    ASSERT_TRUE(writePdf(path, pupils, PdfOptions{QStringLiteral("9А"), 0}, &error)) << error.toStdString();
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(30000)) << "pdftotext is missing: scripts/setup.sh test installs poppler-utils";
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    for (const QString &remark : remarks.mid(0, 4)) {
        // The task's row: its number, then its remark further along the same line.
        const int task = int(remarks.indexOf(remark)) + 1;
        const QRegularExpression row(QStringLiteral("(^|\\n) *%1 .*%2").arg(task).arg(QRegularExpression::escape(remark)));
        EXPECT_TRUE(row.match(text).hasMatch()) << remark.toStdString() << "\n" << text.toStdString();
    }
}

// An export replaces the file the teacher chose, as it was: a file kept private (0600: the marks
// of a class) stays private, and a link to the export elsewhere stays a link to the new export.
TEST(Csv, ReplacementKeepsPermissionsAndLinks)
{
    TempFolder tmp;
    const QString real = tmp.filePath(QStringLiteral("итоги.csv"));
    const QString link = tmp.filePath(QStringLiteral("ссылка.csv"));
    QFile old(real);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("итоги.csv"), link));
    const QList<PupilResult> one{makePupil(QStringLiteral("Кузнецова"), QStringLiteral("Мария"), QStringLiteral("9Б"),
                                           QStringLiteral("14:05"), 4, QStringLiteral("RWRNRRRRNRWRRWRRNRRWRRNRN"))};
    const QList<PupilResult> two = one + QList<PupilResult>{makePupil(QStringLiteral("Ли"), QStringLiteral("Ян"),
        QStringLiteral("9Б"), QStringLiteral("9:30"), 3, QStringLiteral("RWNRRRRRRRRRRRRRRRRRRRRRR"))};
    const struct {
        const QString &target;
        const QList<PupilResult> &pupils;
    } writes[] = {{real, one}, {link, two}};
    for (const auto &w : writes) {
        QString error;
        ASSERT_TRUE(writeCsv(w.target, w.pupils, &error)) << error.toStdString();
        EXPECT_EQ(readAll(real), csvBytes(w.pupils)) << w.target.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << w.target.toStdString();
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), real) << w.target.toStdString();
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2)
            << w.target.toStdString();
    }
}

// The PDF's table says of each pupil not finished where the pupil stands, in the time's place: as
// the window gives it, or, without that, as the file tells.
TEST(Pdf, EachRowSaysThePupilsStatus)
{
    const QList<PupilResult> pupils{
        makePupil(QStringLiteral("Кузнецова"), QStringLiteral("Мария"), QStringLiteral("9Б"), QStringLiteral("14:05"), 4,
                  QStringLiteral("RWRNRRRRNRWRRWRRNRRWRRNRN")),
        makePupil(QStringLiteral("Петров"), QStringLiteral("Иван"), QStringLiteral("9Б"), QString(), 0,
                  QStringLiteral("RNNNNNNNNNNNNNNNNNNNNNNNN")),
        makePupil(QStringLiteral("Ли"), QStringLiteral("Анна"), QStringLiteral("9Б"), QString(), 0,
                  QStringLiteral("RRNNNNNNNNNNNNNNNNNNNNNNN")),
    };
    struct Case {
        const char *name;
        QList<Progress> given;
        QStringList want;
    } cases[] = {
        {"from the files", {}, {QStringLiteral("14:05"), QStringLiteral("не закончен"), QStringLiteral("не закончен")}},
        {"from the window",
         {Progress::Finished, Progress::Working, Progress::Unfinished},
         {QStringLiteral("14:05"), QStringLiteral("идёт тест"), QStringLiteral("не закончен")}},
    };
    for (const Case &c : cases) {
        TempFolder tmp;
        const QString path = tmp.filePath(QStringLiteral("итоги.pdf"));
        QString error;
        PdfOptions options{QStringLiteral("9Б"), 0};
        options.progress = c.given;
        ASSERT_TRUE(writePdf(path, pupils, options, &error)) << error.toStdString();
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        ASSERT_TRUE(pdftotext.waitForFinished(30000)) << "pdftotext is missing: scripts/setup.sh test installs poppler-utils";
        const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
        for (int i = 0; i < pupils.size(); ++i) {
            const QRegularExpression row(QStringLiteral("(^|\\n) *%1 +%2 +9Б +%3 ")
                                             .arg(QRegularExpression::escape(pupils[i].surname),
                                                  QRegularExpression::escape(pupils[i].firstName),
                                                  QRegularExpression::escape(c.want[i])));
            EXPECT_TRUE(row.match(text).hasMatch()) << c.name << ": " << pupils[i].surname.toStdString() << "\n"
                                                    << text.toStdString();
        }
    }
}

namespace {

// What a poppler tool prints, waited for with a bound.
QByteArray poppler(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << tool.toStdString() << " failed or is missing: scripts/setup.sh test installs poppler-utils\n"
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput();
}

int pdfinfoPages(const QString &pdf)
{
    static const QRegularExpression pages(QStringLiteral("(?m)^Pages: +(\\d+)$"));
    const QRegularExpressionMatch m = pages.match(QString::fromUtf8(poppler(QStringLiteral("pdfinfo"), {pdf})));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString pageText(const QString &pdf, int page)
{
    const QString n = QString::number(page);
    return QString::fromUtf8(poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), n,
                                                                  QStringLiteral("-l"), n, pdf, QStringLiteral("-")}));
}

QString writeSheet(const QTemporaryDir &tmp, const QList<PupilResult> &pupils, const PdfOptions &options)
{
    const QString path = tmp.filePath(QStringLiteral("итоги.pdf"));
    QString error;
    EXPECT_TRUE(writePdf(path, pupils, options, &error)) << error.toStdString();
    return path;
}

QList<PupilResult> numberedPupils(int count)
{
    QList<PupilResult> pupils;
    for (int i = 0; i < count; ++i)
        pupils << makePupil(QStringLiteral("Ученик%1").arg(i + 1, 2, 10, QLatin1Char('0')), QStringLiteral("Имя"),
                            QStringLiteral("9А"), QStringLiteral("10:00"), 3, QStringLiteral("RRRRRRRRRWWWWWNNNNNNNNNNN"));
    return pupils;
}

} // namespace

// Slips four to an A4 sheet: a class of 25 takes 7 sheets, each pupil on the sheet of his place
// in the class, none twice; the class sheet before them keeps its pages.
TEST(PdfSlips, FourToASheetInClassOrder)
{
    const struct {
        int pupils;
        int sheets;
    } cases[] = {{1, 1}, {4, 1}, {5, 2}, {8, 2}, {25, 7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pupils);
        const QList<PupilResult> pupils = numberedPupils(c.pupils);
        TempFolder tmp;
        const QString pdf = writeSheet(tmp, pupils, PdfOptions{QStringLiteral("9А"), 0, false, true});
        EXPECT_EQ(pdfinfoPages(pdf), c.sheets);
        EXPECT_EQ(pdfPageCount(c.pupils, PdfOptions{QString(), 0, false, true}), c.sheets);
        for (int sheet = 1; sheet <= c.sheets; ++sheet) {
            const QString text = pageText(pdf, sheet);
            for (int i = 0; i < c.pupils; ++i) {
                const qsizetype times = text.count(pupils[i].surname + u' ');
                EXPECT_EQ(times, i / 4 + 1 == sheet ? 1 : 0) << pupils[i].surname.toStdString() << " on sheet " << sheet;
            }
        }
        // A4 portrait, in points.
        EXPECT_TRUE(readAll(pdf).contains("/MediaBox [0 0 595.000000 842.000000]"));
    }
    const int sheet = pdfPageCount(25);
    EXPECT_EQ(pdfPageCount(25, PdfOptions{QString(), 0, true, true}), sheet + 7);
}

// The sheet names the classes of the pupils on it, each once in one spelling, in class-list
// order, whatever the window's filter is called; with nobody on it, the filter's name.
TEST(PdfClasses, TheHeaderNamesTheClassesPresent)
{
    const struct {
        const char *name;
        QStringList classes;
        QString want;
    } cases[] = {
        {"one class", {QStringLiteral("9Б"), QStringLiteral("9Б")}, QStringLiteral("Класс: 9Б")},
        // Cyrillic and Latin letters, small and capital, with and without a blank.
        {"spellings of two", {QStringLiteral("7А"), QStringLiteral("7a"), QStringLiteral("7 Б"), QStringLiteral("7б "),
                              QStringLiteral("7A")},
         QStringLiteral("Классы: 7А, 7Б")},
        {"numbers in order", {QStringLiteral("10А"), QStringLiteral("9А"), QStringLiteral("11Б")},
         QStringLiteral("Классы: 9А, 10А, 11Б")},
        {"nobody", {}, QStringLiteral("Класс: Все классы")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<PupilResult> pupils;
        for (const QString &schoolClass : c.classes)
            pupils << makePupil(QStringLiteral("Фамилия%1").arg(pupils.size()), QStringLiteral("Имя"), schoolClass,
                                QStringLiteral("10:00"), 3, QStringLiteral("RRRRRRRRRWWWWWNNNNNNNNNNN"));
        TempFolder tmp;
        const QString pdf = writeSheet(tmp, pupils, PdfOptions{QStringLiteral("Все классы"), 0});
        // The charts' page, the table's and the item analysis.
        for (int page = 1; page <= 3; ++page) {
            const QString text = pageText(pdf, page);
            EXPECT_TRUE(text.contains(c.want)) << "page " << page << ":\n" << text.toStdString();
            if (!c.classes.isEmpty()) {
                EXPECT_FALSE(text.contains(QStringLiteral("Все классы"))) << "page " << page;
            }
        }
    }
}

namespace {

struct Box {
    QString word;
    QRectF rect; // points
};

QList<Box> wordBoxes(const QString &pdf, int page)
{
    const QString n = QString::number(page);
    QXmlStreamReader xml(poppler(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), n,
                                                               QStringLiteral("-l"), n, pdf, QStringLiteral("-")}));
    QList<Box> boxes;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"word")
            continue;
        const auto a = xml.attributes();
        const QPointF from(a.value(QLatin1String("xMin")).toDouble(), a.value(QLatin1String("yMin")).toDouble());
        const QPointF to(a.value(QLatin1String("xMax")).toDouble(), a.value(QLatin1String("yMax")).toDouble());
        boxes.append({xml.readElementText(), QRectF(from, to)});
    }
    return boxes;
}

// The ink of a cell as a black-and-white printer puts it down: dark enough, black; else paper.
// Cut to the ink's own bounds, so that cells can be compared whatever their place.
QImage inkOf(const QImage &page, const QRect &cell)
{
    const QImage gray = page.copy(cell).convertToFormat(QImage::Format_Grayscale8);
    QRect bounds;
    for (int y = 0; y < gray.height(); ++y)
        for (int x = 0; x < gray.width(); ++x)
            if (qGray(gray.pixel(x, y)) < 128)
                bounds |= QRect(x, y, 1, 1);
    if (bounds.isEmpty())
        return {};
    QImage ink(bounds.size(), QImage::Format_Mono);
    ink.fill(0);
    for (int y = 0; y < bounds.height(); ++y)
        for (int x = 0; x < bounds.width(); ++x)
            ink.setPixel(x, y, qGray(gray.pixel(bounds.x() + x, bounds.y() + y)) < 128 ? 1 : 0);
    return ink;
}

// Pixels in which two inks differ, the smaller laid over the larger's corner.
int difference(const QImage &a, const QImage &b)
{
    const int w = std::max(a.width(), b.width()), h = std::max(a.height(), b.height());
    int differ = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inA = x < a.width() && y < a.height() && a.pixelIndex(x, y) == 1;
            const bool inB = x < b.width() && y < b.height() && b.pixelIndex(x, y) == 1;
            differ += inA != inB;
        }
    return differ;
}

} // namespace

// Printed in black and white, a right and a wrong answer still look different: every right
// answer's mark alike, every wrong one's alike, the two kinds far apart, no answer no ink.
TEST(PdfSigns, RightAndWrongDifferInBlackAndWhite)
{
    const QString tasks = QStringLiteral("RWNRWNRWNRWNRWNRWNRWNRWNR");
    const QList<PupilResult> pupils{makePupil(QStringLiteral("Кузнецова"), QStringLiteral("Мария"), QStringLiteral("9Б"),
                                              QStringLiteral("14:05"), 3, tasks)};
    TempFolder tmp;
    const QString pdf = writeSheet(tmp, pupils, PdfOptions{QStringLiteral("9Б"), 0});
    constexpr int Dpi = 200;
    poppler(QStringLiteral("pdftoppm"), {QStringLiteral("-gray"), QStringLiteral("-png"), QStringLiteral("-r"),
                                         QString::number(Dpi), QStringLiteral("-f"), QStringLiteral("2"),
                                         QStringLiteral("-singlefile"), pdf, tmp.filePath(QStringLiteral("table"))});
    const QImage page(tmp.filePath(QStringLiteral("table.png")));
    ASSERT_FALSE(page.isNull());

    // The task columns from their titles over the table, the row from the pupil's name.
    const QList<Box> boxes = wordBoxes(pdf, 2);
    const auto found = std::find_if(boxes.begin(), boxes.end(), [](const Box &b) { return b.word == u"Кузнецова"; });
    ASSERT_NE(found, boxes.end());
    const QRectF row = found->rect;
    const auto header = std::find_if(boxes.begin(), boxes.end(), [](const Box &b) { return b.word == u"Оценка"; });
    ASSERT_NE(header, boxes.end());
    QList<QImage> right, wrong;
    const double scale = Dpi / 72.0;
    for (int t = 1; t <= TaskCount; ++t) {
        const auto title = std::find_if(boxes.begin(), boxes.end(), [&](const Box &b) {
            return b.word == QString::number(t) && std::abs(b.rect.top() - header->rect.top()) < 1 && b.rect.left() > header->rect.right();
        });
        ASSERT_NE(title, boxes.end()) << "no title over task " << t;
        const double centre = title->rect.center().x();
        // Narrower than a task's column (about 15 pt), as tall as the row's text and a little more.
        const QRect cell(int((centre - 6) * scale), int((row.top() - 2) * scale), int(12 * scale), int((row.height() + 4) * scale));
        const QImage ink = inkOf(page, cell);
        switch (tasks[t - 1].unicode()) {
        case 'R': right << ink; break;
        case 'W': wrong << ink; break;
        default: EXPECT_TRUE(ink.isNull()) << "ink where task " << t << " has no answer";
        }
    }
    ASSERT_FALSE(right.isEmpty());
    ASSERT_FALSE(wrong.isEmpty());
    int alike = 0, apart = std::numeric_limits<int>::max();
    for (const QList<QImage> *kind : {&right, &wrong})
        for (const QImage &a : *kind) {
            ASSERT_FALSE(a.isNull()) << "a mark printed too light for black and white";
            for (const QImage &b : *kind)
                alike = std::max(alike, difference(a, b));
        }
    for (const QImage &a : right)
        for (const QImage &b : wrong)
            apart = std::min(apart, difference(a, b));
    EXPECT_GT(apart, 3 * alike + 10) << "right and wrong marks look alike: " << apart << " pixels apart, same kind up to "
                                     << alike;
}

// The page tells what the marks mean, and that the row under the tasks is a percentage.
TEST(PdfSigns, TheTablePageExplainsItsMarksAndPercentages)
{
    const QList<PupilResult> pupils = numberedPupils(2);
    TempFolder tmp;
    const QString text = pageText(writeSheet(tmp, pupils, PdfOptions{QStringLiteral("9А"), 0}), 2);
    for (const QString &words : {QStringLiteral("верно"), QStringLiteral("неверно"), QStringLiteral("пусто — нет ответа")})
        EXPECT_TRUE(text.contains(words)) << words.toStdString() << "\n" << text.toStdString();
    static const QRegularExpression shares(QStringLiteral("(^|\\n) *Верных ответов, % +100( +100){8}( +0){5}( +0){11}"));
    EXPECT_TRUE(shares.match(text).hasMatch()) << text.toStdString();
    // The mean's row holds the means, not the shares as well.
    static const QRegularExpression mean(QStringLiteral("(^|\\n) *Среднее +10:00 +14 +9 +3 *(\\n|$)"));
    EXPECT_TRUE(mean.match(text).hasMatch()) << text.toStdString();
}

// The mean's and the median's rows under the table, alike in the CSV, the window and the PDF:
// figures whose mean and median differ, so that a row that takes the other's figure shows.
TEST(SummaryRows, MeanAndMedianEachTheirOwnInEveryOutput)
{
    // Times 1:00, 2:00, 9:00; solved 25, 15, 10; right 25, 15, 2; marks 5, 4, 1.
    const QList<PupilResult> pupils{
        makePupil(QStringLiteral("А"), QStringLiteral("А"), QStringLiteral("9А"), QStringLiteral("1:00"), 5, QString(25, u'R')),
        makePupil(QStringLiteral("Б"), QStringLiteral("Б"), QStringLiteral("9А"), QStringLiteral("2:00"), 4,
                  QString(15, u'R') + QString(10, u'N')),
        makePupil(QStringLiteral("В"), QStringLiteral("В"), QStringLiteral("9А"), QStringLiteral("9:00"), 1,
                  QStringLiteral("RRWWWWWWWW") + QString(15, u'N')),
    };
    const struct {
        const char *row;
        QString time, solved, right, mark;
        QString fileTime, seconds; // as the CSV writes the time
    } want[] = {{"Среднее", QStringLiteral("4:00"), QStringLiteral("16,7"), QStringLiteral("14"), QStringLiteral("3,3"),
                 QStringLiteral("0:04:00"), QStringLiteral("240")},
                {"Медиана", QStringLiteral("2:00"), QStringLiteral("15"), QStringLiteral("15"), QStringLiteral("4"),
                 QStringLiteral("0:02:00"), QStringLiteral("120")}};

    const QStringList csv = QString::fromUtf8(csvBytes(pupils)).split(QStringLiteral("\r\n"));
    SummaryModel footer;
    footer.setPupils(pupils);
    TempFolder tmp;
    const QString page = pageText(writeSheet(tmp, pupils, PdfOptions{QStringLiteral("9А"), 0}), 2);
    for (int r = 0; r < 2; ++r) {
        const auto &w = want[r];
        const QString label = QString::fromUtf8(w.row);
        const auto line = std::find_if(csv.begin(), csv.end(), [&](const QString &l) { return l.startsWith(label + u';'); });
        ASSERT_NE(line, csv.end()) << w.row;
        EXPECT_EQ(line->section(u';', 0, 7),
                  QStringList({label, QString(), QString(), w.fileTime, w.seconds, w.solved, w.right, w.mark}).join(u';'))
            << "CSV";
        const QStringList shown{footer.index(r, TimeColumn).data().toString(), footer.index(r, SolvedColumn).data().toString(),
                                footer.index(r, CorrectColumn).data().toString(), footer.index(r, MarkColumn).data().toString()};
        EXPECT_EQ(footer.index(r, SurnameColumn).data().toString(), label) << "window";
        EXPECT_EQ(shown, (QStringList{w.time, w.solved, w.right, w.mark})) << "window";
        const QRegularExpression row(QStringLiteral("(^|\\n) *%1 +%2 +%3 +%4 +%5 *(\\n|$)")
                                         .arg(label, w.time, w.solved, w.right, w.mark));
        EXPECT_TRUE(row.match(page).hasMatch()) << "PDF\n" << page.toStdString();
    }
}

// The window sorts a column by what the column means, not by its text: classes by their one
// spelling, times with the tests still going after the finished ones and the stopped ones last.
TEST(TableSort, ByWhatTheColumnMeans)
{
    auto pupil = [](const QString &surname, const QString &schoolClass, const QString &time, FileLock lock) {
        PupilResult p = makePupil(surname, QStringLiteral("Имя"), schoolClass, time, time.isEmpty() ? 0 : 3,
                                  QStringLiteral("RRRRRRRRRWWWWWNNNNNNNNNNN"));
        p.lock = lock;
        return p;
    };
    const QList<PupilResult> pupils{pupil(QStringLiteral("Аров"), QStringLiteral("9 Б"), QStringLiteral("14:05"), FileLock::Free),
                                    pupil(QStringLiteral("Бров"), QStringLiteral("10А"), QString(), FileLock::Held),
                                    pupil(QStringLiteral("Вров"), QStringLiteral("9а"), QString(), FileLock::Free),
                                    pupil(QStringLiteral("Гров"), QStringLiteral("11А"), QStringLiteral("9:30"), FileLock::Free)};
    const struct {
        const char *name;
        int column;
        QStringList ascending; // surnames
    } cases[] = {
        {"class", ClassColumn, {QStringLiteral("Вров"), QStringLiteral("Аров"), QStringLiteral("Бров"), QStringLiteral("Гров")}},
        {"time", TimeColumn, {QStringLiteral("Гров"), QStringLiteral("Аров"), QStringLiteral("Бров"), QStringLiteral("Вров")}},
    };
    ResultsModel model;
    model.setPupils(groupPupils(attemptsOf(pupils)));
    ResultsProxy proxy;
    proxy.setSourceModel(&model);
    for (const auto &c : cases) {
        proxy.sort(c.column, Qt::AscendingOrder);
        QStringList surnames;
        for (int row = 0; row < proxy.rowCount(); ++row)
            surnames << proxy.index(row, SurnameColumn).data().toString();
        EXPECT_EQ(surnames.join(u' ').toStdString(), c.ascending.join(u' ').toStdString()) << c.name;
    }
}

// A right and a wrong answer are the same green and red in the window's table and on the page.
TEST(TableColours, TheWindowAndThePageShowAnswersAlike)
{
    const QString tasks = QStringLiteral("RWRWRWRWRWRWRWRWRWRWRWRWR");
    const QList<PupilResult> pupils{makePupil(QStringLiteral("Кузнецова"), QStringLiteral("Мария"), QStringLiteral("9Б"),
                                              QStringLiteral("14:05"), 3, tasks)};
    ResultsModel model;
    model.setPupils(groupPupils(attemptsOf(pupils)));
    const QColor windowRight = model.index(0, FirstTaskColumn).data(Qt::ForegroundRole).value<QBrush>().color();
    const QColor windowWrong = model.index(0, FirstTaskColumn + 1).data(Qt::ForegroundRole).value<QBrush>().color();
    ASSERT_NE(windowRight, windowWrong);

    TempFolder tmp;
    const QString pdf = writeSheet(tmp, pupils, PdfOptions{QStringLiteral("9Б"), 0});
    constexpr int Dpi = 300;
    poppler(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(Dpi), QStringLiteral("-f"),
                                         QStringLiteral("2"), QStringLiteral("-singlefile"), pdf, tmp.filePath(QStringLiteral("table"))});
    const QImage page(tmp.filePath(QStringLiteral("table.png")));
    ASSERT_FALSE(page.isNull());
    const QList<Box> boxes = wordBoxes(pdf, 2);
    const auto name = std::find_if(boxes.begin(), boxes.end(), [](const Box &b) { return b.word == u"Кузнецова"; });
    const auto header = std::find_if(boxes.begin(), boxes.end(), [](const Box &b) { return b.word == u"Оценка"; });
    ASSERT_NE(name, boxes.end());
    ASSERT_NE(header, boxes.end());
    // The colour most of a mark's ink is laid in: its solid inside, not the edges smoothed into the paper.
    auto inkColour = [&](int task) {
        const auto title = std::find_if(boxes.begin(), boxes.end(), [&](const Box &b) {
            return b.word == QString::number(task) && std::abs(b.rect.top() - header->rect.top()) < 1
                   && b.rect.left() > header->rect.right();
        });
        if (title == boxes.end())
            return QColor();
        const double scale = Dpi / 72.0;
        const QRect cell(int((title->rect.center().x() - 6) * scale), int(name->rect.top() * scale), int(12 * scale),
                         int(name->rect.height() * scale));
        QHash<QRgb, int> counts;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (const QRgb c = page.pixel(x, y); qGray(c) < 200)
                    ++counts[c & 0xffffff];
        QRgb most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(most))
                most = it.key();
        return counts.isEmpty() ? QColor() : QColor(most);
    };
    auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 && std::abs(a.blue() - b.blue()) <= 6;
    };
    for (int task = 1; task <= 4; ++task) {
        const QColor want = tasks[task - 1] == u'R' ? windowRight : windowWrong;
        const QColor got = inkColour(task);
        EXPECT_TRUE(near(got, want)) << "task " << task << ": page " << got.name().toStdString() << ", window "
                                     << want.name().toStdString();
    }
}

// The PDF's notes under the item analysis define its figures in the words of the window's help.
TEST(Pdf, ItemNotesSayWhatTheHelpSays)
{
    TempFolder tmp;
    const QString pdf = writeSheet(tmp, remarkClass(), PdfOptions{QStringLiteral("9А"), 0});
    const auto words = [](QString text) { return text.simplified(); };
    const QString page = words(pageText(pdf, pdfinfoPages(pdf)));
    for (const QString &definition : {facilityDefinition(), discriminationDefinition(), remarksDefinition()}) {
        EXPECT_TRUE(page.contains(words(definition))) << definition.toStdString() << "\n" << page.toStdString();
        EXPECT_TRUE(itemsHelpText().contains(definition));
    }
}

// A weak topic is marked in the item CSV and on the PDF's item page, with a word and a shade a
// black-and-white printer keeps; at exactly half right, and at a share that only rounds to half,
// the rule decides on the whole numbers. «Площадь ромба» is task 3 alone; every other task is
// right, so that no other topic is weak.
TEST(WeakTopics, MarkedInTheCsvAndOnThePdfItemPage)
{
    const struct {
        int pupils, right;
        bool weak;
    } table[] = {{2, 1, false}, {3, 1, true}, {200, 99, true}, {200, 100, false}, {1, 0, true}, {1, 1, false}};
    for (const auto &c : table) {
        SCOPED_TRACE(testing::Message() << c.right << " of " << c.pupils);
        QList<PupilResult> pupils;
        for (int i = 0; i < c.pupils; ++i) {
            QString tasks(TaskCount, u'R');
            tasks[2] = i < c.right ? u'R' : u'W';
            pupils << makePupil(QStringLiteral("Ученик%1").arg(i), QStringLiteral("И"), QStringLiteral("9А"),
                                QStringLiteral("10:00"), 5, tasks);
        }

        const QStringList csv = QString::fromUtf8(itemsCsvBytes(pupils)).split(QStringLiteral("\r\n"));
        const auto header = std::find_if(csv.begin(), csv.end(), [](const QString &l) { return l.startsWith(u"Тема;"); });
        ASSERT_NE(header, csv.end());
        EXPECT_TRUE(header->endsWith(QStringLiteral(";Слабая тема"))) << header->toStdString();
        int marked = 0;
        for (auto line = header + 1; line != csv.end() && !line->isEmpty(); ++line) {
            const bool rhombus = line->startsWith(QStringLiteral("Площадь ромба;3;"));
            EXPECT_EQ(line->section(u';', 5), rhombus && c.weak ? QStringLiteral("да") : QString()) << line->toStdString();
            marked += line->section(u';', 5) == u"да";
        }
        EXPECT_EQ(marked, c.weak ? 1 : 0);

        TempFolder tmp;
        const QString pdf = writeSheet(tmp, pupils, PdfOptions{QStringLiteral("9А"), 0});
        const int last = pdfinfoPages(pdf);
        const QString text = pageText(pdf, last);
        static const QRegularExpression word(QStringLiteral("слабая тема"));
        static const QRegularExpression row(QStringLiteral("Площадь ромба +3 +\\d+ % +слабая тема"));
        EXPECT_EQ(text.count(word), c.weak ? 1 : 0) << text.toStdString();
        EXPECT_EQ(row.match(text).hasMatch(), c.weak) << text.toStdString();

        // The shade, in grey as a printer without colour puts it down: just left of the topic's
        // name in the topics' table (the rightmost «ромба» on the page), inside the row.
        constexpr int Dpi = 100;
        poppler(QStringLiteral("pdftoppm"), {QStringLiteral("-gray"), QStringLiteral("-png"), QStringLiteral("-r"),
                                             QString::number(Dpi), QStringLiteral("-f"), QString::number(last),
                                             QStringLiteral("-singlefile"), pdf, tmp.filePath(QStringLiteral("items"))});
        const QImage page(tmp.filePath(QStringLiteral("items.png")));
        ASSERT_FALSE(page.isNull());
        const QList<Box> boxes = wordBoxes(pdf, last);
        const Box *topic = nullptr;
        for (const Box &b : boxes)
            if (b.word == u"ромба" && (!topic || b.rect.left() > topic->rect.left()))
                topic = &b;
        ASSERT_NE(topic, nullptr);
        // «Площадь» stands before «ромба»: its left, less a point.
        const Box *before = nullptr;
        for (const Box &b : boxes)
            if (b.word == u"Площадь" && std::abs(b.rect.top() - topic->rect.top()) < 1 && b.rect.right() < topic->rect.left()
                && (!before || b.rect.left() > before->rect.left()))
                before = &b;
        ASSERT_NE(before, nullptr);
        const double scale = Dpi / 72.0;
        const int grey = qGray(page.pixel(int((before->rect.left() - 1.2) * scale), int(topic->rect.center().y() * scale)));
        if (c.weak)
            EXPECT_LT(grey, 225) << "the weak topic's row is not shaded";
        else
            EXPECT_GT(grey, 235) << "a topic that is not weak is shaded";
    }
}
