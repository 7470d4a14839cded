// Number formatting and the exception classes of the run-time library.
#pragma once

#include "AnsiString.h"

#include <cstdint>

AnsiString IntToStr(std::int64_t value);

// The text without its control characters, codes 0 to 31 and 127 (text from Unicode holds no
// C1 controls: the conversion leaves them out).
AnsiString StripControlCharacters(const AnsiString &text);

class Exception {
public:
    explicit Exception(AnsiString message) : message_(std::move(message)) {}
    virtual ~Exception() = default;
    const AnsiString &Message() const { return message_; }

private:
    AnsiString message_;
};

// An input/output statement failed; ErrorCode is the system's error number.
class EInOutError : public Exception {
public:
    EInOutError(AnsiString message, int errorCode) : Exception(std::move(message)), errorCode_(errorCode) {}
    int ErrorCode() const { return errorCode_; }

private:
    int errorCode_;
};
