/*
 * Both functions build plain bytes and wrap them with FromBytes, so text already in Windows-1251
 * passes through without a conversion.
 */
#include "SysUtils.h"

#include <string>

AnsiString IntToStr(std::int64_t value)
{
    return AnsiString::FromBytes(std::to_string(value));
}

AnsiString StripControlCharacters(const AnsiString &text)
{
    std::string kept;
    kept.reserve(text.Bytes().size());
    for (const char c : text.Bytes()) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b != 0x7F)
            kept += c;
    }
    return AnsiString::FromBytes(kept);
}
