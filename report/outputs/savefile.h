#pragma once

#include <QFileDevice>
#include <QString>

namespace report {

// A Russian reason for a failed write, where the system's own text would be
// English or vague.
QString saveErrorText(const QString &path, const QFileDevice &file);

} // namespace report
