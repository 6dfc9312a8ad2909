// Files replaced whole, and what writers that were killed leave behind.

#include "platform/base/atomic_file.h"

#include "platform/base/exception.h"
#include "tests/support/file_powers.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class AtomicFolder : public ScratchFolderTest {
protected:
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      if (IsAtomicTemporaryName(entry.path().filename().string(), "3dclient.ini"))
        names.push_back(entry.path().filename().string());
    return names;
  }
  // A writer of the file killed in the middle of its write, as on a crash:
  // the file size limit stops it with SIGXFSZ.
  void KillAWriter(const std::string& content) {
    auto writeAndDie = [&] {
      std::signal(SIGXFSZ, SIG_DFL);
      rlimit limit{};
      limit.rlim_cur = limit.rlim_max = 1024;
      setrlimit(RLIMIT_FSIZE, &limit);
      WriteFileAtomically(File("3dclient.ini"), content);
      std::exit(0);
    };
    EXPECT_EXIT(writeAndDie(), ::testing::KilledBySignal(SIGXFSZ), "");
  }
};

// A writer stopped after a step of its write in place, as a kill would.
AtomicWriteStep stopAt = AtomicWriteStep::JournalWritten;
constexpr int kStopped = 7;
void ExitAtTheStep(AtomicWriteStep step) {
  if (step == stopAt) std::_Exit(kStopped);
}

TEST(AtomicFile, TemporaryNamesAreTheTargetsOwn) {
  struct Case {
    const char* name;
    bool temporary;
  } cases[] = {
      {".#3dclient.ini.Ab12Cd", true},  {".#3dclient.ini.000000", true}, {"3dclient.ini.Ab12Cd", false},
      {"3dclient.ini.backup", false},   {".#3dclient.ini.Ab12C", false}, {".#3dclient.ini.Ab12Cd7", false},
      {".#3dclient.ini.Ab-2Cd", false}, {".#3dclient.iniXAb12Cd", false}, {".#other.ini.Ab12Cd", false},
      {"#3dclient.ini.Ab12Cd", false},  {".#3dclient.ini", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsAtomicTemporaryName(c.name, "3dclient.ini"), c.temporary) << c.name;
  // The journal holds the only whole new content while the file is written
  // in place: no cleaner takes it for a leftover.
  EXPECT_EQ(AtomicJournalName("3dclient.ini"), ".#3dclient.ini.journal");
  EXPECT_FALSE(IsAtomicTemporaryName(AtomicJournalName("3dclient.ini"), "3dclient.ini"));
  EXPECT_FALSE(IsAtomicTemporaryName(AtomicJournalName("3dclient.ini"), "3dclient.ini.j"));
}

TEST_F(AtomicFolder, AKilledWritersLeftoversGoWithTheNextWriteThatPutsTheFileInPlace) {
  std::ofstream(File("3dclient.ini"), std::ios::binary) << "[s]\nk=old\n";
  const std::string large(4096, 'n');
  for (int kill = 0; kill < 3; ++kill) KillAWriter(large);
  EXPECT_EQ(Read(File("3dclient.ini")), "[s]\nk=old\n");
  ASSERT_EQ(Leftovers().size(), 3u) << "the killed writers left nothing to clear";
  for (const std::string& name : Leftovers()) EXPECT_EQ(fs::file_size(folder / name), 1024u);

  // A write that fails leaves them: nothing is removed before the new file is in place.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limit{1024, saved.rlim_max};
  setrlimit(RLIMIT_FSIZE, &limit);
  EXPECT_THROW(WriteFileAtomically(File("3dclient.ini"), large), EInOutError);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(Leftovers().size(), 3u);

  WriteFileAtomically(File("3dclient.ini"), "[s]\nk=new\n");
  EXPECT_EQ(Read(File("3dclient.ini")), "[s]\nk=new\n");
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(AtomicFolder, OnlyTheTargetsUnheldTemporaryFilesOfThisUserAreRemoved) {
  enum Kind { Plain, HeldByALiveWriter, Link, Folder, AnotherUsers };
  struct Case {
    const char* name;
    Kind kind;
    bool removed;
  } cases[] = {
      {".#3dclient.ini.Ab12Cd", Plain, true},
      {".#3dclient.ini.Held01", HeldByALiveWriter, false},
      {".#3dclient.ini.Link01", Link, false},
      {".#3dclient.ini.Fold01", Folder, false},
      {".#3dclient.ini.Other1", AnotherUsers, false},
      {"3dclient.ini.Ab12Cd", Plain, false},  // another program's pattern
      {"3dclient.ini.backup", Plain, false},
      {".#3dclient.ini.Ab12C", Plain, false},
      {".#keys.ini.Ab12Cd", Plain, false},
  };
  std::ofstream(File("linked.txt")) << "kept";
  std::vector<int> held;
  for (const Case& c : cases) {
    const std::string path = File(c.name);
    switch (c.kind) {
      case Plain:
      case AnotherUsers:
        std::ofstream(path) << "left";
        break;
      case HeldByALiveWriter: {
        std::ofstream(path) << "being written";
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        held.push_back(fd);
        break;
      }
      case Link:
        fs::create_symlink(File("linked.txt"), path);
        break;
      case Folder:
        fs::create_directory(path);
        break;
    }
  }
  const bool otherUser = ::chown(File(".#3dclient.ini.Other1").c_str(), 65534, 65534) == 0;

  WriteFileAtomically(File("3dclient.ini"), "[s]\nk=1\n");
  for (const Case& c : cases) {
    if (c.kind == AnotherUsers && !otherUser) continue;  // only root can give a file away
    EXPECT_EQ(!fs::exists(fs::symlink_status(File(c.name))), c.removed) << c.name;
  }
  EXPECT_EQ(Read(File("linked.txt")), "kept");
  EXPECT_EQ(Read(File("3dclient.ini")), "[s]\nk=1\n");
  for (int fd : held) ::close(fd);
}

// What a name stands for is what gets written: the end of a chain of links,
// one file under all its hard links, the owner and mode it had; what is no
// regular file is refused, never opened and never replaced.
TEST_F(AtomicFolder, AWriteGoesToWhatTheNameStandsForAndRefusesWhatIsNoFile) {
  enum Kind { Link, Chain, Dangling, Loop, AnotherOwner, ModeKept, HardLink, HardLinkOnAFullDisk, Fifo, LinkToFifo, Folder };
  struct Case {
    const char* name;
    Kind kind;
    const char* holder;     // the file that holds the new content; null where the write fails
    fs::file_type written;  // what the name written is afterwards
    std::string failure;    // the end of the message where the write fails
    const char* through;    // the file a failing write through a link names too
  } cases[] = {
      {"link", Link, "real.txt", fs::file_type::symlink, "", nullptr},
      {"chain of relative links through a folder", Chain, "real.txt", fs::file_type::symlink, "", nullptr},
      {"dangling link", Dangling, "real.txt", fs::file_type::symlink, "", nullptr},
      {"loop of links", Loop, nullptr, fs::file_type::symlink, std::strerror(ELOOP), nullptr},
      {"file of another owner", AnotherOwner, "log.txt", fs::file_type::regular, "", nullptr},
      {"mode through a link", ModeKept, "real.txt", fs::file_type::symlink, "", nullptr},
      {"hard link", HardLink, "other.txt", fs::file_type::regular, "", nullptr},
      {"hard link on a full disk", HardLinkOnAFullDisk, nullptr, fs::file_type::regular, std::strerror(EFBIG), nullptr},
      {"pipe", Fifo, nullptr, fs::file_type::fifo, "It is not a regular file.", nullptr},
      {"link to a pipe", LinkToFifo, nullptr, fs::file_type::symlink, "It is not a regular file.", "real.txt"},
      {"folder", Folder, nullptr, fs::file_type::directory, "It is not a regular file.", nullptr},
  };
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const std::string content = "new\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.kind == AnotherOwner && ::geteuid() != 0) {
      std::cout << "[   NOTE   ] \"" << c.name << "\" not tried: only root can give a file to another user\n";
      continue;
    }
    const fs::path place = folder / c.name;
    fs::create_directory(place);
    auto at = [&](const char* name) { return (place / name).string(); };
    int reader = -1;
    switch (c.kind) {
      case Link:
        Write(at("real.txt"), "old");
        fs::create_symlink(at("real.txt"), at("log.txt"));
        break;
      case Chain:
        Write(at("real.txt"), "old");
        fs::create_directory(at("links"));
        fs::create_symlink("../real.txt", at("links/middle.txt"));
        fs::create_symlink("links/middle.txt", at("log.txt"));
        break;
      case Dangling:
        fs::create_symlink("real.txt", at("log.txt"));
        break;
      case Loop:
        fs::create_symlink("loop.txt", at("log.txt"));
        fs::create_symlink("log.txt", at("loop.txt"));
        break;
      case AnotherOwner:
        Write(at("log.txt"), "old");
        ASSERT_EQ(::chown(at("log.txt").c_str(), 65534, 65534), 0);
        fs::permissions(at("log.txt"), fs::perms(0640));
        break;
      case ModeKept:
        Write(at("real.txt"), "old");
        fs::permissions(at("real.txt"), fs::perms(0604));
        fs::create_symlink("real.txt", at("log.txt"));
        break;
      case HardLink:
      case HardLinkOnAFullDisk:
        Write(at("log.txt"), "old");
        fs::create_hard_link(at("log.txt"), at("other.txt"));
        break;
      case Fifo:
        ASSERT_EQ(::mkfifo(at("log.txt").c_str(), 0600), 0);
        break;
      case LinkToFifo:
        ASSERT_EQ(::mkfifo(at("real.txt").c_str(), 0600), 0);
        fs::create_symlink("real.txt", at("log.txt"));
        break;
      case Folder:
        fs::create_directory(at("log.txt"));
        break;
    }
    // A reader on the pipe: a writer that opened it would not wait, and what
    // it wrote would show.
    if (c.kind == Fifo || c.kind == LinkToFifo) reader = ::open(at("log.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    if (c.kind == HardLinkOnAFullDisk) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{2, saved.rlim_max};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::string failure;
    try {
      WriteFileAtomically(at("log.txt"), content);
    } catch (const EInOutError& e) {
      failure = e.Message();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);

    if (c.holder) {
      EXPECT_EQ(failure, "");
      EXPECT_EQ(Read(at(c.holder)), content);
    } else {
      const std::string through = c.through ? " (a link to \"" + at(c.through) + "\")" : "";
      EXPECT_EQ(failure, "Cannot write file \"" + at("log.txt") + "\"" + through + ". " + c.failure);
    }
    EXPECT_EQ(fs::symlink_status(at("log.txt")).type(), c.written);
    struct stat info {};
    switch (c.kind) {
      case Dangling:
        EXPECT_EQ(::stat(at("real.txt").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
        break;
      case AnotherOwner:
        EXPECT_EQ(::stat(at("log.txt").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, 65534u);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        break;
      case ModeKept:
        EXPECT_EQ(::stat(at("real.txt").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0604u);
        break;
      case HardLink:
        EXPECT_EQ(Read(at("log.txt")), content);
        EXPECT_TRUE(fs::equivalent(at("log.txt"), at("other.txt")));
        EXPECT_EQ(fs::hard_link_count(at("log.txt")), 2u);
        break;
      case HardLinkOnAFullDisk:
        EXPECT_EQ(Read(at("log.txt")), "old");
        EXPECT_EQ(Read(at("other.txt")), "old");
        EXPECT_EQ(fs::hard_link_count(at("log.txt")), 2u);
        break;
      case Fifo:
      case LinkToFifo: {
        char byte = 0;
        EXPECT_LE(::read(reader, &byte, 1), 0) << "the pipe was written";
        ::close(reader);
        break;
      }
      default:
        break;
    }
    for (const auto& entry : fs::recursive_directory_iterator(place)) {
      EXPECT_NE(entry.path().filename().string().substr(0, 2), ".#") << entry.path();
    }
  }
}

// A sticky folder everyone may write to, as /tmp, with links another user
// planted in it: only a link of this user or of the folder's owner is
// followed, at every link of the chain and of the folders on the way, as
// the kernel's guard for such folders would follow it.
TEST_F(AtomicFolder, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a link another user's";
  struct Link {
    const char* name;  // in the shared folder
    const char* text;
    uid_t owner;
  };
  const uid_t me = ::geteuid();
  struct Case {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    std::vector<Link> links;
    const char* written;  // in the shared folder
    const char* refused;  // the link refused, or null where the write goes through
  } cases[] = {
      {"a planted link to a private file", 01777, me, {{"pane.txt", "../private.txt", kAnotherUser}}, "pane.txt",
       "pane.txt"},
      {"a planted dangling link", 01777, me, {{"pane.txt", "../made.txt", kAnotherUser}}, "pane.txt", "pane.txt"},
      {"a planted link behind one's own",
       01777,
       me,
       {{"pane.txt", "planted.txt", me}, {"planted.txt", "../private.txt", kAnotherUser}},
       "pane.txt",
       "planted.txt"},
      {"a planted link to a folder on the way", 01777, me, {{"notes", "../vault", kAnotherUser}}, "notes/pane.txt",
       "notes"},
      {"one's own link", 01777, me, {{"pane.txt", "../private.txt", me}}, "pane.txt", nullptr},
      {"a link of the folder's owner", 01777, kAnotherUser, {{"pane.txt", "../private.txt", kAnotherUser}}, "pane.txt",
       nullptr},
      {"another user's link in a folder that is not sticky", 0777, me, {{"pane.txt", "../private.txt", kAnotherUser}},
       "pane.txt", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path place = folder / c.name;
    const fs::path shared = place / "shared";
    fs::create_directories(shared);
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
    Write((place / "private.txt").string(), "secret");
    ASSERT_EQ(::chmod((place / "private.txt").c_str(), 0600), 0);
    fs::create_directory(place / "vault");
    for (const Link& link : c.links) {
      fs::create_symlink(link.text, shared / link.name);
      ASSERT_EQ(::lchown((shared / link.name).c_str(), link.owner, link.owner), 0);
    }
    const std::string written = (shared / c.written).string();
    std::string failure;
    try {
      WriteFileAtomically(written, "pane");
    } catch (const EInOutError& e) {
      failure = e.Message();
    }
    if (c.refused) {
      const std::string start = "Cannot write file \"" + written + "\". ";
      const std::string end = " is a link that another user made in the shared folder";
      EXPECT_EQ(failure.substr(0, start.size()), start);
      const std::string who =
          std::string(c.refused) == c.written ? "It" : "/shared/" + std::string(c.refused) + "\"";
      EXPECT_NE(failure.find(who + end), std::string::npos) << failure;
      EXPECT_EQ(Read((place / "private.txt").string()), "secret");
      EXPECT_FALSE(fs::exists(place / "made.txt"));
      EXPECT_TRUE(fs::is_empty(place / "vault"));
    } else {
      EXPECT_EQ(failure, "");
      EXPECT_EQ(Read((place / "private.txt").string()), "pane");
      EXPECT_TRUE(fs::is_symlink(shared / "pane.txt"));
    }
    for (const auto& entry : fs::directory_iterator(shared))
      EXPECT_NE(entry.path().filename().string().substr(0, 2), ".#") << entry.path();
  }
}

// A write that fails through a link names the link the user gave and the
// file it failed on. The file lies in a folder read-only to its owner, and
// the writer gives up root's power to write past that.
TEST_F(AtomicFolder, AFailedWriteThroughALinkNamesTheLinkAndTheFile) {
  fs::create_directory(folder / "readonly");
  Write(File("readonly/real.txt"), "old");
  fs::create_symlink("readonly/real.txt", File("link.txt"));
  fs::create_symlink("link.txt", File("chain.txt"));
  fs::create_symlink(File("readonly/real.txt"), File("absolute.txt"));
  ASSERT_EQ(::chmod(File("readonly").c_str(), 0555), 0);
  struct Case {
    const char* written;
    bool throughLink;
  } cases[] = {{"readonly/real.txt", false}, {"link.txt", true}, {"chain.txt", true}, {"absolute.txt", true}};
  for (const Case& c : cases) {
    const std::string expected = "Cannot write file \"" + File(c.written) + "\"" +
                                 (c.throughLink ? " (a link to \"" + File("readonly/real.txt") + "\")" : "") + ". " +
                                 std::strerror(EACCES);
    auto writeAndTell = [&] {
      if (!DropPowerToWritePastModes()) std::_Exit(3);
      try {
        WriteFileAtomically(File(c.written), "new");
      } catch (const EInOutError& e) {
        if (e.Message() == expected) std::_Exit(0);
        std::fprintf(stderr, "said: %s\n", e.what());
        std::_Exit(1);
      }
      std::_Exit(2);
    };
    EXPECT_EXIT(writeAndTell(), ::testing::ExitedWithCode(0), "") << c.written;
  }
  ::chmod(File("readonly").c_str(), 0755);
  EXPECT_EQ(Read(File("readonly/real.txt")), "old");
}

// The file a write in place examined is the one it writes: another put
// under its name meanwhile (here, once the new content stands in the
// journal) is refused and left as it is, and so are the old file's names.
TEST_F(AtomicFolder, AFileSwappedInAfterItWasExaminedIsNotWrittenInPlace) {
  static std::string swapped, name;
  swapped = File("swapped.txt");
  name = File("3dclient.ini");
  Write(name, "old");
  fs::create_hard_link(name, File("backup.ini"));
  SetAtomicWriteHook([](AtomicWriteStep step) {
    if (step != AtomicWriteStep::JournalWritten) return;
    Write(swapped, "swapped in");
    std::rename(swapped.c_str(), name.c_str());
  });
  std::string failure;
  try {
    WriteFileAtomically(name, "new");
  } catch (const EInOutError& e) {
    failure = e.Message();
  }
  SetAtomicWriteHook(nullptr);
  EXPECT_EQ(failure, "Cannot write file \"" + name + "\". It was replaced while it was being written.");
  EXPECT_EQ(Read(name), "swapped in");
  EXPECT_EQ(Read(File("backup.ini")), "old");
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"3dclient.ini", "backup.ini"}));
}

// A journal left by a writer killed once it was named is put in place only
// when it is whole, this user's, and of the file that stands under the
// name; any other is discarded (or, another user's, left alone) and the
// file read as it is. The next write finishes with it too, even one that
// replaces the file now that its other name is gone.
TEST_F(AtomicFolder, AJournalIsPutInPlaceOnlyWhenWholeOwnAndOfTheFileItNames) {
  enum Change { None, CutShort, Damaged, FileReplaced, AnotherUsers, OtherNameGoneThenWritten };
  struct Case {
    const char* name;
    Change change;
    const char* read;  // the file's content afterwards
    bool journalKept;
  } cases[] = {
      {"whole", None, "[s]\nk=new\n", false},
      {"cut short", CutShort, "[s]\nk=old value\n", false},
      {"a byte changed", Damaged, "[s]\nk=old value\n", false},
      {"of a file since replaced", FileReplaced, "replaced", false},
      {"another user's", AnotherUsers, "[s]\nk=old value\n", true},
      {"the other name gone, then written", OtherNameGoneThenWritten, "[s]\nk=third\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.change == AnotherUsers && ::geteuid() != 0) {
      std::cout << "[   NOTE   ] \"" << c.name << "\" not tried: only root can give a file to another user\n";
      continue;
    }
    const fs::path place = folder / c.name;
    fs::create_directory(place);
    const std::string file = (place / "3dclient.ini").string();
    const std::string journal = (place / AtomicJournalName("3dclient.ini")).string();
    Write(file, "[s]\nk=old value\n");
    fs::create_hard_link(file, place / "backup.ini");
    stopAt = AtomicWriteStep::JournalNamed;
    auto writeAndStop = [&] {
      SetAtomicWriteHook(ExitAtTheStep);
      WriteFileAtomically(file, "[s]\nk=new\n");
      std::_Exit(0);
    };
    EXPECT_EXIT(writeAndStop(), ::testing::ExitedWithCode(kStopped), "");
    ASSERT_TRUE(fs::exists(journal));
    switch (c.change) {
      case None:
        break;
      case CutShort:
        fs::resize_file(journal, fs::file_size(journal) - 1);
        break;
      case Damaged: {
        std::string bytes = Read(journal);
        bytes.back() ^= 1;
        Write(journal, bytes);
        break;
      }
      case FileReplaced:
        Write((place / "fresh").string(), "replaced");
        fs::rename(place / "fresh", file);
        break;
      case AnotherUsers:
        ASSERT_EQ(::chown(journal.c_str(), kAnotherUser, kAnotherUser), 0);
        break;
      case OtherNameGoneThenWritten:
        fs::remove(place / "backup.ini");
        break;
    }
    if (c.change == OtherNameGoneThenWritten)
      WriteFileAtomically(file, "[s]\nk=third\n");
    else
      FinishInterruptedWrite(file);
    EXPECT_EQ(Read(file), c.read);
    EXPECT_EQ(fs::exists(journal), c.journalKept);
  }
}

}  // namespace
