/*
 * Tests for IniFile, the settings reader and writer: how text is parsed, how values are read and
 * written, how edits keep the rest of the file, and how a file on disk is loaded and replaced.
 * Parsing tests build a document from text with FromText, with no disk involved. The file tests
 * use the IniFolder scratch folder, and each follows the same order: lay out files, construct an
 * IniFile from a path (which loads it), call Write* or EraseSection, then UpdateFile. Crash and
 * privilege cases run the writer in a child process through EXPECT_EXIT or fork, so that signals,
 * limits, dropped powers and mounts stay in that child.
 */
#include "platform/ini/ini_file.h"

#include "platform/base/atomic_file.h"
#include "platform/base/exception.h"
#include "tests/support/file_powers.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/write_journals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Fixture that adds a listing of the scratch folder, used to prove that no temporary, journal or
// set-aside file is left next to the settings.
class IniFolder : public ScratchFolderTest {
protected:
  // Returns the bare names directly inside folder in directory_iterator order, which is
  // unspecified; callers compare it only against a single name or go through a set.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
  }
};

using write_journals::ExitAtTheStep;
using write_journals::Journals;
using write_journals::kStopped;
using write_journals::stopAt;
using write_journals::WriterLog;

// Builds a document with no file behind it by parsing text through SetText, so the parsing rules
// can be tested without touching the disk.
IniFile FromText(const std::string& text) {
  IniFile ini;
  ini.SetText(text);
  return ini;
}

}  // namespace

// The text holds one trap per rule: a key before any section, CRLF endings, padded names and
// values, quote pairs matched and unmatched, comment lines, lines without a key, a duplicate key,
// a header with words after it and a second section of the same name.
TEST(IniFile, ReadsNamesWithoutCaseAndValuesTrimmedWithOneQuotePairOff) {
  IniFile ini = FromText(
      "top=before any section\n"
      "[3DClient]\r\n"
      "  Speed =  2 \r\n"
      "quoted=\"  padded  \"\n"
      "single=''x''\n"
      "half=\"open\n"
      "mixed=\"a'\n"
      "; commented=1\n"
      "# hashed=1\n"
      "no equals sign here\n"
      "=no key\n"
      "speed=second of its name\n"
      "empty=\n"
      "[ keymapping ] trailing words\n"
      "112=look;north\n"
      "[3dclient]\n"
      "late=in a second section of the same name\n");
  // An empty optional means Find must report no value at all, which is different from an empty
  // string.
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  } cases[] = {
      {"3dclient", "speed", "2"},          {"3DCLIENT", "SPEED", "2"},
      {"3dclient", "quoted", "  padded  "}, {"3dclient", "single", "'x'"},
      {"3dclient", "half", "\"open"},      {"3dclient", "mixed", "\"a'"},
      {"3dclient", "empty", ""},           {"keymapping", "112", "look;north"},
      {"3dclient", "; commented", {}},     {"3dclient", "commented", {}},
      {"3dclient", "# hashed", {}},        {"3dclient", "no equals sign here", {}},
      {"3dclient", "", {}},                {"", "top", {}},
      {"3dclient", "late", {}},            {"missing", "speed", {}},
  };
  // The streamed section and key name the failing case in the message.
  for (const Case& c : cases) EXPECT_EQ(ini.Find(c.section, c.key), c.value) << c.section << " / " << c.key;
  // The names come back as written and in file order, duplicate "speed" included, and only from
  // the first [3dclient], since "late" is missing.
  EXPECT_EQ(ini.ReadSection("3dclient"),
            (std::vector<std::string>{"Speed", "quoted", "single", "half", "mixed", "speed", "empty"}));
  // Section lookup ignores case just as key lookup does.
  EXPECT_TRUE(ini.SectionExists("KEYMAPPING"));
  EXPECT_EQ(ini.ReadString("3dclient", "absent", "dflt"), "dflt");
}

// Integers take only an optional sign and decimal digits within range, so "120.50", "1e3",
// "99999999999" and "0x10" give the default 7. Reals need a full stop, accept an exponent, and
// reject a comma, nan, inf and the out-of-range 1e999. With a default of true, only "0" is seen to
// read false.
TEST(IniFile, NumbersReadWithAFullStopAndFallBackWhenUnreadable) {
  struct Case {
    const char* text;
    int integer;  // default 7
    double real;  // default 0.25
    bool boolean; // default true
  } cases[] = {
      {"12", 12, 12.0, true},          {"-3", -3, -3.0, true},
      {"+4", 4, 4.0, true},            {"0", 0, 0.0, false},
      {"120.50", 7, 120.5, true},      {"1e3", 7, 1000.0, true},
      {"12,5", 7, 0.25, true},         {"True", 7, 0.25, true},
      {"", 7, 0.25, true},             {"1 2", 7, 0.25, true},
      {"99999999999", 7, 99999999999.0, true},
      {"nan", 7, 0.25, true},          {"inf", 7, 0.25, true},
      {"1e999", 7, 0.25, true},        {"0x10", 0x7, 0.25, true},
  };
  for (const Case& c : cases) {
    // Each case becomes a one-key section, so the same text is read three ways.
    IniFile ini = FromText(std::string("[s]\nk=") + c.text + "\n");
    EXPECT_EQ(ini.ReadInteger("s", "k", 7), c.integer) << c.text;
    EXPECT_EQ(ini.ReadFloat("s", "k", 0.25), c.real) << c.text;
    EXPECT_EQ(ini.ReadBool("s", "k", true), c.boolean) << c.text;
  }
  // An empty document returns every default, and the false default below shows that the true
  // results above are not a fixed answer.
  IniFile ini;
  EXPECT_EQ(ini.ReadInteger("s", "k", 7), 7);
  EXPECT_FALSE(ini.ReadBool("s", "k", false));
}

// Written forms: bools as 1 and 0, floats in their shortest form (12.0 as "12", 0.1 + 0.2 as
// "0.3"), and strings with edge spaces in quotes. A string that already starts and ends with a
// quote is wrapped once more, and each CR and LF becomes a space.
TEST(IniFile, WritesValueFormsThatReadBackAsWritten) {
  IniFile ini;
  ini.WriteBool("s", "on", true);
  ini.WriteBool("s", "off", false);
  ini.WriteInteger("s", "int", -42);
  ini.WriteFloat("s", "whole", 12.0);
  ini.WriteFloat("s", "half", 2.5);
  ini.WriteFloat("s", "tenth", 0.1 + 0.2);
  ini.WriteString("s", "padded", "  a b  ");
  ini.WriteString("s", "quotes", "\"x\"");
  ini.WriteString("s", "lines", "n;\r\ns");
  EXPECT_EQ(ini.GetText(),
            "[s]\non=1\noff=0\nint=-42\nwhole=12\nhalf=2.5\ntenth=0.3\npadded=\"  a b  \"\n"
            "quotes=\"\"x\"\"\nlines=n;  s\n");
  // Reading strips exactly one outer quote pair, so the padded and quoted values come back as they
  // were given.
  EXPECT_EQ(ini.Find("s", "padded"), "  a b  ");
  EXPECT_EQ(ini.Find("s", "quotes"), "\"x\"");
  // A key holding '=' or a section holding ']' could not be parsed back as the same name, so both
  // writes throw.
  EXPECT_THROW(ini.WriteString("s", "a=b", "1"), Exception);
  EXPECT_THROW(ini.WriteString("a]b", "k", "1"), Exception);
}

// The source uses CRLF, has a leading comment, a blank line closing a section, a comment inside
// keymapping and a last line with no line end.
TEST(IniFile, UpdatesInPlaceAppendsNewKeysToTheirSectionAndErasesSections) {
  IniFile ini = FromText(
      "; my settings\r\n"
      "[3dclient]\r\n"
      "Speed = 1\r\n"
      "unknown=kept\r\n"
      "\r\n"
      "[keymapping]\r\n"
      "112=look\r\n"
      "; a note about keys\r\n"
      "[other]\r\n"
      "z=1");
  // Matches "Speed" without case and rewrites only its value, keeping the name's case and the
  // spaces around '='.
  ini.WriteString("3DCLIENT", "speed", "3");
  // A new key goes after the section's last key line, ahead of the blank line, so the blank line
  // still separates the sections.
  ini.WriteString("3dclient", "time", "12");
  // Appending after "z=1", which had no line end, first gives that line the document's CRLF.
  ini.WriteString("other", "y", "2");
  // Removes the header, its keys and the comment line that followed them, up to the next header.
  ini.EraseSection("KeyMapping");
  // The erased section is made again at the end, with CRLF endings taken from the document.
  ini.WriteString("keymapping", "113", "north");
  EXPECT_EQ(ini.GetText(),
            "; my settings\r\n"
            "[3dclient]\r\n"
            "Speed = 3\r\n"
            "unknown=kept\r\n"
            "time=12\r\n"
            "\r\n"
            "[other]\r\n"
            "z=1\r\n"
            "y=2\r\n"
            "[keymapping]\r\n"
            "113=north\r\n");
  EXPECT_TRUE(ini.GetModified());
}

// Rewriting an equal value, even under a differently cased key, leaves the text and the modified
// flag untouched, so UpdateFile has nothing to write.
TEST(IniFile, WritingTheSameValueChangesNothing) {
  IniFile ini = FromText("[s]\nk = 1\n");
  ini.WriteString("s", "K", "1");
  EXPECT_FALSE(ini.GetModified());
  EXPECT_EQ(ini.GetText(), "[s]\nk = 1\n");
}

// A missing file is not a load error. The first UpdateFile makes both missing folders of
// "new/folder", and a fresh document writes LF endings.
TEST_F(IniFolder, NoFileReadsEmptyAndTheFirstWriteMakesItsFolder) {
  IniFile ini(File("new/folder/3dclient.ini"));
  EXPECT_EQ(ini.GetLoadError(), "");
  EXPECT_EQ(ini.ReadString("3dclient", "speed", "1"), "1");
  ini.WriteString("3dclient", "speed", "2");
  ini.UpdateFile();
  EXPECT_EQ(Read(File("new/folder/3dclient.ini")), "[3dclient]\nspeed=2\n");
}

// The byte order mark, the hand comment, the unknown key, the quoted value, the line without '='
// and the last line without a line end must all survive, byte for byte.
TEST_F(IniFolder, RoundTripKeepsUnknownKeysCommentsOrderAndBytes) {
  const std::string original =
      "\xEF\xBB\xBF; written by hand\n"
      "[Window]\n"
      "theme = dark   ; not a comment but part of the value\n"
      "[3dclient]\n"
      "X=1.00\n"
      "mystery=\"quoted\"\n"
      "odd line\n"
      "y=2.00\n"
      "[keymapping]\n"
      "999=never a key of the table";
  Write(File("3dclient.ini"), original);
  {
    IniFile ini(File("3dclient.ini"));
    // Lowercase "x" finds "X=1.00" and only its value is replaced.
    ini.WriteString("3dclient", "x", "120.50");
    ini.WriteString("3dclient", "y", "85.00");
    ini.UpdateFile();
  }
  EXPECT_EQ(Read(File("3dclient.ini")),
            "\xEF\xBB\xBF; written by hand\n"
            "[Window]\n"
            "theme = dark   ; not a comment but part of the value\n"
            "[3dclient]\n"
            "X=120.50\n"
            "mystery=\"quoted\"\n"
            "odd line\n"
            "y=85.00\n"
            "[keymapping]\n"
            "999=never a key of the table");
  IniFile again(File("3dclient.ini"));
  // A ';' after the value's start is part of the value; only a line that begins with ';' or '#' is
  // a comment.
  EXPECT_EQ(again.Find("window", "theme"), "dark   ; not a comment but part of the value");
  again.UpdateFile();  // unchanged: not rewritten
  // Only the settings file is left, so no temporary or journal file was made.
  EXPECT_EQ(Entries(), std::vector<std::string>{"3dclient.ini"});
}

// The child writes a 4096-byte value under a 1024-byte file size limit, so it dies mid-write. The
// parent must still find the old file whole, which holds only if the old file is replaced after
// the new content is fully written.
TEST_F(IniFolder, ACrashBeforeTheRenameLeavesTheOldFileWhole) {
  const std::string old = "[3dclient]\nspeed=1\nx=10.00\n";
  Write(File("3dclient.ini"), old);
  // The writing process dies in the middle of writing the new file, as it
  // would on a crash: the file size limit kills it with SIGXFSZ.
  auto writeAndDie = [this] {
    IniFile ini(File("3dclient.ini"));
    ini.WriteString("3dclient", "speed", std::string(4096, '9'));
    // With SIGXFSZ ignored the write would fail with EFBIG instead, so the default action is
    // restored to make the limit kill the process.
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    // The limit is set only inside the death-test child that EXPECT_EXIT runs, so the parent can
    // still write.
    limit.rlim_cur = limit.rlim_max = 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
    ini.UpdateFile();
    // Reached only if no signal came, and then EXPECT_EXIT fails because it expects a kill by
    // SIGXFSZ.
    std::exit(0);
  };
  EXPECT_EXIT(writeAndDie(), ::testing::KilledBySignal(SIGXFSZ), "");
  EXPECT_EQ(Read(File("3dclient.ini")), old);
  IniFile ini(File("3dclient.ini"));
  EXPECT_EQ(ini.ReadString("3dclient", "x", ""), "10.00");
}

// A settings folder that cannot be made: the message names that folder and
// its own error, not a missing file inside it. The folder is read-only to its
// owner; the writer gives up the power to write past a folder's modes, which
// root has, and keeps the power to pass through any folder, so that the
// scratch folder is reached wherever the checkout lies.
TEST_F(IniFolder, AFolderThatCannotBeMadeIsNamedWithItsOwnError) {
  // The folder can be listed and entered by all but written by none, so any folder made inside it
  // fails with EACCES.
  fs::create_directory(folder / "readonly");
  fs::permissions(folder / "readonly", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // The program's folder missing in a read-only configuration folder, and
  // the configuration folder itself missing in a read-only home.
  struct Case {
    const char* folder;
    int error;
  } cases[] = {{"readonly/3dclient", EACCES}, {"readonly/config/3dclient", EACCES}};
  for (const Case& c : cases) {
    const std::string settingsFolder = File(c.folder);
    // Exit codes tell the parent what happened: 0 means the expected message, 1 another message
    // (printed to stderr), 2 no exception, and 3 that the power could not be dropped.
    auto writeAndTell = [&] {
      if (!DropPowerToWritePastModes()) std::_Exit(3);
      IniFile ini(settingsFolder + "/3dclient.ini");
      ini.WriteString("3dclient", "speed", "2");
      try {
        ini.UpdateFile();
      } catch (const EInOutError& e) {
        const std::string expected = "Cannot create folder \"" + settingsFolder + "\". " + std::strerror(c.error);
        if (e.what() == expected) std::_Exit(0);
        std::fprintf(stderr, "said: %s\n", e.what());
        std::_Exit(1);
      }
      std::_Exit(2);
    };
    EXPECT_EXIT(writeAndTell(), ::testing::ExitedWithCode(0), "") << c.folder;
    // Nothing at all was made, not even the first missing level.
    EXPECT_FALSE(fs::exists(settingsFolder)) << c.folder;
  }
}

// The same size limit, but with SIGXFSZ ignored, so the oversized write fails with an error in
// this process instead of killing it.
TEST_F(IniFolder, AFailedWriteRaisesAndKeepsTheOldFile) {
  const std::string old = "[s]\nk=old\n";
  Write(File("3dclient.ini"), old);
  IniFile ini(File("3dclient.ini"));
  ini.WriteString("s", "k", std::string(4096, 'n'));
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  // The hard limit is kept as it was, since an unprivileged process cannot raise a hard limit it
  // lowered, and the restore below has to succeed.
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limit{1024, saved.rlim_max};
  setrlimit(RLIMIT_FSIZE, &limit);
  EXPECT_THROW(ini.UpdateFile(), EInOutError);
  // Limit and signal are restored right after the throw, so that Read and later tests write
  // freely.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(Read(File("3dclient.ini")), old);
  EXPECT_EQ(Entries(), std::vector<std::string>{"3dclient.ini"}) << "temporary file left behind";
  // The failed write leaves the document marked modified.
  EXPECT_TRUE(ini.GetModified());
}

TEST_F(IniFolder, DamagedFilesReadWithoutACrashAndForeignOnesAreNeverRewritten) {
  std::string binary;
  // 4096 bytes from a fixed formula, which may include any byte, line ends and brackets among
  // them, followed by a readable section.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
  binary += "\n[3dclient]\nspeed=4\n";
  Write(File("binary.ini"), binary);
  IniFile fromBinary(File("binary.ini"));
  EXPECT_EQ(fromBinary.GetLoadError(), "");
  EXPECT_EQ(fromBinary.ReadString("3dclient", "speed", "1"), "4");
  // GetText returns every byte read, damaged ones included.
  EXPECT_EQ(fromBinary.GetText(), binary);

  std::string noEquals;
  // Ten thousand unclosed headers, each followed by a line without '='; the read only has to
  // finish and fall back to the default.
  for (int i = 0; i < 10000; ++i) noEquals += "[3dclient\nline without an equals sign " + std::to_string(i) + "\n";
  Write(File("noequals.ini"), noEquals);
  IniFile fromNoEquals(File("noequals.ini"));
  EXPECT_EQ(fromNoEquals.ReadString("3dclient", "speed", "1"), "1");

  // One byte past the size limit.
  const std::string huge(IniFile::kMaxFileSize + 1, '[');
  Write(File("huge.ini"), huge);
  IniFile fromHuge(File("huge.ini"));
  EXPECT_NE(fromHuge.GetLoadError(), "");
  EXPECT_EQ(fromHuge.ReadInteger("3dclient", "speed", 1), 1);
  fromHuge.WriteString("3dclient", "speed", "2");
  // A file that was not loaded is refused for writing, so that its unread content is not
  // overwritten.
  EXPECT_THROW(fromHuge.UpdateFile(), EInOutError);
  // The unchanged size shows that the file was neither truncated nor replaced.
  EXPECT_EQ(fs::file_size(File("huge.ini")), huge.size());

  fs::create_directory(File("folder.ini"));
  IniFile fromFolder(File("folder.ini"));
  EXPECT_NE(fromFolder.GetLoadError(), "");
  // The folder given as the settings path is left as it is.
  EXPECT_TRUE(fs::is_directory(File("folder.ini")));

  ASSERT_EQ(::mkfifo(File("pipe.ini").c_str(), 0600), 0);
  IniFile fromPipe(File("pipe.ini"));  // returns at once: a pipe is not read
  EXPECT_NE(fromPipe.GetLoadError(), "");
}

TEST_F(IniFolder, TheReplacedFileKeepsItsPermissions) {
  // Modes a user may give the file, none of them what a new file gets (and
  // none that lets others write, which the settings refuse).
  for (const fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0604)}) {
    // Tags any failure with the mode, printed in decimal because that is what to_string gives.
    SCOPED_TRACE(std::to_string(static_cast<int>(mode)) + " (decimal)");
    Write(File("3dclient.ini"), "[s]\nk=1\n");
    // The mode is set after the write, so the file starts with a mode that a newly created file
    // would not get.
    fs::permissions(File("3dclient.ini"), mode);
    IniFile ini(File("3dclient.ini"));
    ini.WriteString("s", "k", "2");
    ini.UpdateFile();
    EXPECT_EQ(Read(File("3dclient.ini")), "[s]\nk=2\n");
    // The replaced file has exactly the old mode, not one derived from the umask.
    EXPECT_EQ(static_cast<int>(fs::status(File("3dclient.ini")).permissions()), static_cast<int>(mode));
  }
}

// Writing through a link writes its target and leaves the link in place rather than a regular file
// under its name.
TEST_F(IniFolder, ALinkedSettingsFileStaysALink) {
  Write(File("real.ini"), "[s]\nk=1\n");
  fs::create_symlink(File("real.ini"), File("3dclient.ini"));
  IniFile ini(File("3dclient.ini"));
  ini.WriteString("s", "k", "2");
  ini.UpdateFile();
  EXPECT_TRUE(fs::is_symlink(File("3dclient.ini")));
  EXPECT_EQ(Read(File("real.ini")), "[s]\nk=2\n");
}

// A link whose file is not there yet, as a fresh copy of a dotfiles folder
// leaves it: the first write makes the file the link names, and its folder.
TEST_F(IniFolder, ALinkToASettingsFileNotYetMadeMakesItAndStaysALink) {
  struct Case {
    const char* name;
    const char* link;    // the link's text, from the scratch folder
    const char* target;  // the file it names
  } cases[] = {
      {"dangling", "real.ini", "real.ini"},
      {"into a folder not yet made", "dotfiles/3dclient/real.ini", "dotfiles/3dclient/real.ini"},
      {"through a second link", "middle.ini", "real.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share these names, so anything left by the previous case is removed first.
    fs::remove_all(File("dotfiles"));
    fs::remove(File("real.ini"));
    fs::remove(File("middle.ini"));
    fs::remove(File("3dclient.ini"));
    // The link's text is relative, so it resolves against the scratch folder where the link lies.
    fs::create_symlink(c.link, File("3dclient.ini"));
    // Only the third case adds a link in the middle, giving 3dclient.ini to middle.ini to
    // real.ini.
    if (std::string(c.link) == "middle.ini") fs::create_symlink("real.ini", File("middle.ini"));
    IniFile ini(File("3dclient.ini"));
    ini.WriteString("s", "k", "2");
    ini.UpdateFile();
    EXPECT_TRUE(fs::is_symlink(File("3dclient.ini")));
    EXPECT_EQ(Read(File(c.target)), "[s]\nk=2\n");
  }
}

// A settings file with a second hard link is written in place. Killed
// after any step of that, what the next start reads is the old content or
// the new, whole, never the new bytes with the old file's tail behind them;
// and whether the next thing is a read or a write, the write that follows
// leaves the new content whole and the two names one file. Edited by hand
// through its other name after the kill, the file is what the next start
// reads: the journal is set aside, and the log says so.
TEST_F(IniFolder, ASettingsFileWrittenInPlaceAndKilledAtAnyStepReadsOldOrNewWholeOrTheLaterEdit) {
  // The new content differs from the old in its first half and is shorter.
  const std::string old = "[s]\nk=1\n[notes]\nfirst=a line the new file no longer has\n";
  // WriteString together with EraseSection("notes") turns the old text into exactly this.
  const std::string fresh = "[s]\nk=22222222\n";
  struct Case {
    AtomicWriteStep step;
    const char* read;  // what the next start reads
    bool mixed;        // what the killed writer left in the file is neither
  } cases[] = {
      {AtomicWriteStep::JournalWritten, "old", false}, {AtomicWriteStep::JournalNamed, "new", false},
      {AtomicWriteStep::HalfWritten, "new", true},     {AtomicWriteStep::Written, "new", true},
      {AtomicWriteStep::Truncated, "new", false},      {AtomicWriteStep::Synced, "new", false},
      {AtomicWriteStep::JournalRemoved, "new", false},
  };
  // Compilation fails if the number of cases differs from kAtomicWriteSteps.
  static_assert(std::size(cases) == kAtomicWriteSteps, "a step without its case");
  // After the kill, the file is either read and written again through IniFile, written directly
  // with WriteFileAtomically, or edited by hand through its other name and then read.
  enum Next { ThenRead, ThenWritten, EditedThenRead };
  const std::string file = File("3dclient.ini");
  const std::string other = File("backup.ini");
  for (const Next next : {ThenRead, ThenWritten, EditedThenRead}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(next == ThenRead ? "read" : next == ThenWritten ? "written" : "edited by hand") +
                   " after a kill at step " + std::to_string(static_cast<int>(c.step)));
      // Each round starts from an empty folder, with no journal or set-aside file from the round
      // before.
      for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
      Write(file, old);
      // The second hard link makes the writer write in place, and backup.ini lets the test check
      // that both names still refer to one file.
      fs::create_hard_link(file, other);
      // Set before EXPECT_EXIT starts the child, so the child sees the step at which to stop.
      stopAt = c.step;
      auto writeAndStop = [&] {
        SetAtomicWriteHook(ExitAtTheStep);
        IniFile ini(file);
        ini.WriteString("s", "k", "22222222");
        ini.EraseSection("notes");
        ini.UpdateFile();
        std::_Exit(0);
      };
      // The child must end through the hook's exit code; reaching _Exit(0) means the step was
      // never met.
      EXPECT_EXIT(writeAndStop(), ::testing::ExitedWithCode(kStopped), "");
      const std::string left = Read(file);
      // Only HalfWritten and Written leave bytes that are neither old nor fresh; the next start
      // must still read the fresh content.
      EXPECT_EQ(left != old && left != fresh, c.mixed) << left;
      // Between its naming and the end, the journal stands beside the file,
      // a name no cleaner of leftovers takes.
      const bool journaled = c.step != AtomicWriteStep::JournalWritten && c.step != AtomicWriteStep::JournalRemoved;
      EXPECT_EQ(Journals(folder, "3dclient.ini").size(), journaled ? 1u : 0u);
      // Killed at JournalWritten the next start reads the old text; at any later step it reads the
      // fresh text.
      std::string expected = std::string(c.read) == "new" ? fresh : old;
      WriterLog log;
      if (next == EditedThenRead) {
        // The hand edit appends to whatever the kill left, through the other name, so it no longer
        // matches the journal; the next read must show the edit.
        expected = left + "[by hand]\nkept=1\n";
        std::ofstream(other, std::ios::binary | std::ios::trunc) << expected;
      }
      if (next == ThenWritten) {
        // A direct atomic write must succeed over any journal left behind.
        WriteFileAtomically(file, "[s]\nk=4\n");
        expected = "[s]\nk=4\n";
      } else {
        IniFile start(file);
        EXPECT_EQ(start.GetLoadError(), "");
        EXPECT_EQ(start.GetText(), expected);
        start.WriteString("s", "k", "3");
        start.UpdateFile();
        // Whatever the document renders after the write of k=3 is what must be on disk.
        expected = start.GetText();
      }
      EXPECT_EQ(Read(file), expected);
      // The two names still refer to one file, so no step swapped in a new file under one name.
      EXPECT_TRUE(fs::equivalent(file, other));
      // A log line is expected only when a journal existed and the hand edit made it be set aside.
      EXPECT_EQ(WriterLog::Lines().size(), next == EditedThenRead && journaled ? 1u : 0u);
      std::set<std::string> names;
      for (const std::string& name : Entries()) names.insert(name);
      // Each erase returns 1 for a name present, so 2 means both names survive.
      EXPECT_EQ(names.erase("3dclient.ini") + names.erase("backup.ini"), 2u);
      // Whatever names remain must be exactly the set-aside journal, and only in the edited cases
      // that had a journal.
      EXPECT_EQ(names, next == EditedThenRead && journaled ? write_journals::SetAside(folder) : std::set<std::string>{});
    }
  }
}

// Settings are the user's alone: a folder, link or file on the way to them
// that another user owns, or that others may write to, is named with its
// owner, and the settings are neither read from it nor written through it
// (nothing the user keeps elsewhere is written, and no folder is made
// there). A shared sticky folder, a group of the user alone and links of
// the user's to folders of their own are theirs.
TEST_F(IniFolder, SettingsAreNeitherReadFromNorWrittenThroughWhatIsNotTheUsersOwn) {
  enum Setup {
    PlantedFolderHoldingALink,
    OthersFolder,
    FolderEveryoneWrites,
    FolderOthersGroupWrites,
    FolderOfTheUsersGroup,
    ConfigEveryoneWrites,
    SharedStickyConfig,
    OthersFile,
    FileEveryoneWrites,
    PlantedLinkInTheSharedConfig,
    PlantedLinkToAFolder,
    OwnLinkIntoAFolderEveryoneWrites,
    OwnLinkToOwnDotfiles,
  };
  // Owner refusals name the other user; Writers refusals name the owner, group and mode that let
  // others write.
  enum Why { Owner, Writers };
  struct Case {
    const char* name;
    Setup setup;
    const char* settings;  // under the configuration folder
    const char* refused;   // what is named, under the case's folder; null where the settings are used
    Why why;
    // Marks the setups that give a file to kAnotherUser, which only root can do.
    bool needsAnotherUser;
  } cases[] = {
      {"a folder another user made, holding a link to a private file", PlantedFolderHoldingALink,
       "3dclient/3dclient.ini", "config/3dclient", Owner, true},
      {"a folder of another user", OthersFolder, "3dclient/3dclient.ini", "config/3dclient", Owner, true},
      {"the user's folder that everyone may write", FolderEveryoneWrites, "3dclient/3dclient.ini", "config/3dclient",
       Writers, false},
      {"the user's folder that another group may write", FolderOthersGroupWrites, "3dclient/3dclient.ini",
       "config/3dclient", Writers, true},
      {"the user's folder that a group of theirs alone may write", FolderOfTheUsersGroup, "3dclient/3dclient.ini",
       nullptr, Owner, false},
      {"a configuration folder everyone may write", ConfigEveryoneWrites, "3dclient/3dclient.ini", "config", Writers,
       false},
      {"a shared sticky configuration folder", SharedStickyConfig, "3dclient/3dclient.ini", nullptr, Owner, false},
      {"a file of another user", OthersFile, "3dclient/3dclient.ini", "config/3dclient/3dclient.ini", Owner, true},
      {"a file everyone may write", FileEveryoneWrites, "3dclient/3dclient.ini", "config/3dclient/3dclient.ini",
       Writers, false},
      {"a link another user planted in the shared folder", PlantedLinkInTheSharedConfig, "3dclient.ini",
       "config/3dclient.ini", Owner, true},
      {"a link to a folder another user planted", PlantedLinkToAFolder, "3dclient/3dclient.ini", "config/3dclient",
       Owner, true},
      {"the user's link into a folder everyone may write", OwnLinkIntoAFolderEveryoneWrites, "3dclient/3dclient.ini",
       "drop", Writers, false},
      {"the user's link to their own dotfiles", OwnLinkToOwnDotfiles, "3dclient/3dclient.ini", nullptr, Owner, false},
  };
  auto nameOf = [](uid_t uid) {
    const passwd* user = ::getpwuid(uid);
    // Falls back to the number when there is no passwd entry for the id.
    return user ? std::string(user->pw_name) : std::to_string(uid);
  };
  // The user's own group holds no one else where each user has a group of their own.
  const passwd* me = ::getpwuid(::geteuid());
  const group* mine = me ? ::getgrgid(me->pw_gid) : nullptr;
  // gr_mem is a null-terminated member list, so the group counts as private when it lists no one
  // or only the user.
  const bool privateGroup =
      mine && (!mine->gr_mem[0] || (std::string(mine->gr_mem[0]) == me->pw_name && !mine->gr_mem[1]));
  // Without a passwd entry the effective group is used.
  const gid_t myGroup = me ? me->pw_gid : ::getegid();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case that cannot be set up here prints a note and is skipped rather than failed.
    if ((c.needsAnotherUser && ::geteuid() != 0) || (c.setup == FolderOfTheUsersGroup && !privateGroup)) {
      std::cout << "[   NOTE   ] \"" << c.name << "\" not tried: "
                << (c.needsAnotherUser ? "only root can give a file to another user" : "the user's group is shared")
                << "\n";
      continue;
    }
    // Each case gets a folder named after it, so no two cases share files.
    const fs::path place = folder / c.name;
    const fs::path config = place / "config";
    fs::create_directories(config / "3dclient");
    fs::create_directories(place / "drop");
    fs::create_directories(place / "dotfiles");
    fs::create_directories(place / "victim");
    // private.ini and the empty victim folder are what a planted link aims at; both are checked
    // unchanged after every case.
    Write((place / "private.ini").string(), "secret");
    ASSERT_EQ(::chmod((place / "private.ini").c_str(), 0600), 0);
    auto plant = [](const fs::path& name) {
      // lchown, so that a link gets the other owner itself rather than the file it names.
      ASSERT_EQ(::lchown(name.c_str(), kAnotherUser, kAnotherUser), 0);
    };
    switch (c.setup) {
      case PlantedFolderHoldingALink:
        // A shared sticky configuration folder holding a writable folder of the other user, with
        // that user's link to private.ini inside it.
        ASSERT_EQ(::chmod(config.c_str(), 01777), 0);
        ASSERT_EQ(::chmod((config / "3dclient").c_str(), 0777), 0);
        plant(config / "3dclient");
        fs::create_symlink("../../private.ini", config / "3dclient/3dclient.ini");
        plant(config / "3dclient/3dclient.ini");
        break;
      case OthersFolder:
        plant(config / "3dclient");
        break;
      case FolderEveryoneWrites:
        ASSERT_EQ(::chmod((config / "3dclient").c_str(), 0777), 0);
        break;
      case FolderOthersGroupWrites:
        // The folder stays the user's, but its group is given the id kAnotherUser, which may write
        // to it.
        ASSERT_EQ(::chown((config / "3dclient").c_str(), ::geteuid(), kAnotherUser), 0);
        ASSERT_EQ(::chmod((config / "3dclient").c_str(), 0775), 0);
        break;
      case FolderOfTheUsersGroup:
        // Same mode 0775, but the group is the user's private one, and so the folder is accepted.
        ASSERT_EQ(::chown((config / "3dclient").c_str(), ::geteuid(), myGroup), 0);
        ASSERT_EQ(::chmod((config / "3dclient").c_str(), 0775), 0);
        break;
      case ConfigEveryoneWrites:
        ASSERT_EQ(::chmod(config.c_str(), 0777), 0);
        break;
      case SharedStickyConfig:
        // World-writable with the sticky bit, where only an entry's owner may remove or rename it;
        // this is accepted as the user's.
        ASSERT_EQ(::chmod(config.c_str(), 01777), 0);
        break;
      case OthersFile:
        Write((config / "3dclient/3dclient.ini").string(), "[3dclient]\nspeed=9\n");
        plant(config / "3dclient/3dclient.ini");
        break;
      case FileEveryoneWrites:
        Write((config / "3dclient/3dclient.ini").string(), "[3dclient]\nspeed=9\n");
        ASSERT_EQ(::chmod((config / "3dclient/3dclient.ini").c_str(), 0666), 0);
        break;
      case PlantedLinkInTheSharedConfig:
        ASSERT_EQ(::chmod(config.c_str(), 01777), 0);
        fs::create_symlink("../private.ini", config / "3dclient.ini");
        plant(config / "3dclient.ini");
        break;
      case PlantedLinkToAFolder:
        ASSERT_EQ(::chmod(config.c_str(), 01777), 0);
        // The program folder is replaced by the other user's link to victim; nothing may be made
        // inside victim.
        fs::remove(config / "3dclient");
        fs::create_symlink("../victim", config / "3dclient");
        plant(config / "3dclient");
        break;
      case OwnLinkIntoAFolderEveryoneWrites:
        ASSERT_EQ(::chmod((place / "drop").c_str(), 0777), 0);
        // The user's own link leads into drop, a folder everyone may write; the refusal names drop
        // as resolved.
        fs::create_symlink("../../drop/3dclient.ini", config / "3dclient/3dclient.ini");
        break;
      case OwnLinkToOwnDotfiles:
        fs::create_symlink("../../dotfiles/3dclient.ini", config / "3dclient/3dclient.ini");
        break;
    }
    const std::string settings = (config / c.settings).string();
    // The second argument is the configuration folder; every refused name in the cases lies at or
    // below it.
    IniFile ini(settings, config.string());
    ini.WriteString("3dclient", "speed", "2");
    // Stays empty when UpdateFile succeeds.
    std::string failure;
    try {
      ini.UpdateFile();
    } catch (const EInOutError& e) {
      failure = e.Message();
    }
    EXPECT_EQ(Read((place / "private.ini").string()), "secret");
    EXPECT_TRUE(fs::is_empty(place / "victim"));
    if (!c.refused) {
      EXPECT_EQ(ini.GetLoadError(), "");
      EXPECT_EQ(failure, "");
      // For the dotfiles link, the content must land in the file the link names.
      EXPECT_EQ(Read(c.setup == OwnLinkToOwnDotfiles ? (place / "dotfiles/3dclient.ini").string() : settings),
                "[3dclient]\nspeed=2\n");
      continue;
    }
    // Where a link led, the folder is named as it truly lies.
    const fs::path refused =
        c.setup == OwnLinkIntoAFolderEveryoneWrites ? fs::canonical(place / c.refused) : place / c.refused;
    const std::string named = "\"" + refused.string() + "\"";
    const std::string tail = ": settings are neither read from nor written through it.";
    struct stat info {};
    // lstat reads a link's own owner and mode, which are what the message reports.
    ASSERT_EQ(::lstat((place / c.refused).c_str(), &info), 0);
    if (c.why == Owner) {
      EXPECT_EQ(ini.GetLoadError(), named + " belongs to another user, " + nameOf(kAnotherUser) + tail);
    } else {
      // Only the text up to "group " is compared exactly; the group name varies, and the mode,
      // such as ", mode 0777)", is searched for together with the tail.
      const std::string start = named + " may be written by other users (owner " + nameOf(info.st_uid) + ", group ";
      EXPECT_EQ(ini.GetLoadError().substr(0, start.size()), start) << ini.GetLoadError();
      char mode[32];
      std::snprintf(mode, sizeof mode, ", mode %04o)", static_cast<unsigned>(info.st_mode & 07777));
      EXPECT_NE(ini.GetLoadError().find(mode + tail), std::string::npos) << ini.GetLoadError();
    }
    // Not written either: the read-only document says why.
    EXPECT_NE(failure.find(ini.GetLoadError()), std::string::npos) << failure;
    // Nothing was written, so the document stays modified.
    EXPECT_TRUE(ini.GetModified());
    // A refused file keeps the content it had.
    if (c.setup == OthersFile || c.setup == FileEveryoneWrites)
      EXPECT_EQ(Read(settings), "[3dclient]\nspeed=9\n");
  }
}

// A folder another user makes in the shared configuration folder once the
// settings were read (where none stood) is met when they are written: the
// write looks again once the folders stand, and writes nothing through it.
TEST_F(IniFolder, ASettingsFolderAnotherUserMakesMeanwhileIsNotWrittenThrough) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a folder another user's";
  const fs::path config = folder / "config";
  fs::create_directory(config);
  ASSERT_EQ(::chmod(config.c_str(), 01777), 0);
  Write(File("private.ini"), "secret");
  const std::string settings = (config / "3dclient/3dclient.ini").string();
  // At load time no 3dclient folder exists, so there is nothing to refuse yet.
  IniFile ini(settings, config.string());
  EXPECT_EQ(ini.GetLoadError(), "");
  ini.WriteString("3dclient", "speed", "2");

  // The other user's folder and link appear only after the load, between reading and writing.
  fs::create_directory(config / "3dclient");
  ASSERT_EQ(::chmod((config / "3dclient").c_str(), 0777), 0);
  fs::create_symlink("../../private.ini", config / "3dclient/3dclient.ini");
  for (const char* planted : {"3dclient", "3dclient/3dclient.ini"})
    ASSERT_EQ(::lchown((config / planted).c_str(), kAnotherUser, kAnotherUser), 0);
  std::string failure;
  try {
    ini.UpdateFile();
  } catch (const EInOutError& e) {
    failure = e.Message();
  }
  // The folder refusal is reported inside the write failure for the settings file.
  const std::string expected = "Cannot write file \"" + settings + "\". \"" + (config / "3dclient").string() +
                               "\" belongs to another user, ";
  EXPECT_EQ(failure.substr(0, expected.size()), expected) << failure;
  EXPECT_EQ(Read(File("private.ini")), "secret");
}

// What the settings layer makes is the user's alone to write, whatever the
// umask: the next start trusts it.
TEST_F(IniFolder, TheSettingsFolderAndFileMadeAreWritableByTheUserAlone) {
  const std::string settings = File("config/3dclient/3dclient.ini");
  // With umask 0 the created modes come only from what the code asks for; the umask is restored
  // right after.
  const mode_t saved = ::umask(0);
  IniFile ini(settings, File("config"));
  ini.WriteString("3dclient", "speed", "2");
  ini.UpdateFile();
  ::umask(saved);
  for (const char* made : {"config", "config/3dclient", "config/3dclient/3dclient.ini"}) {
    struct stat info {};
    ASSERT_EQ(::stat(File(made).c_str(), &info), 0);
    // Neither group nor others may write any of the three things made.
    EXPECT_EQ(info.st_mode & 022, 0u) << made;
  }
  // The next start accepts what was made, with no load error.
  IniFile next(settings, File("config"));
  EXPECT_EQ(next.GetLoadError(), "");
  EXPECT_EQ(next.ReadString("3dclient", "speed", ""), "2");
}

// Settings linked into a read-only mount: the failure names the link the
// program writes and the file it failed on. The mount is made in a mount
// namespace of a child's own, which only root may do.
TEST_F(IniFolder, SettingsLinkedIntoAReadOnlyMountNameTheLinkAndTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can mount a folder read-only";
  const std::string mounted = File("mounted");
  fs::create_directory(mounted);
  Write(mounted + "/3dclient.ini", "[s]\nk=1\n");
  fs::create_directories(folder / "config/3dclient");
  const std::string settings = File("config/3dclient/3dclient.ini");
  fs::create_symlink(mounted + "/3dclient.ini", settings);
  // Names the link, then the file it leads to, then the error of the read-only mount.
  const std::string expected = "Cannot write file \"" + settings + "\" (a link to \"" + mounted +
                               "/3dclient.ini\"). " + std::strerror(EROFS);
  // Lets the parent tell a child that could not set up the mount from a failed check, and skip
  // instead of failing.
  constexpr int kCannotMount = 4;
  // A plain fork rather than EXPECT_EXIT, so the parent can read the exit code and decide to skip.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A new mount namespace with / made private, so the read-only bind of mounted onto itself
    // never reaches the parent's view.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(mounted.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, mounted.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      std::_Exit(kCannotMount);
    IniFile ini(settings);
    ini.WriteString("s", "k", "2");
    try {
      ini.UpdateFile();
    } catch (const EInOutError& e) {
      if (e.Message() == expected) std::_Exit(0);
      std::fprintf(stderr, "said: %s\n", e.what());
      std::_Exit(1);
    }
    std::_Exit(2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << "no mount namespace may be made here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "expected: " << expected;
  // The write failed in the child, so the file under the mount is unchanged.
  EXPECT_EQ(Read(mounted + "/3dclient.ini"), "[s]\nk=1\n");
}

// An absolute XDG_CONFIG_HOME is used; a relative one is ignored in favour of HOME/.config; with
// neither set the result is empty.
TEST(IniFile, ConfigFolderFollowsXdgThenHome) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* folder;
  } cases[] = {
      {"/x/config", "/home/u", "/x/config/3dclient"},
      {nullptr, "/home/u", "/home/u/.config/3dclient"},
      {"relative", "/home/u", "/home/u/.config/3dclient"},
      {nullptr, nullptr, ""},
  };
  const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
  const char* savedHome = std::getenv("HOME");
  // The values are copied, because later setenv calls may invalidate the pointers getenv returned.
  std::string xdg = savedXdg ? savedXdg : "", home = savedHome ? savedHome : "";
  for (const Case& c : cases) {
    c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    EXPECT_EQ(UserConfigFolder("3dclient"), c.folder);
  }
  // Each variable is restored or unset exactly as it was before the test.
  savedXdg ? setenv("XDG_CONFIG_HOME", xdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}
