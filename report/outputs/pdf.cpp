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
#include <QCollator>
#include <QDateTime>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace report {

namespace {

// Page geometry in millimetres; the table's rows per page follow from it alone, not from font
// metrics, so a page count can be known in advance.
constexpr double MarginMm = 12.0;
constexpr double TitleMm = 12.0;
constexpr double HeaderRowMm = 7.0;
constexpr double RowMm = 5.5;
constexpr double SheetWidthMm = 297.0 - 2 * MarginMm;
constexpr double SheetHeightMm = 210.0 - 2 * MarginMm;
constexpr int SummaryRows = int(std::size(PageSummaryRows)); // under the last pupil
constexpr int RowsPerPage = int((SheetHeightMm - TitleMm - HeaderRowMm) / RowMm) - SummaryRows;
// Slips four to a portrait sheet, two by two, cut apart along dashed lines; a printer's margin
// around them, and room inside each so that the cut may miss the line a little.
constexpr int SlipsPerSheet = 4;
constexpr double SlipSheetMarginMm = 6.0;
constexpr double SlipPaddingMm = 5.0;
constexpr double SlipCellWidthMm = (210.0 - 2 * SlipSheetMarginMm) / 2;
constexpr double SlipCellHeightMm = (297.0 - 2 * SlipSheetMarginMm) / 2;
constexpr double SlipWidthMm = SlipCellWidthMm - 2 * SlipPaddingMm;
constexpr double SlipRowMm = 4.1;
constexpr double SlipHeaderRowMm = 4.5;
constexpr int PdfDpi = 300;
constexpr double LegendMm = 70; // what the signs mean, at the right of a table page's title
const QColor WeakTopicShade(0xcc, 0xcc, 0xcc);
constexpr double MinTextScale = 0.75; // how much smaller a text may be set to fit its cell

struct Column {
    QString title;
    double widthMm;
    Qt::Alignment align;
};

// A cell's text, the colour it is set in, and whether it is a sign of the sign font.
struct Cell {
    Cell(const QString &text = {}, const QColor &colour = Qt::black, bool sign = false)
        : text(text)
        , colour(colour.isValid() ? colour : QColor(Qt::black))
        , sign(sign)
    {
    }
    QString text;
    QColor colour;
    bool sign;
};

// A right and a wrong answer differ in shape, not only in colour, so that a black-and-white
// printer keeps them apart: a tick and a cross of the dingbat font the package brings.
QString signFontFamily()
{
    return QStringLiteral("D050000L");
}
const QString RightSign = QStringLiteral("✔");
const QString WrongSign = QStringLiteral("✘");

Cell answerCell(TaskOutcome t)
{
    switch (t) {
    case TaskOutcome::Right: return Cell(RightSign, toneForeground(Tone::Right), true);
    case TaskOutcome::Wrong: return Cell(WrongSign, toneForeground(Tone::Wrong), true);
    case TaskOutcome::Unanswered: break;
    }
    return {};
}

// The sheet's title carries the lesson's date: a lesson of one day gives the time of day alone.
Cell cellOf(const Value &v, const QDate &lessonDay = {})
{
    if (v.kind == Value::Kind::Outcome)
        return answerCell(v.outcome);
    if (v.kind == Value::Kind::Moment) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(v.number));
        return Cell(at.toString(at.date() == lessonDay ? QStringLiteral("HH:mm") : QStringLiteral("dd.MM HH:mm")),
                    toneForeground(v.tone));
    }
    return Cell(v.text, toneForeground(v.tone));
}

// The day of the lesson when all its attempts were written on one; none otherwise.
QDate lessonDay(PupilRows pupils)
{
    QDate day;
    for (const PupilResult &p : pupils) {
        if (p.notStarted || p.modifiedMs <= 0)
            continue;
        const QDate d = QDateTime::fromMSecsSinceEpoch(p.modifiedMs).date();
        if (day.isValid() && d != day)
            return {};
        day = d;
    }
    return day;
}

// The classes of the pupils on the sheet, each as one spelling ("7А, 7Б"), in the order of a
// class list; the filter's own name where no pupil names one.
QString classesOf(PupilRows pupils, const QString &fallback, bool *several = nullptr)
{
    QStringList keys;
    for (const PupilResult &p : pupils)
        if (const QString k = classKey(p.schoolClass); !k.isEmpty() && !keys.contains(k))
            keys << k;
    if (several)
        *several = keys.size() > 1;
    if (keys.isEmpty())
        return fallback;
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setNumericMode(true);
    std::sort(keys.begin(), keys.end(), [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return keys.join(QStringLiteral(", "));
}

QString classLine(PupilRows pupils, const PdfOptions &options)
{
    bool several = false;
    const QString classes = classesOf(pupils, options.classLabel, &several);
    return (several ? QStringLiteral("Классы: ") : QStringLiteral("Класс: ")) + classes;
}

// What heads every sheet of the class after its classes: the lesson's date and which attempt counts.
QString lessonLine(PupilRows pupils, const PdfOptions &options)
{
    const QString date = lessonDateText(pupils);
    const QString line = date.isEmpty() ? QString() : QStringLiteral("урок %1 · ").arg(date);
    return line + attemptRuleLine(options.notes.rule).toLower();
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

    // The rows' and the header's height and type size: the sheet's, or the slip's smaller ones.
    struct TableStyle {
        double rowMm = RowMm;
        double headerMm = HeaderRowMm;
        double points = 8;
        double headerPoints = 7.5;
    };
    void setTableStyle(const TableStyle &style) { table = style; }

    // A header row over columns starting at xMm.
    void header(const QList<Column> &cols, double xMm, double topMm)
    {
        double width = 0;
        for (const Column &c : cols)
            width += c.widthMm;
        p.fillRect(rect(xMm, topMm, width, table.headerMm), QColor(0xdd, 0xe6, 0xf0));
        setFont(table.headerPoints, true);
        double x = xMm;
        for (const Column &c : cols) {
            text(QRectF(x + 0.8, topMm, c.widthMm - 1.6, table.headerMm), c.align, c.title);
            x += c.widthMm;
        }
    }

    // One row of cells; fill, where given, stands out from the alternate rows' shade.
    void row(const QList<Column> &cols, double xMm, double topMm, const QList<Cell> &cells, bool shaded,
             bool bold = false, const QColor &fill = {})
    {
        double width = 0;
        for (const Column &c : cols)
            width += c.widthMm;
        if (fill.isValid())
            p.fillRect(rect(xMm, topMm, width, table.rowMm), fill);
        else if (shaded)
            p.fillRect(rect(xMm, topMm, width, table.rowMm), QColor(0xf3, 0xf3, 0xf3));
        double x = xMm;
        for (qsizetype i = 0; i < cols.size() && i < cells.size(); ++i) {
            const Column &c = cols[i];
            const QRectF cell(x + 0.8, topMm, c.widthMm - 1.6, table.rowMm);
            if (cells[i].sign)
                sign(cell, c.align, cells[i].text, cells[i].colour, table.points);
            else {
                setFont(table.points, bold);
                text(cell, c.align, cells[i].text, cells[i].colour);
            }
            x += c.widthMm;
        }
        p.setPen(QPen(QColor(0xcc, 0xcc, 0xcc), 0));
        p.drawLine(QPointF(px(xMm), px(topMm + table.rowMm)), QPointF(px(xMm + width), px(topMm + table.rowMm)));
    }

    // A sign of the sign font, of the size of the text around it.
    void sign(const QRectF &mm, Qt::Alignment align, const QString &s, const QColor &colour, double points)
    {
        const QFont font = p.font();
        QFont f(signFontFamily());
        f.setPointSizeF(points);
        p.setFont(f);
        p.setPen(colour);
        p.drawText(rect(mm.x(), mm.y(), mm.width(), mm.height()), int(align | Qt::AlignVCenter), s);
        p.setFont(font);
    }

    // What the signs mean, in a line from xMm to the right.
    void legend(double xMm, double topMm, double heightMm, double points)
    {
        const struct {
            Cell sign;
            QString meaning;
        } parts[] = {{answerCell(TaskOutcome::Right), QStringLiteral("верно")},
                     {answerCell(TaskOutcome::Wrong), QStringLiteral("неверно")},
                     {Cell(), QStringLiteral("пусто — нет ответа")}};
        double x = xMm;
        for (const auto &part : parts) {
            if (!part.sign.text.isEmpty()) {
                sign(QRectF(x, topMm, 4, heightMm), Qt::AlignLeft, part.sign.text, part.sign.colour, points);
                x += 4;
            }
            setFont(points);
            text(QRectF(x, topMm, 40, heightMm), Qt::AlignLeft, part.meaning, QColor(0x44, 0x44, 0x44));
            x += p.fontMetrics().horizontalAdvance(part.meaning) * 25.4 / dpi + 5;
        }
    }

    QPainter &p;

private:
    int dpi;
    TableStyle table;
};

void chartsPage(PageWriter &page, PupilRows pupils, const PdfOptions &options)
{
    const Stats stats = computeStats(pupils);
    QString subtitle = QStringLiteral("%1 · %2 · учеников: %3")
                           .arg(classLine(pupils, options), lessonLine(pupils, options))
                           .arg(pupils.size());
    if (stats.markCounts[0] > 0)
        subtitle += QStringLiteral(" · не закончили тест: %1").arg(stats.markCounts[0]);
    if (options.notes.classList)
        subtitle += QStringLiteral(" · не начинали: %1").arg(summarize(pupils).notStarted);
    if (options.rejectedFiles > 0)
        subtitle += QStringLiteral(" · файлов с ошибками (не вошли в отчёт): %1").arg(options.rejectedFiles);
    page.title(SheetWidthMm, QStringLiteral("Итоги теста по геометрии"), subtitle);
    page.setFont(9, true);
    const Summary summary = summarize(pupils);
    page.text(QRectF(0, TitleMm, SheetWidthMm, 6), Qt::AlignLeft,
              QStringLiteral("Закончили тест: %1 из %2 · ").arg(summary.finished).arg(summary.pupils)
                  + markAndTimeLine(summary));
    page.setFont(9);
    page.text(QRectF(0, TitleMm + 5, SheetWidthMm, 6), Qt::AlignLeft,
              QStringLiteral("Оценки закончивших: %1 · %2").arg(markCountsText(summary), schoolFiguresText(summary)));
    const double top = TitleMm + 13;
    const double height = SheetHeightMm - top;
    const double marksWidth = SheetWidthMm * 0.28;
    page.chart(makeMarksChart(stats), QRectF(0, top, marksWidth - 3, height));
    page.chart(makeTasksChart(stats), QRectF(marksWidth, top, SheetWidthMm - marksWidth, height));
}

const QString NotListedMark = QStringLiteral(" *");

QList<Cell> pupilCells(const PupilResult &p, const RowState &state, const QDate &day)
{
    QList<Cell> cells;
    for (const PupilColumn &c : columnsOf(ShownIn::Pdf))
        cells << cellOf(c.value(PupilRow{p, state.progress, state.attempts, state.listing}), day);
    // The sheet has no status column: a mark, explained under the table.
    if (state.listing == Listing::NotListed && !cells.isEmpty())
        cells.first().text += NotListedMark;
    return cells;
}

// Another attempt of the pupil above, in grey, numbered in the order the pupil made them.
QList<Cell> otherAttemptCells(const PupilResult &attempt, int number, const QDate &day)
{
    QList<Cell> cells;
    const QColor grey(0x66, 0x66, 0x66);
    for (const PupilColumn &c : columnsOf(ShownIn::Pdf)) {
        const Cell cell = cellOf(c.value(PupilRow{attempt, progressOf(attempt, false, 0)}), day);
        switch (c.field()) {
        case Field::Surname: cells << Cell(QStringLiteral("   попытка %1").arg(number), grey); break;
        case Field::FirstName:
        case Field::Class: cells << Cell(); break;
        default: cells << Cell(cell.text, grey, cell.sign); break;
        }
    }
    return cells;
}

// A line of the table: a pupil's row, or one of the pupil's other attempts under it.
struct Line {
    qsizetype pupil;
    qsizetype other; // -1 for the pupil's own row
};

// The other attempt's place among all the pupil's attempts, oldest first: the others are kept
// oldest first, and the one that counts is among them where it was written.
int attemptNumber(const RowState &state, const PupilResult &counted, qsizetype other)
{
    return int(other) + 1 + (counted.modifiedMs < state.others[other]->modifiedMs ? 1 : 0);
}

RowState pdfState(const PdfOptions &options, qsizetype at, const PupilResult &p)
{
    if (at < options.states.size())
        return options.states[at];
    RowState state = stateAt({}, at, p);
    if (at < options.progress.size())
        state.progress = options.progress[at];
    return state;
}

// The mean and the median of the figures, then the share of right answers per task in a row of
// its own, named as a percentage.
void summaryRows(PageWriter &page, const QList<Column> &cols, double topMm, PupilRows pupils)
{
    const SummaryFigures figures(pupils);
    double top = topMm;
    for (SummaryRow which : PageSummaryRows) {
        QList<Cell> cells;
        for (const PupilColumn &c : columnsOf(ShownIn::Pdf))
            cells << Cell(which == SummaryRow::Mean && c.field() == Field::Task ? QString()
                                                                                : c.summary(figures, which).text);
        page.row(cols, 0, top, cells, false, true);
        top += RowMm;
    }
}

void itemsPage(PageWriter &page, PupilRows pupils, const PdfOptions &options)
{
    const ItemAnalysis a = analyseItems(pupils, options.includeUnfinished ? ItemScope::All : ItemScope::Finished);
    page.title(SheetWidthMm, QStringLiteral("Анализ заданий"),
               QStringLiteral("%1 · %2 · в группах сильных и слабых: по %3")
                   .arg(classLine(pupils, options), scopeText(a))
                   .arg(a.groupSize));
    const QList<Column> tasks{{QStringLiteral("№"), 8, Qt::AlignRight},
                              {QStringLiteral("Тема"), 64, Qt::AlignLeft},
                              {QStringLiteral("Верно"), 16, Qt::AlignRight},
                              {QStringLiteral("Различение"), 19, Qt::AlignRight},
                              {QStringLiteral("Замечание"), 41, Qt::AlignLeft}};
    page.header(tasks, 0, TitleMm);
    for (int i = 0; i < TaskCount; ++i) {
        const TaskAnalysis &t = a.tasks[i];
        page.row(tasks, 0, TitleMm + HeaderRowMm + i * RowMm,
                 {QString::number(t.task), topicOnly(t.task), percentText(t.facility),
                  t.discrimination ? discriminationText(t) : QStringLiteral("—"),
                  Cell(remarkText(t.remark), toneForeground(Tone::Warning))},
                 i % 2 == 1);
    }
    const double left = 8 + 64 + 16 + 19 + 41 + 4;
    const QList<Column> topics{{QStringLiteral("Тема"), 64, Qt::AlignLeft},
                               {QStringLiteral("Задания"), 18, Qt::AlignLeft},
                               {QStringLiteral("Верно"), 15, Qt::AlignRight},
                               {QStringLiteral("Вывод"), SheetWidthMm - left - 97, Qt::AlignLeft}};
    page.header(topics, left, TitleMm);
    for (qsizetype i = 0; i < a.topics.size(); ++i) {
        const TopicAnalysis &t = a.topics[i];
        QStringList numbers;
        for (int n : t.tasks)
            numbers << QString::number(n);
        // A weak topic: a shade a black-and-white printer keeps darker than the alternate rows', and
        // the word, which needs no shade at all.
        const bool weak = weakTopic(t);
        page.row(topics, left, TitleMm + HeaderRowMm + double(i) * RowMm,
                 {t.topic, numbers.join(QStringLiteral(", ")), percentText(t.share),
                  weak ? QStringLiteral("слабая тема") : QString()},
                 i % 2 == 1, false, weak ? WeakTopicShade : QColor());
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

// One pupil's slip, in a quarter of the sheet: the name, the figures, each task with its answer.
void slip(PageWriter &page, const PupilResult &p, const QString &lessonDate)
{
    page.setFont(12, true);
    page.text(QRectF(0, 0, SlipWidthMm, 6), Qt::AlignLeft, QStringLiteral("%1 %2").arg(p.surname, p.firstName));
    page.setFont(8);
    page.text(QRectF(0, 6, SlipWidthMm, 4), Qt::AlignLeft,
              QStringLiteral("Итоги теста по геометрии · класс %1").arg(p.schoolClass)
                  + (lessonDate.isEmpty() ? QString() : QStringLiteral(" · урок %1").arg(lessonDate)),
              QColor(0x44, 0x44, 0x44));
    page.setFont(8.5);
    const QStringList facts{
        QStringLiteral("Время: %1").arg(p.finished() ? p.timeText : QStringLiteral("тест не закончен")),
        QStringLiteral("Решено задач: %1, из них верно: %2").arg(p.solved).arg(p.correct),
        QStringLiteral("Оценка: %1").arg(p.finished() ? QString::number(p.mark) : QStringLiteral("—")),
        QStringLiteral("Записан: %1").arg(p.modifiedMs > 0 ? attemptTimeText(p.modifiedMs) : QStringLiteral("—")),
    };
    for (qsizetype i = 0; i < facts.size(); ++i)
        page.text(QRectF(0, 10.5 + double(i) * 4, SlipWidthMm, 4), Qt::AlignLeft, facts[i]);
    const double top = 10.5 + double(facts.size()) * 4 + 1;
    constexpr double NumberMm = 6, SignMm = 5, AnswerMm = 16;
    const QList<Column> cols{{QStringLiteral("№"), NumberMm, Qt::AlignRight},
                             {QStringLiteral("Тема"), SlipWidthMm - NumberMm - SignMm - AnswerMm, Qt::AlignLeft},
                             {QString(), SignMm, Qt::AlignHCenter},
                             {QStringLiteral("Ответ"), AnswerMm, Qt::AlignLeft}};
    page.setTableStyle({SlipRowMm, SlipHeaderRowMm, 7.5, 7});
    page.header(cols, 0, top);
    for (int i = 0; i < TaskCount; ++i) {
        const TaskOutcome t = p.tasks[i];
        const Cell answer = t == TaskOutcome::Right   ? Cell(QStringLiteral("верно"), toneForeground(Tone::Right))
                            : t == TaskOutcome::Wrong ? Cell(QStringLiteral("неверно"), toneForeground(Tone::Wrong))
                                                      : Cell(QStringLiteral("нет ответа"), toneForeground(Tone::Missing));
        page.row(cols, 0, top + SlipHeaderRowMm + i * SlipRowMm,
                 {QString::number(i + 1), topicOnly(i + 1), answerCell(t), answer}, i % 2 == 1);
    }
    page.setTableStyle({});
}

// A sheet of up to four slips, with the lines to cut along between them.
void slipSheet(PageWriter &page, PupilRows pupils, const QString &lessonDate)
{
    QPainter &p = page.p;
    p.save();
    QPen cut(QColor(0x80, 0x80, 0x80), page.px(0.25));
    cut.setDashPattern({8, 6});
    p.setPen(cut);
    p.drawLine(QPointF(page.px(SlipCellWidthMm), 0), QPointF(page.px(SlipCellWidthMm), page.px(2 * SlipCellHeightMm)));
    p.drawLine(QPointF(0, page.px(SlipCellHeightMm)), QPointF(page.px(2 * SlipCellWidthMm), page.px(SlipCellHeightMm)));
    p.restore();
    for (qsizetype i = 0; i < pupils.size() && i < SlipsPerSheet; ++i) {
        p.save();
        p.translate(page.px(double(i % 2) * SlipCellWidthMm + SlipPaddingMm),
                    page.px(double(i / 2) * SlipCellHeightMm + SlipPaddingMm));
        slip(page, pupils[i], lessonDate);
        p.restore();
    }
}

QPageLayout sheetLayout(QPageLayout::Orientation orientation, double marginMm = MarginMm)
{
    return QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF(marginMm, marginMm, marginMm, marginMm),
                       QPageLayout::Millimeter);
}

QPageLayout slipLayout()
{
    return sheetLayout(QPageLayout::Portrait, SlipSheetMarginMm);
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

QList<PageRows> pdfTablePages(int lines)
{
    QList<PageRows> pages;
    for (int first = 0; first < lines; first += RowsPerPage)
        pages.append({first, std::min(RowsPerPage, lines - first)});
    if (pages.isEmpty())
        pages.append({0, 0});
    return pages;
}

int pdfTableLines(int pupils, const PdfOptions &options)
{
    int lines = pupils;
    for (qsizetype i = 0; i < options.states.size() && i < pupils; ++i)
        lines += int(options.states[i].others.size());
    return lines;
}

int pdfPageCount(int pupils, const PdfOptions &options)
{
    const int sheet = options.classSheet ? 1 + int(pdfTablePages(pdfTableLines(pupils, options)).size()) + 1 : 0;
    // A pupil of the class list who never started has nothing to give back: no slip.
    int slips = pupils;
    for (qsizetype i = 0; i < options.states.size() && i < pupils; ++i)
        slips -= options.states[i].progress == Progress::NotStarted;
    return sheet + (options.slips ? (slips + SlipsPerSheet - 1) / SlipsPerSheet : 0);
}

bool renderPages(QPagedPaintDevice &device, PupilRows pupils, const PdfOptions &options,
                 QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (pdfPageCount(int(pupils.size()), options) == 0)
        return fail(QStringLiteral("нечего печатать: нет ни одного ученика"));
    device.setPageLayout(options.classSheet ? sheetLayout(QPageLayout::Landscape) : slipLayout());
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
        // A pupil's line, then a line for each of the pupil's other attempts.
        QList<Line> lines;
        for (qsizetype i = 0; i < pupils.size(); ++i) {
            lines.append({i, -1});
            const RowState state = pdfState(options, i, pupils[i]);
            for (qsizetype o = 0; o < state.others.size(); ++o)
                lines.append({i, o});
        }
        const QList<PageRows> tablePages = pdfTablePages(int(lines.size()));
        const QDate day = lessonDay(pupils);
        for (qsizetype i = 0; i < tablePages.size(); ++i) {
            if (!next())
                return fail(QStringLiteral("не удаётся добавить страницу"));
            page.title(SheetWidthMm - LegendMm, QStringLiteral("Итоги теста по геометрии: таблица"),
                       QStringLiteral("%1 · %2 · страница %3 из %4")
                           .arg(classLine(pupils, options), lessonLine(pupils, options))
                           .arg(i + 1)
                           .arg(tablePages.size()));
            page.legend(SheetWidthMm - LegendMm, 7, 5, 8);
            page.header(cols, 0, TitleMm);
            const PageRows rows = tablePages[i];
            for (int r = 0; r < rows.count; ++r) {
                const Line &line = lines[rows.first + r];
                const PupilResult &p = pupils[line.pupil];
                const RowState state = pdfState(options, line.pupil, p);
                // Shaded by pupil, so that a pupil's other attempts read as part of the row above.
                const bool shaded = line.pupil % 2 == 1;
                const double top = TitleMm + HeaderRowMm + r * RowMm;
                if (line.other < 0)
                    page.row(cols, 0, top, pupilCells(p, state, day), shaded);
                else
                    page.row(cols, 0, top,
                             otherAttemptCells(state.others[line.other], attemptNumber(state, p, line.other), day), shaded);
            }
            if (pupils.isEmpty()) {
                page.setFont(9);
                page.text(QRectF(0, TitleMm + HeaderRowMm, SheetWidthMm, RowMm * 2), Qt::AlignHCenter,
                          QStringLiteral("Нет результатов"), Qt::darkGray);
            } else if (i + 1 == tablePages.size()) {
                summaryRows(page, cols, TitleMm + HeaderRowMm + rows.count * RowMm, pupils);
                const bool notListed = std::any_of(options.states.begin(), options.states.end(),
                                                   [](const RowState &r) { return r.listing == Listing::NotListed; });
                if (notListed) {
                    page.setFont(8);
                    page.text(QRectF(0, TitleMm + HeaderRowMm + (rows.count + SummaryRows) * RowMm + 1, SheetWidthMm, RowMm),
                              Qt::AlignLeft, QStringLiteral("* — нет в списке класса"));
                }
            }
        }
        if (!next())
            return fail(QStringLiteral("не удаётся добавить страницу"));
        itemsPage(page, pupils, options);
    }
    if (options.slips) {
        device.setPageLayout(slipLayout());
        QList<const PupilResult *> slipped;
        for (qsizetype i = 0; i < pupils.size(); ++i)
            if (i >= options.states.size() || options.states[i].progress != Progress::NotStarted)
                slipped << &pupils[i];
        for (qsizetype first = 0; first < slipped.size(); first += SlipsPerSheet) {
            if (!next())
                return fail(QStringLiteral("не удаётся добавить страницу"));
            slipSheet(page, slipped.mid(first, SlipsPerSheet), lessonDateText(pupils));
        }
    }
    if (!painter.end())
        return fail(QStringLiteral("не удаётся завершить документ"));
    return true;
}

bool writePdf(const QString &path, PupilRows pupils, const PdfOptions &options, QString *error)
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
