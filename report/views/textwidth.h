// How wide the longest of many texts is drawn, without laying out each of a hundred thousand.
#pragma once

#include <QFont>
#include <QList>
#include <QString>

#include <functional>

namespace report {

// The width of the widest of `texts` drawn in `font`, as QFontMetrics lays it out; a couple of
// pixels more where thousands of texts come close to it, never less.
int widestText(const QFont &font, const QList<QString> &texts);
// The same of `count` texts given one by one: no list of a hundred thousand of them made.
int widestText(const QFont &font, qsizetype count, const std::function<const QString &(qsizetype)> &text);

} // namespace report
