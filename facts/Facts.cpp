/*
 * Answers questions about a fixed table of tasks by task number, turns a count of right answers
 * into a mark, and builds names for results files. The table lookups share one range check, so a
 * number outside the table yields an empty text or key 0. Nothing here keeps state between calls.
 */
#include "Facts.h"

#include <array>

namespace facts {

namespace {

struct TaskFacts {
    std::string_view Item;
    int Key;
};

// Position decides the task number, not the digit in the text, so entries must stay in order. A
// missing entry would still compile, as an empty item with key 0.
constexpr std::array<TaskFacts, TaskCount> kTasks = {{
    {"1 (Элементы прямоугольного треугольника)", 4},
    {"2 (Правильные многоугольники)", 2},
    {"3 (Площадь ромба)", 3},
    {"4 (Координаты)", 2},
    {"5 (Площадь трапеции)", 4},
    {"6 (Векторы)", 4},
    {"7 (Элементы треугольника)", 2},
    {"8 (Площадь трапеции)", 4},
    {"9 (Скалярное произведение векторов)", 1},
    {"10 (Элементы треугольника)", 4},
    {"11 (Уравнение окружности)", 2},
    {"12 (Описанные многоугольники)", 3},
    {"13 (Векторы)", 1},
    {"14 (Элементы треугольника)", 2},
    {"15 (Элементы окружности)", 3},
    {"16 (Окружность)", 1},
    {"17 (Вписанные и описанные многоугольники)", 2},
    {"18 (Элементы параллелограмма)", 2},
    {"19 (Описанный треугольник)", 1},
    // R = m / (2 sin a) for an angle a inscribed over a chord m: the second option.
    {"20 (Элементы окружности)", 2},
    {"21 (Вписанный треугольник)", 3},
    {"22 (Описанный треугольник)", 3},
    {"23 (Площади)", 4},
    {"24 (Уравнение прямой)", 2},
    {"25 (Векторы)", 1},
}};

const TaskFacts *Task(int taskNumber)
{
    if (taskNumber < 1 || taskNumber > TaskCount)
        return nullptr;
    return &kTasks[static_cast<size_t>(taskNumber - 1)];
}

// Unsigned because bytes from 128 up, as in Cyrillic text, could be negative as plain char and
// pass for control characters.
bool ForbiddenInFileName(unsigned char c)
{
    return c < 32 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
           c == '>' || c == '|';
}

} // namespace

std::string_view TaskItemText(int taskNumber)
{
    const TaskFacts *task = Task(taskNumber);
    return task ? task->Item : std::string_view();
}

std::string_view TaskTopic(int taskNumber)
{
    std::string_view item = TaskItemText(taskNumber);
    // For "4 (Координаты)" the match is at 1, so the topic starts at byte 3; text of another form
    // is returned whole.
    const auto open = item.find(" (");
    if (open == std::string_view::npos || item.empty() || item.back() != ')')
        return item;
    item.remove_suffix(1);
    return item.substr(open + 2);
}

int TaskKey(int taskNumber)
{
    const TaskFacts *task = Task(taskNumber);
    return task ? task->Key : 0;
}

int MarkForCorrectAnswers(int correct)
{
    // Highest threshold first: 14 fails 22 and 15, then passes 9 and gives 3.
    if (correct >= 22)
        return TopMark;
    if (correct >= 15)
        return 4;
    if (correct >= 9)
        return 3;
    if (correct >= 5)
        return 2;
    return LowestMark;
}

std::string FileNameSafe(std::string_view text)
{
    std::string bytes(text);
    for (char &c : bytes) {
        if (ForbiddenInFileName(static_cast<unsigned char>(c)))
            c = '_';
    }
    if (!bytes.empty() && bytes.front() == '.')
        bytes.front() = '_';
    return bytes;
}

std::string ResultsFileName(std::string_view name, std::string_view surname, std::string_view className, int copy)
{
    std::string joined;
    joined.reserve(name.size() + surname.size() + className.size() + 4);
    joined.append(name).append("_").append(surname).append("_-_").append(className);
    // Cleaned once joined, so only a dot opening the whole name is replaced: "Ann", ".Lee", "9/1"
    // with copy 2 give "Ann_.Lee_-_9_1.2.txt".
    std::string bytes = FileNameSafe(joined);
    if (copy > 0)
        bytes.append(".").append(std::to_string(copy));
    bytes.append(results::Extension);
    return bytes;
}

} // namespace facts
