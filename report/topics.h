#pragma once

#include <QString>

namespace report {

inline constexpr int TaskCount = 25;

// The item texts of the pupil program's task list, in task order; task n is
// at index n - 1. Kept here as our own copy so that the report does not
// depend on the pupil program's code.
QString taskTopic(int taskNumber);

} // namespace report
