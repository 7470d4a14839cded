// Item analysis over the pupils shown, as test makers judge their tasks: per task the facility
// index (the share of pupils who answered it right) and the discrimination index (the share right
// in the best 27 % of the class, by right answers in all, less the share right in the weakest
// 27 %); per topic the share of right answers over its tasks. An unanswered task counts as not
// right. Pure functions; no widgets.
#pragma once

#include "reading/format.h"

#include <optional>

namespace report {

// Below this a task tells strong and weak pupils apart too little to be trusted.
inline constexpr double LowDiscrimination = 0.2;
// The share of the class in each of the upper and lower groups.
inline constexpr double GroupShare = 0.27;

struct TaskAnalysis {
    int task = 0; // 1 to 25
    int right = 0, wrong = 0, unanswered = 0;
    double facility = 0; // 0 to 1
    std::optional<double> discrimination; // -1 to 1; nothing with fewer than two pupils
    bool lowDiscrimination = false;
};

struct TopicAnalysis {
    QString topic;
    QList<int> tasks;
    int answers = 0; // pupils times tasks
    int right = 0;
    double share = 0; // right / answers
};

struct ItemAnalysis {
    int pupils = 0;
    int groupSize = 0; // pupils in each of the upper and lower groups
    std::array<TaskAnalysis, TaskCount> tasks{};
    QList<TopicAnalysis> topics; // in the order of their first task
};

ItemAnalysis analyseItems(const QList<PupilResult> &pupils);

// A share as a whole percentage with a sign: "67 %".
QString percentText(double share);

} // namespace report
