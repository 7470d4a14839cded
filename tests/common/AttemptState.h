// The attempt state as a fresh run starts it: nothing answered, nobody registered yet.
#pragma once

#include "zam1/zam1.h"

inline void ClearAttemptState()
{
    Answered = {};
    ResultRecord = {};
    CorrectCount = 0;
    SolvedCount = 0;
    Seconds = 0;
    Minutes = 0;
    ResultMessage.Clear();
}
