// The order of many texts as Russian readers expect it, numbers by their value: each text's rank,
// made for a school's archive of a hundred thousand names. No widgets.
#pragma once

#include <QString>

#include <functional>
#include <vector>

class QThreadPool;

namespace report {

// rank[i] is the place of text(i) among the `count` texts in the order QCollator gives for
// Russian in numeric mode (texts that collate alike share a rank; ranks have no gaps), each text
// collated as `order` gives it when given. Each distinct text is collated once, on `pool`'s threads.
std::vector<quint32> collationRanks(size_t count, const std::function<const QString &(size_t)> &text, QThreadPool &pool,
                                    QString (*order)(const QString &) = nullptr);

// An attempt's class, surname and first name, each ranked among the same field of the attempts
// put in order together (pupilOrder): the table sorts a column of them without collating again.
struct OrderRanks {
    quint32 schoolClass = 0, surname = 0, firstName = 0;
};

} // namespace report
