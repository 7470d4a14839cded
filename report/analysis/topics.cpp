/*
 * Converts the UTF-8 task texts of facts to QString, passing the length because a string_view need
 * not end in a null.
 */
#include "analysis/topics.h"

namespace report {

namespace {
QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
} // namespace

QString taskTopic(int taskNumber)
{
    return text(facts::TaskItemText(taskNumber));
}

QString topicOnly(int taskNumber)
{
    return text(facts::TaskTopic(taskNumber));
}

} // namespace report
