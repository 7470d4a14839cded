// How the mean and median rows under the pupils' table stand against its columns, read from the
// widgets; for the window's tests and for the probe that watches the real program's lesson.
#pragma once

#include "views/model.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QString>
#include <QTableView>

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


} // namespace report::test
