// The CSV as a real spreadsheet program reads it: converted headless into a flat sheet, whose
// cells are read back with their types and values.
#include "csv.h"
#include "support.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace report;
using namespace report::test;

namespace {

struct Cell {
    QString type;  // office:value-type: "string", "float", "time"; empty for an empty cell
    QString value; // office:value or office:time-value
    QString text;  // what the cell shows
    bool formula = false;
};

// The first table of a flat OpenDocument sheet, row by row.
QList<QList<Cell>> readSheet(const QByteArray &fods)
{
    QList<QList<Cell>> rows;
    QXmlStreamReader xml(fods);
    bool inTable = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.qualifiedName() == u"table:table" && inTable)
            break;
        if (!xml.isStartElement())
            continue;
        const QStringView name = xml.qualifiedName();
        if (name == u"table:table") {
            inTable = true;
        } else if (inTable && name == u"table:table-row") {
            rows.append(QList<Cell>());
        } else if (inTable && name == u"table:table-cell" && !rows.isEmpty()) {
            const auto a = xml.attributes();
            Cell cell;
            cell.type = a.value(QLatin1String("office:value-type")).toString();
            cell.value = a.hasAttribute(QLatin1String("office:time-value")) ? a.value(QLatin1String("office:time-value")).toString()
                                                               : a.value(QLatin1String("office:value")).toString();
            cell.formula = a.hasAttribute(QLatin1String("table:formula"));
            const int repeat = std::max(1, a.value(QLatin1String("table:number-columns-repeated")).toInt());
            // Its text: the paragraphs inside, up to the cell's end.
            while (!(xml.isEndElement() && xml.qualifiedName() == u"table:table-cell") && !xml.atEnd()) {
                xml.readNext();
                if (xml.isCharacters())
                    cell.text += xml.text();
            }
            cell.text = cell.text.trimmed(); // the layout between the elements is no text of the cell
            for (int i = 0; i < std::min(repeat, 64); ++i)
                rows.last().append(cell);
        }
    }
    return rows;
}

} // namespace

TEST(Spreadsheet, TimeMarkAndFormulaLookingNamesArriveAsTheTeacherExpects)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    ASSERT_FALSE(soffice.isEmpty()) << "soffice is missing: scripts/setup.sh test installs libreoffice-calc-nogui";

    const QList<PupilResult> pupils{
        makePupil(QStringLiteral("Кузнецова"), QStringLiteral("Мария"), QStringLiteral("9Б"), QStringLiteral("12:10"), 2,
                  QStringLiteral("RRRRRRRRRRRRRWWWWWWWWWWNN")),
        makePupil(QStringLiteral("Долгов"), QStringLiteral("Пётр"), QStringLiteral("9Б"), QStringLiteral("256:00"), 1,
                  QStringLiteral("RWNNNNNNNNNNNNNNNNNNNNNNN")),
        makePupil(QStringLiteral("=1+1"), QStringLiteral("@SUM(A1)"), QStringLiteral("-9Б"), QString(), 0,
                  QStringLiteral("RWNNNNNNNNNNNNNNNNNNNNNNN")),
    };
    TempFolder tmp;
    QFile csv(tmp.filePath(QStringLiteral("итоги.csv")));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write(csvBytes(pupils));
    csv.close();

    // Its own profile, so that runs side by side do not share one.
    QProcess p;
    p.setWorkingDirectory(tmp.path());
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + tmp.filePath(QStringLiteral("profile")),
                      QStringLiteral("--headless"), QStringLiteral("--infilter=CSV:59,34,76,1"),
                      QStringLiteral("--convert-to"), QStringLiteral("fods"), QStringLiteral("--outdir"), tmp.path(),
                      csv.fileName()});
    ASSERT_TRUE(p.waitForFinished(120000)) << "soffice did not finish";
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QByteArray fods = readAll(tmp.filePath(QStringLiteral("итоги.fods")));
    ASSERT_FALSE(fods.isEmpty()) << p.readAllStandardOutput().toStdString();

    const QList<QList<Cell>> rows = readSheet(fods);
    ASSERT_GE(rows.size(), 4);
    const QList<Cell> &header = rows[0];
    auto column = [&](const QString &title) {
        for (int c = 0; c < header.size(); ++c)
            if (header[c].text == title)
                return c;
        ADD_FAILURE() << "no column " << title.toStdString();
        return 0;
    };
    const int time = column(QStringLiteral("Время"));
    const int mark = column(QStringLiteral("Оценка"));

    // Durations: 12 minutes 10 seconds, and 4 hours 16 minutes, not a time of day.
    EXPECT_EQ(rows[1][time].type, QStringLiteral("time"));
    EXPECT_EQ(rows[1][time].value, QStringLiteral("PT00H12M10S"));
    EXPECT_EQ(rows[2][time].value, QStringLiteral("PT04H16M00S"));
    EXPECT_EQ(rows[1][mark].type, QStringLiteral("float"));
    EXPECT_EQ(rows[1][mark].value, QStringLiteral("2"));
    // The pupil who never finished: no time, no mark, so an average leaves the row out.
    EXPECT_EQ(rows[3][time].type, QString());
    EXPECT_EQ(rows[3][mark].type, QString()) << rows[3][mark].text.toStdString();
    // Typed names that look like formulas stay text, and nothing is calculated.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(rows[3][c].type, QStringLiteral("string")) << "column " << c;
        EXPECT_FALSE(rows[3][c].formula) << "column " << c;
    }
    EXPECT_TRUE(rows[3][0].text.endsWith(QStringLiteral("=1+1"))) << rows[3][0].text.toStdString();
    EXPECT_TRUE(rows[3][2].text.endsWith(QStringLiteral("-9Б"))) << rows[3][2].text.toStdString();
}
