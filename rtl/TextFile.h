// Text-file output in the classic style: bind a name, open for writing, write, close.
// Every statement checks its input/output result and throws EInOutError on failure.
//
// The file is never left half-written: Rewrite creates a temporary file beside the target and
// CloseFile moves it over the target only once everything has been written. A failure removes
// the temporary file, so an earlier file of the same name stays as it was.
#pragma once

#include "AnsiString.h"
#include "SysUtils.h"

#include <cstdint>
#include <string>

class TextFile {
public:
    TextFile() = default;
    TextFile(const TextFile &) = delete;
    TextFile &operator=(const TextFile &) = delete;
    ~TextFile();

    bool IsOpen() const { return fd_ >= 0; }

private:
    friend void AssignFile(TextFile &, const AnsiString &);
    friend void Rewrite(TextFile &);
    friend void WriteBytes(TextFile &, const std::string &);
    friend void CloseFile(TextFile &);
    [[noreturn]] void Fail(int error);
    void Discard();

    AnsiString name_;
    std::string path_;     // the name in the file system's encoding
    std::string tempPath_;
    int fd_ = -1;
};

void AssignFile(TextFile &file, const AnsiString &name);
void Rewrite(TextFile &file);
void Write(TextFile &file, const AnsiString &text);
void Write(TextFile &file, const char *text);
void Write(TextFile &file, char c);
// Right-aligned in a field of at least `width` characters, filled with blanks on the left.
void Write(TextFile &file, const AnsiString &text, int width);
void Write(TextFile &file, char c, int width);
void Write(TextFile &file, std::int64_t value, int width = 0);
void Write(TextFile &file, std::int32_t value, int width = 0);
void WriteLn(TextFile &file); // CR LF
void CloseFile(TextFile &file);

// Used by the file writer and the error report: the system's reason in Russian.
AnsiString SystemErrorText(int error);
