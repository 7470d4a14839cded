/*
 * Turns the bytes of results files into PupilResult values, or into a rejection that names a line
 * and a reason, and does so for the .txt files of a folder. loadFolder lists the names and hands
 * each path to one ResultsReader; readFile fills the reader's buffer and passes it to parse, which
 * checks the lines in order and stops at the first fault. The accepted attempts are then sorted,
 * while rejections stay in file name order. Lines are compared as raw Windows-1251 bytes with
 * literals that the constructor encodes once, so the Windows-1251 decoder is needed only for the
 * identity fields.
 */
#include "results.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVarLengthArray>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>
#include <vector>

namespace report {

namespace {

using facts::MaxFieldLength;
using facts::MinFieldLength;
using facts::results::EmptyLine;
using facts::results::FirstTaskLine;
using facts::results::LineCount;
using facts::results::MarkLine;
// Three right-aligned fields: task number, answered, right. parse cuts the line at offsets 5 and
// 10 and names 15 in its message, so a change of TaskFieldWidth has to be carried through there
// too.
constexpr int TaskLineLength = 3 * facts::results::TaskFieldWidth;

QString fromUtf8(std::string_view text)
{
    // The size is passed along because a string_view need not end in a zero byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString quoted(const QString &text)
{
    return QStringLiteral("«%1»").arg(text);
}

// A decimal number as the pupil program writes it: digits, no sign, no
// leading zeros.
std::optional<int> plainNumber(QByteArrayView text, int maxDigits)
{
    // The digit limit also guards the arithmetic below: nine digits (999999999) fit an int, ten
    // may not, so callers must not pass more than 9. Empty text is refused here, which makes
    // text[0] valid in the next test.
    if (text.isEmpty() || text.size() > maxDigits)
        return std::nullopt;
    // A single "0" passes, "07" does not.
    if (text.size() > 1 && text[0] == '0')
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "M:SS" with M from 0 to 255, as the test clock shows it.
std::optional<int> parseClock(QByteArrayView text)
{
    // For "14:05" the colon is at 2 and 5 - 2 = 3, so exactly two characters follow it; the result
    // is 14 * 60 + 0 * 10 + 5 = 845. A missing colon gives -1 and fails the same test as an empty
    // minutes part.
    const qsizetype colon = text.indexOf(':');
    if (colon < 1 || text.size() - colon != 3)
        return std::nullopt;
    // Three digits admit up to 999, so the bound of 255 is tested separately. The highest accepted
    // clock is 255:59, or 15359 seconds.
    const auto minutes = plainNumber(text.first(colon), 3);
    const QByteArrayView secs = text.sliced(colon + 1);
    if (!minutes || *minutes > 255)
        return std::nullopt;
    // Both characters exist because of the length test above. The tens digit stops at 5, so "3:60"
    // is refused.
    if (secs[0] < '0' || secs[0] > '5' || secs[1] < '0' || secs[1] > '9')
        return std::nullopt;
    return *minutes * 60 + (secs[0] - '0') * 10 + (secs[1] - '0');
}

// Pads the number to five places: task 7 gives four blanks, the 7, then the two flag fields, 15
// characters in all.
QString taskLineExample(int task)
{
    return QStringLiteral("%1    +    +").arg(task, 5);
}

} // namespace

QString fileNameSafe(const QString &text)
{
    // toStdString and fromStdString both use UTF-8, so the rule in facts gets and returns UTF-8
    // bytes.
    return QString::fromStdString(facts::FileNameSafe(text.toStdString()));
}

// Encodes the literals, kept as UTF-8 in facts, to Windows-1251, so that parse can match file
// bytes directly and take field offsets from the encoded sizes. One byte is one character in that
// encoding, which the length checks in splitIdentity and parse depend on.
ResultsReader::ResultsReader()
    : m_decoder("windows-1251")
    , m_utf8(QStringDecoder::Utf8)
{
    // The codec is looked up by name, and whether Qt knows windows-1251 depends on how Qt was
    // built.
    Q_ASSERT(m_decoder.isValid());
    QStringEncoder encoder("windows-1251");
    using namespace facts::results;
    m_classSeparator = encoder(fromUtf8(ClassSeparator));
    m_timePrefix = encoder(fromUtf8(TimePrefix));
    m_solvedPrefix = encoder(fromUtf8(SolvedPrefix));
    m_correctPrefix = encoder(fromUtf8(CorrectPrefix));
    m_heading = encoder(fromUtf8(Heading));
    m_markPrefix = encoder(fromUtf8(MarkPrefix));
}

bool ResultsReader::looksLikeUtf8(QByteArrayView data)
{
    const bool hasHighBytes
        = std::any_of(data.begin(), data.end(), [](char c) { return (c & 0x80) != 0; });
    // Plain ASCII reads the same in both encodings and so proves nothing.
    if (!hasHighBytes)
        return false;
    // The decoder is stateful: an error left from an earlier file would otherwise count against
    // this one. decode() is lazy and the conversion to QString is what makes it run, so that has
    // to come before hasError().
    m_utf8.resetState();
    (void)m_utf8.decode(data).operator QString();
    return !m_utf8.hasError();
}

// Line 1 is first name, a blank, surname, " ;Класс - ", class; each field
// 2 to 20 characters and free to hold blanks (or even the separator).
// Rule: among all splits that give fields of that length, prefer one whose
// fields, made safe for a file name, give back the file's own name
// ("Name_Surname_-_Class.txt"); otherwise take the last separator and the
// first blank. The file name alone is not trusted: it can have been renamed
// or copied ("… (2).txt").
std::optional<ResultsReader::Identity> ResultsReader::splitIdentity(QByteArrayView line,
                                                                    const QString &fileName)
{
    struct Split {
        qsizetype separator;
        qsizetype blank;
    };
    // Filled from the last separator backwards and, for each, from the leftmost blank on, so
    // front() is the fallback split. In "Анна Мария Петрова ;Класс - 7Б" the separator starts at
    // 18 and the blanks at 4 and 10 both fit: they give surnames of 18 - 4 - 1 = 13 and 18 - 10 -
    // 1 = 7 characters.
    QVarLengthArray<Split, 4> splits;
    // The search ends at 0 explicitly: lastIndexOf takes a start of -1 as the last position, so
    // going on from sep - 1 would find the same separator again without end.
    for (qsizetype sep = line.lastIndexOf(m_classSeparator); sep >= 0;
         sep = sep > 0 ? line.lastIndexOf(m_classSeparator, sep - 1) : -1) {
        const qsizetype classLength = line.size() - sep - m_classSeparator.size();
        if (classLength < MinFieldLength || classLength > MaxFieldLength)
            continue;
        // The blank's offset is the first name's length, so the loop bounds check that length by
        // themselves. blank < sep keeps the separator's own leading blank out.
        for (qsizetype blank = MinFieldLength; blank <= MaxFieldLength && blank < sep; ++blank) {
            const qsizetype surnameLength = sep - blank - 1;
            if (line[blank] == ' ' && surnameLength >= MinFieldLength
                && surnameLength <= MaxFieldLength)
                splits.append({sep, blank});
        }
    }
    if (splits.isEmpty())
        return std::nullopt;

    auto identityOf = [&](const Split &s) {
        Identity id;
        id.firstName = m_decoder(line.first(s.blank));
        id.surname = m_decoder(line.sliced(s.blank + 1, s.separator - s.blank - 1));
        id.schoolClass = m_decoder(line.sliced(s.separator + m_classSeparator.size()));
        return id;
    };
    // With a single split the file name cannot change the outcome, so no names are built for
    // comparison.
    if (splits.size() > 1 && !fileName.isEmpty()) {
        QString base = fileName;
        // The extension is cut from both sides of the comparison, so its letter case does not
        // matter; the rest must match exactly.
        if (base.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
            base.chop(4);
        for (const Split &s : splits) {
            Identity id = identityOf(s);
            const std::string own = facts::ResultsFileName(id.firstName.toStdString(), id.surname.toStdString(),
                                                           id.schoolClass.toStdString());
            if (fromUtf8(own).chopped(static_cast<qsizetype>(facts::results::Extension.size())) == base)
                return id;
        }
    }
    // Reached for a single split, for an empty file name, and for a name that no split reproduces,
    // such as a renamed file's.
    return identityOf(splits.front());
}

// Each line goes through the same steps in file order: does it exist, are its bytes allowed, does
// it have the right form. The first failure returns, so later code may rely on what earlier lines
// established. The result holds its own strings and keeps no view into data.
ParseResult ResultsReader::parse(QByteArrayView data, const QString &fileName)
{
    ParseResult result;
    // Stores the rejection in the shared result and returns a copy. checkBytes drops that copy,
    // and its callers return result itself.
    auto reject = [&](int line, Problem problem, const QString &reason) {
        result.rejection = RejectedFile{fileName, line, problem, reason};
        return result;
    };

    if (data.size() > MaxFileSize)
        return reject(0, Problem::TooLarge,
                      QStringLiteral("файл слишком большой (больше %1 КиБ)").arg(MaxFileSize / 1024));
    if (data.isEmpty())
        return reject(0, Problem::Empty, QStringLiteral("файл пуст"));
    // What Notepad calls "Unicode"; without the mark it fails on its zero bytes.
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF"))
        return reject(1, Problem::Utf16Text,
                      QStringLiteral("текст в кодировке UTF-16, а нужна Windows-1251"));

    // Split into lines; one more than we need is enough to see that there are too many.
    std::array<QByteArrayView, LineCount + 1> lines;
    // A newline at the end of the data starts no further line, and a last line without one still
    // counts. The loop stops at LineCount + 1 lines, which is the size of the array.
    int lineCount = 0;
    for (qsizetype pos = 0; pos < data.size() && lineCount <= LineCount;) {
        const char *start = data.data() + pos;
        const void *nl = std::memchr(start, '\n', size_t(data.size() - pos));
        qsizetype length = nl ? static_cast<const char *>(nl) - start : data.size() - pos;
        // Has to come before the carriage return is cut, while length is still the full distance
        // to the newline.
        pos += length + (nl ? 1 : 0);
        // Only a \r right before \n belongs to the line end. Elsewhere it stays in the line, and
        // checkBytes refuses it as a control character.
        if (nl && length > 0 && start[length - 1] == '\r')
            --length;
        lines[lineCount++] = QByteArrayView(start, length);
    }

    // Bytes first, line by line, so that the reason names the line that holds them.
    auto checkBytes = [&](int number) -> bool {
        // Takes the 1-based number used in rejections. lineCount must have been tested first:
        // entries past it are empty views and would pass.
        const QByteArrayView line = lines[number - 1];
        for (qsizetype i = 0; i < line.size(); ++i) {
            // Where char is signed, a Cyrillic letter would be negative and be taken for a control
            // character.
            const uchar b = uchar(line[i]);
            if (b == 0) {
                reject(number, Problem::NulByte,
                       QStringLiteral("нулевой байт в позиции %1: это не текст в кодировке Windows-1251")
                           .arg(i + 1));
                return false;
            }
            // This refuses the tab as well.
            if (b < 0x20 || b == 0x7f) {
                reject(number, Problem::ControlChar,
                       QStringLiteral("управляющий символ (код %1) в позиции %2").arg(b).arg(i + 1));
                return false;
            }
            if (b == 0x98) {
                reject(number, Problem::UndefinedByte,
                       QStringLiteral("байт 0x98 в позиции %1 не является символом Windows-1251")
                           .arg(i + 1));
                return false;
            }
        }
        return true;
    };
    auto missing = [&](int number) {
        return reject(number, Problem::MissingLine,
                      QStringLiteral("строки нет: строк в файле %1 вместо 31").arg(lineCount));
    };
    // A UTF-8 file cannot match Cyrillic literals encoded as Windows-1251, so a failed match is
    // first tested for that cause before the given reason is used.
    auto utf8OrElse = [&](int number, Problem problem, const QString &reason) {
        if (looksLikeUtf8(data))
            return reject(number, Problem::Utf8Text,
                          QStringLiteral("текст в кодировке UTF-8, а нужна Windows-1251"));
        return reject(number, problem, reason);
    };

    // Filled line by line but moved into result only at the very end, so a rejected file never has
    // a pupil set.
    PupilResult pupil;
    pupil.fileName = fileName;

    // Line 1: identity.
    if (lineCount < 1)
        return missing(1);
    if (!checkBytes(1))
        return result;
    {
        const QByteArrayView line = lines[0];
        if (!line.contains(m_classSeparator))
            return utf8OrElse(1, Problem::BadIdentity,
                              QStringLiteral("ожидается «Имя Фамилия ;Класс - класс»"));
        auto identity = splitIdentity(line, fileName);
        if (!identity)
            return reject(1, Problem::BadIdentity,
                          QStringLiteral("имя, фамилия и класс должны быть от 2 до 20 символов"));
        pupil.firstName = std::move(identity->firstName);
        pupil.surname = std::move(identity->surname);
        pupil.schoolClass = std::move(identity->schoolClass);
    }

    // Line 2: time spent.
    if (lineCount < 2)
        return missing(2);
    if (!checkBytes(2))
        return result;
    {
        const QByteArrayView line = lines[1];
        if (!line.startsWith(m_timePrefix))
            return utf8OrElse(2, Problem::BadTime,
                              QStringLiteral("ожидается «Времени потрачено - » и время"));
        const QByteArrayView time = line.sliced(m_timePrefix.size());
        // Nothing after the prefix means the pupil has not finished: seconds stays at -1 and
        // finished() is false. "0:00" is a time and counts as finished.
        if (!time.isEmpty()) {
            const auto seconds = parseClock(time);
            if (!seconds)
                return reject(2, Problem::BadTime,
                              QStringLiteral("время %1 не похоже на минуты и секунды (например, 14:05)")
                                  .arg(quoted(QString::fromLatin1(time))));
            pupil.seconds = *seconds;
            pupil.timeText = QString::fromLatin1(time);
        }
    }

    // Line 3: the two counts.
    if (lineCount < 3)
        return missing(3);
    if (!checkBytes(3))
        return result;
    {
        const QByteArrayView line = lines[2];
        const auto expected = QStringLiteral("ожидается «Решено задач - N; Из них верно - M»");
        if (!line.startsWith(m_solvedPrefix))
            return reject(3, Problem::BadCounts, expected);
        const QByteArrayView rest = line.sliced(m_solvedPrefix.size());
        // For "12; Из них верно - 9" the split is at 2, leaving "12" before it and "9" after the
        // prefix.
        const qsizetype split = rest.indexOf(m_correctPrefix);
        if (split < 0)
            return reject(3, Problem::BadCounts, expected);
        // Two digits at most: "100" is reported as a malformed line, "26" by the range test below.
        const auto solved = plainNumber(rest.first(split), 2);
        const auto correct = plainNumber(rest.sliced(split + m_correctPrefix.size()), 2);
        if (!solved || !correct)
            return reject(3, Problem::BadCounts, expected);
        if (*solved > TaskCount || *correct > TaskCount)
            return reject(3, Problem::BadCounts, QStringLiteral("задач всего 25"));
        if (*correct > *solved)
            return reject(3, Problem::BadCounts,
                          QStringLiteral("верных ответов (%1) больше, чем решённых задач (%2)")
                              .arg(*correct)
                              .arg(*solved));
        pupil.solved = *solved;
        pupil.correct = *correct;
    }

    // Line 4: heading.
    if (lineCount < 4)
        return missing(4);
    if (!checkBytes(4))
        return result;
    // The whole line must be equal, so even a trailing blank is refused.
    if (lines[3] != QByteArrayView(m_heading))
        return reject(4, Problem::BadHeading, QStringLiteral("ожидается «Итоги:»"));

    // Lines 5 to 29: one per task.
    int answeredCount = 0;
    int rightCount = 0;
    for (int task = 1; task <= TaskCount; ++task) {
        const int number = FirstTaskLine + task - 1;
        if (lineCount < number)
            return missing(number);
        if (!checkBytes(number))
            return result;
        const QByteArrayView line = lines[number - 1];
        // Reasons are made only for files that need one: this loop runs 25
        // times for every file of the folder.
        auto expected = [task] {
            return QStringLiteral("ожидается строка задания %1 вида %2")
                .arg(task)
                .arg(quoted(taskLineExample(task)));
        };
        // The length is settled first, so the fixed cuts below stay within the line.
        if (line.size() != TaskLineLength)
            return reject(number, Problem::BadTaskLine,
                          QStringLiteral("%1, длиной 15 символов, а не %2").arg(expected()).arg(line.size()));
        // The number as it must appear, right-aligned in five places: "    7" or "   12".
        // Comparing it with the loop's own count also catches tasks that are repeated or out of
        // order.
        const char field[5] = {' ', ' ', ' ', task >= 10 ? char('0' + task / 10) : ' ',
                               char('0' + task % 10)};
        if (line.first(5) != QByteArrayView(field, 5))
            return reject(number, Problem::BadTaskLine, expected());
        // 1 for a plus, 0 for a minus, -1 for anything else. The 1 and 0 are also what the tallies
        // below add up.
        auto flag = [](QByteArrayView f) -> int {
            if (f == QByteArrayView("    +"))
                return 1;
            if (f == QByteArrayView("    -"))
                return 0;
            return -1;
        };
        const int answered = flag(line.sliced(5, 5));
        const int right = flag(line.sliced(10, 5));
        if (answered < 0 || right < 0)
            return reject(number, Problem::BadTaskLine, expected());
        if (right && !answered)
            return reject(number, Problem::BadTaskLine,
                          QStringLiteral("задание %1 отмечено верно решённым, но не решённым").arg(task));
        // "   12    +    -" gives answered 1 and right 0, hence Wrong. Right without answered was
        // refused above, so the three outcomes cover what is left.
        pupil.tasks[task - 1] = right ? TaskOutcome::Right
                                      : (answered ? TaskOutcome::Wrong : TaskOutcome::Unanswered);
        answeredCount += answered;
        rightCount += right;
    }
    if (answeredCount != pupil.solved || rightCount != pupil.correct)
        return reject(3, Problem::CountMismatch,
                      QStringLiteral("по строкам заданий решено %1 и верно %2, а здесь %3 и %4")
                          .arg(answeredCount)
                          .arg(rightCount)
                          .arg(pupil.solved)
                          .arg(pupil.correct));

    // Line 30: empty.
    if (lineCount < EmptyLine)
        return missing(EmptyLine);
    if (!checkBytes(EmptyLine))
        return result;
    if (!lines[EmptyLine - 1].isEmpty())
        return reject(EmptyLine, Problem::BadEmptyLine, QStringLiteral("ожидается пустая строка"));

    // Line 31: the mark.
    if (lineCount < MarkLine)
        return missing(MarkLine);
    if (!checkBytes(MarkLine))
        return result;
    {
        const QByteArrayView line = lines[MarkLine - 1];
        const auto expected = QStringLiteral("ожидается «Оценка - » и число от 0 до 5");
        if (!line.startsWith(m_markPrefix))
            return reject(MarkLine, Problem::BadMark, expected);
        QByteArrayView text = line.sliced(m_markPrefix.size());
        // A sign and up to nine digits are read so that "-1" or "12" gets the message about the
        // range, while text that is no number gets the general one. "-0" is refused with the
        // negatives.
        const bool negative = text.startsWith('-');
        const auto mark = plainNumber(negative ? text.sliced(1) : text, 9);
        if (!mark)
            return reject(MarkLine, Problem::BadMark, expected);
        if (negative || *mark > 5)
            return reject(MarkLine, Problem::BadMark,
                          QStringLiteral("оценка %1 вне диапазона от 0 до 5")
                              .arg(QString::fromLatin1(text)));
        pupil.mark = *mark;
    }
    // The pupil program fixes time and mark together when the pupil finishes.
    if (pupil.finished() && pupil.mark == 0)
        return reject(MarkLine, Problem::TimeMarkMismatch,
                      QStringLiteral("оценка 0 (тест не закончен), но время указано"));
    if (!pupil.finished() && pupil.mark != 0)
        return reject(MarkLine, Problem::TimeMarkMismatch,
                      QStringLiteral("оценка %1, но время не указано").arg(pupil.mark));
    // Answers after the finish only add right answers, so the mark can lag
    // behind the count but never run ahead of it.
    if (pupil.mark > markForCorrect(pupil.correct))
        return reject(MarkLine, Problem::MarkTooHigh,
                      QStringLiteral("оценка %1 выше, чем дают верные ответы (%2)")
                          .arg(pupil.mark)
                          .arg(pupil.correct));

    // Tested last, so a fault within the expected lines is reported first. An empty line after the
    // mark counts as extra too.
    if (lineCount > LineCount)
        return reject(LineCount + 1, Problem::ExtraLine,
                      QStringLiteral("лишняя строка: после оценки в файле ничего нет"));

    result.pupil = std::move(pupil);
    return result;
}

ParseResult ResultsReader::readFile(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    // Unbuffered: one read into our own buffer, no second copy.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        ParseResult result;
        result.rejection = RejectedFile{name, 0, Problem::Unreadable,
                                        QStringLiteral("не удаётся открыть файл: %1").arg(file.errorString())};
        return result;
    }
    // Read at most one byte past the limit: enough to tell a big file, even
    // one whose size the file system does not report.
    m_buffer.resize(MaxFileSize + 1);
    // A file past the limit fills all 65537 bytes, one more than MaxFileSize, and parse refuses it
    // as too large. An empty file gives 0 and is refused there as well.
    const qint64 got = file.read(m_buffer.data(), m_buffer.size());
    if (got < 0) {
        ParseResult result;
        result.rejection = RejectedFile{name, 0, Problem::Unreadable,
                                        QStringLiteral("ошибка чтения: %1").arg(file.errorString())};
        return result;
    }
    return parse(QByteArrayView(m_buffer.constData(), got), name);
}

// Orders by class, surname, first name and then file name. The small key records are sorted and
// the list is rebuilt from them at the end, so whole attempts are not shuffled about during the
// sort.
void sortPupils(QList<PupilResult> &pupils)
{
    // One collation key per field, made once: comparing keys is a byte
    // compare, where comparing strings would collate anew every time.
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    // index is the attempt's place in the unsorted list, and holds as long as pupils is not
    // reordered.
    struct Keyed {
        QCollatorSortKey schoolClass, surname, firstName;
        qsizetype index;
    };
    std::vector<Keyed> keys;
    keys.reserve(pupils.size());
    for (qsizetype i = 0; i < pupils.size(); ++i) {
        const PupilResult &p = pupils[i];
        keys.push_back({collator.sortKey(p.schoolClass), collator.sortKey(p.surname),
                        collator.sortKey(p.firstName), i});
    }
    std::stable_sort(keys.begin(), keys.end(), [&](const Keyed &a, const Keyed &b) {
        if (int c = a.schoolClass.compare(b.schoolClass))
            return c < 0;
        if (int c = a.surname.compare(b.surname))
            return c < 0;
        if (int c = a.firstName.compare(b.firstName))
            return c < 0;
        // Namesakes in one class fall back on a plain comparison of file names. It reads pupils
        // during the sort, so the attempts may be moved out only afterwards.
        return pupils[a.index].fileName < pupils[b.index].fileName;
    });
    QList<PupilResult> sorted;
    sorted.reserve(pupils.size());
    // Each index occurs once in keys, so no attempt is moved from twice.
    for (const Keyed &k : keys)
        sorted.append(std::move(pupils[k.index]));
    pupils = std::move(sorted);
}

// A folder that is missing or unreadable sets error and leaves both lists empty. A bad file only
// adds a rejection, and the loop goes on with the next name.
FolderContents loadFolder(const QString &folder)
{
    FolderContents contents;
    contents.folder = folder;
    const QDir dir(folder);
    if (!dir.exists()) {
        contents.error = QStringLiteral("папка не найдена: %1").arg(QDir::toNativeSeparators(folder));
        return contents;
    }
    if (!dir.isReadable()) {
        contents.error = QStringLiteral("нет доступа к папке: %1").arg(QDir::toNativeSeparators(folder));
        return contents;
    }
    // QDir::Files leaves out pipes and devices, which could block a read.
    QStringList names = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Unsorted);
    // Sorting the names gives the rejections a repeatable order, since only the pupils are sorted
    // further down.
    std::sort(names.begin(), names.end());

    ResultsReader reader;
    contents.pupils.reserve(names.size());
    for (const QString &name : std::as_const(names)) {
        ParseResult r = reader.readFile(dir.filePath(name));
        // A ParseResult carries either a pupil or a meaningful rejection, so each listed file ends
        // up in exactly one of the two lists.
        if (r.pupil)
            contents.pupils.append(std::move(*r.pupil));
        else
            contents.rejected.append(std::move(r.rejection));
    }
    sortPupils(contents.pupils);
    return contents;
}

} // namespace report
