/*
 * Turns the bytes of a class list into pupils and lays that list over the pupils found in the
 * folder. The bytes are decoded, cut into lines and then into three fields, and each pupil gets an
 * identity key; the result holds either a list or errors, not both. withClassList matches on that
 * key, so the spelling in the list may replace the one typed without breaking the match.
 */
#include "class/classlist.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <utility>

namespace report {

namespace {

// Lines shown one by one; a file wrong throughout says the rest in one more line.
constexpr int ShownErrors = 10;

// The order matters: Windows-1251 gives some reading for nearly any bytes, so it comes last, while
// Cyrillic text in it is seldom valid UTF-8. Plain ASCII reads the same either way.
QString decodeList(QByteArrayView bytes)
{
    // A mark at the start tells (UTF-8, or UTF-16 as a spreadsheet's «Текст Юникод»).
    if (const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*marked);
        // The decoder drops the mark, which would otherwise stick to the first field and hide a
        // header line.
        return decoder(bytes);
    }
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    QStringDecoder cp1251("windows-1251");
    return cp1251(bytes);
}

// A field as CSV writes it: surrounding blanks dropped, quotes around it taken off, doubled
// quotes inside as one.
QString unquoted(QString field)
{
    field = field.trimmed();
    // The length check keeps a lone quote from serving as both the opening and the closing one.
    if (field.size() >= 2 && field.front() == u'"' && field.back() == u'"') {
        field = field.mid(1, field.size() - 2);
        field.replace(QStringLiteral("\"\""), QStringLiteral("\""));
        field = field.trimmed();
    }
    return field;
}

// Splits at the separator outside quotes.
QStringList splitQuoted(const QString &line, QChar separator)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (QChar c : line) {
        // Quotes stay in the field for unquoted to remove. A doubled quote flips the flag twice
        // and so changes nothing; an unclosed one makes the rest of the line a single field.
        if (c == u'"')
            quoted = !quoted;
        if (c == separator && !quoted) {
            fields << unquoted(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields << unquoted(field);
    return fields;
}

bool isDigits(const QString &word)
{
    // all_of is true for an empty range, hence the separate check for an empty word.
    return !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); });
}

bool isLetters(const QString &word)
{
    return !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
}

// Surname, first name and class of a line split at blanks.
QStringList splitWords(const QString &line)
{
    QStringList words;
    for (const QString &w : line.split(u' ', Qt::SkipEmptyParts))
        words << unquoted(w);
    // A word of two quotes alone is empty once unquoted and must not count as a name.
    words.removeAll(QString());
    if (words.size() < 3)
        return words;
    // "9 А": the class typed in two words.
    qsizetype classWords = 1;
    // "Иванов Иван 9 А" gives the class "9 А". Four words are needed, or "Иванов 9 А" would be
    // left without a first name.
    if (words.size() >= 4 && isLetters(words.last()) && words.last().size() <= 2 && isDigits(words[words.size() - 2]))
        classWords = 2;
    const QString schoolClass = words.mid(words.size() - classWords).join(u' ');
    // Takes in all words between, so "Иванова Анна Мария 9А" gives the first name "Анна Мария".
    const QString firstName = words.mid(1, words.size() - 1 - classWords).join(u' ');
    return {words.first(), firstName, schoolClass};
}

QStringList fieldsOf(const QString &line)
{
    // The first separator found in the line wins, so a comma in a line split at semicolons stays
    // inside its field.
    for (QChar separator : {QChar(u';'), QChar(u'\t'), QChar(u',')}) {
        if (!line.contains(separator))
            continue;
        // Only trailing empty fields go: "Иванов;Иван;9А;;" comes down to three, while ";Иван;9А"
        // keeps its empty surname to be reported.
        QStringList fields = splitQuoted(line, separator);
        // A spreadsheet writes empty cells after the last column filled.
        while (!fields.isEmpty() && fields.last().isEmpty())
            fields.removeLast();
        return fields;
    }
    return splitWords(line.simplified());
}

bool isHeader(const QStringList &fields)
{
    for (const QString &f : fields) {
        const QString key = nameKey(f);
        if (key == u"фамилия" || key == u"имя" || key == u"класс" || key == u"фио")
            return true;
    }
    return false;
}

} // namespace

ClassListResult parseClassList(QByteArrayView bytes)
{
    ClassListResult result;
    if (bytes.size() > MaxClassListSize) {
        result.errors << QStringLiteral("файл больше 1 МБ: это не список класса");
        return result;
    }
    // XLSX and ODS are ZIP archives, which begin with these bytes. Caught here, they get one clear
    // message rather than an error for line after line.
    if (bytes.startsWith("PK\x03\x04")) {
        result.errors << QStringLiteral("это не текстовый файл, а, видимо, таблица (XLSX или ODS): сохраните её как CSV");
        return result;
    }
    const QString text = decodeList(bytes);
    // Looked for after decoding, since the raw bytes of UTF-16 text may well contain zeros.
    if (text.contains(QChar(0))) {
        result.errors << QStringLiteral("это не текстовый файл");
        return result;
    }
    ClassList list;
    QSet<QString> seen;
    QStringList errors;
    bool first = true;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Counts empty lines too, so the number agrees with what a text editor shows.
        const int number = int(i + 1);
        const QString line = QString(lines[i]).remove(u'\r');
        if (line.trimmed().isEmpty())
            continue;
        const QStringList fields = fieldsOf(line);
        // The flag falls at the first line that is not empty, header or not, so a header further
        // down is treated as data.
        const bool wasFirst = std::exchange(first, false);
        if (wasFirst && isHeader(fields))
            continue;
        if (fields.size() != 3) {
            errors << QStringLiteral("строка %1: нужны три поля — фамилия, имя и класс — через «;», «,», табуляцию "
                                     "или пробелы, а здесь полей %2: «%3»")
                          .arg(number)
                          .arg(fields.size())
                          .arg(line.trimmed());
            continue;
        }
        static const char16_t *const names[] = {u"фамилия", u"имя", u"класс"};
        bool complete = true;
        for (int f = 0; f < 3; ++f) {
            if (fields[f].isEmpty()) {
                errors << QStringLiteral("строка %1: пусто поле «%2»: «%3»")
                              .arg(number)
                              .arg(QString::fromUtf16(names[f]), line.trimmed());
                complete = false;
                // One error a line is enough, and the count of further bad lines below relies on
                // it.
                break;
            }
        }
        if (!complete)
            continue;
        // identityKey takes the first name before the surname, the reverse of the order in the
        // fields.
        ListedPupil p{fields[0], fields[1], fields[2], number, identityKey(fields[1], fields[0], fields[2])};
        // A repeated pupil is no error: the first entry stays, with its spelling and line number.
        if (seen.contains(p.key))
            continue;
        seen.insert(p.key);
        list.pupils.append(std::move(p));
    }
    if (!errors.isEmpty()) {
        // With 12 bad lines, ten are shown and the last message says 2 more; with exactly ten
        // there is no such message.
        result.errors = errors.mid(0, ShownErrors);
        if (errors.size() > ShownErrors)
            result.errors << QStringLiteral("и ещё строк с ошибками: %1").arg(errors.size() - ShownErrors);
        return result;
    }
    if (list.pupils.isEmpty()) {
        result.errors << QStringLiteral("в списке нет ни одного ученика");
        return result;
    }
    result.list = std::move(list);
    return result;
}

ClassListResult readClassList(const QString &path)
{
    ClassListResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.errors << QStringLiteral("не удаётся открыть: %1").arg(file.errorString());
        return result;
    }
    // One byte past the bound is enough to tell a file too large.
    const QByteArray bytes = file.read(MaxClassListSize + 1);
    // read returns whatever it got before a failure, so without this check a list cut short could
    // pass as complete.
    if (file.error() != QFileDevice::NoError) {
        result.errors << QStringLiteral("ошибка чтения: %1").arg(file.errorString());
        return result;
    }
    result = parseClassList(bytes);
    if (result.list)
        result.list->path = QDir(path).absolutePath();
    return result;
}

QList<Pupil> withClassList(QList<Pupil> pupils, const ClassList &list)
{
    // Points into list.pupils, which stays unchanged for the length of the call.
    QHash<Identity, const ListedPupil *> listed;
    for (const ListedPupil &l : list.pupils)
        listed.insert(identityOf(l.key), &l);
    QSet<Identity> found;
    for (Pupil &p : pupils) {
        const auto it = listed.constFind(p.key);
        if (it == listed.constEnd()) {
            p.listing = Listing::NotListed;
            continue;
        }
        p.listing = Listing::Listed;
        found.insert(p.key);
        PupilResult &shown = p.current.edit(); // the scanner's attempt keeps the spelling typed
        shown.surname = (*it)->surname;
        shown.firstName = (*it)->firstName;
        shown.schoolClass = (*it)->schoolClass;
        p.ranks.reset(); // the list's spelling was not ranked
    }
    // Whoever was not matched above has no file and joins as not started.
    for (const ListedPupil &l : list.pupils) {
        const Identity key = identityOf(l.key);
        if (found.contains(key))
            continue;
        Pupil p;
        PupilResult names;
        names.surname = l.surname;
        names.firstName = l.firstName;
        names.schoolClass = l.schoolClass;
        names.notStarted = true;
        p.current = std::move(names);
        // Set as for pupils with a file, so that a filter by class finds these too.
        p.classKey = classKey(l.schoolClass);
        p.key = key;
        p.listing = Listing::Listed;
        pupils.append(std::move(p));
    }
    // Sorted last, because the new pupils stand at the end and the respelled names may have
    // changed places.
    sortClass(pupils);
    return pupils;
}

} // namespace report
