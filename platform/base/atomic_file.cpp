#include "platform/base/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/base/exception.h"

namespace {

constexpr std::string_view kTemporaryPrefix = ".#";
constexpr std::size_t kRandomLength = 6;  // mkstemp's "XXXXXX"
constexpr std::string_view kJournalSuffix = ".journal";
constexpr std::string_view kSetAsideSuffix = ".set-aside";
constexpr std::string_view kJournalMagic = "atomic-file-journal 2";
constexpr std::size_t kMaxJournalHeader = 192;

constexpr int kMaxLinks = 40;  // the kernel's own bound on a chain of links

AtomicWriteHook stepHook = nullptr;
AtomicFileLog logSink = nullptr;

void Step(AtomicWriteStep step) {
  if (stepHook) stepHook(step);
}

void Log(const std::string& line) {
  if (logSink)
    logSink(line);
  else
    std::cerr << line << '\n';
}

// What the caller was asked to do, which a failure names.
enum class Action { Read, Write };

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

[[noreturn]] void FailWith(const std::string& fileName, const Target* target, const std::string& reason,
                           Action action = Action::Write) {
  const char* cannot = action == Action::Read ? "Cannot read file " : "Cannot write file ";
  throw EInOutError(cannot + Named(fileName, target) + ". " + reason);
}

[[noreturn]] void Fail(const std::string& fileName, const Target* target, int error) {
  FailWith(fileName, target, std::strerror(error));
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

// Six characters of a temporary name's kind, for a name mkstemp does not make.
std::string RandomCharacters() {
  static constexpr char kCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 engine{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kCharacters - 2);
  std::string text(kRandomLength, ' ');
  for (char& c : text) c = kCharacters[pick(engine)];
  return text;
}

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
void WalkFolder(const std::string& fileName, const std::string& folderName, bool make,
                WriteAccess access = WriteAccess::Usual) {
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
      const mode_t mode = access == WriteAccess::OwnerOnly ? 0755 : 0777;
      if (::mkdir(candidate.c_str(), mode) != 0 && errno != EEXIST) failFolder(errno);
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

void GiveUsualMode(int fd, WriteAccess access) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, (access == WriteAccess::OwnerOnly ? 0644 : 0666) & ~mask);
}

bool Lock(int fd, int how) {
  int rc = 0;
  do rc = ::flock(fd, how); while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// The lock writers in place hold on the file itself, so that one writes it
// at a time and a reader finishing a journal never meets a live writer.
// Anyone who may read the file may lock it too, and hold it for good, while
// the caller may be a window that must go on answering: another writer of
// this program is given a moment to finish, and then the lock is refused
// (false). A file system without locks has nothing to wait for.
constexpr std::chrono::milliseconds kLockGrace{250};
bool LockTheFile(int fd) {
  const auto end = std::chrono::steady_clock::now() + kLockGrace;
  for (;;) {
    if (Lock(fd, LOCK_EX | LOCK_NB)) return true;
    if (errno != EWOULDBLOCK) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    ::usleep(5 * 1000);
  }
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

// The journal of a write in place: a header line that names the file it is
// for, the lengths of the new content and of the old, the size of a piece
// and the checksum of all that follows it; then the new content, and the
// checksum of each piece of the old content (8 bytes, lowest first).
std::uint64_t Checksum(std::uint64_t hash, const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {  // FNV-1a
    hash ^= static_cast<unsigned char>(data[i]);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}
constexpr std::uint64_t kChecksumStart = 0xcbf29ce484222325ULL;
constexpr std::size_t kSumSize = 8;

// The file is written in place a piece at a time, each piece in a call of
// its own that lies within one page, which a kill does not split: what an
// interrupted write leaves is, piece by piece, the old content or the new.
// Pieces end at every multiple of the piece size and where the old content
// or the new ends.
constexpr off_t kPiece = 4096;
constexpr off_t kLargestPiece = 1 << 20;
constexpr std::uint64_t kLargestLength = std::uint64_t{1} << 56;

off_t NextCut(off_t at, off_t piece, off_t oldLength, off_t newLength) {
  off_t next = (at / piece + 1) * piece;
  if (oldLength > at) next = std::min(next, oldLength);
  if (newLength > at) next = std::min(next, newLength);
  return next;
}

// How many pieces the old content is cut into.
off_t OldPieces(off_t piece, off_t oldLength, off_t newLength) {
  off_t count = (oldLength + piece - 1) / piece;
  if (newLength > 0 && newLength < oldLength && newLength % piece != 0) ++count;
  return count;
}

std::string JournalHeader(const struct stat& file, off_t newLength, off_t oldLength, std::uint64_t checksum) {
  // Every number at its full width, so that the header's length is known
  // before its checksum is.
  char header[kMaxJournalHeader];
  std::snprintf(header, sizeof header,
                "%s %020" PRIu64 " %020" PRIu64 " %020" PRIu64 " %020" PRIu64 " %020" PRIu64 " %016" PRIx64 "\n",
                kJournalMagic.data(), static_cast<std::uint64_t>(file.st_dev), static_cast<std::uint64_t>(file.st_ino),
                static_cast<std::uint64_t>(newLength), static_cast<std::uint64_t>(oldLength),
                static_cast<std::uint64_t>(kPiece), checksum);
  return header;
}

void PutSum(std::string& sums, std::uint64_t sum) {
  for (std::size_t i = 0; i < kSumSize; ++i) sums.push_back(static_cast<char>(sum >> (8 * i)));
}

std::uint64_t GetSum(const char* bytes) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < kSumSize; ++i) sum |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  return sum;
}

enum class JournalWrite { Done, Failed, FileChanged };

// Writes the journal of putting content in place of the file's old content
// (read from the file, which the caller holds locked), and makes it durable.
// Failed leaves errno set.
JournalWrite WriteJournal(int journal, int file, const struct stat& old, std::string_view content) {
  const off_t newLength = static_cast<off_t>(content.size());
  const off_t oldLength = old.st_size;
  const off_t start = static_cast<off_t>(JournalHeader(old, newLength, oldLength, 0).size());
  if (!WriteAllAt(journal, content, start)) return JournalWrite::Failed;
  std::uint64_t checksum = Checksum(kChecksumStart, content.data(), content.size());
  std::vector<char> piece(kPiece);
  std::string sums;
  off_t at = start + newLength;
  for (off_t from = 0; from < oldLength;) {
    const off_t to = NextCut(from, kPiece, oldLength, newLength);
    const std::size_t size = static_cast<std::size_t>(to - from);
    if (!ReadAllAt(file, piece.data(), size, from)) return errno == 0 ? JournalWrite::FileChanged : JournalWrite::Failed;
    PutSum(sums, Checksum(kChecksumStart, piece.data(), size));
    from = to;
    if (sums.size() >= 64 * 1024 || from == oldLength) {
      if (!WriteAllAt(journal, sums, at)) return JournalWrite::Failed;
      checksum = Checksum(checksum, sums.data(), sums.size());
      at += static_cast<off_t>(sums.size());
      sums.clear();
    }
  }
  if (!WriteAllAt(journal, JournalHeader(old, newLength, oldLength, checksum), 0) || ::fsync(journal) != 0)
    return JournalWrite::Failed;
  return JournalWrite::Done;
}

struct Journal {
  bool complete = false;
  std::uint64_t device = 0, inode = 0;
  off_t start = 0;   // of the new content
  off_t length = 0;  // of the new content
  off_t oldLength = 0;
  off_t piece = kPiece;
  off_t Sums() const { return start + length; }
};

// What a journal holds: complete only when its header reads and what
// follows it has the size and checksum the header gives.
Journal ReadJournal(int fd, const struct stat& info) {
  Journal journal;
  char header[kMaxJournalHeader + 1] = {};
  const std::size_t size = std::min<std::size_t>(kMaxJournalHeader, static_cast<std::size_t>(info.st_size));
  if (!ReadAllAt(fd, header, size, 0)) return journal;
  const char* end = static_cast<const char*>(std::memchr(header, '\n', size));
  if (!end || std::string_view(header, kJournalMagic.size()) != kJournalMagic) return journal;
  std::uint64_t device = 0, inode = 0, length = 0, oldLength = 0, piece = 0, checksum = 0;
  int used = 0;
  if (std::sscanf(header + kJournalMagic.size(),
                  " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %16" SCNx64 "%n", &device, &inode,
                  &length, &oldLength, &piece, &checksum, &used) != 6 ||
      header + kJournalMagic.size() + used != end)
    return journal;
  if (length > kLargestLength || oldLength > kLargestLength || piece == 0 ||
      piece > static_cast<std::uint64_t>(kLargestPiece))
    return journal;
  journal.start = static_cast<off_t>(end - header + 1);
  journal.length = static_cast<off_t>(length);
  journal.oldLength = static_cast<off_t>(oldLength);
  journal.piece = static_cast<off_t>(piece);
  const off_t sums = OldPieces(journal.piece, journal.oldLength, journal.length) * static_cast<off_t>(kSumSize);
  if (info.st_size != journal.Sums() + sums) return journal;
  std::uint64_t hash = kChecksumStart;
  std::vector<char> buffer(64 * 1024);
  for (off_t at = journal.start; at < info.st_size;) {
    const std::size_t part = static_cast<std::size_t>(std::min<off_t>(info.st_size - at, buffer.size()));
    if (!ReadAllAt(fd, buffer.data(), part, at)) return journal;
    hash = Checksum(hash, buffer.data(), part);
    at += static_cast<off_t>(part);
  }
  journal.device = device;
  journal.inode = inode;
  journal.complete = hash == checksum;
  return journal;
}

// Whether the file, of that length, holds what the journal's write could
// have left in it: every piece the old content's or the new one's, and a
// length that the write passes through (the old, the new, or the end of a
// piece between them while the file grows). A change made since is not.
bool LeftByTheWrite(int journalFd, const Journal& journal, int file, off_t length) {
  const bool growing = journal.oldLength < length && length < journal.length && length % journal.piece == 0;
  if (length != journal.oldLength && length != journal.length && !growing) return false;
  std::vector<char> held(static_cast<std::size_t>(journal.piece)), fresh(held.size());
  char sum[kSumSize];
  off_t sumAt = journal.Sums();
  for (off_t at = 0; at < length;) {
    const off_t next = NextCut(at, journal.piece, journal.oldLength, journal.length);
    const std::size_t size = static_cast<std::size_t>(next - at);
    if (!ReadAllAt(file, held.data(), size, at)) return false;
    bool fits = next <= journal.length && ReadAllAt(journalFd, fresh.data(), size, journal.start + at) &&
                std::memcmp(held.data(), fresh.data(), size) == 0;
    if (next <= journal.oldLength) {
      if (!fits)
        fits = ReadAllAt(journalFd, sum, kSumSize, sumAt) &&
               GetSum(sum) == Checksum(kChecksumStart, held.data(), size);
      sumAt += static_cast<off_t>(kSumSize);
    }
    if (!fits) return false;
    at = next;
  }
  return true;
}

// The journal's new content put in the file a piece at a time, as the
// write does (a kill again leaves what the journal fits), which then ends
// where it ends.
bool ApplyJournal(int journalFd, const Journal& journal, int file) {
  std::vector<char> buffer(static_cast<std::size_t>(journal.piece));
  for (off_t at = 0; at < journal.length;) {
    const off_t next = NextCut(at, journal.piece, journal.oldLength, journal.length);
    const std::size_t size = static_cast<std::size_t>(next - at);
    if (!ReadAllAt(journalFd, buffer.data(), size, journal.start + at)) {
      if (errno == 0) errno = EIO;
      return false;
    }
    if (!WriteAllAt(file, std::string_view(buffer.data(), size), at)) return false;
    at = next;
  }
  return ::ftruncate(file, journal.length) == 0 && ::fsync(file) == 0;
}

// Whether the name is still the file opened as fd.
bool StillNamed(const std::string& name, int fd) {
  struct stat opened {}, named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(name.c_str(), &named) == 0 && SameFile(opened, named);
}

// Removes the journal opened as fd, if it still stands under its name.
void RemoveJournal(const std::string& journalName, int fd) {
  if (StillNamed(journalName, fd)) ::unlink(journalName.c_str());
}

// The journal's stem, ".#3dclient.ini.Ab12Cd", for the random part given.
std::string JournalStem(const Place& place, const std::string& random) {
  return place.folder + std::string(kTemporaryPrefix) + place.name + "." + random;
}

// Gives the journal written under the temporary name the journal's name: a
// name of its own, so that nothing another user put in the folder stands in
// its way. A link never replaces what stands under its new name.
bool NameTheJournal(const Place& place, const std::string& temporary, std::string& journalName) {
  std::string random = temporary.substr(temporary.size() - kRandomLength);
  for (int attempt = 0; attempt < 16; ++attempt) {
    journalName = JournalStem(place, random) + std::string(kJournalSuffix);
    if (::link(temporary.c_str(), journalName.c_str()) == 0) {
      ::unlink(temporary.c_str());
      return true;
    }
    if (errno != EEXIST) return false;
    random = RandomCharacters();
  }
  return false;
}

// A journal that no longer fits its file keeps the new content under a
// name that is no journal's, where no read or write applies it; its name,
// or empty (errno set) where it could not be moved.
std::string SetAside(const std::string& journalName, int fd) {
  if (!StillNamed(journalName, fd)) {
    errno = ENOENT;
    return {};
  }
  const std::string stem = journalName.substr(0, journalName.size() - kJournalSuffix.size());
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string aside = stem + (attempt == 0 ? "" : "." + RandomCharacters()) + std::string(kSetAsideSuffix);
    if (::link(journalName.c_str(), aside.c_str()) == 0) {
      ::unlink(journalName.c_str());
      return aside;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

// The names in the target's folder that may be its journals and are this
// user's regular files, with their folder; another user's are never read.
std::vector<std::string> OwnJournals(const Place& place) {
  std::vector<std::string> names;
  const std::string folderName = place.folder.empty() ? "." : place.folder;
  DIR* folder = ::opendir(folderName.c_str());
  if (!folder) return names;
  while (const dirent* entry = ::readdir(folder)) {
    if (!IsAtomicJournalName(entry->d_name, place.name)) continue;
    struct stat info {};
    if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == ::geteuid())
      names.push_back(place.folder + entry->d_name);
  }
  ::closedir(folder);
  return names;
}

// Finishes the writes in place that killed writers left journals of, under
// the lock writers in place hold on the file: a journal is applied only to
// the file as its write could have left it; one of a file changed or
// replaced since is set aside, the file kept as it is, and logged; one cut
// short or damaged is removed. Only a journal of this user is ever touched
// (another could have been planted), and none a live writer still holds.
void FinishFromJournal(const std::string& fileName, const Target& target, Action action) {
  if (!target.exists || !S_ISREG(target.info.st_mode)) return;
  const Place place = PlaceOf(target.name);
  if (OwnJournals(place).empty()) return;  // the usual case: nothing is locked
  // Read and write where it may; read only to hold the lock and learn
  // whether there is anything to write.
  constexpr int kOpenFile = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  Descriptor file(::open(target.name.c_str(), O_RDWR | kOpenFile));
  const int writeError = file.Get() < 0 ? errno : 0;
  if (file.Get() < 0) file.Reset(::open(target.name.c_str(), O_RDONLY | kOpenFile));
  if (file.Get() < 0) return;  // the read that follows says why
  struct stat opened {};
  if (::fstat(file.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return;
  if (!LockTheFile(file.Get())) FailWith(fileName, &target, kLockedElsewhere, action);
  bool changed = false;
  // Looked for again under the lock: a live writer may have just finished.
  for (const std::string& journalName : OwnJournals(place)) {
    Descriptor journalFd(::open(journalName.c_str(), O_RDONLY | kOpenFile));
    if (journalFd.Get() < 0) continue;
    struct stat info {};
    if (::fstat(journalFd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    // A live writer holds its journal locked: one of a file put in this
    // one's place since it was looked at.
    if (!Lock(journalFd.Get(), LOCK_EX | LOCK_NB) && errno == EWOULDBLOCK) continue;
    const Journal journal = ReadJournal(journalFd.Get(), info);
    changed = true;
    if (!journal.complete) {
      RemoveJournal(journalName, journalFd.Get());
      Log("\"" + journalName + "\", the journal of an interrupted write of \"" + target.name +
          "\", is incomplete and was removed.");
      continue;
    }
    struct stat now {};
    const bool ofThisFile = journal.device == static_cast<std::uint64_t>(opened.st_dev) &&
                            journal.inode == static_cast<std::uint64_t>(opened.st_ino);
    if (!ofThisFile || ::fstat(file.Get(), &now) != 0 ||
        !LeftByTheWrite(journalFd.Get(), journal, file.Get(), now.st_size)) {
      const std::string aside = SetAside(journalName, journalFd.Get());
      const std::string what = ofThisFile ? "changed" : "been replaced";
      Log("\"" + target.name + "\" has " + what + " since a write of it was interrupted, and is kept as it is; " +
          (aside.empty() ? "the write's journal \"" + journalName + "\" could not be set aside: " + std::strerror(errno)
                         : "the write's journal is set aside as \"" + aside + "\"") +
          ".");
      continue;
    }
    const int error = writeError != 0 ? writeError : ApplyJournal(journalFd.Get(), journal, file.Get()) ? 0 : errno;
    if (error != 0)
      FailWith(fileName, &target,
               std::string(std::strerror(error)) + ". An interrupted write left its new content in \"" + journalName +
                   "\".",
               action);
    RemoveJournal(journalName, journalFd.Get());
  }
  if (changed) SyncFolder(place);
}

// A file with several hard links is one file under several names: a rename
// would leave the other names on the old content, and the user who linked
// them wants them to stay one. It is written in place, which cannot be
// atomic, so only once the whole new content stands on the disk as the
// file's journal, with what tells the old content's pieces: a write that
// fails before, or finds no room for the file, leaves the file untouched,
// and a kill in the middle of the file leaves the journal, from which the
// next read or write finishes it.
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
  constexpr const char* kReplaced = "It was replaced while it was being written.";
  // Read as well: the journal tells the old content's pieces. O_NONBLOCK: a
  // pipe put in its place meanwhile must not hold the write.
  const Descriptor opening(::open(target.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  const int file = opening.Get();
  if (file < 0) failUntouched(errno);
  struct stat opened {};
  if (::fstat(file, &opened) != 0) failUntouched(errno);
  if (!S_ISREG(opened.st_mode)) failUntouched(0);
  // The journal names the file that was looked at; another one put under
  // its name since is not written.
  if (!SameFile(opened, target.info)) failUntouched(0, kReplaced);
  if (!LockTheFile(file)) failUntouched(0, kLockedElsewhere);
  struct stat old {};
  if (::fstat(file, &old) != 0) failUntouched(errno);
  switch (WriteJournal(fd, file, old, content)) {
    case JournalWrite::Done:
      break;
    case JournalWrite::Failed:
      failUntouched(errno != 0 ? errno : EIO);
      break;
    case JournalWrite::FileChanged:
      failUntouched(0, "It changed while it was being written.");
      break;
  }
  Step(AtomicWriteStep::JournalWritten);
  if (!StillNamed(target.name, file)) failUntouched(0, kReplaced);
  // Room first, where the file system can reserve it: a full disk then
  // fails here, before a byte of the old content changes.
  const off_t size = static_cast<off_t>(content.size());
  if (size > 0 && ::fallocate(file, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP) failUntouched(errno);
  std::string journalName;
  if (!NameTheJournal(place, temporary, journalName)) failUntouched(errno);
  SyncFolder(place);
  Step(AtomicWriteStep::JournalNamed);
  const off_t half = size / 2;
  bool halfWritten = false;
  bool written = true;
  for (off_t at = 0; written && at < size;) {
    const off_t next = NextCut(at, kPiece, old.st_size, size);
    written = WriteAllAt(file, content.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(next - at)), at);
    at = next;
    if (written && !halfWritten && at >= half) {
      halfWritten = true;
      Step(AtomicWriteStep::HalfWritten);
    }
  }
  if (written && !halfWritten) Step(AtomicWriteStep::HalfWritten);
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

bool IsAtomicJournalName(std::string_view name, std::string_view targetName) {
  // A temporary name and its suffix; ".journal" never ends a temporary
  // name, as its last seven characters are no ".XXXXXX".
  if (name.size() < kJournalSuffix.size() || name.substr(name.size() - kJournalSuffix.size()) != kJournalSuffix)
    return false;
  return IsAtomicTemporaryName(name.substr(0, name.size() - kJournalSuffix.size()), targetName);
}

void SetAtomicWriteHook(AtomicWriteHook hook) { stepHook = hook; }

void SetAtomicFileLog(AtomicFileLog log) { logSink = log; }

void FinishInterruptedWrite(const std::string& fileName) {
  Target target;
  try {
    target = FindTarget(fileName);
  } catch (const EInOutError&) {
    return;
  }
  FinishFromJournal(fileName, target, Action::Read);
}

void MakeFoldersOf(const std::string& fileName, WriteAccess access) {
  const Target target = FindTarget(fileName);
  if (!target.exists) WalkFolder(fileName, PlaceOf(target.name).folder, true, access);
}

void WriteFileAtomically(const std::string& fileName, std::string_view content, WriteAccess access) {
  const Target target = FindTarget(fileName);
  // A pipe, a device, a socket or a folder is never opened, and never
  // replaced by a file of the same name.
  if (target.exists && !S_ISREG(target.info.st_mode)) FailNotRegular(fileName, &target);
  const Place place = PlaceOf(target.name);
  // A write in place that was killed is finished first: its journal names
  // the file, which a rename would take away.
  FinishFromJournal(fileName, target, Action::Write);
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
    GiveUsualMode(fd, access);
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
