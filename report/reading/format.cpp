#include "reading/format.h"

#include <QVarLengthArray>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace report {

namespace {

using facts::MaxFieldLength;
using facts::MinFieldLength;
using facts::results::EmptyLine;
using facts::results::FirstTaskLine;
using facts::results::LineCount;
using facts::results::MarkLine;
using facts::results::TaskFieldWidth;
constexpr int TaskLineLength = 3 * TaskFieldWidth;

QString fromUtf8(std::string_view text)
{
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
    if (text.isEmpty() || text.size() > maxDigits)
        return std::nullopt;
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

// "M:SS" as the test clock shows it: minutes without leading zeros, as many as its 32-bit count
// holds, then two digits of seconds.
std::optional<qint64> parseClock(QByteArrayView text)
{
    constexpr qint64 MaxMinutes = 4294967295LL;
    const qsizetype colon = text.indexOf(':');
    if (colon < 1 || text.size() - colon != 3)
        return std::nullopt;
    const QByteArrayView digits = text.first(colon);
    if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0'))
        return std::nullopt;
    qint64 minutes = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        minutes = minutes * 10 + (c - '0');
    }
    if (minutes > MaxMinutes)
        return std::nullopt;
    const QByteArrayView secs = text.sliced(colon + 1);
    if (secs[0] < '0' || secs[0] > '5' || secs[1] < '0' || secs[1] > '9')
        return std::nullopt;
    return minutes * 60 + (secs[0] - '0') * 10 + (secs[1] - '0');
}

QString taskLineExample(int task)
{
    const QChar yes = QLatin1Char(facts::results::Yes);
    return QStringLiteral("%1%2%3").arg(task, TaskFieldWidth).arg(yes, TaskFieldWidth).arg(yes, TaskFieldWidth);
}

// The format's own texts, quoted as the reasons show them.
QString quotedFact(std::string_view text)
{
    return quoted(fromUtf8(text));
}

} // namespace

QString fileNameSafe(const QString &text)
{
    return QString::fromStdString(facts::FileNameSafe(text.toStdString()));
}

QString decodeFileName(QByteArrayView name)
{
    if (name.isValidUtf8())
        return QString::fromUtf8(name);
    thread_local QStringDecoder cp1251("windows-1251");
    cp1251.resetState();
    return cp1251(name);
}

qsizetype ResultsReader::Encoding::length(QByteArrayView text) const
{
    if (!utf8)
        return text.size();
    return std::count_if(text.begin(), text.end(), [](char c) { return (uchar(c) & 0xC0) != 0x80; });
}

namespace {

void setLiterals(ResultsReader::Encoding &enc, const std::function<QByteArray(const QString &)> &encode)
{
    using namespace facts::results;
    enc.classSeparator = encode(fromUtf8(ClassSeparator));
    enc.timePrefix = encode(fromUtf8(TimePrefix));
    enc.solvedPrefix = encode(fromUtf8(SolvedPrefix));
    enc.correctPrefix = encode(fromUtf8(CorrectPrefix));
    enc.heading = encode(fromUtf8(Heading));
    enc.markPrefix = encode(fromUtf8(MarkPrefix));
}

bool hasHighBytes(QByteArrayView data)
{
    return std::any_of(data.begin(), data.end(), [](char c) { return (c & 0x80) != 0; });
}

// The file's own name without ".txt", without the number of a further copy (".2") and with a
// leading dot as the pupil program now writes it.
QStringList ownNameCandidates(const QString &fileName)
{
    QString base = fileName;
    const QString extension = fromUtf8(facts::results::Extension);
    if (base.endsWith(extension, Qt::CaseInsensitive))
        base.chop(extension.size());
    if (base.startsWith(u'.'))
        base[0] = u'_';
    QStringList candidates{base};
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot > 0 && dot + 1 < base.size()
        && std::all_of(base.begin() + dot + 1, base.end(), [](QChar c) { return c.isDigit(); }))
        candidates << base.left(dot);
    return candidates;
}

} // namespace

ResultsReader::ResultsReader()
{
    m_cp1251.decoder = QStringDecoder("windows-1251");
    Q_ASSERT(m_cp1251.decoder.isValid());
    QStringEncoder encoder("windows-1251");
    setLiterals(m_cp1251, [&](const QString &text) { return QByteArray(encoder(text)); });
    m_utf8.decoder = QStringDecoder(QStringDecoder::Utf8);
    m_utf8.utf8 = true;
    setLiterals(m_utf8, [](const QString &text) { return text.toUtf8(); });
}

namespace {

struct Identity {
    QString firstName, surname, schoolClass;
};

// Line 1 is first name, a blank, surname, " ;Класс - ", class; each field 2 to 20 characters and
// free to hold blanks (or even the separator). Rule: among all splits that give fields of that
// length, prefer one whose fields, made safe for a file name, give back the file's own name
// ("Name_Surname_-_Class.txt"); otherwise take the last separator and the first blank. The file
// name alone is not trusted: it can have been renamed or copied ("… (2).txt").
std::optional<Identity> splitIdentity(ResultsReader::Encoding &enc, QByteArrayView line, const QString &fileName)
{
    struct Split {
        qsizetype separator;
        qsizetype blank;
    };
    auto fits = [&](QByteArrayView field) {
        const qsizetype n = enc.length(field);
        return n >= MinFieldLength && n <= MaxFieldLength;
    };
    const QByteArrayView separator(enc.classSeparator);
    QVarLengthArray<Split, 4> splits;
    for (qsizetype sep = line.lastIndexOf(separator); sep >= 0;
         sep = sep > 0 ? line.lastIndexOf(separator, sep - 1) : -1) {
        if (!fits(line.sliced(sep + separator.size())))
            continue;
        for (qsizetype blank = 1; blank < sep; ++blank) {
            if (line[blank] != ' ')
                continue;
            if (enc.length(line.first(blank)) > MaxFieldLength)
                break;
            if (fits(line.first(blank)) && fits(line.sliced(blank + 1, sep - blank - 1)))
                splits.append({sep, blank});
        }
    }
    if (splits.isEmpty())
        return std::nullopt;

    auto identityOf = [&](const Split &s) {
        Identity id;
        enc.decoder.resetState();
        id.firstName = enc.decoder(line.first(s.blank));
        id.surname = enc.decoder(line.sliced(s.blank + 1, s.separator - s.blank - 1));
        id.schoolClass = enc.decoder(line.sliced(s.separator + separator.size()));
        return id;
    };
    if (splits.size() > 1 && !fileName.isEmpty()) {
        const QStringList candidates = ownNameCandidates(fileName);
        for (const Split &s : splits) {
            Identity id = identityOf(s);
            const QString own = fromUtf8(facts::ResultsFileName(id.firstName.toStdString(), id.surname.toStdString(),
                                                                id.schoolClass.toStdString()))
                                    .chopped(static_cast<qsizetype>(facts::results::Extension.size()));
            if (candidates.contains(own))
                return id;
        }
    }
    return identityOf(splits.front());
}

// Reads the lines of one file in their order, one function per line kind. Each stops at the
// first fault, leaving its reason in m_rejection.
class LineParser {
public:
    LineParser(ResultsReader::Encoding &enc, QByteArrayView data, const QString &fileName);
    ParseResult run();

private:
    bool reject(int number, Problem problem, const QString &reason);
    std::optional<QByteArrayView> line(int number);
    bool checkBytes(int number, QByteArrayView line);
    bool readIdentity();
    bool readTime();
    bool readCounts();
    bool readHeading();
    bool readTasks();
    bool readTask(int task, int &answered, int &right);
    bool readEmptyLine();
    bool readMark();
    bool checkMarkAgreesWithTime();
    bool checkNoExtraLine();

    ResultsReader::Encoding &m_enc;
    const QString &m_fileName;
    // One more than we need is enough to see that there are too many.
    std::array<QByteArrayView, LineCount + 1> m_lines;
    int m_lineCount = 0;
    PupilResult m_pupil;
    RejectedFile m_rejection;
};

LineParser::LineParser(ResultsReader::Encoding &enc, QByteArrayView data, const QString &fileName)
    : m_enc(enc), m_fileName(fileName)
{
    for (qsizetype pos = 0; pos < data.size() && m_lineCount <= LineCount;) {
        const char *start = data.data() + pos;
        const void *nl = std::memchr(start, '\n', size_t(data.size() - pos));
        qsizetype length = nl ? static_cast<const char *>(nl) - start : data.size() - pos;
        pos += length + (nl ? 1 : 0);
        if (nl && length > 0 && start[length - 1] == '\r')
            --length;
        m_lines[m_lineCount++] = QByteArrayView(start, length);
    }
    m_pupil.fileName = fileName;
}

ParseResult LineParser::run()
{
    ParseResult result;
    if (readIdentity() && readTime() && readCounts() && readHeading() && readTasks() && readEmptyLine()
        && readMark() && checkMarkAgreesWithTime() && checkNoExtraLine())
        result.pupil = std::move(m_pupil);
    else
        result.rejection = std::move(m_rejection);
    return result;
}

bool LineParser::reject(int number, Problem problem, const QString &reason)
{
    m_rejection = RejectedFile{m_fileName, number, problem, reason, {}};
    return false;
}

// Line `number` (1-based), there and made of bytes it may hold; empty after a rejection.
std::optional<QByteArrayView> LineParser::line(int number)
{
    if (m_lineCount < number) {
        reject(number, Problem::MissingLine,
               QStringLiteral("строки нет: строк в файле %1 вместо %2").arg(m_lineCount).arg(LineCount));
        return std::nullopt;
    }
    const QByteArrayView text = m_lines[number - 1];
    if (!checkBytes(number, text))
        return std::nullopt;
    return text;
}

// Bytes first, line by line, so that the reason names the line that holds them. The identity
// holds whatever the pupil could type, control characters included, but no line break.
bool LineParser::checkBytes(int number, QByteArrayView line)
{
    const bool typed = number == 1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const uchar b = uchar(line[i]);
        if (b == 0)
            return reject(number, Problem::NulByte,
                          QStringLiteral("нулевой байт в позиции %1: это не текст в кодировке Windows-1251")
                              .arg(i + 1));
        if ((typed && b == '\r') || (!typed && (b < 0x20 || b == 0x7f)))
            return reject(number, Problem::ControlChar,
                          QStringLiteral("управляющий символ (код %1) в позиции %2").arg(b).arg(i + 1));
        // Not even in the identity: the pupil program leaves out what has no place in the code
        // page, so this byte came from elsewhere, and shown it would be invisible.
        if (!m_enc.utf8 && b == 0x98)
            return reject(number, Problem::UndefinedByte,
                          QStringLiteral("байт 0x98 в позиции %1 не является символом Windows-1251").arg(i + 1));
    }
    return true;
}

bool LineParser::readIdentity()
{
    const auto text = line(1);
    if (!text)
        return false;
    if (!text->contains(m_enc.classSeparator))
        return reject(1, Problem::BadIdentity, QStringLiteral("ожидается %1").arg(quoted(QStringLiteral("Имя Фамилия%1класс").arg(fromUtf8(facts::results::ClassSeparator)))));
    auto identity = splitIdentity(m_enc, *text, m_fileName);
    if (!identity)
        return reject(1, Problem::BadIdentity,
                      QStringLiteral("имя, фамилия и класс должны быть от %1 до %2 символов")
                          .arg(MinFieldLength)
                          .arg(MaxFieldLength));
    m_pupil.firstName = std::move(identity->firstName);
    m_pupil.surname = std::move(identity->surname);
    m_pupil.schoolClass = std::move(identity->schoolClass);
    return true;
}

bool LineParser::readTime()
{
    const auto text = line(2);
    if (!text)
        return false;
    if (!text->startsWith(m_enc.timePrefix))
        return reject(2, Problem::BadTime, QStringLiteral("ожидается %1 и время").arg(quotedFact(facts::results::TimePrefix)));
    const QByteArrayView time = text->sliced(m_enc.timePrefix.size());
    if (time.isEmpty())
        return true;
    const auto seconds = parseClock(time);
    if (!seconds)
        return reject(2, Problem::BadTime,
                      QStringLiteral("время %1 не похоже на минуты и секунды (например, 14:05)")
                          .arg(quoted(m_enc.decoder(time))));
    m_pupil.seconds = *seconds;
    m_pupil.timeText = QString::fromLatin1(time);
    return true;
}

bool LineParser::readCounts()
{
    const auto text = line(3);
    if (!text)
        return false;
    const auto expected = QStringLiteral("ожидается %1")
                              .arg(quoted(QStringLiteral("%1N%2M")
                                              .arg(fromUtf8(facts::results::SolvedPrefix),
                                                   fromUtf8(facts::results::CorrectPrefix))));
    if (!text->startsWith(m_enc.solvedPrefix))
        return reject(3, Problem::BadCounts, expected);
    const QByteArrayView rest = text->sliced(m_enc.solvedPrefix.size());
    const qsizetype split = rest.indexOf(m_enc.correctPrefix);
    if (split < 0)
        return reject(3, Problem::BadCounts, expected);
    const auto solved = plainNumber(rest.first(split), 2);
    const auto correct = plainNumber(rest.sliced(split + m_enc.correctPrefix.size()), 2);
    if (!solved || !correct)
        return reject(3, Problem::BadCounts, expected);
    if (*solved > TaskCount || *correct > TaskCount)
        return reject(3, Problem::BadCounts, QStringLiteral("задач всего %1").arg(facts::TaskCount));
    if (*correct > *solved)
        return reject(3, Problem::BadCounts,
                      QStringLiteral("верных ответов (%1) больше, чем решённых задач (%2)").arg(*correct).arg(*solved));
    m_pupil.solved = *solved;
    m_pupil.correct = *correct;
    return true;
}

bool LineParser::readHeading()
{
    const auto text = line(4);
    if (!text)
        return false;
    if (*text != QByteArrayView(m_enc.heading))
        return reject(4, Problem::BadHeading, QStringLiteral("ожидается %1").arg(quotedFact(facts::results::Heading)));
    return true;
}

// Lines 5 to 29, then their sums against line 3.
bool LineParser::readTasks()
{
    int answeredCount = 0;
    int rightCount = 0;
    for (int task = 1; task <= TaskCount; ++task)
        if (!readTask(task, answeredCount, rightCount))
            return false;
    if (answeredCount != m_pupil.solved || rightCount != m_pupil.correct)
        return reject(3, Problem::CountMismatch,
                      QStringLiteral("по строкам заданий решено %1 и верно %2, а здесь %3 и %4")
                          .arg(answeredCount)
                          .arg(rightCount)
                          .arg(m_pupil.solved)
                          .arg(m_pupil.correct));
    return true;
}

bool LineParser::readTask(int task, int &answeredCount, int &rightCount)
{
    const int number = FirstTaskLine + task - 1;
    const auto text = line(number);
    if (!text)
        return false;
    // Reasons are made only for files that need one: this runs 25 times for every file of the
    // folder.
    auto expected = [task] {
        return QStringLiteral("ожидается строка задания %1 вида %2").arg(task).arg(quoted(taskLineExample(task)));
    };
    if (text->size() != TaskLineLength)
        return reject(number, Problem::BadTaskLine,
                      QStringLiteral("%1, длиной %2 символов, а не %3").arg(expected()).arg(TaskLineLength).arg(text->size()));
    // Each field is right-aligned in its width: the number, then two flags.
    std::array<char, TaskFieldWidth> field;
    field.fill(' ');
    for (int n = task, i = TaskFieldWidth - 1; n > 0 && i >= 0; n /= 10, --i)
        field[i] = char('0' + n % 10);
    if (text->first(TaskFieldWidth) != QByteArrayView(field.data(), TaskFieldWidth))
        return reject(number, Problem::BadTaskLine, expected());
    auto flag = [](QByteArrayView f) -> int {
        if (!std::all_of(f.begin(), f.end() - 1, [](char c) { return c == ' '; }))
            return -1;
        if (f.back() == facts::results::Yes)
            return 1;
        if (f.back() == facts::results::No)
            return 0;
        return -1;
    };
    const int answered = flag(text->sliced(TaskFieldWidth, TaskFieldWidth));
    const int right = flag(text->sliced(2 * TaskFieldWidth, TaskFieldWidth));
    if (answered < 0 || right < 0)
        return reject(number, Problem::BadTaskLine, expected());
    if (right && !answered)
        return reject(number, Problem::BadTaskLine,
                      QStringLiteral("задание %1 отмечено верно решённым, но не решённым").arg(task));
    m_pupil.tasks[task - 1] = right ? TaskOutcome::Right : (answered ? TaskOutcome::Wrong : TaskOutcome::Unanswered);
    answeredCount += answered;
    rightCount += right;
    return true;
}

bool LineParser::readEmptyLine()
{
    const auto text = line(EmptyLine);
    if (!text)
        return false;
    if (!text->isEmpty())
        return reject(EmptyLine, Problem::BadEmptyLine, QStringLiteral("ожидается пустая строка"));
    return true;
}

bool LineParser::readMark()
{
    const auto text = line(MarkLine);
    if (!text)
        return false;
    const auto expected = QStringLiteral("ожидается %1 и число от 0 до %2")
                              .arg(quotedFact(facts::results::MarkPrefix))
                              .arg(facts::TopMark);
    if (!text->startsWith(m_enc.markPrefix))
        return reject(MarkLine, Problem::BadMark, expected);
    const QByteArrayView value = text->sliced(m_enc.markPrefix.size());
    const bool negative = value.startsWith('-');
    const auto mark = plainNumber(negative ? value.sliced(1) : value, 9);
    if (!mark)
        return reject(MarkLine, Problem::BadMark, expected);
    if (negative || *mark > facts::TopMark)
        return reject(MarkLine, Problem::BadMark,
                      QStringLiteral("оценка %1 вне диапазона от 0 до %2").arg(QString::fromLatin1(value)).arg(facts::TopMark));
    m_pupil.mark = *mark;
    return true;
}

bool LineParser::checkMarkAgreesWithTime()
{
    // The pupil program fixes time and mark together when the pupil finishes.
    if (m_pupil.finished() && m_pupil.mark == 0)
        return reject(MarkLine, Problem::TimeMarkMismatch,
                      QStringLiteral("оценка 0 (тест не закончен), но время указано"));
    if (!m_pupil.finished() && m_pupil.mark != 0)
        return reject(MarkLine, Problem::TimeMarkMismatch,
                      QStringLiteral("оценка %1, но время не указано").arg(m_pupil.mark));
    // Answers after the finish only add right answers, so the mark can lag behind the count but
    // never run ahead of it.
    if (m_pupil.mark > markForCorrect(m_pupil.correct))
        return reject(MarkLine, Problem::MarkTooHigh,
                      QStringLiteral("оценка %1 выше, чем дают верные ответы (%2)").arg(m_pupil.mark).arg(m_pupil.correct));
    return true;
}

bool LineParser::checkNoExtraLine()
{
    if (m_lineCount > LineCount)
        return reject(LineCount + 1, Problem::ExtraLine, QStringLiteral("лишняя строка: после оценки в файле ничего нет"));
    return true;
}

} // namespace

ParseResult ResultsReader::parse(QByteArrayView data, const QString &fileName)
{
    ParseResult result;
    auto reject = [&](int line, Problem problem, const QString &reason) {
        result.rejection = RejectedFile{fileName, line, problem, reason, {}};
        return result;
    };
    if (data.size() > MaxFileSize)
        return reject(0, Problem::TooLarge,
                      QStringLiteral("файл слишком большой (больше %1 КиБ)").arg(MaxFileSize / 1024));
    // What Notepad calls "Unicode"; without the mark it fails on its zero bytes.
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF"))
        return reject(1, Problem::Utf16Text, QStringLiteral("текст в кодировке UTF-16, а нужна Windows-1251"));
    // An editor that saved the file again may have put a byte-order mark in front, and may have
    // saved it as UTF-8: either way the text is still the pupil's.
    const bool mark = data.startsWith("\xEF\xBB\xBF");
    const QByteArrayView body = mark ? data.sliced(3) : data;
    if (body.isEmpty())
        return reject(0, Problem::Empty, QStringLiteral("файл пуст"));
    const bool utf8 = hasHighBytes(body) && body.isValidUtf8();
    result = LineParser(utf8 ? m_utf8 : m_cp1251, body, fileName).run();
    if (result.pupil && utf8)
        result.pupil->conversion = mark ? Conversion::FromUtf8WithMark : Conversion::FromUtf8;
    else if (result.pupil && mark)
        result.pupil->conversion = Conversion::MarkDropped;
    return result;
}

QString PupilResult::note() const
{
    switch (conversion) {
    case Conversion::None:
        break;
    case Conversion::FromUtf8WithMark:
        return QStringLiteral("Файл был пересохранён в UTF-8 с меткой порядка байтов; прочитан с перекодировкой.");
    case Conversion::FromUtf8:
        return QStringLiteral("Файл был пересохранён в UTF-8; прочитан с перекодировкой.");
    case Conversion::MarkDropped:
        return QStringLiteral("В начале файла была метка порядка байтов UTF-8, а текст в Windows-1251; метка пропущена.");
    }
    return {};
}

const QString &PupilResult::noText()
{
    static const QString none;
    return none;
}

const FileOrigin *fileOrigin(const QString &source, const QString &folder)
{
    static std::mutex lock;
    // Node-based: an origin handed out stays where it is while others are added.
    static std::unordered_map<QString, std::unique_ptr<FileOrigin>> origins;
    const QString key = source + QChar(0) + folder; // no path holds a NUL
    const std::lock_guard<std::mutex> hold(lock);
    std::unique_ptr<FileOrigin> &origin = origins[key];
    if (!origin)
        origin = std::make_unique<FileOrigin>(FileOrigin{source, folder});
    return origin.get();
}

} // namespace report
