// Item analysis over the pupils shown, as test makers judge their tasks: per task the facility
// index (the share of pupils who answered it right) and the discrimination index (the share right
// in the best 27 % of the class, by right answers in all, less the share right in the weakest
// 27 %); per topic the share of right answers over its tasks. An unanswered task counts as not
// right. Pure functions; no widgets.
#pragma once

#include "reading/pupilrows.h"
#include "reading/format.h"

#include <optional>

namespace report {

// Below this a task tells strong and weak pupils apart too little to be trusted; the percent is
// what the comparison uses, so that it is made on whole numbers.
inline constexpr int LowDiscriminationPercent = 20;
inline constexpr double LowDiscrimination = LowDiscriminationPercent / 100.0;
// The share of the class in each of the upper and lower groups.
inline constexpr double GroupShare = 0.27;
// A topic with fewer right answers than this share of its answers is one of the class's weak
// ones; compared on whole numbers, so that exactly half is not weak.
inline constexpr int WeakTopicPercent = 50;

// A fraction in lowest terms, the denominator positive. Pupils tied at a group's edge count in
// shares such as 1/3, which a sum of doubles misses by a hair; the index is kept exactly so that
// the threshold and the sign are decided on the true value.
struct Fraction {
    qint64 num = 0;
    qint64 den = 1;
    double value() const { return double(num) / double(den); }
    friend bool operator==(const Fraction &, const Fraction &) = default;
};

// What the figures say about a task, one remark each, in this order of precedence. A task that
// everybody or nobody solved tells nobody apart, so it has no discrimination to judge; a
// negative one means the strongest did worse than the weakest: most often a wrong key.
enum class Remark { None, AllRight, NoneRight, Negative, Weak };

struct TaskAnalysis {
    int task = 0; // 1 to 25
    int right = 0, wrong = 0, unanswered = 0;
    double facility = 0; // 0 to 1
    std::optional<double> discrimination; // -1 to 1; nothing with fewer than two pupils
    std::optional<Fraction> exactDiscrimination; // the same, exactly
    bool lowDiscrimination = false; // below LowDiscrimination, negative ones too
    Remark remark = Remark::None;
};

struct TopicAnalysis {
    QString topic;
    QList<int> tasks;
    int answers = 0; // pupils times tasks
    int right = 0;
    double share = 0; // right / answers
};

// Whose answers the item analysis counts. A pupil who left after four answers, or who is still at
// work, would sit in the weak group with tasks he never reached: by default only finished
// attempts count.
enum class ItemScope { Finished, All };

struct ItemAnalysis {
    ItemScope scope = ItemScope::Finished;
    int shown = 0;  // pupils given, finished or not
    int pupils = 0; // of them counted
    int unfinished = 0; // of the counted, pupils who have not finished (none by default)
    int groupSize = 0; // pupils in each of the upper and lower groups
    std::array<TaskAnalysis, TaskCount> tasks{};
    QList<TopicAnalysis> topics; // in the order of their first task
};

ItemAnalysis analyseItems(PupilRows pupils, ItemScope scope = ItemScope::Finished);
// The topics of these tasks' figures over this many pupils, in the order of their first task.
QList<TopicAnalysis> topicsOf(const std::array<TaskAnalysis, TaskCount> &tasks, int pupils);

// Whose answers were counted, for a heading: "учтены только закончившие тест: 18 из 25".
QString scopeText(const ItemAnalysis &analysis);

// The discrimination index with two decimals and a decimal comma, rounded from the exact value:
// "0,20", "-0,33", and "0,00" for none at all, never "-0,00". Empty when there is none.
QString discriminationText(const TaskAnalysis &task);

// The remark as the task table shows it: "проверьте ключ и условие"; empty for none.
QString remarkText(Remark remark);
// What the remark means and what to do about it, a sentence or two.
QString remarkExplanation(Remark remark);

// Fewer than WeakTopicPercent of the topic's answers right; a topic nobody answered is not judged.
bool weakTopic(const TopicAnalysis &topic);

// A share as a whole percentage with a sign: "67 %".
QString percentText(double share);

// What the item analysis's figures mean, each said once: for the window's help, the tables'
// header tips and the PDF's notes.
QString facilityDefinition();
QString discriminationDefinition();
// The thresholds behind the remarks.
QString remarksDefinition();
// All of it, with whose answers count and what a topic's share is.
QString itemsHelpText();

} // namespace report
