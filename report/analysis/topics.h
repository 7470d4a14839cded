#pragma once

#include "reading/format.h"

#include <QString>

namespace report {

// The item text of the pupil program's task list for task n (1 to 25): "3 (Площадь ромба)".
QString taskTopic(int taskNumber);
// The topic alone: "Площадь ромба".
QString topicOnly(int taskNumber);

} // namespace report
