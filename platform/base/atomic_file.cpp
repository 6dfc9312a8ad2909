#include "platform/base/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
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
constexpr std::string_view kJournalSuffix = ".journal";
constexpr std::string_view kJournalMagic = "atomic-file-journal 1";
constexpr std::size_t kMaxJournalHeader = 128;

constexpr int kMaxLinks = 40;  // the kernel's own bound on a chain of links

AtomicWriteHook stepHook = nullptr;

void Step(AtomicWriteStep step) {
  if (stepHook) stepHook(step);
}

// What a write of a name replaces: the name itself, or the end of its chain
// of links; a dangling link names the file the write makes.
struct Target {
  std::string name;
  bool exists = false;
  struct stat info {};
  bool throughLink = false;
};

// The name written, and the file it stands for where they differ.
std::string Named(const std::string& fileName, const Target* target) {
  if (!target || !target->throughLink || target->name == fileName) return "\"" + fileName + "\"";
  return "\"" + fileName + "\" (a link to \"" + target->name + "\")";
}

[[noreturn]] void Fail(const std::string& fileName, const Target* target, int error) {
  throw EInOutError("Cannot write file " + Named(fileName, target) + ". " + std::strerror(error));
}

[[noreturn]] void FailWith(const std::string& fileName, const Target* target, const std::string& reason) {
  throw EInOutError("Cannot write file " + Named(fileName, target) + ". " + reason);
}

[[noreturn]] void FailNotRegular(const std::string& fileName, const Target* target) {
  FailWith(fileName, target, "It is not a regular file.");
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

bool WriteAllAt(int fd, std::string_view content, off_t offset) {
  while (!content.empty()) {
    const ssize_t written = ::pwrite(fd, content.data(), content.size(), offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<size_t>(written));
    offset += written;
  }
  return true;
}

// Exactly size bytes at offset, or false (errno 0 where the file is shorter).
bool ReadAllAt(int fd, char* buffer, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, buffer, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = 0;
      return false;
    }
    buffer += got;
    size -= static_cast<std::size_t>(got);
    offset += got;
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

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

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

// The kernel's guard against links planted in shared folders, applied
// whatever the system's setting: in a sticky folder that everyone may write
// to, a link is followed only when it is the follower's or the folder's
// owner's. Anyone else may put a link there, to anything.
void RefuseAPlantedLink(const std::string& fileName, const std::string& folder, const std::string& link,
                        const struct stat& linkInfo) {
  struct stat folderInfo {};
  const std::string folderName = folder.empty() ? "." : folder;
  if (::stat(folderName.c_str(), &folderInfo) != 0) Fail(fileName, nullptr, errno);
  const mode_t shared = S_ISVTX | S_IWOTH;
  if ((folderInfo.st_mode & shared) != shared) return;
  if (linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == folderInfo.st_uid) return;
  const std::string which = link == fileName ? "It" : "\"" + link + "\"";
  FailWith(fileName, nullptr,
           which + " is a link that another user made in the shared folder \"" + folderName +
               "\", and is not followed.");
}

// Walks a folder's name as the kernel resolves it, so that every link on
// the way, in the folder's own text or in the text of a link, meets the
// guard above. With make, missing folders are made one at a time: mkdir
// never follows a link in the last place, so a link planted there is met
// by the next look and judged. Otherwise the walk ends at the first missing
// folder (nothing is followed past it), and errors are left to the
// operation that comes next, which meets them too.
void WalkFolder(const std::string& fileName, const std::string& folderName, bool make) {
  std::vector<std::string> pending;  // the parts still to walk, the next one last
  auto push = [&pending](const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
      const std::size_t slash = std::min(path.find('/', start), path.size());
      if (slash > start) parts.push_back(path.substr(start, slash - start));
      start = slash + 1;
    }
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
  };
  std::string walked = !folderName.empty() && folderName[0] == '/' ? "/" : "";
  push(folderName);
  // Named as the file's folder, the one the user has to mend.
  auto failFolder = [&folderName](int error) {
    const std::string wanted =
        folderName.size() > 1 && folderName.back() == '/' ? folderName.substr(0, folderName.size() - 1) : folderName;
    throw EInOutError("Cannot create folder \"" + wanted + "\". " + std::strerror(error));
  };
  int links = 0;
  int looks = 0;  // a folder made and taken away again and again ends the walk
  while (!pending.empty()) {
    const std::string part = pending.back();
    pending.pop_back();
    if (part == ".") continue;
    const std::string candidate = Join(walked, part);
    struct stat info {};
    if (::lstat(candidate.c_str(), &info) != 0) {
      if (!make) return;
      if (errno != ENOENT) failFolder(errno);
      if (++looks > 10000) failFolder(EAGAIN);
      if (::mkdir(candidate.c_str(), 0777) != 0 && errno != EEXIST) failFolder(errno);
      pending.push_back(part);  // looked at again: what stands there now is judged
      continue;
    }
    if (S_ISLNK(info.st_mode)) {
      if (++links > kMaxLinks) Fail(fileName, nullptr, ELOOP);
      RefuseAPlantedLink(fileName, walked, candidate, info);
      std::string text;
      if (!ReadLink(candidate, static_cast<std::size_t>(info.st_size), text) || text.empty()) return;
      if (text[0] == '/') walked = "/";
      push(text);
      continue;
    }
    if (!S_ISDIR(info.st_mode)) {
      if (make) failFolder(ENOTDIR);
      return;
    }
    // What has been walked holds no link, so the kernel reads ".." after it
    // as the walk does.
    walked = candidate;
  }
}

// The target of a name, its every link judged by the guard. A relative
// link is read from its own folder, as the kernel reads it.
Target FindTarget(const std::string& fileName) {
  Target target;
  std::string name = fileName;
  bool throughLink = false;
  for (int links = 0; links <= kMaxLinks; ++links) {
    const std::string folder = PlaceOf(name).folder;
    WalkFolder(fileName, folder, false);
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0) {
      if (errno != ENOENT) Fail(fileName, nullptr, errno);
      return {name, false, {}, throughLink};
    }
    if (!S_ISLNK(info.st_mode)) return {name, true, info, throughLink};
    RefuseAPlantedLink(fileName, folder, name, info);
    std::string text;
    if (!ReadLink(name, static_cast<std::size_t>(info.st_size), text)) Fail(fileName, nullptr, errno);
    name = !text.empty() && text[0] == '/' ? text : folder + text;
    throughLink = true;
  }
  Fail(fileName, nullptr, ELOOP);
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

// The lock writers in place hold on the file itself, so that one writes it
// at a time and a reader finishing a journal never meets a live writer.
// Anyone who may read the file may lock it too, so the wait is bounded
// (some ten seconds): false when it is still held then. A file system
// without locks has nothing to wait for.
bool LockTheFile(int fd) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (Lock(fd, LOCK_EX | LOCK_NB)) return true;
    if (errno != EWOULDBLOCK) return true;
    ::usleep(10 * 1000);
  }
  return false;
}
constexpr const char* kLockedElsewhere = "It is locked by another program.";

// A name put in or taken out of a folder lasts only once the folder is
// flushed. Some file systems cannot flush a folder; the write goes on.
void SyncFolder(const Place& place) {
  const std::string folderName = place.folder.empty() ? "." : place.folder;
  const int fd = ::open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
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

// The journal of a write in place: a header line that names the file it is
// for and the length and checksum of what follows, then the new content.
std::uint64_t Checksum(std::uint64_t hash, const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {  // FNV-1a
    hash ^= static_cast<unsigned char>(data[i]);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}
constexpr std::uint64_t kChecksumStart = 0xcbf29ce484222325ULL;

std::string JournalHeader(const struct stat& file, std::string_view content) {
  char header[kMaxJournalHeader];
  std::snprintf(header, sizeof header, "%s %" PRIu64 " %" PRIu64 " %zu %016" PRIx64 "\n", kJournalMagic.data(),
                static_cast<std::uint64_t>(file.st_dev), static_cast<std::uint64_t>(file.st_ino), content.size(),
                Checksum(kChecksumStart, content.data(), content.size()));
  return header;
}

struct Journal {
  bool complete = false;
  std::uint64_t device = 0, inode = 0;
  off_t start = 0;   // of the content
  off_t length = 0;  // of the content
};

// What a journal holds: complete only when its header reads and the content
// after it has the length and checksum the header gives.
Journal ReadJournal(int fd, const struct stat& info) {
  Journal journal;
  char header[kMaxJournalHeader + 1] = {};
  const std::size_t size = std::min<std::size_t>(kMaxJournalHeader, static_cast<std::size_t>(info.st_size));
  if (!ReadAllAt(fd, header, size, 0)) return journal;
  const char* end = static_cast<const char*>(std::memchr(header, '\n', size));
  if (!end || std::string_view(header, kJournalMagic.size()) != kJournalMagic) return journal;
  std::uint64_t device = 0, inode = 0, checksum = 0;
  unsigned long long length = 0;
  int used = 0;
  if (std::sscanf(header + kJournalMagic.size(), " %" SCNu64 " %" SCNu64 " %llu %16" SCNx64 "%n", &device, &inode,
                  &length, &checksum, &used) != 4 ||
      header + kJournalMagic.size() + used != end)
    return journal;
  journal.start = static_cast<off_t>(end - header + 1);
  if (static_cast<unsigned long long>(info.st_size - journal.start) != length) return journal;
  journal.length = static_cast<off_t>(length);
  std::uint64_t hash = kChecksumStart;
  std::vector<char> buffer(64 * 1024);
  for (off_t at = 0; at < journal.length;) {
    const std::size_t piece = static_cast<std::size_t>(std::min<off_t>(journal.length - at, buffer.size()));
    if (!ReadAllAt(fd, buffer.data(), piece, journal.start + at)) return journal;
    hash = Checksum(hash, buffer.data(), piece);
    at += static_cast<off_t>(piece);
  }
  journal.device = device;
  journal.inode = inode;
  journal.complete = hash == checksum;
  return journal;
}

// The journal's content put in the file, which then ends where it ends.
bool ApplyJournal(int journalFd, const Journal& journal, int file) {
  std::vector<char> buffer(64 * 1024);
  for (off_t at = 0; at < journal.length;) {
    const std::size_t piece = static_cast<std::size_t>(std::min<off_t>(journal.length - at, buffer.size()));
    if (!ReadAllAt(journalFd, buffer.data(), piece, journal.start + at)) {
      if (errno == 0) errno = EIO;
      return false;
    }
    if (!WriteAllAt(file, std::string_view(buffer.data(), piece), at)) return false;
    at += static_cast<off_t>(piece);
  }
  return ::ftruncate(file, journal.length) == 0 && ::fsync(file) == 0;
}

// Removes the journal opened as fd, if it still stands under its name.
void RemoveJournal(const std::string& journalName, int fd) {
  struct stat opened {}, named {};
  if (::fstat(fd, &opened) == 0 && ::lstat(journalName.c_str(), &named) == 0 && SameFile(opened, named))
    ::unlink(journalName.c_str());
}

class Descriptor {
public:
  explicit Descriptor(int fd = -1) : FFd(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  int Get() const { return FFd; }
  void Reset(int fd) {
    if (FFd >= 0) ::close(FFd);
    FFd = fd;
  }

private:
  int FFd;
};

// Finishes the write in place that a killed writer left a journal of, under
// the lock writers in place hold on the file. Only a journal of this user
// is ever applied or removed: another could have been planted.
void FinishFromJournal(const std::string& fileName, const Target& target) {
  if (!target.exists || !S_ISREG(target.info.st_mode)) return;
  const Place place = PlaceOf(target.name);
  const std::string journalName = place.folder + AtomicJournalName(place.name);
  constexpr int kOpenJournal = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  struct stat standing {};
  if (::lstat(journalName.c_str(), &standing) != 0) return;  // the usual case
  if (!S_ISREG(standing.st_mode) || standing.st_uid != ::geteuid()) return;
  // Read and write where it may; read only to hold the lock and learn
  // whether there is anything to write.
  constexpr int kOpenFile = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  Descriptor file(::open(target.name.c_str(), O_RDWR | kOpenFile));
  const int writeError = file.Get() < 0 ? errno : 0;
  if (file.Get() < 0) file.Reset(::open(target.name.c_str(), O_RDONLY | kOpenFile));
  if (file.Get() < 0) return;  // the read that follows says why
  struct stat opened {};
  if (::fstat(file.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return;
  if (!LockTheFile(file.Get())) FailWith(fileName, &target, kLockedElsewhere);
  // Opened under the lock: a live writer may have just finished with it.
  Descriptor journalFd(::open(journalName.c_str(), kOpenJournal));
  if (journalFd.Get() < 0) return;
  struct stat info {};
  if (::fstat(journalFd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return;
  const Journal journal = ReadJournal(journalFd.Get(), info);
  if (journal.complete && journal.device == static_cast<std::uint64_t>(opened.st_dev) &&
      journal.inode == static_cast<std::uint64_t>(opened.st_ino)) {
    const int error = writeError != 0 ? writeError : ApplyJournal(journalFd.Get(), journal, file.Get()) ? 0 : errno;
    if (error != 0)
      FailWith(fileName, &target,
               std::string(std::strerror(error)) + ". An interrupted write left its new content in \"" + journalName +
                   "\".");
  }
  // Done with, cut short, or of a file that has since been replaced.
  RemoveJournal(journalName, journalFd.Get());
  SyncFolder(place);
}

// A file with several hard links is one file under several names: a rename
// would leave the other names on the old content, and the user who linked
// them wants them to stay one. It is written in place, which cannot be
// atomic, so only once the whole new content stands on the disk as the
// file's journal: a write that fails before, or finds no room for the file,
// leaves the file untouched, and a kill in the middle of the file leaves the
// journal, from which the next read or write finishes it.
void WriteThroughHardLinks(const std::string& fileName, const Target& target, const Place& place, int fd,
                           const std::string& temporary, std::string_view content) {
  // 0 for a file that turned out to be no regular one.
  auto failUntouched = [&](int error, const char* reason = nullptr) {
    ::unlink(temporary.c_str());
    ::close(fd);
    if (reason) FailWith(fileName, &target, reason);
    if (error == 0) FailNotRegular(fileName, &target);
    Fail(fileName, &target, error);
  };
  if (!WriteAll(fd, JournalHeader(target.info, content)) || !WriteAll(fd, content) || ::fsync(fd) != 0)
    failUntouched(errno);
  Step(AtomicWriteStep::JournalWritten);
  // O_NONBLOCK: a pipe put in its place meanwhile must not hold the write.
  const Descriptor opening(::open(target.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  const int file = opening.Get();
  if (file < 0) failUntouched(errno);
  struct stat opened {};
  if (::fstat(file, &opened) != 0) failUntouched(errno);
  if (!S_ISREG(opened.st_mode)) failUntouched(0);
  // The journal names the file that was looked at; another one put under
  // its name since is not written.
  if (!SameFile(opened, target.info)) failUntouched(0, "It was replaced while it was being written.");
  if (!LockTheFile(file)) failUntouched(0, kLockedElsewhere);
  // Room first, where the file system can reserve it: a full disk then
  // fails here, before a byte of the old content changes.
  const off_t size = static_cast<off_t>(content.size());
  if (size > 0 && ::fallocate(file, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP) failUntouched(errno);
  const std::string journalName = place.folder + AtomicJournalName(place.name);
  if (::rename(temporary.c_str(), journalName.c_str()) != 0) failUntouched(errno);
  SyncFolder(place);
  Step(AtomicWriteStep::JournalNamed);
  const std::size_t half = content.size() / 2;
  bool written = WriteAllAt(file, content.substr(0, half), 0);
  if (written) Step(AtomicWriteStep::HalfWritten);
  written = written && WriteAllAt(file, content.substr(half), static_cast<off_t>(half));
  if (written) Step(AtomicWriteStep::Written);
  written = written && ::ftruncate(file, size) == 0;
  if (written) Step(AtomicWriteStep::Truncated);
  written = written && ::fsync(file) == 0;
  if (written) Step(AtomicWriteStep::Synced);
  const int error = written ? 0 : errno;
  if (!written) {
    ::close(fd);  // the journal stays for the next read or write
    FailWith(fileName, &target,
             std::string(std::strerror(error)) + ". Its new content is kept in \"" + journalName +
                 "\" and is put in place when the file is next read or written.");
  }
  ::unlink(journalName.c_str());
  SyncFolder(place);
  Step(AtomicWriteStep::JournalRemoved);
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

std::string AtomicJournalName(std::string_view targetName) {
  // Its last seven characters never end in a temporary name's ".XXXXXX".
  return std::string(kTemporaryPrefix) + std::string(targetName) + std::string(kJournalSuffix);
}

void SetAtomicWriteHook(AtomicWriteHook hook) { stepHook = hook; }

void FinishInterruptedWrite(const std::string& fileName) {
  Target target;
  try {
    target = FindTarget(fileName);
  } catch (const EInOutError&) {
    return;
  }
  FinishFromJournal(fileName, target);
}

void WriteFileAtomically(const std::string& fileName, std::string_view content, MissingFolders folders) {
  const Target target = FindTarget(fileName);
  // A pipe, a device, a socket or a folder is never opened, and never
  // replaced by a file of the same name.
  if (target.exists && !S_ISREG(target.info.st_mode)) FailNotRegular(fileName, &target);
  const Place place = PlaceOf(target.name);
  if (!target.exists && folders == MissingFolders::Make) WalkFolder(fileName, place.folder, true);
  // A write in place that was killed is finished first: its journal names
  // the file, which a rename would take away.
  FinishFromJournal(fileName, target);
  std::string temporary;
  const int fd = MakeTemporary(place, temporary);
  if (fd < 0) Fail(fileName, &target, errno);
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
    Fail(fileName, &target, failure);
  }
  if (std::rename(temporary.c_str(), target.name.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(temporary.c_str());
    if (lockFd >= 0) ::close(lockFd);
    Fail(fileName, &target, renameError);
  }
  if (lockFd >= 0) ::close(lockFd);
  RemoveLeftovers(place);
}
