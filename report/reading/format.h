// The results file as the pupil program writes it: 31 lines of Windows-1251 text. Reads one file's
// bytes into one attempt, or says which line is wrong and why. No widgets.
#pragma once

#include "facts/Facts.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include <array>
#include <memory>
#include <optional>

namespace report {

inline constexpr int TaskCount = facts::TaskCount;

enum class TaskOutcome : quint8 { Unanswered, Wrong, Right };

// What the pupil program's lock on its file says: held from registration to the program's end.
// Unknown where the file system gives no lock information (or the file could not be asked).
enum class FileLock : quint8 { Unknown, Free, Held };

// Where a file lies: the folder it came from, as shown beside the row, and the folder asked for
// that holds it, absolute. A folder's files share one, kept for the program's life: folders are
// few, and a school's archive has a hundred thousand files.
struct FileOrigin {
    QString source, folder;
};
// The one origin of these texts, whoever asks (thread-safe): equal origins are the same one.
const FileOrigin *fileOrigin(const QString &source, const QString &folder);

// How a file had to be converted to be read.
enum class Conversion : quint8 { None, FromUtf8WithMark, FromUtf8, MarkDropped };

// One results file: one attempt of one pupil.
// The figures first, in the first 64 bytes: a pass over a school's archive (a sort's keys, the
// counts, the item analysis) reads them and no text, from attempts that lie apart.
struct PupilResult {
    const FileOrigin *origin = nullptr; // none for a pupil who wrote no file
    qint64 modifiedMs = 0; // the file's modification time, milliseconds since the epoch
    qint64 seconds = -1; // timeText in seconds, -1 when empty; the clock counts up to 2^32 - 1 minutes
    int solved = 0;
    int correct = 0;
    int mark = 0; // 1 to 5; 0 when the pupil never finished
    FileLock lock = FileLock::Unknown; // asked only of attempts not finished
    // A pupil of the class list who wrote no file: only the names and the class are set.
    bool notStarted = false;
    Conversion conversion = Conversion::None;
    std::array<TaskOutcome, TaskCount> tasks{};
    QString fileName; // as shown: the name in the folder (decoded), with the subfolder it lies in
    QString firstName;
    QString surname;
    QString schoolClass; // exactly as the pupil typed it
    QString timeText;    // "14:05"; empty when the pupil never pressed the finish button

    bool finished() const { return seconds >= 0; }
    const QString &source() const { return origin ? origin->source : noText(); }
    const QString &folder() const { return origin ? origin->folder : noText(); }
    void setOrigin(const QString &source, const QString &folder) { origin = fileOrigin(source, folder); }
    // How the file had to be converted to be read, for the teacher; empty for a file as written.
    QString note() const;
    // The whole path as shown, for tooltips: made when asked, not kept for every file.
    QString path() const { return folder() + u'/' + fileName; }
    // The same file as `other`, whatever it holds: without making either path.
    bool sameFile(const PupilResult &other) const
    {
        return fileName == other.fileName && (origin == other.origin || folder() == other.folder());
    }
    bool operator==(const PupilResult &) const = default;

private:
    static const QString &noText();
};

// Asks for an attempt's figures ahead of a pass over many that reads them.
inline void prefetchFigures(const PupilResult *attempt)
{
    __builtin_prefetch(attempt);
    __builtin_prefetch(reinterpret_cast<const char *>(attempt) + 63); // they may straddle two lines
}

// One attempt as read, held alike by the scanner's list, what a scan hands out and the table's
// rows: a school's archive is a hundred thousand of them, kept once. Never changed in place while
// another holds it; edit() gives a copy of its own to a holder that shares it.
class Attempt {
public:
    Attempt() : m_p(empty()) {}
    Attempt(PupilResult attempt) : m_p(std::make_shared<PupilResult>(std::move(attempt))) {}

    const PupilResult &operator*() const { return *m_p; }
    const PupilResult *operator->() const { return m_p.get(); }
    operator const PupilResult &() const { return *m_p; }
    // For the one thread that changes attempts (the window's, or the scan's own before it hands
    // them out): the readers of a sort only read.
    PupilResult &edit()
    {
        if (m_p.use_count() != 1)
            m_p = std::make_shared<PupilResult>(*m_p);
        return *m_p;
    }
    // The same copy, not only an equal one.
    bool shares(const Attempt &other) const { return m_p == other.m_p; }
    friend bool operator==(const Attempt &a, const Attempt &b) { return a.m_p == b.m_p || *a.m_p == *b.m_p; }
    friend bool operator==(const Attempt &a, const PupilResult &b) { return *a.m_p == b; }

private:
    static const std::shared_ptr<PupilResult> &empty()
    {
        static const std::shared_ptr<PupilResult> none = std::make_shared<PupilResult>();
        return none;
    }
    std::shared_ptr<PupilResult> m_p;
};

// Why a folder entry was not taken as a results file. Tests look at the kind, the teacher reads
// the reason.
enum class Problem {
    Unreadable,
    NotAFile,    // a folder
    NotRegular,  // a pipe, a device, a socket
    DanglingLink,
    LinkLoop,
    TooManyEntries, // a folder scan stopped at its bound
    TooDeep,        // a subfolder past the depth bound, not read
    TooLarge,
    Empty,
    NulByte,
    UndefinedByte,
    ControlChar,
    Utf16Text,
    MissingLine,
    ExtraLine,
    BadIdentity,
    BadTime,
    BadCounts,
    BadHeading,
    BadTaskLine,
    BadEmptyLine,
    BadMark,
    CountMismatch,
    TimeMarkMismatch,
    MarkTooHigh,
};

struct RejectedFile {
    QString fileName; // as shown, like PupilResult::fileName
    int line = 0;     // 1-based; 0 when the file as a whole is at fault
    Problem problem = Problem::Unreadable;
    QString reason; // Russian, for the teacher
    QString source;
    bool operator==(const RejectedFile &) const = default;
};

struct ParseResult {
    std::optional<PupilResult> pupil;
    RejectedFile rejection; // meaningful only when pupil is empty
    bool ok() const { return pupil.has_value(); }
};

// A valid file is about 600 bytes; anything past this is not one of ours, and reading it whole
// would only cost time.
inline constexpr qsizetype MaxFileSize = 64 * 1024;

// The mark the pupil program gives for a number of right answers.
inline int markForCorrect(int correct)
{
    return facts::MarkForCorrectAnswers(correct);
}

// Replaces the characters that the pupil program replaces when it forms a file name from the
// identity fields.
QString fileNameSafe(const QString &text);

// A file name's bytes as text: UTF-8 when they are valid UTF-8, else Windows-1251, which is what
// a Windows archive unpacked without converting names leaves.
QString decodeFileName(QByteArrayView name);

// Parses results files. Holds the encoded literals and the decoders, so one reader serves a whole
// folder without setting them up again per file. Not thread-safe: use one per thread.
class ResultsReader {
public:
    ResultsReader();

    // fileName (without a folder) tells apart the identity fields when line 1 can be split in
    // more than one way; it may be empty.
    ParseResult parse(QByteArrayView data, const QString &fileName);

    // The literal texts of the format in one encoding, and how to decode and count that encoding.
    struct Encoding {
        QStringDecoder decoder;
        QByteArray classSeparator; // " ;Класс - "
        QByteArray timePrefix;     // "Времени потрачено - "
        QByteArray solvedPrefix;   // "Решено задач - "
        QByteArray correctPrefix;  // "; Из них верно - "
        QByteArray heading;        // "Итоги:"
        QByteArray markPrefix;     // "Оценка - "
        bool utf8 = false;
        qsizetype length(QByteArrayView text) const; // in characters
    };

private:
    Encoding m_cp1251;
    Encoding m_utf8;
};

} // namespace report
