#include "pdf.h"

#include "charts.h"
#include "savefile.h"
#include "stats.h"

#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <cmath>

namespace report {

namespace {

// Page geometry in millimetres; the table's rows per page follow from it
// alone, not from font metrics, so a page count can be known in advance.
constexpr double PageWidthMm = 297.0;
constexpr double PageHeightMm = 210.0;
constexpr double MarginMm = 12.0;
constexpr double TitleMm = 12.0;
constexpr double HeaderRowMm = 7.0;
constexpr double RowMm = 6.0;
constexpr double BodyWidthMm = PageWidthMm - 2 * MarginMm;
constexpr double BodyHeightMm = PageHeightMm - 2 * MarginMm;
constexpr int RowsPerPage = int((BodyHeightMm - TitleMm - HeaderRowMm) / RowMm);
constexpr int Dpi = 300;

struct Column {
    QString title;
    double widthMm;
    Qt::Alignment align;
};

QList<Column> columns()
{
    QList<Column> cols{
        {QStringLiteral("Фамилия"), 36, Qt::AlignLeft},
        {QStringLiteral("Имя"), 28, Qt::AlignLeft},
        {QStringLiteral("Класс"), 16, Qt::AlignLeft},
        {QStringLiteral("Время"), 16, Qt::AlignRight},
        {QStringLiteral("Решено"), 14, Qt::AlignRight},
        {QStringLiteral("Верно"), 13, Qt::AlignRight},
        {QStringLiteral("Оценка"), 14, Qt::AlignRight},
    };
    double used = 0;
    for (const Column &c : cols)
        used += c.widthMm;
    const double taskWidth = (BodyWidthMm - used) / TaskCount;
    for (int task = 1; task <= TaskCount; ++task)
        cols.append({QString::number(task), taskWidth, Qt::AlignHCenter});
    return cols;
}

class PageWriter {
public:
    PageWriter(QPainter &painter) : p(painter) {}

    double px(double mm) const { return mm * Dpi / 25.4; }

    void title(const QString &text, const QString &subtitle)
    {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setStyleHint(QFont::SansSerif);
        f.setPointSizeF(14);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, 0, px(BodyWidthMm), px(7)), Qt::AlignLeft | Qt::AlignVCenter, text);
        f.setPointSizeF(9);
        f.setBold(false);
        p.setFont(f);
        p.setPen(QColor(0x44, 0x44, 0x44));
        p.drawText(QRectF(0, px(7), px(BodyWidthMm), px(5)), Qt::AlignLeft | Qt::AlignVCenter,
                   subtitle);
    }

    // Charts are laid out as on a screen of ChartDpi and scaled onto the
    // page: their fonts come out a little smaller than on screen, which
    // leaves room for the topics.
    void chart(QChart *chart, const QRectF &targetMm)
    {
        constexpr double ChartDpi = 120;
        QGraphicsScene scene; // owns and deletes the chart
        scene.addItem(chart);
        QSizeF logical(targetMm.width() * ChartDpi / 25.4, targetMm.height() * ChartDpi / 25.4);
        // Too narrow for the topics: lay out larger and scale down further.
        if (const qreal needed = chartWidthForLabels(chart); needed > logical.width())
            logical *= needed / logical.width();
        chart->resize(logical);
        if (chart->layout())
            chart->layout()->activate();
        scene.setSceneRect(QRectF(QPointF(0, 0), logical));
        const QRectF target(px(targetMm.x()), px(targetMm.y()), px(targetMm.width()),
                            px(targetMm.height()));
        scene.render(&p, target, scene.sceneRect());
    }

    void tableHeader(const QList<Column> &cols, double topMm)
    {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setStyleHint(QFont::SansSerif);
        f.setPointSizeF(7.5);
        f.setBold(true);
        p.setFont(f);
        p.fillRect(QRectF(0, px(topMm), px(BodyWidthMm), px(HeaderRowMm)), QColor(0xdd, 0xe6, 0xf0));
        double x = 0;
        p.setPen(Qt::black);
        for (const Column &c : cols) {
            const QRectF cell(px(x + 0.8), px(topMm), px(c.widthMm - 1.6), px(HeaderRowMm));
            p.drawText(cell, int(c.align | Qt::AlignVCenter), c.title);
            x += c.widthMm;
        }
    }

    void tableRow(const QList<Column> &cols, const PupilResult &pupil, double topMm, bool shaded)
    {
        const QRectF rowRect(0, px(topMm), px(BodyWidthMm), px(RowMm));
        if (shaded)
            p.fillRect(rowRect, QColor(0xf3, 0xf3, 0xf3));
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setStyleHint(QFont::SansSerif);
        f.setPointSizeF(8);
        p.setFont(f);
        const QStringList texts{pupil.surname,
                                pupil.firstName,
                                pupil.schoolClass,
                                pupil.finished() ? pupil.timeText : QStringLiteral("—"),
                                QString::number(pupil.solved),
                                QString::number(pupil.correct),
                                pupil.finished() ? QString::number(pupil.mark) : QStringLiteral("—")};
        double x = 0;
        for (int i = 0; i < cols.size(); ++i) {
            const Column &c = cols[i];
            const QRectF cell(px(x + 0.8), px(topMm), px(c.widthMm - 1.6), px(RowMm));
            x += c.widthMm;
            QString text;
            QColor colour = Qt::black;
            if (i < texts.size()) {
                text = p.fontMetrics().elidedText(texts[i], Qt::ElideRight, int(cell.width()));
            } else {
                const TaskOutcome t = pupil.tasks[i - texts.size()];
                if (t == TaskOutcome::Right) {
                    text = QStringLiteral("+");
                    colour = QColor(0x2e, 0x7d, 0x32);
                } else if (t == TaskOutcome::Wrong) {
                    text = QStringLiteral("−");
                    colour = QColor(0xc6, 0x28, 0x28);
                }
            }
            p.setPen(colour);
            p.drawText(cell, int(c.align | Qt::AlignVCenter), text);
        }
        p.setPen(QPen(QColor(0xcc, 0xcc, 0xcc), 0));
        p.drawLine(rowRect.bottomLeft(), rowRect.bottomRight());
    }

private:
    QPainter &p;
};

} // namespace

int pdfTableRowsPerPage()
{
    return RowsPerPage;
}

QList<PageRows> pdfTablePages(int pupils)
{
    QList<PageRows> pages;
    for (int first = 0; first < pupils; first += RowsPerPage)
        pages.append({first, std::min(RowsPerPage, pupils - first)});
    if (pages.isEmpty())
        pages.append({0, 0});
    return pages;
}

int pdfPageCount(int pupils)
{
    return 1 + int(pdfTablePages(pupils).size());
}

bool writePdf(const QString &path, const QList<PupilResult> &pupils, const PdfOptions &options,
              QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(saveErrorText(path, file));
    {
        QPdfWriter writer(&file);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                         QMarginsF(MarginMm, MarginMm, MarginMm, MarginMm),
                                         QPageLayout::Millimeter));
        writer.setResolution(Dpi);
        writer.setTitle(QStringLiteral("Итоги теста по геометрии"));
        writer.setCreator(QStringLiteral("geotest-report"));
        QPainter painter;
        if (!painter.begin(&writer))
            return fail(QStringLiteral("не удаётся начать PDF"));
        painter.setRenderHint(QPainter::Antialiasing);
        PageWriter page(painter);

        const Stats stats = computeStats(pupils);
        int unfinished = stats.markCounts[0];
        QString subtitle = QStringLiteral("Класс: %1 · учеников: %2").arg(options.classLabel).arg(pupils.size());
        if (unfinished > 0)
            subtitle += QStringLiteral(" · не закончили тест: %1").arg(unfinished);
        if (options.rejectedFiles > 0)
            subtitle += QStringLiteral(" · файлов с ошибками (не вошли в отчёт): %1").arg(options.rejectedFiles);
        page.title(QStringLiteral("Итоги теста по геометрии"), subtitle);
        const double chartTop = TitleMm + 2;
        const double chartHeight = BodyHeightMm - chartTop;
        const double marksWidth = BodyWidthMm * 0.28;
        page.chart(makeMarksChart(stats), QRectF(0, chartTop, marksWidth - 3, chartHeight));
        page.chart(makeTasksChart(stats),
                   QRectF(marksWidth, chartTop, BodyWidthMm - marksWidth, chartHeight));

        const QList<Column> cols = columns();
        const QList<PageRows> tablePages = pdfTablePages(int(pupils.size()));
        for (qsizetype pageIndex = 0; pageIndex < tablePages.size(); ++pageIndex) {
            if (!writer.newPage())
                return fail(QStringLiteral("не удаётся добавить страницу"));
            page.title(QStringLiteral("Итоги теста по геометрии: таблица"),
                       QStringLiteral("Класс: %1 · страница %2 из %3")
                           .arg(options.classLabel)
                           .arg(pageIndex + 1)
                           .arg(tablePages.size()));
            page.tableHeader(cols, TitleMm);
            const PageRows rows = tablePages[pageIndex];
            for (int i = 0; i < rows.count; ++i)
                page.tableRow(cols, pupils[rows.first + i], TitleMm + HeaderRowMm + i * RowMm, i % 2 == 1);
            if (pupils.isEmpty()) {
                painter.setPen(Qt::darkGray);
                painter.drawText(QRectF(0, page.px(TitleMm + HeaderRowMm), page.px(BodyWidthMm),
                                        page.px(RowMm * 2)),
                                 Qt::AlignCenter, QStringLiteral("Нет результатов"));
            }
        }
        if (!painter.end())
            return fail(QStringLiteral("не удаётся завершить PDF"));
    }
    if (!file.commit())
        return fail(saveErrorText(path, file));
    return true;
}

} // namespace report
