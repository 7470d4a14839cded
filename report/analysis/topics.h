#pragma once

#include "facts/Facts.h"

#include <QString>

namespace report {

inline constexpr int TaskCount = facts::TaskCount;

// The item text of the pupil program's task list for task n (1 to 25).
QString taskTopic(int taskNumber);

} // namespace report
