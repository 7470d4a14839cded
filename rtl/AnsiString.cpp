#include "AnsiString.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QList>
#include <QString>

#include <algorithm>

namespace {

constexpr char kSubstitute = 0x1A; // what the converter writes for an unmappable character

// One converter each, made once: building one costs more than most conversions.
QStringEncoder &Encoder()
{
    thread_local QStringEncoder encoder("windows-1251");
    encoder.resetState();
    return encoder;
}

QStringDecoder &Decoder()
{
    thread_local QStringDecoder decoder("windows-1251");
    decoder.resetState();
    return decoder;
}

bool IsC1Control(QChar c)
{
    return c.unicode() >= 0x80 && c.unicode() <= 0x9F;
}

std::string Encode(const QString &input)
{
    // C1 controls are invisible and have no character in the code page (the converter would turn
    // U+0098 into the unassigned byte 0x98): they are left out.
    QString withoutC1;
    const bool hasC1 = std::any_of(input.begin(), input.end(), IsC1Control);
    if (hasC1) {
        withoutC1 = input;
        withoutC1.removeIf(IsC1Control);
    }
    const QString &text = hasC1 ? withoutC1 : input;
    QByteArray bytes = Encoder().encode(text);
    if (!bytes.contains(kSubstitute))
        return bytes.toStdString();
    // The converter marks each unmappable code point with SUB; a real SUB in the input stays.
    std::string out;
    out.reserve(bytes.size());
    const QList<uint> codePoints = text.toUcs4();
    if (codePoints.size() == bytes.size()) {
        for (qsizetype i = 0; i < bytes.size(); ++i)
            out += (bytes[i] == kSubstitute && codePoints[i] != 0x1A) ? '?' : bytes[i];
        return out;
    }
    for (uint cp : codePoints) {
        if (cp == 0x1A) { out += kSubstitute; continue; }
        QByteArray one = Encoder().encode(QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1));
        out += (one.size() == 1 && one[0] != kSubstitute) ? one[0] : '?';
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
    s.bytes_ = Encode(QString(reinterpret_cast<const QChar *>(text.data()), static_cast<qsizetype>(text.size())));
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
    QString text = Decoder().decode(QByteArrayView(bytes_.data(), static_cast<qsizetype>(bytes_.size())));
    return text.toStdU16String();
}

std::string AnsiString::ToUtf8() const
{
    QString text = Decoder().decode(QByteArrayView(bytes_.data(), static_cast<qsizetype>(bytes_.size())));
    return text.toStdString();
}

AnsiString AnsiString::SubString(int index, int count) const
{
    if (index < 1)
        index = 1;
    if (count <= 0 || index > Length())
        return AnsiString();
    return FromBytes(std::string_view(bytes_).substr(static_cast<size_t>(index - 1), static_cast<size_t>(count)));
}
