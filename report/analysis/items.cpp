#include "analysis/items.h"

#include "analysis/topics.h"


#include <algorithm>
#include <cmath>
#include <numeric>

namespace report {

namespace {

// Weights of the pupils in a group of the given size taken from one end of the ranking. Pupils
// tied at the group's edge share the places that are left, so that the result does not depend
// on the order in which tied pupils happen to lie.
QList<double> groupWeights(const QList<int> &scores, int size, bool fromTop)
{
    QList<int> order(scores.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return fromTop ? scores[a] > scores[b] : scores[a] < scores[b];
    });
    QList<double> weights(scores.size(), 0.0);
    int taken = 0;
    for (qsizetype i = 0; i < order.size() && taken < size;) {
        qsizetype j = i;
        while (j < order.size() && scores[order[j]] == scores[order[i]])
            ++j;
        const int tied = int(j - i);
        const double each = std::min(1.0, double(size - taken) / tied);
        for (qsizetype k = i; k < j; ++k)
            weights[order[k]] = each;
        taken += tied;
        i = j;
    }
    return weights;
}

} // namespace

ItemAnalysis analyseItems(const QList<PupilResult> &pupils)
{
    ItemAnalysis a;
    a.pupils = int(pupils.size());
    for (int t = 0; t < TaskCount; ++t)
        a.tasks[t].task = t + 1;
    for (const PupilResult &p : pupils) {
        for (int t = 0; t < TaskCount; ++t) {
            TaskAnalysis &task = a.tasks[t];
            switch (p.tasks[t]) {
            case TaskOutcome::Right: ++task.right; break;
            case TaskOutcome::Wrong: ++task.wrong; break;
            case TaskOutcome::Unanswered: ++task.unanswered; break;
            }
        }
    }
    if (a.pupils > 0)
        for (TaskAnalysis &task : a.tasks)
            task.facility = double(task.right) / a.pupils;

    if (a.pupils >= 2) {
        a.groupSize = std::max(1, int(std::lround(GroupShare * a.pupils)));
        QList<int> scores;
        for (const PupilResult &p : pupils)
            scores << p.correct;
        const QList<double> upper = groupWeights(scores, a.groupSize, true);
        const QList<double> lower = groupWeights(scores, a.groupSize, false);
        for (int t = 0; t < TaskCount; ++t) {
            double up = 0, down = 0;
            for (qsizetype i = 0; i < pupils.size(); ++i) {
                if (pupils[i].tasks[t] != TaskOutcome::Right)
                    continue;
                up += upper[i];
                down += lower[i];
            }
            TaskAnalysis &task = a.tasks[t];
            task.discrimination = (up - down) / a.groupSize;
            task.lowDiscrimination = *task.discrimination < LowDiscrimination;
        }
    }

    for (int t = 1; t <= TaskCount; ++t) {
        const QString topic = topicOnly(t);
        auto it = std::find_if(a.topics.begin(), a.topics.end(), [&](const TopicAnalysis &x) { return x.topic == topic; });
        if (it == a.topics.end()) {
            a.topics.append(TopicAnalysis{topic, {}, 0, 0, 0});
            it = a.topics.end() - 1;
        }
        it->tasks << t;
        it->answers += a.pupils;
        it->right += a.tasks[t - 1].right;
    }
    for (TopicAnalysis &topic : a.topics)
        topic.share = topic.answers > 0 ? double(topic.right) / topic.answers : 0;
    return a;
}

QString percentText(double share)
{
    return QStringLiteral("%1 %").arg(std::lround(share * 100));
}

} // namespace report
