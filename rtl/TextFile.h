// Text-file output in the classic style: bind a name, open for writing, write, close.
// Every statement checks its input/output result and throws EInOutError on failure.
//
// The file is never left half-written: Rewrite writes into a file of no name (or, where the file
// system cannot make one, a hidden temporary file) beside the target, and CloseFile gives it the
// target's name only once everything is on the disk. A failure or a crash before that leaves the
// earlier file of the same name as it was and no trace of the new one.
//
// Where the folder lets nobody make new files but the file itself may be written (an empty file
// a teacher prepared on a share), the file is written in place instead: emptied, written and
// synced at CloseFile. A replaced file keeps its permission bits and, where the process may set
// it, its group. The name is replaced, not the file: a hard link to the earlier file keeps the
// earlier text, and a symbolic link is replaced by the file rather than followed.
#pragma once

#include "AnsiString.h"
#include "SysUtils.h"

#include <cstdint>
#include <string>

// Which file a name stands for, and in which state, as far as writing there is concerned.
struct TFileIdentity {
    bool Exists = false;
    bool EmptyRegularFile = false;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0;

    // The same file, left as it was: a file made anew may get the number of a removed one, so its
    // size and time of last writing must agree too.
    bool SameFileAs(const TFileIdentity &other) const
    {
        return Exists && other.Exists && Device == other.Device && Inode == other.Inode && Size == other.Size &&
               ModifiedNs == other.ModifiedNs;
    }
};

class TextFile {
public:
    TextFile() = default;
    TextFile(const TextFile &) = delete;
    TextFile &operator=(const TextFile &) = delete;
    ~TextFile();

    bool IsOpen() const { return fd_ >= 0; }

private:
    enum class Holder { None, Unnamed, Temporary, InPlace };

    friend void AssignFile(TextFile &, const AnsiString &);
    friend void Rewrite(TextFile &);
    friend void RewriteNew(TextFile &);
    friend void WriteBytes(TextFile &, const std::string &);
    friend void CloseFile(TextFile &);
    friend TFileIdentity FileIdentity(const TextFile &);
    void Open(bool onlyNewOrEmpty);
    void Name();
    [[noreturn]] void Fail(int error);
    void Discard();

    AnsiString name_;
    std::string path_; // the name in the file system's encoding
    std::string dir_;
    std::string tempPath_; // a named temporary file, or the name an unnamed one was linked under
    std::string pending_;  // written in place: the whole text, put into the file at CloseFile
    int fd_ = -1;
    int lockFd_ = -1; // an empty file being taken over: locked until it holds our text
    Holder holder_ = Holder::None;
    bool exclusive_ = false; // the name was free: CloseFile must not replace a file that came meanwhile
    TFileIdentity written_;
};

void AssignFile(TextFile &file, const AnsiString &name);
// Opens for writing; CloseFile replaces whatever file has the name.
void Rewrite(TextFile &file);
// Opens for writing a file that must destroy nothing: CloseFile puts it under a name that is
// free, or over an empty regular file, and fails with EEXIST otherwise. Two writers can never
// both succeed for one name.
void RewriteNew(TextFile &file);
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

// What stands under a name now; a symbolic link is not followed.
TFileIdentity FileIdentity(const AnsiString &name);
// The file that the last successful CloseFile of `file` put under a name (whatever the file
// was assigned since).
TFileIdentity FileIdentity(const TextFile &file);

// Used by the file writer and the error report: the system's reason in Russian.
AnsiString SystemErrorText(int error);
