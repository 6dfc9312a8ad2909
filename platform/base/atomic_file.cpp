#include "platform/base/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/base/exception.h"

namespace {

constexpr std::string_view kTemporaryPrefix = ".#";
constexpr std::size_t kRandomLength = 6;  // mkstemp's "XXXXXX"

constexpr int kMaxLinks = 40;  // the kernel's own bound on a chain of links

[[noreturn]] void Fail(const std::string& fileName, int error) {
  throw EInOutError("Cannot write file \"" + fileName + "\". " + std::strerror(error));
}

[[noreturn]] void FailNotRegular(const std::string& fileName) {
  throw EInOutError("Cannot write file \"" + fileName + "\". It is not a regular file.");
}

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool IsNameCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

struct Place {
  std::string folder;  // with its trailing "/", or empty for the current folder
  std::string name;
};

Place PlaceOf(const std::string& fileName) {
  const std::size_t slash = fileName.rfind('/');
  if (slash == std::string::npos) return {"", fileName};
  return {fileName.substr(0, slash + 1), fileName.substr(slash + 1)};
}

// What a write of a name replaces: the name itself, or the end of its chain
// of links; a dangling link names the file the write makes.
struct Target {
  std::string name;
  bool exists = false;
  struct stat info {};
};

// The text of a link, or false with errno set.
bool ReadLink(const std::string& link, std::size_t sizeHint, std::string& text) {
  std::vector<char> buffer(std::max<std::size_t>(sizeHint + 1, 256));
  for (;;) {
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      text.assign(buffer.data(), static_cast<std::size_t>(length));
      return true;
    }
    if (buffer.size() > 1 << 20) {
      errno = ENAMETOOLONG;
      return false;
    }
    buffer.resize(buffer.size() * 2);  // it grew since it was measured
  }
}

// 0, or the error that stops the chain. A relative link is read from its
// own folder, as the kernel reads it.
int FindTarget(const std::string& fileName, Target& target) {
  std::string name = fileName;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0) {
      if (errno != ENOENT) return errno;
      target = {name, false, {}};
      return 0;
    }
    if (!S_ISLNK(info.st_mode)) {
      target = {name, true, info};
      return 0;
    }
    std::string text;
    if (!ReadLink(name, static_cast<std::size_t>(info.st_size), text)) return errno;
    name = !text.empty() && text[0] == '/' ? text : PlaceOf(name).folder + text;
  }
  return ELOOP;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The new file takes the owner, group and permissions of the one it
// replaces as far as the process may: a user who is not root cannot give a
// file away (EPERM) and keeps it, with the old group where they are one of
// it; ids a user namespace does not map (EINVAL) and file systems without
// owners or modes leave the new file as it was made. Its content is what the
// write is for, so none of these fails it.
void KeepOwnerAndMode(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0 && (errno == EPERM || errno == EINVAL))
    ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  // After the owner: a change of owner clears the set-id bits.
  ::fchmod(fd, old.st_mode & 07777);
}

void GiveUsualMode(int fd) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
}

bool Lock(int fd, int how) {
  int rc = 0;
  do rc = ::flock(fd, how); while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// A new temporary file for the target, locked, or -1 with errno set. A
// cleaner of another writer may take a file between its making and its
// locking: the name is then gone and another is made.
int MakeTemporary(const Place& place, std::string& temporary) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string pattern =
        place.folder + std::string(kTemporaryPrefix) + place.name + "." + std::string(kRandomLength, 'X');
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return -1;
    temporary = name.data();
    // Where the file system has no locks no leftover is ever removed, so
    // nothing needs to be held.
    if (!Lock(fd, LOCK_EX)) return fd;
    struct stat opened {}, named {};
    if (::fstat(fd, &opened) == 0 && ::lstat(temporary.c_str(), &named) == 0 && SameFile(opened, named)) return fd;
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

// Removes the target's temporary files that no live writer holds: the
// leftovers of writers that were killed.
void RemoveLeftovers(const Place& place) {
  const std::string folderName = place.folder.empty() ? "." : place.folder;
  DIR* folder = ::opendir(folderName.c_str());
  if (!folder) return;
  const int folderFd = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    if (!IsAtomicTemporaryName(entry->d_name, place.name)) continue;
    const int fd = ::openat(folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {}, named {};
    // A live writer holds its file locked until it has been renamed.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(opened, named))
      ::unlinkat(folderFd, entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(folder);
}

// A file with several hard links is one file under several names: a rename
// would leave the other names on the old content, and the user who linked
// them wants them to stay one. It is written in place, which cannot be
// atomic, so only once the whole new content stands on the disk in the
// temporary file: a write that fails there, or finds no room for the file,
// leaves the file untouched, and one that fails in the file itself leaves
// the new content in the temporary file and says where. Refusing instead
// would keep such a file, the settings too, from ever being saved.
void WriteThroughHardLinks(const std::string& fileName, const Target& target, const Place& place, int fd,
                           const std::string& temporary, std::string_view content) {
  // 0 for a file that turned out to be no regular one.
  auto failUntouched = [&](int error) {
    ::unlink(temporary.c_str());
    ::close(fd);
    if (error == 0) FailNotRegular(fileName);
    Fail(fileName, error);
  };
  if (!WriteAll(fd, content) || ::fsync(fd) != 0) failUntouched(errno);
  // O_NONBLOCK: a pipe put in its place meanwhile must not hold the write.
  const int file = ::open(target.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) failUntouched(errno);
  auto failOpened = [&](int error) {
    ::close(file);
    failUntouched(error);
  };
  struct stat opened {};
  if (::fstat(file, &opened) != 0) failOpened(errno);
  if (!S_ISREG(opened.st_mode)) failOpened(0);
  // Room first, where the file system can reserve it: a full disk then
  // fails here, before a byte of the old content changes.
  const off_t size = static_cast<off_t>(content.size());
  if (size > 0 && ::fallocate(file, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP) failOpened(errno);
  const bool written = WriteAll(file, content) && ::ftruncate(file, size) == 0 && ::fsync(file) == 0;
  int error = written ? 0 : errno;
  if (::close(file) != 0 && written) error = errno;
  if (error != 0) {
    ::close(fd);  // unlocked: the next write that succeeds clears it
    throw EInOutError("Cannot write file \"" + fileName + "\". " + std::strerror(error) +
                      ". Its new content is kept in \"" + temporary + "\".");
  }
  ::unlink(temporary.c_str());
  ::close(fd);
  RemoveLeftovers(place);
}

}  // namespace

bool IsAtomicTemporaryName(std::string_view name, std::string_view targetName) {
  const std::size_t stem = kTemporaryPrefix.size() + targetName.size() + 1;
  if (targetName.empty() || name.size() != stem + kRandomLength) return false;
  if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix ||
      name.substr(kTemporaryPrefix.size(), targetName.size()) != targetName || name[stem - 1] != '.')
    return false;
  for (char c : name.substr(stem))
    if (!IsNameCharacter(c)) return false;
  return true;
}

std::string AtomicWriteTarget(const std::string& fileName) {
  Target target;
  return FindTarget(fileName, target) == 0 ? target.name : fileName;
}

void WriteFileAtomically(const std::string& fileName, std::string_view content) {
  Target target;
  if (const int error = FindTarget(fileName, target)) Fail(fileName, error);
  // A pipe, a device, a socket or a folder is never opened, and never
  // replaced by a file of the same name.
  if (target.exists && !S_ISREG(target.info.st_mode)) FailNotRegular(fileName);
  const Place place = PlaceOf(target.name);
  std::string temporary;
  const int fd = MakeTemporary(place, temporary);
  if (fd < 0) Fail(fileName, errno);
  if (target.exists && target.info.st_nlink > 1) {
    WriteThroughHardLinks(fileName, target, place, fd, temporary, content);
    return;
  }
  // mkstemp makes the file private (0600): the file replaced keeps what its
  // user gave it, and a new one gets the usual rights.
  if (target.exists)
    KeepOwnerAndMode(fd, target.info);
  else
    GiveUsualMode(fd);
  const bool ok = WriteAll(fd, content) && ::fsync(fd) == 0;
  const int error = errno;
  // The lock goes with the last descriptor: a copy keeps it through the rename.
  const int lockFd = ::dup(fd);
  if (::close(fd) != 0 || !ok) {
    const int failure = ok ? errno : error;
    ::unlink(temporary.c_str());
    if (lockFd >= 0) ::close(lockFd);
    Fail(fileName, failure);
  }
  if (std::rename(temporary.c_str(), target.name.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(temporary.c_str());
    if (lockFd >= 0) ::close(lockFd);
    Fail(fileName, renameError);
  }
  if (lockFd >= 0) ::close(lockFd);
  RemoveLeftovers(place);
}
