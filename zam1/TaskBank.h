#pragma once
#include "facts/Facts.h"
#include "rtl/AnsiString.h"

struct TTaskEntry {
    AnsiString Topic;        // the item text of the task list
    AnsiString Question;
    AnsiString Options[4];   // captions of the four option buttons, in order
    int Key;                 // 1 to 4: the option that is right
};

constexpr int TaskCount = facts::TaskCount;

// The fixed tasks by position 0 to TaskCount - 1 (task number = position + 1). Callers check the range.
const TTaskEntry &TaskBank(int position);
