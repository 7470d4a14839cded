// Build step: asks the toolkit's Windows-1251 converter (ICU) for the whole code page once and
// writes it out as two tables for AnsiString, so that the program itself never opens the
// converter (its code and data cost about a megabyte of memory at start-up). The tables are the
// converter's answers, not typed in: any character it maps, and any it refuses, stays as it says.
//
//   make_code_page OUTPUT.inc
#include <QStringDecoder>
#include <QStringEncoder>

#include <cstdio>
#include <map>

namespace {

constexpr char kSubstitute = 0x1A; // what the converter writes for an unmappable character

// One code point as UTF-16 (QString::fromUcs4 would drop a byte order mark).
QString Text(char32_t cp)
{
    if (cp < 0x10000)
        return QString(QChar(char16_t(cp)));
    const QChar pair[2] = {QChar(QChar::highSurrogate(cp)), QChar(QChar::lowSurrogate(cp))};
    return QString(pair, 2);
}

int Fail(const char *what, unsigned value)
{
    std::fprintf(stderr, "make_code_page: %s (0x%X)\n", what, value);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_code_page OUTPUT.inc\n");
        return 2;
    }
    QStringDecoder decoder("windows-1251");
    QStringEncoder encoder("windows-1251");
    if (!decoder.isValid() || !encoder.isValid())
        return Fail("the toolkit has no windows-1251 converter", 0);

    char16_t upper[128];
    for (unsigned b = 0; b < 256; ++b) {
        const char byte = char(b);
        const QString one = decoder.decode(QByteArrayView(&byte, 1));
        decoder.resetState();
        if (one.size() != 1)
            return Fail("a byte did not decode to one UTF-16 unit", b);
        if (b < 0x80 && one[0].unicode() != b)
            return Fail("the lower half is not ASCII", b);
        if (b >= 0x80)
            upper[b - 0x80] = one[0].unicode();
    }
    // Every code point the converter writes as one byte other than its marker; U+001A is the
    // marker's own character. The converter drops the invisible ones it cannot hold (U+034F,
    // U+200B, ...) without a marker; those become "?" like any other it cannot hold.
    std::map<char32_t, unsigned char> from;
    for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const QByteArray bytes = encoder.encode(Text(cp));
        encoder.resetState();
        if (bytes.size() > 1)
            return Fail("a code point encoded to more than one byte", unsigned(cp));
        if (bytes.size() == 1 && bytes[0] != kSubstitute)
            from[cp] = static_cast<unsigned char>(bytes[0]);
    }
    for (char32_t cp = 0; cp < 0x80; ++cp) {
        const QByteArray bytes = encoder.encode(Text(cp));
        encoder.resetState();
        if (bytes.size() != 1 || static_cast<unsigned char>(bytes[0]) != cp)
            return Fail("ASCII does not encode to itself", unsigned(cp));
    }

    std::FILE *out = std::fopen(argv[1], "w");
    if (!out)
        return Fail("cannot write the output", 0);
    std::fprintf(out, "// Written by make_code_page from the toolkit's windows-1251 converter; do not edit.\n");
    std::fprintf(out, "constexpr char16_t kUpperHalf[128] = {");
    for (int i = 0; i < 128; ++i)
        std::fprintf(out, "%s0x%04X,", i % 8 ? " " : "\n    ", unsigned(upper[i]));
    std::fprintf(out, "\n};\n");
    std::fprintf(out, "struct CodePointByte {\n    char16_t codePoint;\n    unsigned char byte;\n};\n");
    std::fprintf(out, "// Sorted by code point, for a binary search.\n");
    std::fprintf(out, "constexpr CodePointByte kFromUnicode[%zu] = {", from.size());
    int i = 0;
    for (const auto &[cp, byte] : from) {
        if (cp > 0xFFFF)
            return Fail("a code point outside the basic plane has a byte", unsigned(cp));
        std::fprintf(out, "%s{0x%04X, 0x%02X},", i++ % 6 ? " " : "\n    ", unsigned(cp), unsigned(byte));
    }
    std::fprintf(out, "\n};\n");
    return std::fclose(out) == 0 ? 0 : Fail("cannot write the output", 0);
}
