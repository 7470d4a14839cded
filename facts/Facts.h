// What the pupil's program and the teacher's report both rely on: the tasks' topics and keys, the
// mark scale, the lines of a results file and the form of its name. Plain C++ with UTF-8 text and
// no toolkit, so that both programs link the very same facts and each converts to its own strings.
#pragma once

#include <string>
#include <string_view>

namespace facts {

inline constexpr int TaskCount = 25;

// The task list's item for task n (1 to 25): "1 (Элементы прямоугольного треугольника)".
std::string_view TaskItemText(int taskNumber);
// The topic alone, without the number and the brackets: "Элементы прямоугольного треугольника".
std::string_view TaskTopic(int taskNumber);
// The number 1 to 4 of the right option of task n.
int TaskKey(int taskNumber);

// The marks run from the lowest to the top one.
inline constexpr int LowestMark = 1;
inline constexpr int TopMark = 5;
// The mark from LowestMark to TopMark for a number of right answers.
int MarkForCorrectAnswers(int correct);

// A registration field holds at least this many characters, and the attempt keeps at most the other.
inline constexpr int MinFieldLength = 2;
inline constexpr int MaxFieldLength = 20;

// The results file: 31 lines, each ended by CR LF, in Windows-1251.
namespace results {
inline constexpr int LineCount = 31;
inline constexpr int FirstTaskLine = 5; // lines 5 to 29, one per task
inline constexpr int EmptyLine = 30;
inline constexpr int MarkLine = 31;
inline constexpr int TaskFieldWidth = 5; // a task line is three right-aligned fields of five
inline constexpr std::string_view LineEnd = "\r\n";
inline constexpr std::string_view ClassSeparator = " ;Класс - "; // line 1: name, blank, surname, this, class
inline constexpr std::string_view TimePrefix = "Времени потрачено - ";
inline constexpr std::string_view SolvedPrefix = "Решено задач - ";
inline constexpr std::string_view CorrectPrefix = "; Из них верно - ";
inline constexpr std::string_view Heading = "Итоги:";
inline constexpr std::string_view MarkPrefix = "Оценка - ";
inline constexpr char Yes = '+';
inline constexpr char No = '-';
inline constexpr std::string_view Extension = ".txt";
} // namespace results

// The results file's name: first name, "_", surname, "_-_", class, then ".txt" (or ".K.txt" for
// the K-th further file of the same identity beside an earlier one). Works on the bytes of any
// ASCII-compatible encoding: every character a file name cannot hold (control characters, \ / : * ?
// " < > |) becomes "_", and so does a leading ".", which would hide the file.
std::string ResultsFileName(std::string_view name, std::string_view surname, std::string_view className,
                            int copy = 0);
// The same replacement for any text that becomes part of a file name.
std::string FileNameSafe(std::string_view text);

} // namespace facts
