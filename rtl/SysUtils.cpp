#include "SysUtils.h"

#include <string>

AnsiString IntToStr(std::int64_t value)
{
    return AnsiString::FromBytes(std::to_string(value));
}
