// How wide the longest of many texts is drawn, without laying out each of a hundred thousand.
#pragma once

#include <QFont>
#include <QList>
#include <QString>

namespace report {

// The width of the widest of `texts` drawn in `font`, as QFontMetrics lays it out; a couple of
// pixels more where thousands of texts come close to it, never less.
int widestText(const QFont &font, const QList<QString> &texts);

} // namespace report
