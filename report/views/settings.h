// What the window remembers between runs, read back strictly: a value that is not of its kind
// (subfolders=banana) is as if it were not there, and a remembered folder is opened only if it
// is one the teacher could have chosen. The settings file is the user's to edit, and a stray
// value must not make the program open /proc on its own.
#pragma once

#include "class/pupils.h"

#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

namespace report {

inline const QString FoldersSetting = QStringLiteral("folders");
inline const QString FolderSetting = QStringLiteral("folder");
inline const QString SubfoldersSetting = QStringLiteral("subfolders");
inline const QString ExportFolderSetting = QStringLiteral("exportFolder");
// The class list opened beside each set of folders: a map from the folders to the list's path.
inline const QString ClassListsSetting = QStringLiteral("classLists");
// Which attempt counts, by its command-line name ("last", "best", "first").
inline const QString AttemptSetting = QStringLiteral("attempt");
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

// The class list last opened beside these folders (unless it is now something other than a file,
// such as a device); empty when none was.
QString rememberedClassList(const QStringList &folders);
// Remembers the list beside these folders; an empty path forgets it.
void rememberClassList(const QStringList &folders, const QString &path);

// The attempt rule last chosen; the last attempt when none was, or the value is none of the names.
AttemptRule rememberedAttemptRule();
void rememberAttemptRule(AttemptRule rule);

} // namespace report
