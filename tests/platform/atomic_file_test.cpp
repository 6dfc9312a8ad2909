// Files replaced whole, and what writers that were killed leave behind.

#include "platform/base/atomic_file.h"

#include "platform/base/exception.h"
#include "tests/support/file_powers.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/write_journals.h"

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

using write_journals::ExitAtTheStep;
using write_journals::Journals;
using write_journals::kStopped;
using write_journals::stopAt;
using write_journals::WriterLog;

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
}

// The journal holds the only whole new content while the file is written in
// place: no cleaner of leftovers takes it for one, of this file or of any
// other name, and neither does it a journal set aside.
TEST(AtomicFile, JournalNamesAreTheTargetsOwnAndNoTemporaryName) {
  struct Case {
    const char* name;
    bool journal;
  } cases[] = {
      {".#3dclient.ini.Ab12Cd.journal", true}, {".#3dclient.ini.journal", false},
      {".#3dclient.ini.Ab12C.journal", false}, {".#3dclient.ini.Ab-2Cd.journal", false},
      {".#other.ini.Ab12Cd.journal", false},   {".#3dclient.ini.Ab12Cd.set-aside", false},
      {".#3dclient.ini.Ab12Cd", false},        {"3dclient.ini.Ab12Cd.journal", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAtomicJournalName(c.name, "3dclient.ini"), c.journal) << c.name;
    const std::string name = c.name;
    // Whatever target the name might be a temporary file of.
    for (std::size_t end = 3; end < name.size(); ++end)
      if (c.journal || name.find(".set-aside") != std::string::npos)
        EXPECT_FALSE(IsAtomicTemporaryName(name, name.substr(2, end - 2))) << c.name;
  }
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
// name. One cut short or damaged is removed; one of a file replaced since
// is set aside, and the log says so; another user's is left alone, and so
// is one a live writer still holds. The next write finishes with it too,
// even one that replaces the file now that its other name is gone.
TEST_F(AtomicFolder, AJournalIsPutInPlaceOnlyWhenWholeOwnAndOfTheFileItNames) {
  enum Change { None, CutShort, Damaged, FileReplaced, HeldByALiveWriter, AnotherUsers, OtherNameGoneThenWritten };
  enum Left { Gone, Kept, SetAside };
  const std::string old = "[s]\nk=old value\n";
  struct Case {
    const char* name;
    Change change;
    std::string read;  // the file's content afterwards
    Left journal;
    bool logged;
  } cases[] = {
      {"whole", None, "[s]\nk=new\n", Gone, false},
      {"cut short", CutShort, old, Gone, true},
      {"a byte changed", Damaged, old, Gone, true},
      {"of a file since replaced", FileReplaced, "replaced", SetAside, true},
      {"held by a live writer", HeldByALiveWriter, "replaced", Kept, false},
      {"another user's", AnotherUsers, old, Kept, false},
      {"the other name gone, then written", OtherNameGoneThenWritten, "[s]\nk=third\n", Gone, false},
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
    Write(file, old);
    fs::create_hard_link(file, place / "backup.ini");
    stopAt = AtomicWriteStep::JournalNamed;
    auto writeAndStop = [&] {
      SetAtomicWriteHook(ExitAtTheStep);
      WriteFileAtomically(file, "[s]\nk=new\n");
      std::_Exit(0);
    };
    EXPECT_EXIT(writeAndStop(), ::testing::ExitedWithCode(kStopped), "");
    ASSERT_EQ(Journals(place, "3dclient.ini").size(), 1u);
    const std::string journal = (place / *Journals(place, "3dclient.ini").begin()).string();
    int liveWriter = -1;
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
      case HeldByALiveWriter:
        liveWriter = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(liveWriter, LOCK_EX), 0);
        [[fallthrough]];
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
    WriterLog log;
    if (c.change == OtherNameGoneThenWritten)
      WriteFileAtomically(file, "[s]\nk=third\n");
    else
      FinishInterruptedWrite(file);
    if (liveWriter >= 0) ::close(liveWriter);
    EXPECT_EQ(Read(file), c.read);
    EXPECT_EQ(fs::exists(journal), c.journal == Kept);
    const std::set<std::string> aside = write_journals::SetAside(place);
    EXPECT_EQ(aside.size(), c.journal == SetAside ? 1u : 0u);
    ASSERT_EQ(WriterLog::Lines().size(), c.logged ? 1u : 0u);
    if (c.journal == SetAside) {
      // The new content the write was for is kept, and the log says where.
      const std::string kept = Read((place / *aside.begin()).string());
      EXPECT_NE(kept.find("[s]\nk=new\n"), std::string::npos);
      EXPECT_NE(WriterLog::Lines()[0].find(*aside.begin()), std::string::npos) << WriterLog::Lines()[0];
      EXPECT_NE(WriterLog::Lines()[0].find("is kept as it is"), std::string::npos) << WriterLog::Lines()[0];
    }
    if (c.change == FileReplaced || c.change == HeldByALiveWriter) EXPECT_EQ(Read((place / "backup.ini").string()), old);
  }
}

// Numbered lines up to at least the length: several pieces of a write in
// place, every line told from every other.
std::string Lines(const char* word, std::size_t length) {
  std::string text;
  for (int line = 0; text.size() < length; ++line) text += std::string(word) + " line " + std::to_string(line) + "\n";
  return text;
}

// A write in place stopped after any of its steps, then the file edited
// through its other name: the next read finds the edit, whether it added a
// line, changed a byte where the new content stands or where the old does,
// or cut the end off; the journal is set aside and the log says so. With
// no edit, the file reads old or new whole. The new content is shorter than
// the old, and longer.
TEST_F(AtomicFolder, AFileChangedAfterAnInterruptedWriteInPlaceIsKeptAsItIs) {
  enum Edit { NoEdit, LineAdded, FirstByteChanged, LastByteChanged, EndCutOff };
  const std::string old = Lines("old", 14000);
  const std::string file = File("3dclient.ini");
  const std::string other = File("backup.ini");
  for (const std::string& fresh : {Lines("new", 9000), Lines("new", 21000)}) {
    for (int step = 0; step < kAtomicWriteSteps; ++step) {
      // Before the journal is named, and once it is gone, there is none to set aside.
      const bool journaled = step != static_cast<int>(AtomicWriteStep::JournalWritten) &&
                             step != static_cast<int>(AtomicWriteStep::JournalRemoved);
      for (const Edit edit : {NoEdit, LineAdded, FirstByteChanged, LastByteChanged, EndCutOff}) {
        SCOPED_TRACE("new of " + std::to_string(fresh.size()) + " bytes, stopped after step " + std::to_string(step) +
                     ", edit " + std::to_string(edit));
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
        Write(file, old);
        fs::create_hard_link(file, other);
        stopAt = static_cast<AtomicWriteStep>(step);
        auto writeAndStop = [&] {
          SetAtomicWriteHook(ExitAtTheStep);
          WriteFileAtomically(file, fresh);
          std::_Exit(0);
        };
        EXPECT_EXIT(writeAndStop(), ::testing::ExitedWithCode(kStopped), "");
        std::string edited = Read(other);
        switch (edit) {
          case NoEdit:
            break;
          case LineAdded:
            edited += "; by hand\n";
            break;
          case FirstByteChanged:
            edited[0] = '#';
            break;
          case LastByteChanged:
            edited[edited.size() - 2] = '#';
            break;
          case EndCutOff:
            edited.resize(edited.size() - 1);
            break;
        }
        // Written in place, as an editor keeping the two names one file does.
        std::ofstream(other, std::ios::binary | std::ios::trunc) << edited;
        WriterLog log;
        FinishInterruptedWrite(file);
        const std::string expected =
            edit != NoEdit ? edited : step == static_cast<int>(AtomicWriteStep::JournalWritten) ? old : fresh;
        EXPECT_EQ(Read(file), expected);
        EXPECT_TRUE(fs::equivalent(file, other));
        EXPECT_EQ(Journals(folder, "3dclient.ini").size(), 0u);
        const bool setAside = journaled && edit != NoEdit;
        EXPECT_EQ(write_journals::SetAside(folder).size(), setAside ? 1u : 0u);
        ASSERT_EQ(WriterLog::Lines().size(), setAside ? 1u : 0u);
        if (setAside)
          EXPECT_EQ(WriterLog::Lines()[0].rfind("\"" + file + "\" has changed since a write of it was interrupted", 0),
                    0u)
              << WriterLog::Lines()[0];
      }
    }
  }
}

// Another program holding the file locked is not waited for: a write in
// place is refused at once and leaves the file as it was, and a read that
// meets a journal says it could not read, and leaves the journal for when
// the lock is gone. The lock is held on another opening of the file, as
// another program's would be, and still held when the calls return.
TEST_F(AtomicFolder, AFileLockedByAnotherProgramIsRefusedNotWaitedFor) {
  const std::string file = File("h.TXT");
  Write(file, "old");
  fs::create_hard_link(file, File("other.TXT"));
  const int holder = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  auto failureOf = [](auto call) {
    try {
      call();
    } catch (const EInOutError& e) {
      return e.Message();
    }
    return std::string();
  };
  auto stillHeld = [&] {
    const int other = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const bool held = ::flock(other, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(other);
    return held;
  };
  EXPECT_EQ(failureOf([&] { WriteFileAtomically(file, "new"); }),
            "Cannot write file \"" + file + "\". It is locked by another program.");
  EXPECT_TRUE(stillHeld());
  EXPECT_EQ(Read(File("other.TXT")), "old");
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"h.TXT", "other.TXT"}));

  // A journal standing: a writer killed while the lock was free.
  ::flock(holder, LOCK_UN);
  stopAt = AtomicWriteStep::HalfWritten;
  auto writeAndStop = [&] {
    SetAtomicWriteHook(ExitAtTheStep);
    WriteFileAtomically(file, "new content");
    std::_Exit(0);
  };
  EXPECT_EXIT(writeAndStop(), ::testing::ExitedWithCode(kStopped), "");
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  EXPECT_EQ(failureOf([&] { FinishInterruptedWrite(file); }),
            "Cannot read file \"" + file + "\". It is locked by another program.");
  EXPECT_TRUE(stillHeld());
  EXPECT_EQ(Journals(folder, "h.TXT").size(), 1u);
  ::close(holder);
  FinishInterruptedWrite(file);
  EXPECT_EQ(Read(File("other.TXT")), "new content");
  EXPECT_EQ(Journals(folder, "h.TXT").size(), 0u);
}

// In a sticky folder everyone may write to, another user has put folders
// and files under names a journal of the file could take, the one the
// writer tries first among them (planted once the journal is written): a
// write in place goes through under a name of its own, whether the writer
// is root or not, and leaves what was planted as it was.
std::string plantingFolder;
void PlantWhereTheJournalGoesFirst(AtomicWriteStep step) {
  if (step != AtomicWriteStep::JournalWritten) return;
  for (const auto& entry : fs::directory_iterator(plantingFolder)) {
    const std::string name = entry.path().filename().string();
    if (!IsAtomicTemporaryName(name, "h.txt")) continue;
    const std::string planted = plantingFolder + "/" + name + ".journal";
    ::mkdir(planted.c_str(), 0755);
    ::lchown(planted.c_str(), kAnotherUser, kAnotherUser);  // where the writer may
  }
}

TEST_F(AtomicFolder, NamesPlantedWhereJournalsGoNeitherBlockAWriteInPlaceNorAreTouched) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file another user's";
  constexpr uid_t kWriter = 65533;
  const fs::path shared = folder / "shared";
  plantingFolder = shared.string();
  for (const uid_t writer : {::geteuid(), kWriter}) {
    SCOPED_TRACE("written by user " + std::to_string(writer));
    fs::remove_all(shared);
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string file = (shared / "h.txt").string();
    Write(file, "old");
    fs::create_hard_link(file, shared / "h2.txt");
    ASSERT_EQ(::chown(file.c_str(), writer, writer), 0);
    struct Planted {
      const char* name;
      bool folder;
    } planted[] = {{".#h.txt.journal", true}, {".#h.txt.Plant1.journal", true}, {".#h.txt.Plant2.journal", false}};
    for (const Planted& p : planted) {
      const fs::path name = shared / p.name;
      if (p.folder)
        fs::create_directory(name);
      else
        Write(name.string(), "planted");
      ASSERT_EQ(::chown(name.c_str(), kAnotherUser, kAnotherUser), 0);
    }
    auto writeAs = [&] {
      if (writer != ::geteuid() && !BecomeAnotherUser(writer)) std::_Exit(3);
      SetAtomicWriteHook(PlantWhereTheJournalGoesFirst);
      try {
        WriteFileAtomically(file, "new");
      } catch (const EInOutError& e) {
        std::fprintf(stderr, "said: %s\n", e.what());
        std::_Exit(1);
      }
      std::_Exit(0);
    };
    EXPECT_EXIT(writeAs(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(Read(file), "new");
    EXPECT_TRUE(fs::equivalent(file, shared / "h2.txt"));
    for (const Planted& p : planted) {
      struct stat info {};
      ASSERT_EQ(::lstat((shared / p.name).c_str(), &info), 0) << p.name;
      EXPECT_EQ(info.st_uid, kAnotherUser) << p.name;
      EXPECT_EQ(S_ISDIR(info.st_mode), p.folder) << p.name;
      if (!p.folder) EXPECT_EQ(Read((shared / p.name).string()), "planted");
    }
    // The two planted under journal names, one more where the writer looked
    // first, and nothing of the writer's.
    EXPECT_EQ(Journals(shared, "h.txt").size(), 3u);
    for (const std::string& name : Journals(shared, "h.txt")) {
      struct stat info {};
      ASSERT_EQ(::lstat((shared / name).c_str(), &info), 0);
      EXPECT_FALSE(S_ISREG(info.st_mode) && info.st_uid == writer) << name;
    }
  }
}

}  // namespace
