// The class list: the school's list of the class's pupils, one a line (surname, first name,
// class), as its systems export it in text or CSV. Beside a folder it tells who never started and
// whose file is not of the class. Plain data; no widgets.
#pragma once

#include "class/pupils.h"

#include <QByteArrayView>
#include <QStringList>

namespace report {

struct ListedPupil {
    QString surname, firstName, schoolClass; // as the list spells them
    int line = 0;                            // 1-based
    QString key;                             // identityKey
};

struct ClassList {
    QString path;
    QList<ListedPupil> pupils; // in the list's order; a pupil listed twice, once
};

struct ClassListResult {
    std::optional<ClassList> list;
    QStringList errors; // "строка 4: …", or what is wrong with the file as a whole
    bool ok() const { return list.has_value(); }
};

// A list is some dozens of lines; anything this large is not one.
inline constexpr qsizetype MaxClassListSize = 1024 * 1024;

// The text is UTF-8 (with or without its mark), UTF-16 with its mark, or else Windows-1251. A
// line's fields are split at «;», else a tab, else «,», else blanks; fields may be quoted as in
// CSV. Split at blanks, the last word is the class ("9А", or "9 А" as two) and the words between
// the surname and it the first name. A first line naming the columns (Фамилия, Имя, Класс) is
// passed over, as are empty lines. Any other line that is not a pupil makes the whole list
// refused, each such line named: a list read in part would show pupils left out as absent.
ClassListResult parseClassList(QByteArrayView bytes);
ClassListResult readClassList(const QString &path);

// The class list against the pupils of the folder: each pupil marked as on the list or not (a
// listed pupil's names and class shown as the list spells them), and the list's pupils without a
// file added as not started. Ordered by class, surname and first name.
QList<Pupil> withClassList(QList<Pupil> pupils, const ClassList &list);

} // namespace report
