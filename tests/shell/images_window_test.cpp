// The images window's map pictures: a picture of any size costs the corner
// of it that the map's cells read, and is read there as it stands.
#include "shell/images_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "client/mud.h"
#include "tests/shell/gui_test_support.h"
#include "tests/support/large_pictures.h"
#include "tests/support/scratch_folder.h"

namespace {

class ImagesWindow : public ScratchFolderTest {};

// The world: a valid one-bit static map of 30,000 pixels a side
// (112 MB as a file, 900 MB at a byte a pixel) beside a map of the usual
// size. The large one is kept as the corner the cells read, the usual one
// whole, as a picture reads it.
TEST_F(ImagesWindow, AHugeMapPictureCostsTheCornerTheMapReads) {
  gui_test::AnyApplication();
  Tfmimages images;
  std::filesystem::create_directories(folder / "maps");
  ASSERT_TRUE(WriteOneBitBmp(File("maps/static.bmp"), 30000, 30000, 100, 0x206040, 0xC0D090));
  ASSERT_TRUE(WriteOneBitBmp(File("maps/intermediate1.bmp"), TMud::kMapSize, TMud::kMapSize, 7, 0x000000, 0x0000FF));
  const std::optional<std::int64_t> growth = PeakGrowth([&] { images.LoadStoredPictures(folder.string() + "/"); });
  std::filesystem::remove(File("maps/static.bmp"));

  const Bitmap& map = images.imstaticobjects.GetBitmap();
  EXPECT_EQ(map.GetWidth(), TMud::kMapSize + 2);
  EXPECT_EQ(map.GetHeight(), TMud::kMapSize + 2);
  // The cells' pixels: squares of 100 from the top left one, in colour 0.
  EXPECT_EQ(map.GetPixel(0, 0), 0x206040);
  EXPECT_EQ(map.GetPixel(100, 0), 0xC0D090);
  EXPECT_EQ(map.GetPixel(TMud::kMapSize + 1, 250), 0xC0D090);
  EXPECT_EQ(map.GetPixel(TMud::kMapSize + 1, TMud::kMapSize + 1), 0x206040);

  Picture whole;
  whole.LoadFromFile(File("maps/intermediate1.bmp"));
  const Bitmap& usual = images.imintermediateobjects.GetBitmap();
  ASSERT_EQ(usual.GetWidth(), TMud::kMapSize);
  ASSERT_EQ(usual.GetHeight(), TMud::kMapSize);
  int unlike = 0;
  for (int y = 0; y < TMud::kMapSize; ++y)
    for (int x = 0; x < TMud::kMapSize; ++x) unlike += usual.GetPixel(x, y) != whole.GetBitmap().GetPixel(x, y);
  EXPECT_EQ(unlike, 0);
  EXPECT_TRUE(images.imintermediateobjects2.GetEmpty());
  EXPECT_NE(images.imintermediateobjects2.GetLoadFailure().find("intermediate2.bmp"), std::string::npos);

  if (!growth) GTEST_SKIP() << "the kernel cannot reset the peak resident set";
  // Two pictures of 360 x 360 are about a megabyte even at four bytes a
  // pixel; the static map held whole is 900 MB.
  EXPECT_LT(*growth, 16 * 1000000) << "grew by " << *growth / 1000000 << " MB";
}

TEST_F(ImagesWindow, AMapPictureThatCannotBeReadIsEmptyAndSaysWhy) {
  gui_test::AnyApplication();
  Tfmimages images;
  std::filesystem::create_directories(folder / "maps");
  std::string damaged = OneBitBmp(64, 64, 8, 0x000000, 0xFFFFFF);
  damaged.resize(damaged.size() / 2);
  Write(File("maps/static.bmp"), damaged);
  images.LoadStoredPictures(folder.string() + "/");
  EXPECT_TRUE(images.imstaticobjects.GetEmpty());
  EXPECT_EQ(images.imstaticobjects.GetLoadFailure(),
            "Picture \"" + File("maps/static.bmp") + "\" cannot be read: Invalid bitmap file: truncated pixel data");
}

}  // namespace
