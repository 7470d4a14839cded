// Text-file output in the classic style: bind a name, open for writing, write, close.
// Every statement checks its input/output result and throws EInOutError on failure.
//
// The file is never left half-written: Rewrite writes into a file of no name (or, where the file
// system cannot make one, a hidden temporary file) beside the target, and CloseFile gives it the
// target's name only once everything is on the disk. A failure or a crash before that leaves the
// earlier file of the same name as it was and no trace of the new one. Nothing here needs hard
// links or files without a name: a school's share or USB stick has neither, and there a new name
// is claimed by creating it exclusively and writing the text into it, under its lock.
//
// SMB servers refuse to rename a file that is open anywhere (and smbnetfs deletes an open target
// before it fails), so no descriptor of either file stays open across a rename: the file under
// the name is opened and locked again after it. A rename that fails never leaves the name
// without a file: the text is then written in place from the bytes this TextFile holds. Such a
// server may also refuse for a moment to delete a file just closed (it hears of the close late):
// a hidden file is deleted again for a while, and one still refused at the next opening or the end.
//
// Where the folder lets nobody make new files, or refuses to let the file under the name be
// replaced (a sticky folder holding a file another user prepared), but the file itself may be
// written, the file is written in place instead: emptied, written and synced at CloseFile. A
// replaced file keeps its permission bits and, where the process may set them, its group. The
// name is replaced, not the file: a hard link to the earlier file keeps the earlier text, and a
// symbolic link is replaced by the file rather than followed.
#pragma once

#include "AnsiString.h"
#include "SysUtils.h"

#include <cstdint>
#include <string>
#include <vector>

// Which file a name stands for, and in which state, as far as writing there is concerned.
struct TFileIdentity {
    bool Exists = false;
    bool EmptyRegularFile = false;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0;

    // The same file, left as it was, as far as its numbers tell: a file made anew may get the
    // number of a removed one, so its size and time of last writing must agree too. Network and
    // FUSE file systems keep neither numbers nor times reliably: see StillHoldsWhatItWrote.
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
    friend void KeepLocked(TextFile &);
    friend TFileIdentity FileIdentity(const TextFile &);
    friend bool StillHoldsWhatItWrote(const TextFile &);
    void Open(bool onlyNewOrEmpty);
    void Name();
    void NameByClaim();
    void RenameIntoName();
    void HoldAgain();
    void GiveName();
    void WriteInPlace(int fd);
    void RemoveTemporary();
    void RemoveStrays(bool wait);
    [[noreturn]] void Fail(int error);
    void Discard();

    AnsiString name_;
    std::string path_; // the name in the file system's encoding, from the remembered working folder
    std::string dir_;
    std::string tempPath_; // a named temporary file, or the name an unnamed one was linked under
    std::string content_;  // every byte written since the opening: rewritten in place or elsewhere where needed
    int fd_ = -1;
    int existingFd_ = -1; // the file under the name, for writing in place; locked while an empty one is taken over
    int claimFd_ = -1;    // a name claimed by creating it, until the written file replaces it
    unsigned mode_ = 0;
    Holder holder_ = Holder::None;
    bool exclusive_ = false; // the name was free: CloseFile must not replace a file that came meanwhile

    TFileIdentity written_;
    std::string writtenPath_;    // where the last successful CloseFile put its file
    std::string writtenContent_; // and the bytes it put there
    int heldFd_ = -1;            // that file, write-locked, for KeepLocked
    bool keepLocked_ = false;
    std::vector<std::string> strays_; // our hidden files that the share would not let us delete yet
};

void AssignFile(TextFile &file, const AnsiString &name);
// Opens for writing; CloseFile replaces whatever file has the name.
void Rewrite(TextFile &file);
// Opens for writing a file that must destroy nothing: CloseFile puts it under a name that is
// free, or over an empty regular file that the process may write, and fails with EEXIST
// otherwise. Two writers can never both succeed for one name where the file system has locks.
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

// From now on `file` holds a write lock (fcntl, whole file; open-file-description locks where the
// system has them) on the file that its last successful CloseFile put under the name, until the
// next CloseFile moves it to the new file, or the TextFile ends. Other programs see by the lock
// that the writer is still at work. Where the file system gives no locks, nothing changes.
void KeepLocked(TextFile &file);

// Whether the file now under the name that the last successful CloseFile of `file` wrote holds
// exactly the bytes it put there: the way to know one's own file on file systems that keep
// neither inode numbers nor times, and a file that someone else changed is never taken for it.
bool StillHoldsWhatItWrote(const TextFile &file);

// Relative names are looked up from the path of the working folder as it is now, again at each
// opening, instead of from the folder the process is in: a share that dropped and came back, or
// a folder removed and made again, is found again under its path. With false, from the process's
// working folder again.
void UseWorkingFolderPath(bool use);

// What stands under a name now; a symbolic link is not followed.
TFileIdentity FileIdentity(const AnsiString &name);
// The file that the last successful CloseFile of `file` put under a name (whatever the file
// was assigned since).
TFileIdentity FileIdentity(const TextFile &file);

// Used by the file writer and the error report: the system's reason in Russian.
AnsiString SystemErrorText(int error);
