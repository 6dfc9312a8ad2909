// Files replaced whole, and what writers that were killed leave behind.

#include "platform/base/atomic_file.h"

#include "platform/base/exception.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iostream>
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
  } cases[] = {
      {"link", Link, "real.txt", fs::file_type::symlink, ""},
      {"chain of relative links through a folder", Chain, "real.txt", fs::file_type::symlink, ""},
      {"dangling link", Dangling, "real.txt", fs::file_type::symlink, ""},
      {"loop of links", Loop, nullptr, fs::file_type::symlink, std::strerror(ELOOP)},
      {"file of another owner", AnotherOwner, "log.txt", fs::file_type::regular, ""},
      {"mode through a link", ModeKept, "real.txt", fs::file_type::symlink, ""},
      {"hard link", HardLink, "other.txt", fs::file_type::regular, ""},
      {"hard link on a full disk", HardLinkOnAFullDisk, nullptr, fs::file_type::regular, std::strerror(EFBIG)},
      {"pipe", Fifo, nullptr, fs::file_type::fifo, "It is not a regular file."},
      {"link to a pipe", LinkToFifo, nullptr, fs::file_type::symlink, "It is not a regular file."},
      {"folder", Folder, nullptr, fs::file_type::directory, "It is not a regular file."},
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
      EXPECT_EQ(failure, "Cannot write file \"" + at("log.txt") + "\". " + c.failure);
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

}  // namespace
