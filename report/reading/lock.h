// Whether the pupil program still holds its file: it keeps a write lock on the whole file from
// registration to its end, so a lock says "working" whatever the file's times say, and a
// program that was killed holds nothing.
#pragma once

#include "reading/format.h"

namespace report {

// Asks, without taking anything, whether someone holds a write lock on the file named `name` in
// the folder `dirfd` (AT_FDCWD for a path). A link is not followed. Unknown when the file system
// has no locks to tell of or the file cannot be opened.
FileLock testLock(int dirfd, const char *name);

} // namespace report
