// Single-byte Windows-1251 text, the form in which the program holds every string.
// Conversion to and from Unicode happens only at the edges (the window layer and file names).
#pragma once

#include <string>
#include <string_view>

class AnsiString {
public:
    AnsiString() = default;
    // A literal from a UTF-8 source file, converted to Windows-1251.
    AnsiString(const char *utf8);

    static AnsiString FromBytes(std::string_view bytes);
    // Characters that Windows-1251 cannot hold become "?", one per code point; C1 controls
    // (U+0080 to U+009F), invisible and without a place in the code page, are left out.
    static AnsiString FromUtf16(std::u16string_view text);
    static AnsiString FromUtf8(std::string_view text);

    std::u16string ToUtf16() const;
    std::string ToUtf8() const;

    int Length() const { return static_cast<int>(bytes_.size()); }
    bool IsEmpty() const { return bytes_.empty(); }
    const std::string &Bytes() const { return bytes_; }
    const char *c_str() const { return bytes_.c_str(); }
    // 1-based, as the classic string type counts.
    unsigned char operator[](int index) const { return static_cast<unsigned char>(bytes_[index - 1]); }
    AnsiString SubString(int index, int count) const;

    AnsiString &operator+=(const AnsiString &other) { bytes_ += other.bytes_; return *this; }
    AnsiString &operator+=(char c) { bytes_ += c; return *this; }
    friend AnsiString operator+(AnsiString a, const AnsiString &b) { a += b; return a; }
    friend AnsiString operator+(AnsiString a, const char *b) { a += AnsiString(b); return a; }
    friend AnsiString operator+(const char *a, const AnsiString &b) { return AnsiString(a) + b; }
    friend bool operator==(const AnsiString &a, const AnsiString &b) { return a.bytes_ == b.bytes_; }

    void Clear() { bytes_.clear(); }

private:
    std::string bytes_;
};
