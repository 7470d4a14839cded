/*
 * Turns the pupils' answers into figures per task and per topic, and those figures into Russian
 * texts. analyseItems picks the pupils who count, tallies their answers, ranks them by right
 * answers from both ends, and takes each task's discrimination from the two weighted groups.
 * Remarks and topics come last because they read those figures. The comparisons behind the remarks
 * and weak topics are made in whole numbers, while the doubles are there to be shown.
 */
#include "analysis/items.h"

#include "analysis/stats.h"
#include "analysis/summary.h"
#include "analysis/topics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace report {

namespace {

// Weights of the pupils in a group of the given size taken from one end of the ranking. Pupils
// tied at the group's edge share the places that are left, so that the result does not depend
// on the order in which tied pupils happen to lie. The weights are whole numbers in units of
// 1/denominator: the edge's tie count, the only share that is not whole.
struct GroupWeights {
    // Indexed by the pupil's place in scores, not by rank. With at least size scores, the weights
    // add up to size times denominator.
    QList<qint64> weights;
    qint64 denominator = 1;
};

// Scores 9, 7, 7, 7, 2 with size 2 from the top: the 9 takes one place and the three 7s share the
// other. The denominator becomes 3 and the weights 3, 1, 1, 1, 0, which add up to 6 = 2 · 3.
GroupWeights groupWeights(const QList<int> &scores, int size, bool fromTop)
{
    // Places are sorted instead of the scores themselves, so that each weight can be written back
    // to its own pupil.
    QList<int> order(scores.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return fromTop ? scores[a] > scores[b] : scores[a] < scores[b];
    });
    // The runs of tied pupils the group takes, best first; only the last may not fit whole.
    struct Run {
        qsizetype from, to;
        int places; // of the group's places this run takes
    };
    QList<Run> runs;
    int taken = 0;
    for (qsizetype i = 0; i < order.size() && taken < size;) {
        qsizetype j = i;
        while (j < order.size() && scores[order[j]] == scores[order[i]])
            ++j;
        const int tied = int(j - i);
        runs.append(Run{i, j, std::min(tied, size - taken)});
        // The whole run is added even when only part of it fits. That takes the total past size
        // and ends the loop, which is why only the last run can be shared.
        taken += tied;
        i = j;
    }
    GroupWeights g;
    g.weights = QList<qint64>(scores.size(), 0);
    // The check for an empty list must come first, since last() needs an element. If the last run
    // fits whole, the denominator stays 1.
    if (!runs.isEmpty() && runs.last().places < runs.last().to - runs.last().from)
        g.denominator = runs.last().to - runs.last().from;
    for (const Run &r : std::as_const(runs)) {
        // The division below leaves no remainder: a run that fits whole has places equal to tied,
        // and a shared run has a denominator equal to tied.
        const qint64 tied = r.to - r.from;
        // Each of the run's pupils holds places/tied of a place.
        const qint64 each = r.places * g.denominator / tied;
        for (qsizetype k = r.from; k < r.to; ++k)
            g.weights[order[k]] = each;
    }
    return g;
}

// Expects a den other than 0. 6/-9 becomes -2/3, and 0/12 becomes 0/1 because gcd(0, 12) is 12.
Fraction reduced(qint64 num, qint64 den)
{
    // The sign moves to the numerator because the threshold test multiplies by den and would turn
    // round if den were negative.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    const qint64 d = std::gcd(num, den);
    return d > 1 ? Fraction{num / d, den / d} : Fraction{num, den};
}

} // namespace

// Pupils who never started are left out under either scope. With nobody counted, the figures keep
// their zeros and no remark is given.
ItemAnalysis analyseItems(PupilRows shown, ItemScope scope)
{
    ItemAnalysis a;
    a.scope = scope;
    a.shown = int(shown.size());
    // The counted pupils by pointer: at a school's archive a copy of them would be tens of megabytes.
    QList<const PupilResult *> counted;
    counted.reserve(shown.size());
    for (const PupilResult &p : shown)
        if (!p.notStarted && (scope == ItemScope::All || p.finished()))
            counted << &p;
    const PupilRows pupils(counted);
    a.pupils = int(pupils.size());
    // Under ItemScope::Finished this comes to 0, as the filter above has let only finished pupils
    // through.
    a.unfinished = int(std::count_if(pupils.begin(), pupils.end(), [](const PupilResult &p) { return !p.finished(); }));
    const auto counts = countAnswers(pupils);
    for (int t = 0; t < TaskCount; ++t) {
        TaskAnalysis &task = a.tasks[t];
        task.task = t + 1;
        task.right = counts[t].right;
        task.wrong = counts[t].wrong;
        task.unanswered = counts[t].unanswered;
    }
    if (a.pupils > 0)
        for (TaskAnalysis &task : a.tasks)
            task.facility = double(task.right) / a.pupils;

    // A lone pupil would be both the strongest and the weakest. Below two pupils the
    // discrimination stays empty, which discriminationText shows as empty text.
    if (a.pupils >= 2) {
        // For 25 pupils, 0.27 · 25 = 6.75 rounds to groups of 7; for two pupils, 0.54 rounds to 1.
        a.groupSize = std::max(1, int(std::lround(GroupShare * a.pupils)));
        QList<int> scores;
        scores.reserve(pupils.size());
        for (const PupilResult &p : pupils)
            scores << p.correct;
        const GroupWeights upper = groupWeights(scores, a.groupSize, true);
        const GroupWeights lower = groupWeights(scores, a.groupSize, false);
        // Pupil by pupil, each read once: the pupils lie wherever their rows do, and a pass per
        // task would fetch each of them 25 times. Those in neither group add nothing.
        std::array<qint64, TaskCount> up{}, down{};
        for (qsizetype i = 0; i < pupils.size(); ++i) {
            // With ties a pupil can have a weight in both groups. If the whole class ties,
            // everybody's two weights are equal and each task's difference comes to 0.
            const qint64 u = upper.weights[i], l = lower.weights[i];
            if (u == 0 && l == 0)
                continue;
            const PupilResult &p = pupils[i];
            for (int t = 0; t < TaskCount; ++t)
                if (p.tasks[t] == TaskOutcome::Right) {
                    up[t] += u;
                    down[t] += l;
                }
        }
        for (int t = 0; t < TaskCount; ++t) {
            // up / upper.denominator - down / lower.denominator, over the group's size.
            TaskAnalysis &task = a.tasks[t];
            // With groups of 2, up 5 in thirds and down 1 in wholes give 5 · 1 - 1 · 3 = 2 over 3
            // · 1 · 2 = 6, reduced to 1/3.
            const Fraction d = reduced(up[t] * lower.denominator - down[t] * upper.denominator,
                                       upper.denominator * lower.denominator * a.groupSize);
            task.exactDiscrimination = d;
            task.discrimination = d.value();
            // Tests num/den < 20/100 by cross-multiplication, which is valid because den is
            // positive. Exactly 1/5 gives 100 < 100 and so is not low.
            task.lowDiscrimination = 100 * d.num < LowDiscriminationPercent * d.den;
        }
    }

    for (TaskAnalysis &task : a.tasks) {
        // Without this, right == pupils would hold as 0 == 0 and mark every task as solved by all.
        if (a.pupils == 0)
            break;
        // These two cases must come before the others: a task solved by all or by none has a
        // discrimination of 0 and would otherwise be marked Weak.
        if (task.right == a.pupils)
            task.remark = Remark::AllRight;
        else if (task.right == 0)
            task.remark = Remark::NoneRight;
        else if (task.exactDiscrimination && task.exactDiscrimination->num < 0)
            task.remark = Remark::Negative;
        else if (task.lowDiscrimination)
            task.remark = Remark::Weak;
    }

    a.topics = topicsOf(a.tasks, a.pupils);
    return a;
}

// Tasks are grouped by the text topicOnly gives, so equal texts merge even when the tasks are not
// neighbours. Of each task only its right count is read, which lets RunningTally::shares call this
// without a discrimination index.
QList<TopicAnalysis> topicsOf(const std::array<TaskAnalysis, TaskCount> &tasks, int pupils)
{
    QList<TopicAnalysis> topics;
    for (int t = 1; t <= TaskCount; ++t) {
        const QString topic = topicOnly(t);
        auto it = std::find_if(topics.begin(), topics.end(), [&](const TopicAnalysis &x) { return x.topic == topic; });
        if (it == topics.end()) {
            topics.append(TopicAnalysis{topic, {}, 0, 0, 0});
            // Appending may move the list's storage, so the iterator is taken afresh.
            it = topics.end() - 1;
        }
        it->tasks << t;
        it->answers += pupils;
        it->right += tasks[size_t(t - 1)].right;
    }
    for (TopicAnalysis &topic : topics)
        topic.share = topic.answers > 0 ? double(topic.right) / topic.answers : 0;
    return topics;
}

QString discriminationText(const TaskAnalysis &task)
{
    if (!task.exactDiscrimination)
        return {};
    // The formula below is 100 · num/den plus a half, cut to a whole number. 1/3 gives 203 / 6 =
    // 33, shown as "0,33"; 1/8 gives 208 / 16 = 13, shown as "0,13".
    const Fraction d = *task.exactDiscrimination;
    // Hundredths, half away from zero, in whole numbers.
    const qint64 magnitude = (200 * std::abs(d.num) + d.den) / (2 * d.den);
    // The sign is written apart because the whole part of -0,33 is 0 and would lose it. -1/300
    // rounds to a magnitude of 0 and gets no minus.
    const bool negative = d.num < 0 && magnitude > 0;
    return QStringLiteral("%1%2,%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// With 18 finished, 5 unfinished and 2 not started, the first text counts 23 with 5 unfinished,
// the second 18 of 25: pupils who never started appear only in the second text's total.
QString scopeText(const ItemAnalysis &a)
{
    if (a.scope == ItemScope::All)
        return QStringLiteral("учтены все ученики, и не закончившие тест: %1 (не закончили: %2)")
            .arg(a.pupils)
            .arg(a.unfinished);
    return QStringLiteral("учтены только закончившие тест: %1 из %2").arg(a.pupils).arg(a.shown);
}

QString remarkText(Remark remark)
{
    switch (remark) {
    case Remark::None: break;
    case Remark::AllRight: return QStringLiteral("решили все");
    case Remark::NoneRight: return QStringLiteral("не решил никто");
    case Remark::Negative: return QStringLiteral("проверьте ключ и условие");
    case Remark::Weak: return QStringLiteral("слабо различает");
    }
    return {};
}

QString remarkExplanation(Remark remark)
{
    switch (remark) {
    case Remark::None: break;
    case Remark::AllRight:
        return QStringLiteral("Все ученики ответили верно: задание никого не отличает, различение не измерить.");
    case Remark::NoneRight:
        return QStringLiteral("Никто не ответил верно: задание слишком трудное или неверен ключ; различение не измерить.");
    case Remark::Negative:
        return QStringLiteral("Различение отрицательное: сильные ученики ошибаются чаще слабых. Скорее всего, "
                              "неверен ключ или условие вводит в заблуждение.");
    case Remark::Weak:
        return QStringLiteral("Индекс различения ниже %1: сильные и слабые ученики решают это задание почти "
                              "одинаково. Проверьте формулировку.")
            .arg(decimalText(LowDiscrimination));
    }
    return {};
}

// Widened to qint64 before multiplying, so that large counts do not overflow an int. 29 right of
// 60 gives 2900 < 3000, a weak topic.
bool weakTopic(const TopicAnalysis &topic)
{
    return topic.answers > 0 && qint64(topic.right) * 100 < qint64(WeakTopicPercent) * topic.answers;
}

QString percentText(double share)
{
    return QStringLiteral("%1 %").arg(std::lround(share * 100));
}

QString facilityDefinition()
{
    return QStringLiteral("Лёгкость (индекс лёгкости) — доля учеников, ответивших на задание верно; задание без ответа "
                          "считается неверным.");
}

// The single arg call fills both places marked %1. The figure comes from GroupShare, so the text
// follows the constant the groups are made with.
QString discriminationDefinition()
{
    return QStringLiteral("Различение (индекс различения) — доля верных ответов в сильной группе минус доля в слабой: "
                          "группы — это %1 % класса с наибольшим и %1 % с наименьшим числом верных ответов (ученики "
                          "с равным числом на границе группы входят в неё долями).")
        .arg(std::lround(GroupShare * 100));
}

QString remarksDefinition()
{
    return QStringLiteral("Различение ниже %1 — задание «слабо различает»: сильные и слабые решают его почти одинаково; "
                          "стоит проверить формулировку. Различение ниже нуля — «проверьте ключ и условие»: сильные "
                          "ошибаются чаще слабых, скорее всего неверен ключ или условие вводит в заблуждение. Задание, "
                          "которое «решили все» или «не решил никто», никого не отличает: различение у него не измерить. "
                          "Для различения нужно хотя бы двое учеников.")
        .arg(decimalText(LowDiscrimination));
}

QString itemsHelpText()
{
    return QStringList{facilityDefinition(), discriminationDefinition(), remarksDefinition(),
                       QStringLiteral("Учитываются только закончившие тест: ушедший после нескольких ответов или ещё "
                                      "отвечающий попал бы в слабую группу с заданиями, до которых не дошёл; «Учитывать "
                                      "и не закончивших тест» (в командной строке --unfinished) считает всех."),
                       QStringLiteral("Тема — доля верных ответов по всем её заданиям; темы, где верных ответов "
                                      "меньше %1 %, выделены как слабые.")
                           .arg(WeakTopicPercent),
                       QStringLiteral("Таблицы сортируются щелчком по заголовку столбца.")}
        .join(u' ');
}

} // namespace report
