#include "csv.h"
#include "pdf.h"
#include "stats.h"
#include "support.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace report;
using namespace report::test;

namespace {

PupilResult pupil(const QString &surname, const QString &firstName, const QString &schoolClass,
                  const QString &time, int mark, const QString &tasks)
{
    PupilResult p;
    p.surname = surname;
    p.firstName = firstName;
    p.schoolClass = schoolClass;
    p.timeText = time;
    if (!time.isEmpty()) {
        const QStringList parts = time.split(u':');
        p.seconds = parts[0].toInt() * 60 + parts[1].toInt();
    }
    p.mark = mark;
    for (int i = 0; i < TaskCount; ++i) {
        const QChar t = tasks[i];
        p.tasks[i] = t == u'R' ? TaskOutcome::Right : t == u'W' ? TaskOutcome::Wrong : TaskOutcome::Unanswered;
        p.solved += t != u'N';
        p.correct += t == u'R';
    }
    return p;
}

QByteArray csvHeader()
{
    QByteArray h = "\xEF\xBB\xBF";
    h += QStringLiteral("Фамилия;Имя;Класс;Время;Время, с;Решено;Верно;Оценка").toUtf8();
    for (int t = 1; t <= TaskCount; ++t)
        h += QStringLiteral(";Задание %1").arg(t).toUtf8();
    return h + "\r\n";
}

} // namespace

TEST(Csv, WritesRowsWithQuotingOnlyWhereNeeded)
{
    const QList<PupilResult> pupils{
        pupil(QStringLiteral("Кузнецова"), QStringLiteral("Мария"), QStringLiteral("9Б"),
              QStringLiteral("14:05"), 4, QStringLiteral("RWRNRRRRNRWRRWRRNRRWRRNRN")),
        // Pupils type these fields freely: separators, quotes, blanks and
        // something a spreadsheet would take for a formula.
        pupil(QStringLiteral("Ли;Ким"), QStringLiteral("Ан \"Ан\""), QStringLiteral("=1+1"), QString(), 0,
              QStringLiteral("WNNNNNNNNNNNNNNNNNNNNNNNN")),
        pupil(QStringLiteral("Ёлкин"), QStringLiteral("  "), QStringLiteral("9А"), QStringLiteral("0:07"), 1,
              QStringLiteral("NNNNNNNNNNNNNNNNNNNNNNNNR")),
    };
    const QByteArray expected
        = csvHeader()
          + QStringLiteral("Кузнецова;Мария;9Б;14:05;845;20;16;4;"
                           "1;0;1;;1;1;1;1;;1;0;1;1;0;1;1;;1;1;0;1;1;;1;\r\n"
                           "\"Ли;Ким\";\"Ан \"\"Ан\"\"\";'=1+1;;;1;0;0;"
                           "0;;;;;;;;;;;;;;;;;;;;;;;;\r\n"
                           "Ёлкин;\"  \";9А;0:07;7;1;1;1;"
                           ";;;;;;;;;;;;;;;;;;;;;;;;1\r\n")
                .toUtf8();
    EXPECT_EQ(csvBytes(pupils), expected);
}

TEST(Csv, EmptyListGivesTheHeaderOnly)
{
    EXPECT_EQ(csvBytes({}), csvHeader());
}

TEST(Csv, FailedWriteLeavesNoFileAndSaysWhy)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("нет/итоги.csv"));
    QString error;
    EXPECT_FALSE(writeCsv(path, {}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("папки"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

TEST(Stats, CountsMarksAndSharesPerTask)
{
    const QList<PupilResult> pupils{
        pupil(QStringLiteral("А"), QStringLiteral("А"), QStringLiteral("9"), QStringLiteral("1:00"), 4,
              QStringLiteral("RRWNNNNNNNNNNNNNNNNNNNNNN")),
        pupil(QStringLiteral("Б"), QStringLiteral("Б"), QStringLiteral("9"), QStringLiteral("2:00"), 4,
              QStringLiteral("RWWNNNNNNNNNNNNNNNNNNNNNN")),
        pupil(QStringLiteral("В"), QStringLiteral("В"), QStringLiteral("9"), QString(), 0,
              QStringLiteral("WNNNNNNNNNNNNNNNNNNNNNNNR")),
        pupil(QStringLiteral("Г"), QStringLiteral("Г"), QStringLiteral("9"), QStringLiteral("3:00"), 1,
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

TEST(Stats, NoPupilsGiveZeroSharesNotNaN)
{
    const Stats s = computeStats({});
    for (int task = 1; task <= TaskCount; ++task) {
        EXPECT_EQ(s.rightPercent(task), 0.0);
        EXPECT_EQ(s.unansweredPercent(task), 0.0);
    }
}

// The first page holds the charts; the table follows, a fixed number of
// rows to a page. The edges of a page are where rows get lost or doubled.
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
        pupils << pupil(QStringLiteral("Фамилия%1").arg(i), QStringLiteral("Имя"), QStringLiteral("9А"),
                        QStringLiteral("%1:%2").arg(i % 60).arg(i % 60, 2, 10, QLatin1Char('0')), 3,
                        QStringLiteral("RRRRRRRRRWWWWWNNNNNNNNNNN"));
    QTemporaryDir tmp;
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
                         ::testing::Values(PageCase{"NoPupils", 0, 0, 2}, PageCase{"OnePupil", 0, 1, 2},
                                           PageCase{"FullPage", 1, 0, 2}, PageCase{"OnePastAPage", 1, 1, 3},
                                           PageCase{"OnePastTwoPages", 2, 1, 4}),
                         [](const ::testing::TestParamInfo<PageCase> &info) { return info.param.name; });

TEST(Pdf, FailedWriteLeavesNoFile)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("нет/итоги.pdf"));
    QString error;
    EXPECT_FALSE(writePdf(path, {}, PdfOptions{}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}
