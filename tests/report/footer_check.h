// How the mean and median rows under the pupils' table stand against its columns, read from the
// widgets; for the window's tests and for the probe that watches the real program's lesson.
#pragma once

#include "views/model.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStringList>
#include <QStyle>
#include <QScrollBar>
#include <QString>
#include <QTableView>

#include <algorithm>

namespace report::test {

// Where the footer's columns stand against the table's, in window coordinates: the first column
// out of line, or nothing when every shown column starts at the same x, has the same width and
// the same place in the order.
inline QString footerMisalignment(QWidget *window, QTableView *table, QTableView *footer)
{
    for (int c = 0; c < ColumnCount; ++c) {
        if (table->isColumnHidden(c) != footer->isColumnHidden(c))
            return QStringLiteral("column %1 hidden in one only").arg(c);
        if (table->isColumnHidden(c))
            continue;
        const int tableX = table->viewport()->mapTo(window, QPoint(table->columnViewportPosition(c), 0)).x();
        const int footerX = footer->viewport()->mapTo(window, QPoint(footer->columnViewportPosition(c), 0)).x();
        const int tableOrder = table->horizontalHeader()->visualIndex(c);
        const int footerOrder = footer->horizontalHeader()->visualIndex(c);
        if (tableX != footerX || table->columnWidth(c) != footer->columnWidth(c) || tableOrder != footerOrder)
            return QStringLiteral("column %1: table at x %2 width %3 place %4, footer at x %5 width %6 place %7")
                .arg(c)
                .arg(tableX)
                .arg(table->columnWidth(c))
                .arg(tableOrder)
                .arg(footerX)
                .arg(footer->columnWidth(c))
                .arg(footerOrder);
    }
    // The same part of the viewport shows: neither ends before the other.
    const int tableLeft = table->viewport()->mapTo(window, QPoint(0, 0)).x();
    const int footerLeft = footer->viewport()->mapTo(window, QPoint(0, 0)).x();
    if (tableLeft != footerLeft || table->viewport()->width() != footer->viewport()->width())
        return QStringLiteral("viewports: table at x %1 width %2, footer at x %3 width %4")
            .arg(tableLeft)
            .arg(table->viewport()->width())
            .arg(footerLeft)
            .arg(footer->viewport()->width());
    return {};
}

// Where the frozen name columns of a table stand against the table itself, read from the widgets:
// the view over them lies at the left of the table's viewport whatever the sideways scroll, each
// name column where it stands unscrolled and as wide, the rows at the same heights, the same
// selection and sort indicator. Nothing when all is in place.
inline QString frozenMisalignment(QWidget *window, QTableView *table)
{
    auto *frozen = table->findChild<QTableView *>(QStringLiteral("frozenColumns"));
    if (!frozen)
        return QStringLiteral("no frozen columns");
    if (table->isVisible() && !frozen->isVisible())
        return QStringLiteral("frozen columns hidden");
    if (frozen->selectionModel() != table->selectionModel() || frozen->model() != table->model())
        return QStringLiteral("frozen columns over another model or selection");
    const int left = table->viewport()->mapTo(window, QPoint(0, 0)).x();
    int right = left;
    for (int c = SurnameColumn; c <= FirstNameColumn; ++c) {
        const int want = left + table->horizontalHeader()->sectionPosition(c);
        const int x = frozen->viewport()->mapTo(window, QPoint(frozen->columnViewportPosition(c), 0)).x();
        if (frozen->isColumnHidden(c) || x != want || frozen->columnWidth(c) != table->columnWidth(c))
            return QStringLiteral("frozen column %1 at x %2 width %3, the table's unscrolled at x %4 width %5")
                .arg(c)
                .arg(x)
                .arg(frozen->columnWidth(c))
                .arg(want)
                .arg(table->columnWidth(c));
        right = std::max(right, x + frozen->columnWidth(c));
    }
    for (int c = FirstNameColumn + 1; c < table->model()->columnCount(); ++c)
        if (!frozen->isColumnHidden(c))
            return QStringLiteral("column %1 shown among the frozen ones").arg(c);
    const int viewportRight = left + table->viewport()->width();
    if (frozen->viewport()->mapTo(window, QPoint(frozen->viewport()->width(), 0)).x() != std::min(right, viewportRight))
        return QStringLiteral("frozen view %1 wide, its columns end at %2")
            .arg(frozen->viewport()->width())
            .arg(right - left);
    const int tableTop = table->viewport()->mapTo(window, QPoint(0, 0)).y();
    const int frozenTop = frozen->viewport()->mapTo(window, QPoint(0, 0)).y();
    if (tableTop != frozenTop || table->viewport()->height() != frozen->viewport()->height())
        return QStringLiteral("viewports: table at y %1 height %2, frozen at y %3 height %4")
            .arg(tableTop)
            .arg(table->viewport()->height())
            .arg(frozenTop)
            .arg(frozen->viewport()->height());
    const int row = table->rowAt(0);
    if (row >= 0 && frozen->rowViewportPosition(row) != table->rowViewportPosition(row))
        return QStringLiteral("row %1 at y %2 in the table, %3 in the frozen columns")
            .arg(row)
            .arg(table->rowViewportPosition(row))
            .arg(frozen->rowViewportPosition(row));
    if (!table->horizontalHeader()->isHidden()
        && (frozen->horizontalHeader()->height() != table->horizontalHeader()->height()
            || frozen->horizontalHeader()->sortIndicatorSection() != table->horizontalHeader()->sortIndicatorSection()
            || frozen->horizontalHeader()->sortIndicatorOrder() != table->horizontalHeader()->sortIndicatorOrder()))
        return QStringLiteral("headers differ in height or sort indicator");
    return {};
}

// The texts a table shows shorter than they are, read from the widgets: a header title or a cell
// wider than its column (or one the view elided), in the columns shown; "column 1 «Тема»: cell
// row 0 «Элементы прямоугольного треугольника» needs 262 px of 180". Nothing when every text fits.
inline QStringList cutTexts(QTableView *table)
{
    QStringList cut;
    const QAbstractItemModel *m = table->model();
    QHeaderView *header = table->horizontalHeader();
    QStyle *style = table->style();
    const int headerMargin = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int cellMargin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
    const auto widest = [](const QFontMetrics &fm, const QString &text) {
        int w = 0;
        for (const QString &line : text.split(u'\n'))
            w = std::max(w, fm.horizontalAdvance(line));
        return w;
    };
    for (int c = 0; c < m->columnCount(); ++c) {
        if (table->isColumnHidden(c) || header->isHidden())
            continue;
        const int width = table->columnWidth(c);
        const QString title = m->headerData(c, Qt::Horizontal).toString();
        int need = widest(header->fontMetrics(), title) + headerMargin;
        if (table->isSortingEnabled() && header->isSortIndicatorShown() && header->sortIndicatorSection() == c)
            need += style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + headerMargin / 2;
        if (need > width)
            cut << QStringLiteral("column %1 «%2»: title needs %3 px of %4").arg(c).arg(title).arg(need).arg(width);
        for (int row = 0; row < m->rowCount(); ++row) {
            const QModelIndex i = m->index(row, c);
            const QString text = i.data().toString();
            if (text.isEmpty())
                continue;
            const QVariant font = i.data(Qt::FontRole);
            const QFontMetrics fm(font.isValid() ? font.value<QFont>() : table->font());
            const int cellNeed = widest(fm, text) + cellMargin;
            if (cellNeed > width) {
                cut << QStringLiteral("column %1 «%2»: row %3 «%4» needs %5 px of %6")
                           .arg(c).arg(title).arg(row).arg(text).arg(cellNeed).arg(width);
                break; // one row tells the column is too narrow
            }
        }
    }
    return cut;
}

} // namespace report::test
