/*
 * Checks the client helper functions: fixed-decimal number text, the executable's folder, file
 * size and folder queries, elapsed seconds, random codes drawn through an injected random source,
 * HTML page dispatch to a registered handler, small text predicates and extension stripping. The
 * file tests share a fixture that rebuilds a fresh folder for each test, holding a five-byte file,
 * an empty file and a subfolder whose name contains a dot.
 */
#include "client/client_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

// One row of the formatting table: the decimal count, the input value and the exact text expected
// back.
struct FloatCase {
  int decimals;
  double value;
  const char* expected;
};

TEST(ClientHelpers, FormatFloatDecimalsGivesExactDecimalsWithFullStop) {
  // The ties are exact in binary and round to the even neighbour: 2.5 gives "2", 3.5 gives "4",
  // -0.25 gives "-0.2" and 0.125 gives "0.12".
  const FloatCase cases[] = {
      {2, 14.5, "14.50"}, {0, 2.5, "2"},       {0, 3.5, "4"},         {1, -0.25, "-0.2"},
      {3, 0.0, "0.000"},  {2, 120.5, "120.50"}, {2, 0.125, "0.12"},    {4, 1e6, "1000000.0000"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloatDecimals(c.decimals, c.value), c.expected) << c.value;
}

TEST(ClientHelpers, ApplicationFolderIsTheExecutablesFolderWithTrailingSlash) {
  std::string folder = GetApplicationFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  // On Linux /proc/self/exe links to the running test binary, so its parent folder is the expected
  // answer.
  auto exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(folder, exe.parent_path().string() + "/");
}

class FileHelpers : public ::testing::Test {
protected:
  void SetUp() override {
    // One folder per test: CTest runs tests in parallel processes.
    dir = std::filesystem::path(CLIENT_TEST_OUTPUT_DIR) / "client_helpers" /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clearing first means files left by an earlier run cannot change the sizes checked below.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "sub.folder");
    // The temporary stream is flushed and closed at the end of this statement, so the file holds
    // exactly five bytes before the test body runs.
    std::ofstream(dir / "five.bin", std::ios::binary) << "12345";
    // Opening the stream alone creates a zero-byte file.
    std::ofstream(dir / "empty.bin", std::ios::binary);
  }
  std::filesystem::path dir;
};

TEST_F(FileHelpers, FileSizeIsBytesMinusOneForFolderZeroForNothing) {
  EXPECT_EQ(GetFileSizeOf((dir / "five.bin").string()), 5);
  EXPECT_EQ(GetFileSizeOf((dir / "empty.bin").string()), 0);
  // A folder reports -1, while a missing path and an empty path both report 0, the same as an
  // empty file.
  EXPECT_EQ(GetFileSizeOf((dir / "sub.folder").string()), -1);
  EXPECT_EQ(GetFileSizeOf((dir / "missing").string()), 0);
  EXPECT_EQ(GetFileSizeOf(""), 0);
}

TEST_F(FileHelpers, IsDirectoryOnlyForExistingFolders) {
  EXPECT_TRUE(IsDirectory(dir.string()));
  EXPECT_TRUE(IsDirectory((dir / "sub.folder").string()));
  EXPECT_FALSE(IsDirectory((dir / "five.bin").string()));
  EXPECT_FALSE(IsDirectory((dir / "missing").string()));
  EXPECT_FALSE(IsDirectory(""));
}

// The clock read before and after the call brackets the call's own reading,
// however long the machine holds the test up between them.
TEST(ClientHelpers, SecondsSinceCountsWholeDaysToo) {
  // The second offset is a whole day plus 2.5 s, so a result that dropped the days would be about
  // 2.5 and fail the lower bound.
  const ClientClock::duration agos[] = {ClientClock::duration::zero(),
                                        std::chrono::hours(24) + std::chrono::milliseconds(2500)};
  for (const ClientClock::duration ago : agos) {
    const ClientClock::time_point before = ClientClock::now();
    const double seconds = SecondsSince(before - ago);
    const ClientClock::time_point after = ClientClock::now();
    EXPECT_GE(seconds, std::chrono::duration<double>(ago).count());
    // The upper bound adds the time spent inside the call to the offset.
    EXPECT_LE(seconds, std::chrono::duration<double>(after - before + ago).count());
  }
}

TEST(ClientHelpers, RandomCodeMapsDrawsToLettersAndDigits) {
  // Scripted draws: (35-draw, then letter or digit draw) per character.
  std::vector<int> draws{10, 0, 34, 24, 9, 0, 0, 9};
  std::vector<int> ranges;
  std::size_t next = 0;
  auto random = [&](int range) {
    ranges.push_back(range);
    return draws.at(next++);
  };
  EXPECT_EQ(RandomCode(4, random), "AY09");
  EXPECT_EQ(ranges, (std::vector<int>{35, 25, 35, 25, 35, 10, 35, 10}));
  // The lambda reads with at(), so any draw here would throw; passing shows length zero draws
  // nothing.
  EXPECT_EQ(RandomCode(0, random), "");
}

TEST(ClientHelpers, ShowHTMLPageGoesToTheRegisteredHandler) {
  std::string shown;
  SetShowHTMLPageHandler([&](const std::string& page) { shown = page; });
  ShowHTMLPage("help/help.html");
  // The handler captures the local string by reference, so it is cleared before that string goes
  // out of scope.
  SetShowHTMLPageHandler(nullptr);
  EXPECT_EQ(shown, "help/help.html");
}

TEST(ClientHelpers, TextTests) {
  EXPECT_TRUE(IsTrueText("True"));
  EXPECT_TRUE(IsTrueText("t"));
  // Only the texts shown count as true here; "1" and a leading space are both rejected.
  EXPECT_FALSE(IsTrueText("1"));
  EXPECT_FALSE(IsTrueText(""));
  EXPECT_FALSE(IsTrueText(" true"));

  EXPECT_EQ(UpCaseChar('a'), 'A');
  EXPECT_EQ(UpCaseChar('z'), 'Z');
  EXPECT_EQ(UpCaseChar('A'), 'A');
  EXPECT_EQ(UpCaseChar('1'), '1');
  // A byte outside ASCII comes back unchanged.
  EXPECT_EQ(UpCaseChar('\xe9'), '\xe9');

  // The position is 1-based: the last "ab" in "xabyab" starts at index 4, giving 5; no match, an
  // empty needle or a needle longer than the text all give 0.
  EXPECT_EQ(LastPos("ab", "xabyab"), 5);
  EXPECT_EQ(LastPos("ab", "ab"), 1);
  EXPECT_EQ(LastPos("q", "xabyab"), 0);
  EXPECT_EQ(LastPos("", "abc"), 0);
  EXPECT_EQ(LastPos("abcd", "abc"), 0);

  EXPECT_TRUE(IsNumber("007"));
  EXPECT_TRUE(IsNumber("5000"));
  EXPECT_FALSE(IsNumber(" 12"));
  EXPECT_FALSE(IsNumber("-1"));
  EXPECT_FALSE(IsNumber("1.5"));
  EXPECT_FALSE(IsNumber(""));

  EXPECT_EQ(PadRight("ab", 5), "ab   ");
  // Padding never shortens a longer text.
  EXPECT_EQ(PadRight("abcdef", 3), "abcdef");
  EXPECT_EQ(PadRight("", 0), "");
}

TEST(ClientHelpers, StripExtensionCutsOnlyInTheFileName) {
  // Only a dot after the last slash or backslash counts, so dotted folder names stay whole and
  // "trailing." loses just its dot.
  const std::pair<const char*, const char*> cases[] = {
      {"maps/aerial.3db", "maps/aerial"},
      {"textures\\wall.tga.jpg", "textures\\wall.tga"},
      {"noextension", "noextension"},
      {"/home/u/.local/share/file", "/home/u/.local/share/file"},
      {"c:\\my.folder\\file", "c:\\my.folder\\file"},
      {"/home/u/.local/x.jpg", "/home/u/.local/x"},
      {"trailing.", "trailing"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(StripExtension(in), out) << in;
}

}  // namespace
