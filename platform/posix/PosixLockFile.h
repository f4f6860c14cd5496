// Lock files of named mutexes (not a public header): where a name's file lives, and the open-file-description
// lock protocol on it that PosixSync.cpp's named mutexes follow.
//
// A named mutex is one lock file per name. Every process that has the name open holds an
// open-file-description (OFD) lock on it: a read lock on byte 1 while the name is open (so "already exists"
// can see other openers), a write lock on byte 0 while a thread of the process owns the mutex, and, briefly,
// a write lock on byte 2 while it opens the name (so two openers cannot both see themselves first). The
// file's first byte says whether an owner holds it ('1') or released it ('0'): the kernel drops the locks of
// a process that dies, the byte stays '1', and the next owner learns the mutex was abandoned. OFD locks,
// unlike TIOCEXCL, also hold against root.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace platform::detail {

inline constexpr off_t kOwnerByte = 0;
inline constexpr off_t kOpenerByte = 1;
inline constexpr off_t kGuardByte = 2;

/// A mutex name split into its namespace and a safe file name.
struct NameInfo {
    bool global = false;
    std::string fileName;  // escaped, with ".lock"
};

/// Splits the namespace prefix ("Global\", "Local\") off and turns the rest into a safe file name; nullopt
/// with the last error set when the name cannot be used.
std::optional<NameInfo> ParseName(const char16_t* name);
/// The lock file path of a parsed name, creating its directory; empty with the last error set on failure.
std::string LockPath(const NameInfo& info);

/// Takes (type F_WRLCK / F_RDLCK) or drops (F_UNLCK) the OFD lock on one byte, waiting or not.
bool OfdLock(int fd, off_t byte, short type, bool wait);
/// True when another open file description holds a lock on `byte` that conflicts with a write lock.
bool OfdOthersHold(int fd, off_t byte);
/// The owner marker, the file's first byte: '1' held, '0' released.
void WriteMarker(int fd, char value);
char ReadMarker(int fd);

/// Opens the lock file of a named mutex and registers this process as an opener. Answers the descriptor (or
/// -1 with the last error set), whether another process had the name open and, with `initialOwner` and no
/// other opener, holds the owner byte for the caller.
int OpenLockFile(const std::string& path, bool global, bool initialOwner, bool* existed, bool* owned);

}  // namespace platform::detail
