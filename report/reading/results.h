#pragma once

#include "topics.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include <array>
#include <optional>

namespace report {

enum class TaskOutcome : quint8 { Unanswered, Wrong, Right };

// One pupil's results file, as the pupil program wrote it.
struct PupilResult {
    QString fileName; // name on disk, without the folder
    QString firstName;
    QString surname;
    QString schoolClass; // exactly as the pupil typed it
    QString timeText;    // "14:05"; empty when the pupil never pressed the finish button
    int seconds = -1;    // timeText in seconds, -1 when empty
    int solved = 0;
    int correct = 0;
    int mark = 0; // 1 to 5; 0 when the pupil never finished
    std::array<TaskOutcome, TaskCount> tasks{};

    bool finished() const { return seconds >= 0; }
};

// Why a file was not taken as a results file. Tests look at the kind, the
// teacher reads the reason.
enum class Problem {
    Unreadable,
    TooLarge,
    Empty,
    NulByte,
    UndefinedByte,
    ControlChar,
    Utf8Text,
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
    QString fileName;
    int line = 0; // 1-based; 0 when the file as a whole is at fault
    Problem problem = Problem::Unreadable;
    QString reason; // Russian, for the teacher
};

struct ParseResult {
    std::optional<PupilResult> pupil;
    RejectedFile rejection; // meaningful only when pupil is empty
    bool ok() const { return pupil.has_value(); }
};

// A valid file is about 600 bytes; anything past this is not one of ours,
// and reading it whole would only cost time.
inline constexpr qsizetype MaxFileSize = 64 * 1024;

// The mark the pupil program gives for a number of right answers.
inline int markForCorrect(int correct)
{
    return facts::MarkForCorrectAnswers(correct);
}

// Replaces the characters that the pupil program replaces when it forms a
// file name from the identity fields.
QString fileNameSafe(const QString &text);

// Parses results files. Holds the encoded literals and the decoder, so one
// reader serves a whole folder without setting them up again per file.
// Not thread-safe: use one per thread.
class ResultsReader {
public:
    ResultsReader();

    // fileName is only used to tell apart the identity fields when line 1
    // can be split in more than one way; it may be empty.
    ParseResult parse(QByteArrayView data, const QString &fileName);
    ParseResult readFile(const QString &path);

private:
    struct Identity {
        QString firstName, surname, schoolClass;
    };
    std::optional<Identity> splitIdentity(QByteArrayView line, const QString &fileName);
    bool looksLikeUtf8(QByteArrayView data);

    QStringDecoder m_decoder;
    QStringDecoder m_utf8;
    QByteArray m_classSeparator; // " ;Класс - "
    QByteArray m_timePrefix;     // "Времени потрачено - "
    QByteArray m_solvedPrefix;   // "Решено задач - "
    QByteArray m_correctPrefix;  // "; Из них верно - "
    QByteArray m_heading;        // "Итоги:"
    QByteArray m_markPrefix;     // "Оценка - "
    QByteArray m_buffer;
};

struct FolderContents {
    QString folder;
    QString error; // non-empty when the folder itself could not be read
    QList<PupilResult> pupils;   // ordered by class, surname, first name
    QList<RejectedFile> rejected; // ordered by file name
};

// Reads every *.txt file directly in the folder. Writes nothing.
FolderContents loadFolder(const QString &folder);

// Orders pupils by class, surname, first name, file name, in Russian
// alphabetical order.
void sortPupils(QList<PupilResult> &pupils);

} // namespace report
