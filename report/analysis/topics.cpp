#include "topics.h"

#include "facts/Facts.h"

namespace report {


QString taskTopic(int taskNumber)
{
    if (taskNumber < 1 || taskNumber > TaskCount)
        return {};
    const std::string_view item = facts::TaskItemText(taskNumber);
    return QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size()));
}

} // namespace report
