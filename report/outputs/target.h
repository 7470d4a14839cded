// Where an export goes. A regular file (new or old) is replaced whole through a temporary file
// in its folder, renamed over it only after every write, the flush to disk and the close have
// succeeded, so a failed export leaves the previous file as it was and no half file. Anything
// else that exists (a device, a pipe, /dev/stdout) is written as a stream, in place, and "-"
// means standard output: renaming a file over those would replace them, and as root even a
// device node.
#pragma once

#include <QByteArray>
#include <QString>

namespace report {

// Writes the bytes; on failure says why in Russian and returns false.
bool writeTarget(const QString &path, const QByteArray &bytes, QString *error);

// A Russian reason for a failed write from its errno, where the system's own text would be
// English or vague.
QString writeErrorText(int error);

} // namespace report
