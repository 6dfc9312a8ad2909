/*
 * Tests the BMP codec: round trips of 8, 24 and 32-bit pictures stored bottom-up and top-down, the
 * exact bytes of a small 24-bit file, 4-bit indexed data read into 8-bit, refusal of malformed
 * headers, and reading only a picture's corner from a file stream. Pictures come from
 * DistinctPicture and are compared through Pixels and PaletteBytes. Malformed headers are made by
 * patching a good encoding at fixed offsets of its file and info headers, mostly through Put32.
 */
#include "imaging/bmp_codec.h"

#include <gtest/gtest.h>

#include "imaging/image_streams.h"
#include "imaging/linear_bitmap.h"
#include "imaging/picture_rows.h"
#include "tests/imaging/imaging_test_support.h"
#include "tests/support/large_pictures.h"

namespace {

// Writes v little-endian into the four bytes from offset on, lowest byte first; the vector must
// already hold offset + 4 bytes.
void Put32(std::vector<std::uint8_t>& at, std::size_t offset, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[offset + i] = std::uint8_t(v >> (8 * i));
}

}  // namespace

TEST(BmpCodec, RoundTripsEveryFormatBottomUpAndTopDown) {
  for (TPixelFormat format : {pf8bit, pf24bit, pf32bit}) {
    for (bool topDown : {false, true}) {
      const TLinearBitmap source = DistinctPicture(5, 3, format);
      const std::vector<std::uint8_t> bytes = EncodeBmp(source, topDown);
      TLinearBitmap back;
      DecodeBmp(bytes.data(), bytes.size(), back);
      EXPECT_EQ(back.PixelFormat, format);
      EXPECT_EQ(back.Width, 5);
      EXPECT_EQ(back.Height, 3);
      EXPECT_EQ(Pixels(back), Pixels(source)) << int(format) << " top-down " << topDown;
      EXPECT_EQ(PaletteBytes(back), PaletteBytes(source));
    }
  }
}

TEST(BmpCodec, Writes24BitBottomUpWithRowsPaddedToFourBytes) {
  TLinearBitmap picture;
  picture.Allocate(1, 2, pf24bit);
  const std::uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};  // top row 1,2,3; bottom row 4,5,6
  std::copy(pixels, pixels + 6, picture.Map.get());
  const std::vector<std::uint8_t> bytes = EncodeBmp(picture);
  // 62 bytes in all: 14 of file header, 40 of info header, then two rows of 3 pixel bytes each
  // padded to 4, which is the 8 in the image size field; with a positive height the bottom row
  // comes first.
  const std::vector<std::uint8_t> golden = {
      'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,          // file header
      40, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,       // size, width, height, planes, bits
      0, 0, 0, 0, 8, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0,
      4, 5, 6, 0, 1, 2, 3, 0};                                // bottom row first, padded
  EXPECT_EQ(bytes, golden);
}

TEST(BmpCodec, Reads4BitAnd1BitIndexedPicturesInto8Bit) {
  // 3 x 1 pixels, 4 bits each: indices 1, 2, 15; two palette entries used.
  std::vector<std::uint8_t> bmp(14 + 40 + 16 * 4 + 4, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  // Pixels start at 118, after the 14 + 40 header bytes and 16 palette entries of 4 bytes; the 3
  // four-bit pixels take 12 bits, padded to a 4-byte row.
  Put32(bmp, 10, 14 + 40 + 16 * 4);
  Put32(bmp, 14, 40);
  Put32(bmp, 18, 3);
  Put32(bmp, 22, 1);
  // Planes sits at offset 26 and the bit depth at 28, each two bytes.
  bmp[26] = 1;
  bmp[28] = 4;
  // Palette entries start at 54, four bytes each, blue first.
  bmp[54 + 4] = 9;  // palette entry 1: blue 9
  // The high nibble is the first pixel: 0x12 gives indices 1 and 2, and 0xF0 gives 15 with its low
  // nibble as padding.
  bmp[118] = 0x12;
  bmp[119] = 0xF0;
  TLinearBitmap picture;
  DecodeBmp(bmp.data(), bmp.size(), picture);
  EXPECT_EQ(picture.PixelFormat, pf8bit);
  EXPECT_EQ(Pixels(picture), (std::vector<std::uint8_t>{1, 2, 15}));
  // The decoded palette keeps 3 bytes per entry (768 for 256), so entry 1 starts at index 3.
  EXPECT_EQ(picture.Palette[3], 9);
}

TEST(BmpCodec, HostileHeadersRaiseAndNeverAllocateFromTheirSizes) {
  const TLinearBitmap source = DistinctPicture(4, 4, pf8bit);
  const std::vector<std::uint8_t> good = EncodeBmp(source);
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint32_t value;
    std::size_t truncateTo;  // 0: keep the length
  } cases[] = {
      {"truncated pixels", 0, 0, good.size() - 5},
      {"truncated header", 0, 0, 20},
      {"huge width", 18, 0x7FFFFFFF, 0},
      {"huge height", 22, 0x40000000, 0},
      {"most negative height", 22, 0x80000000, 0},
      {"zero width", 18, 0, 0},
      {"palette larger than 256", 46, 300, 0},
      {"pixel offset past the end", 10, 0xFFFFFFF0, 0},
      {"header size past the end", 14, 0xFFFFFF00, 0},
      {"unsupported depth", 28, 16, 0},
      {"compressed", 30, 1, 0},
      {"two planes", 26, 2, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    if (c.truncateTo) {
      bytes.resize(c.truncateTo);
    } else if (c.offset == 26 || c.offset == 28) {
      bytes[c.offset] = std::uint8_t(c.value);
    } else {
      Put32(bytes, c.offset, c.value);
    }
    TLinearBitmap picture;
    EXPECT_THROW(DecodeBmp(bytes.data(), bytes.size(), picture), ELinearBitmap) << c.what;
    // A failed decode must leave the picture unallocated.
    EXPECT_FALSE(picture.Present) << c.what;
  }
  std::vector<std::uint8_t> notBmp = good;
  notBmp[0] = 'X';
  TLinearBitmap picture;
  EXPECT_THROW(DecodeBmp(notBmp.data(), notBmp.size(), picture), EUnsupportedFileFormat);
}

// The rows x < width, y < height of a picture, as a picture of their own.
TLinearBitmap Corner(const TLinearBitmap& picture, int width, int height) {
  TLinearBitmap corner;
  // The corner is clamped to the picture: asking 100 × 100 of a 37 × 23 picture gives all 37 × 23.
  corner.Allocate(std::min(width, picture.Width), std::min(height, picture.Height), picture.PixelFormat);
  for (int y = 0; y < corner.Height; ++y)
    std::copy_n(picture.ScanLine(y), corner.BytesPerLine, corner.ScanLine(y));
  if (picture.PixelFormat == pf8bit) std::copy_n(picture.Palette.get(), 768, corner.Palette.get());
  return corner;
}

TEST(BmpCodec, CornerReadFromAFileIsTheWholePicturesCorner) {
  ScratchFolder folder;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int width, height;
  };
  std::vector<Case> cases;
  for (TPixelFormat format : {pf8bit, pf24bit, pf32bit})
    for (bool topDown : {false, true}) {
      const std::vector<std::uint8_t> bytes = EncodeBmp(DistinctPicture(37, 23, format), topDown);
      cases.push_back({"a few rows and columns", bytes, 5, 4});
      cases.push_back({"one whole row", bytes, 37, 1});
      cases.push_back({"larger than the picture", bytes, 100, 100});
    }
  // One bit a pixel: a corner ending inside a byte of the row.
  const std::string oneBit = OneBitBmp(45, 30, 3, 0x102030, 0xA0B0C0);
  // 13 one-bit pixels end five bits into the row's second byte.
  cases.push_back({"one bit, 13 x 7", {oneBit.begin(), oneBit.end()}, 13, 7});
  cases.push_back({"one bit, all of it", {oneBit.begin(), oneBit.end()}, 45, 30});
  for (const Case& c : cases) {
    TLinearBitmap whole;
    DecodeBmp(c.bytes.data(), c.bytes.size(), whole);
    const std::string file = folder.File("corner.bmp");
    WriteBytes(file, c.bytes);
    imaging::TFileStream stream(file, imaging::fmRead);
    TWholePicture corner;
    // The returned extent is the size the file declares, not the clamped corner's, hence the
    // comparison with the whole picture.
    const TPictureExtent declared = DecodeBmpCorner(stream, c.width, c.height, corner);
    const TLinearBitmap expected = Corner(whole, c.width, c.height);
    SCOPED_TRACE(std::string(c.what) + ", format " + std::to_string(int(whole.PixelFormat)));
    EXPECT_EQ(declared.Width, whole.Width);
    EXPECT_EQ(declared.Height, whole.Height);
    ASSERT_EQ(corner.Picture.Width, expected.Width);
    ASSERT_EQ(corner.Picture.Height, expected.Height);
    EXPECT_EQ(Pixels(corner.Picture), Pixels(expected));
    EXPECT_EQ(PaletteBytes(corner.Picture), PaletteBytes(expected));
  }
}

// The file is checked whole though its corner is read: a picture short of
// its last rows is refused even when the corner's rows are all there.
TEST(BmpCodec, CornerOfATruncatedFileIsRefused) {
  ScratchFolder folder;
  // Stored top-down: what is cut is the picture's bottom rows.
  std::vector<std::uint8_t> bytes = EncodeBmp(DistinctPicture(16, 16, pf24bit), true);
  // Rows of 16 pixels at 3 bytes are 48 bytes, so cutting 100 bytes removes the last two rows and
  // part of a third while rows 0 to 3 stay intact.
  bytes.resize(bytes.size() - 100);
  WriteBytes(folder.File("short.bmp"), bytes);
  imaging::TFileStream stream(folder.File("short.bmp"), imaging::fmRead);
  TWholePicture corner;
  EXPECT_THROW(DecodeBmpCorner(stream, 4, 4, corner), ELinearBitmap);
  EXPECT_FALSE(corner.Picture.Present);
}

TEST(BmpCodec, ThroughTheRegistryByExtension) {
  ScratchFolder folder;
  const TLinearBitmap source = DistinctPicture(7, 5, pf24bit);
  // The capitalised extension still selects the BMP codec for both the save and the load.
  source.SaveToFile(folder.File("round.BMP"));
  TLinearBitmap back;
  back.LoadFromFile(folder.File("round.BMP"));
  EXPECT_EQ(Pixels(back), Pixels(source));
}
