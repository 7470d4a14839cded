#include "AnsiString.h"

#include <QString>

#include <algorithm>
#include <iterator>

namespace {

// The code page as the toolkit's converter gives it, written out at build time: opening the
// converter at run time would bring in a megabyte of its code and data for 256 characters.
#include "Windows1251.inc"

char ToByte(char32_t cp)
{
    if (cp < 0x80)
        return char(cp);
    const auto *end = std::end(kFromUnicode);
    const auto *it = std::lower_bound(std::begin(kFromUnicode), end, cp,
                                      [](const CodePointByte &e, char32_t c) { return e.codePoint < c; });
    return it != end && it->codePoint == cp ? char(it->byte) : '?';
}

// C1 controls are invisible and have no character in the code page (the converter's table maps
// U+0098 onto the unassigned byte 0x98): they are left out.
bool IsC1Control(char16_t u)
{
    return u >= 0x80 && u <= 0x9F;
}

// One byte per code point; a lone surrogate is a code point that no code page holds.
std::string EncodeComposed(std::u16string_view text);

// A letter typed or pasted as its base and a combining mark ("и" and U+0306) is the letter of the
// code page ("й"), as the same name typed the other way: composed (NFC) first. Text without marks
// is left as it is, so that a character on its own reads as the converter has it.
std::string Encode(std::u16string_view text)
{
    const bool marked = std::any_of(text.begin(), text.end(), [](char16_t u) { return QChar::isMark(u); });
    if (!marked)
        return EncodeComposed(text);
    const QString composed = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()))
                                 .normalized(QString::NormalizationForm_C);
    // A mark that the form splits into two is still one character that the code page lacks.
    if (size_t(composed.size()) > text.size())
        return EncodeComposed(text);
    return EncodeComposed(std::u16string_view(reinterpret_cast<const char16_t *>(composed.utf16()), size_t(composed.size())));
}

std::string EncodeComposed(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (IsC1Control(u))
            continue;
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1])) {
            out += ToByte(QChar::surrogateToUcs4(u, text[++i]));
        } else {
            out += QChar::isSurrogate(u) ? '?' : ToByte(u);
        }
    }
    return out;
}

std::string Encode(const QString &text)
{
    return Encode(std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size())));
}

std::u16string Decode(const std::string &bytes)
{
    std::u16string out(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[i] = b < 0x80 ? char16_t(b) : kUpperHalf[b - 0x80];
    }
    return out;
}

} // namespace

AnsiString::AnsiString(const char *utf8)
    : bytes_(utf8 ? Encode(QString::fromUtf8(utf8)) : std::string())
{
}

AnsiString AnsiString::FromBytes(std::string_view bytes)
{
    AnsiString s;
    s.bytes_.assign(bytes.data(), bytes.size());
    return s;
}

AnsiString AnsiString::FromUtf16(std::u16string_view text)
{
    AnsiString s;
    s.bytes_ = Encode(text);
    return s;
}

AnsiString AnsiString::FromUtf8(std::string_view text)
{
    AnsiString s;
    s.bytes_ = Encode(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return s;
}

std::u16string AnsiString::ToUtf16() const
{
    return Decode(bytes_);
}

std::string AnsiString::ToUtf8() const
{
    return QString::fromStdU16String(Decode(bytes_)).toStdString();
}

AnsiString AnsiString::SubString(int index, int count) const
{
    if (index < 1)
        index = 1;
    if (count <= 0 || index > Length())
        return AnsiString();
    return FromBytes(std::string_view(bytes_).substr(static_cast<size_t>(index - 1), static_cast<size_t>(count)));
}
