// What the window remembers between runs, read back strictly: a value that is not of its kind
// (subfolders=banana) is as if it were not there, and a remembered folder is opened only if it
// is one the teacher could have chosen. The settings file is the user's to edit, and a stray
// value must not make the program open /proc on its own.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

namespace report {

inline const QString FoldersSetting = QStringLiteral("folders");
inline const QString FolderSetting = QStringLiteral("folder");
inline const QString SubfoldersSetting = QStringLiteral("subfolders");
inline const QString ExportFolderSetting = QStringLiteral("exportFolder");
// Saved by Qt and restored through Qt's own checks.
inline const QString GeometrySetting = QStringLiteral("window/geometry");
inline const QString StateSetting = QStringLiteral("window/state");
inline const QString ChartsSplitterSetting = QStringLiteral("window/chartsSplitter");

// "true" or "false", as QSettings writes a bool; nothing otherwise.
std::optional<bool> settingsBool(const QSettings &settings, const QString &key);

// A folder a user could have chosen in the folder dialog: an absolute path to a folder that can be
// listed, not in the system's views of processes and devices (/proc, /sys, /dev, and their kinds
// of file system wherever mounted). Links are followed first.
bool isChoosableFolder(const QString &path);

// One remembered folder (the last one opened, where exports went), or empty.
QString rememberedFolder(const QString &key);

struct RememberedFolders {
    QStringList folders; // those still there and choosable, in the order remembered
    std::optional<bool> subfolders;
};
RememberedFolders rememberedFolders();

} // namespace report
