// A length-prefixed string of at most N single-byte characters.
// Storing a longer text keeps its first N characters, as the classic short string does.
#pragma once

#include "AnsiString.h"

#include <cstdint>
#include <cstring>

template <int N>
class ShortString {
    static_assert(N > 0 && N < 256, "a short string holds 1 to 255 characters");

public:
    ShortString() = default;
    ShortString(const AnsiString &text) { *this = text; }

    ShortString &operator=(const AnsiString &text)
    {
        const int n = text.Length() < N ? text.Length() : N;
        std::memcpy(data_, text.c_str(), static_cast<size_t>(n));
        length_ = static_cast<std::uint8_t>(n);
        return *this;
    }

    operator AnsiString() const { return AnsiString::FromBytes(std::string_view(data_, length_)); }
    AnsiString Str() const { return *this; }
    int Length() const { return length_; }

private:
    std::uint8_t length_ = 0;
    char data_[N] = {};
};
