#include "outputs/pdf.h"

#include "analysis/items.h"
#include "analysis/stats.h"
#include "analysis/summary.h"
#include "analysis/topics.h"
#include "outputs/target.h"
#include "charts/charts.h"
#include "table/columns.h"
#include "table/palette.h"

#include <QBuffer>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace report {

namespace {

// Page geometry in millimetres; the table's rows per page follow from it alone, not from font
// metrics, so a page count can be known in advance.
constexpr double MarginMm = 12.0;
constexpr double TitleMm = 12.0;
constexpr double HeaderRowMm = 7.0;
constexpr double RowMm = 6.0;
constexpr double SheetWidthMm = 297.0 - 2 * MarginMm;
constexpr double SheetHeightMm = 210.0 - 2 * MarginMm;
constexpr double SlipWidthMm = 210.0 - 2 * MarginMm;
constexpr int SummaryRows = 2; // the mean and the median under the last pupil
constexpr int RowsPerPage = int((SheetHeightMm - TitleMm - HeaderRowMm) / RowMm) - SummaryRows;
constexpr int PdfDpi = 300;
constexpr double MinTextScale = 0.75; // how much smaller a text may be set to fit its cell

struct Column {
    QString title;
    double widthMm;
    Qt::Alignment align;
};

// A cell's text and the colour it is set in.
struct Cell {
    Cell(const QString &text = {}, const QColor &colour = Qt::black)
        : text(text)
        , colour(colour.isValid() ? colour : QColor(Qt::black))
    {
    }
    QString text;
    QColor colour;
};

Cell cellOf(const Value &v)
{
    return Cell(v.text, toneForeground(v.tone));
}

// The pupils' table: the description's page columns, the tasks sharing the width the others leave.
QList<Column> tableColumns()
{
    const QList<PupilColumn> &pupilColumns = columnsOf(ShownIn::Pdf);
    double used = 0;
    int tasks = 0;
    for (const PupilColumn &c : pupilColumns) {
        used += c.pageWidthMm();
        tasks += c.field() == Field::Task;
    }
    const double taskWidth = tasks > 0 ? (SheetWidthMm - used) / tasks : 0;
    QList<Column> cols;
    for (const PupilColumn &c : pupilColumns)
        cols.append({c.title(ShownIn::Pdf), c.field() == Field::Task ? taskWidth : c.pageWidthMm(), c.alignment()});
    return cols;
}

class PageWriter {
public:
    explicit PageWriter(QPainter &painter)
        : p(painter)
        , dpi(painter.device()->logicalDpiX())
    {
    }

    double px(double mm) const { return mm * dpi / 25.4; }
    QRectF rect(double x, double y, double w, double h) const { return QRectF(px(x), px(y), px(w), px(h)); }

    void setFont(double points, bool bold = false)
    {
        QFont f(pageFontFamily());
        f.setStyleHint(QFont::SansSerif);
        f.setPointSizeF(points);
        f.setBold(bold);
        p.setFont(f);
    }

    // A text too wide for its cell is set a little smaller ("100" in a task's column) before
    // anything of it is cut off.
    void text(const QRectF &mm, Qt::Alignment align, const QString &s, const QColor &colour = Qt::black)
    {
        const QRectF r = rect(mm.x(), mm.y(), mm.width(), mm.height());
        const QFont font = p.font();
        QFont smaller = font;
        for (double points = font.pointSizeF(); p.fontMetrics().horizontalAdvance(s) > r.width()
                                                && points > font.pointSizeF() * MinTextScale;) {
            points -= 0.25;
            smaller.setPointSizeF(points);
            p.setFont(smaller);
        }
        p.setPen(colour);
        p.drawText(r, int(align | Qt::AlignVCenter), p.fontMetrics().elidedText(s, Qt::ElideRight, int(r.width())));
        p.setFont(font);
    }

    void title(double widthMm, const QString &heading, const QString &subtitle)
    {
        setFont(14, true);
        text(QRectF(0, 0, widthMm, 7), Qt::AlignLeft, heading);
        setFont(9);
        text(QRectF(0, 7, widthMm, 5), Qt::AlignLeft, subtitle, QColor(0x44, 0x44, 0x44));
    }

    // Charts are laid out as on a screen of ChartDpi and scaled onto the page: their fonts come
    // out a little smaller than on screen, which leaves room for the topics.
    void chart(QChart *chart, const QRectF &targetMm)
    {
        constexpr double ChartDpi = 120;
        setChartFontFamily(chart, pageFontFamily());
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
        scene.render(&p, rect(targetMm.x(), targetMm.y(), targetMm.width(), targetMm.height()), scene.sceneRect());
    }

    // A header row over columns starting at xMm.
    void header(const QList<Column> &cols, double xMm, double topMm)
    {
        double width = 0;
        for (const Column &c : cols)
            width += c.widthMm;
        p.fillRect(rect(xMm, topMm, width, HeaderRowMm), QColor(0xdd, 0xe6, 0xf0));
        setFont(7.5, true);
        double x = xMm;
        for (const Column &c : cols) {
            text(QRectF(x + 0.8, topMm, c.widthMm - 1.6, HeaderRowMm), c.align, c.title);
            x += c.widthMm;
        }
    }

    // One row of cells.
    void row(const QList<Column> &cols, double xMm, double topMm, const QList<Cell> &cells, bool shaded,
             bool bold = false)
    {
        double width = 0;
        for (const Column &c : cols)
            width += c.widthMm;
        if (shaded)
            p.fillRect(rect(xMm, topMm, width, RowMm), QColor(0xf3, 0xf3, 0xf3));
        setFont(8, bold);
        double x = xMm;
        for (qsizetype i = 0; i < cols.size() && i < cells.size(); ++i) {
            const Column &c = cols[i];
            text(QRectF(x + 0.8, topMm, c.widthMm - 1.6, RowMm), c.align, cells[i].text, cells[i].colour);
            x += c.widthMm;
        }
        p.setPen(QPen(QColor(0xcc, 0xcc, 0xcc), 0));
        p.drawLine(QPointF(px(xMm), px(topMm + RowMm)), QPointF(px(xMm + width), px(topMm + RowMm)));
    }

    QPainter &p;

private:
    int dpi;
};

void chartsPage(PageWriter &page, const QList<PupilResult> &pupils, const PdfOptions &options)
{
    const Stats stats = computeStats(pupils);
    QString subtitle = QStringLiteral("Класс: %1 · учеников: %2").arg(options.classLabel).arg(pupils.size());
    if (stats.markCounts[0] > 0)
        subtitle += QStringLiteral(" · не закончили тест: %1").arg(stats.markCounts[0]);
    if (options.rejectedFiles > 0)
        subtitle += QStringLiteral(" · файлов с ошибками (не вошли в отчёт): %1").arg(options.rejectedFiles);
    page.title(SheetWidthMm, QStringLiteral("Итоги теста по геометрии"), subtitle);
    page.setFont(9, true);
    const Summary summary = summarize(pupils);
    page.text(QRectF(0, TitleMm, SheetWidthMm, 6), Qt::AlignLeft, QStringLiteral("Закончили тест: %1 из %2 · ").arg(summary.finished).arg(summary.pupils) + markAndTimeLine(summary));
    page.setFont(9);
    page.text(QRectF(0, TitleMm + 5, SheetWidthMm, 6), Qt::AlignLeft,
              QStringLiteral("Оценки закончивших: %1 · %2").arg(markCountsText(summary), schoolFiguresText(summary)));
    const double top = TitleMm + 13;
    const double height = SheetHeightMm - top;
    const double marksWidth = SheetWidthMm * 0.28;
    page.chart(makeMarksChart(stats), QRectF(0, top, marksWidth - 3, height));
    page.chart(makeTasksChart(stats), QRectF(marksWidth, top, SheetWidthMm - marksWidth, height));
}

QList<Cell> pupilCells(const PupilResult &p, Progress progress)
{
    QList<Cell> cells;
    for (const PupilColumn &c : columnsOf(ShownIn::Pdf))
        cells << cellOf(c.value(PupilRow{p, progress}));
    return cells;
}

void summaryRows(PageWriter &page, const QList<Column> &cols, double topMm, const QList<PupilResult> &pupils)
{
    const SummaryFigures figures(pupils);
    double top = topMm;
    for (SummaryRow which : AllSummaryRows) {
        QList<Cell> cells;
        for (const PupilColumn &c : columnsOf(ShownIn::Pdf))
            cells << Cell(c.summary(figures, which).text);
        page.row(cols, 0, top, cells, false, true);
        top += RowMm;
    }
}

void itemsPage(PageWriter &page, const QList<PupilResult> &pupils, const PdfOptions &options)
{
    const ItemAnalysis a = analyseItems(pupils, options.includeUnfinished ? ItemScope::All : ItemScope::Finished);
    page.title(SheetWidthMm, QStringLiteral("Анализ заданий"),
               QStringLiteral("Класс: %1 · %2 · в группах сильных и слабых: по %3")
                   .arg(options.classLabel, scopeText(a))
                   .arg(a.groupSize));
    const QList<Column> tasks{{QStringLiteral("№"), 8, Qt::AlignRight},
                              {QStringLiteral("Тема"), 70, Qt::AlignLeft},
                              {QStringLiteral("Верно"), 18, Qt::AlignRight},
                              {QStringLiteral("Различение"), 22, Qt::AlignRight},
                              {QStringLiteral("Замечание"), 46, Qt::AlignLeft}};
    page.header(tasks, 0, TitleMm);
    for (int i = 0; i < TaskCount; ++i) {
        const TaskAnalysis &t = a.tasks[i];
        page.row(tasks, 0, TitleMm + HeaderRowMm + i * RowMm,
                 {QString::number(t.task), topicOnly(t.task), percentText(t.facility),
                  t.discrimination ? discriminationText(t) : QStringLiteral("—"),
                  Cell(remarkText(t.remark), toneForeground(Tone::Warning))},
                 i % 2 == 1);
    }
    const double left = 8 + 70 + 18 + 22 + 46 + 6;
    const QList<Column> topics{{QStringLiteral("Тема"), 68, Qt::AlignLeft},
                               {QStringLiteral("Задания"), 22, Qt::AlignLeft},
                               {QStringLiteral("Верно"), SheetWidthMm - left - 90, Qt::AlignRight}};
    page.header(topics, left, TitleMm);
    for (qsizetype i = 0; i < a.topics.size(); ++i) {
        const TopicAnalysis &t = a.topics[i];
        QStringList numbers;
        for (int n : t.tasks)
            numbers << QString::number(n);
        page.row(topics, left, TitleMm + HeaderRowMm + double(i) * RowMm,
                 {t.topic, numbers.join(QStringLiteral(", ")), percentText(t.share)}, i % 2 == 1);
    }
    // The definitions as the window's help gives them, wrapped and set small enough to fit.
    const double notesTop = TitleMm + HeaderRowMm + TaskCount * RowMm + 2;
    const QRectF notes = page.rect(0, notesTop, SheetWidthMm, SheetHeightMm - notesTop);
    const QString definitions =
        QStringList{facilityDefinition(), discriminationDefinition(), remarksDefinition()}.join(u' ');
    constexpr int Wrapped = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    double points = 7;
    page.setFont(points);
    while (points > 5 && page.p.boundingRect(notes, Wrapped, definitions).height() > notes.height()) {
        points -= 0.25;
        page.setFont(points);
    }
    page.p.setPen(QColor(0x44, 0x44, 0x44));
    page.p.drawText(notes, Wrapped, definitions);
}

void slipPage(PageWriter &page, const PupilResult &p)
{
    page.title(SlipWidthMm, QStringLiteral("%1 %2").arg(p.surname, p.firstName),
               QStringLiteral("Итоги теста по геометрии · класс %1").arg(p.schoolClass));
    page.setFont(11);
    const QStringList facts{
        QStringLiteral("Время: %1").arg(p.finished() ? p.timeText : QStringLiteral("тест не закончен")),
        QStringLiteral("Решено задач: %1, из них верно: %2").arg(p.solved).arg(p.correct),
        QStringLiteral("Оценка: %1").arg(p.finished() ? QString::number(p.mark) : QStringLiteral("—")),
    };
    for (qsizetype i = 0; i < facts.size(); ++i)
        page.text(QRectF(0, TitleMm + 2 + double(i) * 7, SlipWidthMm, 7), Qt::AlignLeft, facts[i]);
    const double top = TitleMm + 2 + 3 * 7 + 4;
    const QList<Column> cols{{QStringLiteral("№"), 10, Qt::AlignRight},
                             {QStringLiteral("Тема"), SlipWidthMm - 10 - 40, Qt::AlignLeft},
                             {QStringLiteral("Ответ"), 40, Qt::AlignLeft}};
    page.header(cols, 0, top);
    for (int i = 0; i < TaskCount; ++i) {
        const TaskOutcome t = p.tasks[i];
        const Cell answer = t == TaskOutcome::Right   ? Cell(QStringLiteral("+ верно"), toneForeground(Tone::Right))
                            : t == TaskOutcome::Wrong ? Cell(QStringLiteral("− неверно"), toneForeground(Tone::Wrong))
                                                      : Cell(QStringLiteral("нет ответа"), toneForeground(Tone::Missing));
        page.row(cols, 0, top + HeaderRowMm + i * RowMm, {QString::number(i + 1), topicOnly(i + 1), answer}, i % 2 == 1);
    }
}

QPageLayout sheetLayout(QPageLayout::Orientation orientation)
{
    return QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF(MarginMm, MarginMm, MarginMm, MarginMm),
                       QPageLayout::Millimeter);
}

} // namespace

QString pageFontFamily()
{
    return QStringLiteral("PT Sans");
}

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

int pdfPageCount(int pupils, const PdfOptions &options)
{
    const int sheet = options.classSheet ? 1 + int(pdfTablePages(pupils).size()) + 1 : 0;
    return sheet + (options.slips ? pupils : 0);
}

bool renderPages(QPagedPaintDevice &device, const QList<PupilResult> &pupils, const PdfOptions &options,
                 QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (pdfPageCount(int(pupils.size()), options) == 0)
        return fail(QStringLiteral("нечего печатать: нет ни одного ученика"));
    device.setPageLayout(sheetLayout(options.classSheet ? QPageLayout::Landscape : QPageLayout::Portrait));
    QPainter painter;
    if (!painter.begin(&device))
        return fail(QStringLiteral("не удаётся начать документ"));
    painter.setRenderHint(QPainter::Antialiasing);
    PageWriter page(painter);
    bool first = true;
    auto next = [&] {
        if (first) {
            first = false;
            return true;
        }
        return device.newPage();
    };

    if (options.classSheet) {
        next();
        chartsPage(page, pupils, options);
        const QList<Column> cols = tableColumns();
        const QList<PageRows> tablePages = pdfTablePages(int(pupils.size()));
        for (qsizetype i = 0; i < tablePages.size(); ++i) {
            if (!next())
                return fail(QStringLiteral("не удаётся добавить страницу"));
            page.title(SheetWidthMm, QStringLiteral("Итоги теста по геометрии: таблица"),
                       QStringLiteral("Класс: %1 · страница %2 из %3").arg(options.classLabel).arg(i + 1).arg(tablePages.size()));
            page.header(cols, 0, TitleMm);
            const PageRows rows = tablePages[i];
            for (int r = 0; r < rows.count; ++r) {
                const qsizetype at = rows.first + r;
                const Progress progress = at < options.progress.size() ? options.progress[at] : progressOf(pupils[at], false, 0);
                page.row(cols, 0, TitleMm + HeaderRowMm + r * RowMm, pupilCells(pupils[at], progress), r % 2 == 1);
            }
            if (pupils.isEmpty()) {
                page.setFont(9);
                page.text(QRectF(0, TitleMm + HeaderRowMm, SheetWidthMm, RowMm * 2), Qt::AlignHCenter,
                          QStringLiteral("Нет результатов"), Qt::darkGray);
            } else if (i + 1 == tablePages.size()) {
                summaryRows(page, cols, TitleMm + HeaderRowMm + rows.count * RowMm, pupils);
            }
        }
        if (!next())
            return fail(QStringLiteral("не удаётся добавить страницу"));
        itemsPage(page, pupils, options);
    }
    if (options.slips) {
        device.setPageLayout(sheetLayout(QPageLayout::Portrait));
        for (const PupilResult &p : pupils) {
            if (!next())
                return fail(QStringLiteral("не удаётся добавить страницу"));
            slipPage(page, p);
        }
    }
    if (!painter.end())
        return fail(QStringLiteral("не удаётся завершить документ"));
    return true;
}

bool writePdf(const QString &path, const QList<PupilResult> &pupils, const PdfOptions &options, QString *error)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(PdfDpi);
        writer.setTitle(QStringLiteral("Итоги теста по геометрии"));
        writer.setCreator(QStringLiteral("geotest-report"));
        if (!renderPages(writer, pupils, options, error))
            return false;
    }
    return writeTarget(path, buffer.data(), error);
}

} // namespace report
