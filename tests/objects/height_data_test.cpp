/*
 * Tests for tiled height data. A source (the bitmap, custom and terrain-base kinds) hands out
 * THeightData tiles through GetData and caches them in a list that it searches by origin, size and
 * value type. Tiles are filled by the source itself or by an OnStartPreparingData handler; they
 * convert between byte, small-int and single heights, interpolate, give normals and count users
 * through RegisterUse and Release. MarkDirty, CleanUp, Clear and the pool size decide when cached
 * tiles are freed, and the source's InterpolatedHeight finds or makes the tile that holds a point.
 * The last group runs worker and service threads that prepare tiles while other threads ask for
 * them.
 */
#include "objects/height_data.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "objects/height_data_bitmap.h"
#include "objects/height_data_custom.h"

namespace {

// An 8-bit grey picture whose pixel (x, y) is grey(x, y).
template <class F>
Picture GreyPicture(int width, int height, F grey) {
  // Each pixel is one byte, so ScanLine(y)[x] is pixel x of row y; the uint8_t cast keeps grey
  // values modulo 256.
  Bitmap bitmap(width, height, pf8bit);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap.ScanLine(y)[x] = std::uint8_t(grey(x, y));
  Picture picture;
  picture.SetBitmap(std::move(bitmap));
  return picture;
}

// A source whose tiles hold small-int heights f(x, y) of source coordinates.
class FormulaSource {
public:
  template <class F>
  explicit FormulaSource(F f) {
    // Heights come from absolute coordinates (tile origin plus sample offset), so overlapping
    // tiles agree on shared samples and lookups can be checked against f directly.
    source.OnStartPreparingData = [f](THeightData* tile) {
      tile->Allocate(hvtSmallInt);
      for (int y = 0; y < tile->GetSize(); ++y)
        for (int x = 0; x < tile->GetSize(); ++x)
          tile->SmallIntRaster()[y][x] = std::int16_t(f(tile->GetXLeft() + x, tile->GetYTop() + y));
    };
  }
  TGLCustomHDS source;
};

}  // namespace

static_assert(!std::is_destructible_v<THeightData>, "only the source may free a tile");

TEST(HeightTile, GreyLevelsBecomeHeights) {
  TGLBitmapHDS source;
  // Columns 0, 1 and 2 hold grey 0, 128 and 255, and a byte height maps to (grey - 128) * 128: 0
  // gives -16384, 128 gives 0 and 255 gives 127 * 128 = 16256.
  source.SetPicture(GreyPicture(4, 4, [](int x, int) { return x == 0 ? 0 : x == 1 ? 128 : 255; }));
  THeightData* tile = source.GetData(0, 0, 3, hvtByte);
  ASSERT_EQ(tile->GetDataState(), htsReady);
  EXPECT_EQ(tile->HeightAt(0, 0), -16384.0f);
  EXPECT_EQ(tile->HeightAt(1, 0), 0.0f);
  EXPECT_EQ(tile->HeightAt(2, 0), 16256.0f);
}

TEST(HeightTile, ValueTypeConversionsFollowTheRules) {
  struct Case {
    THeightValueType from;
    float stored;  // as the source type can hold it
    THeightValueType to;
    float expected;
  };
  // The expected values fit byte = round(h / 128 + 128) clamped to 0..255, and h = (byte - 128) *
  // 128 the other way. For example, -129 / 128 + 128 = 126.99 rounds to 127, and 127.5 / 128 + 128
  // = 128.996 rounds to 129. Single to small-int rounds half to even (2.5 to 2, 3.5 to 4, -2.5 to
  // -2) and clamps 1e9 to 32767.
  const Case cases[] = {
      {hvtByte, 0, hvtSmallInt, -16384},     {hvtByte, 255, hvtSingle, 16256},
      {hvtSmallInt, -129, hvtByte, 127},     {hvtSmallInt, 16256, hvtByte, 255},
      {hvtSmallInt, 32767, hvtByte, 255},    {hvtSmallInt, -32768, hvtByte, 0},
      {hvtSmallInt, -300, hvtSingle, -300},  {hvtSingle, 2.5f, hvtSmallInt, 2},
      {hvtSingle, 3.5f, hvtSmallInt, 4},     {hvtSingle, -2.5f, hvtSmallInt, -2},
      {hvtSingle, 1e9f, hvtSmallInt, 32767}, {hvtSingle, 127.5f, hvtByte, 129},
      {hvtSingle, -1e9f, hvtByte, 0},
  };
  for (const Case& c : cases) {
    TGLCustomHDS source;
    // Captures c by reference; this is valid because GetData runs the handler before the loop body
    // moves on.
    source.OnStartPreparingData = [&](THeightData* tile) {
      tile->Allocate(c.from);
      if (c.from == hvtByte) tile->ByteData()[0] = std::uint8_t(c.stored);
      if (c.from == hvtSmallInt) tile->SmallIntData()[0] = std::int16_t(c.stored);
      if (c.from == hvtSingle) tile->SingleData()[0] = c.stored;
    };
    THeightData* tile = source.GetData(0, 0, 1, c.from);
    tile->SetValueType(c.to);
    EXPECT_EQ(tile->GetValueType(), c.to);
    // Byte, small-int and single samples take 1, 2 and 4 bytes, so the data size follows the new
    // type.
    EXPECT_EQ(tile->GetDataSize(), c.to == hvtByte ? 1 : c.to == hvtSmallInt ? 2 : 4);
    const float raw = c.to == hvtByte ? float(tile->ByteHeight(0, 0)) : c.to == hvtSmallInt ? float(tile->SmallIntHeight(0, 0)) : tile->SingleHeight(0, 0);
    EXPECT_EQ(raw, c.expected) << "from " << c.from << " value " << c.stored << " to " << c.to;
  }
}

TEST(HeightTile, AllocateOverDataAndBadIndexesAreAssertions) {
  TGLCustomHDS source;
  source.OnStartPreparingData = [](THeightData* tile) { tile->Allocate(hvtSmallInt); };
  THeightData* tile = source.GetData(0, 0, 4, hvtSmallInt);
  // Allocating a tile that already holds data fails, as do indexes outside 0..size-1 and reads
  // through an accessor for a different value type.
  EXPECT_THROW(tile->Allocate(hvtByte), EAssertionFailed);
  EXPECT_THROW(tile->SmallIntHeight(4, 0), EAssertionFailed);
  EXPECT_THROW(tile->SmallIntHeight(0, -1), EAssertionFailed);
  EXPECT_THROW(tile->ByteHeight(0, 0), EAssertionFailed);  // holds small-ints
  source.OnStartPreparingData = [](THeightData* t) { t->Allocate(hvtAny); };
  // A handler that allocates hvtAny fails an assertion; the tile it was filling is left empty.
  EXPECT_THROW(source.GetData(100, 0, 4, hvtSmallInt), EAssertionFailed);
  // The failed tile is empty, not waiting, so a second request returns.
  EXPECT_EQ(source.GetData(100, 0, 4, hvtSmallInt)->GetDataState(), htsEmpty);
}

TEST(HeightTile, InterpolationSplitsTheCellAlongItsDiagonal) {
  // A = (0,0) 0, B = (1,0) 100, C = (0,1) 1000, D = (1,1) 10000.
  FormulaSource f([](int x, int y) { return x == 0 ? (y == 0 ? 0 : 1000) : (y == 0 ? 100 : 10000); });
  // The test expects the cell to be split along the diagonal from (0,0) to (1,1). A point with y >
  // x is taken from corner C, moving by x toward D and by 1 - y toward A; otherwise it is taken
  // from B, moving by 1 - x toward A and by y toward D.
  THeightData* tile = f.source.GetData(0, 0, 2, hvtSmallInt);
  // (0.25, 0.75) lies in the triangle (0,0), (0,1), (1,1).
  EXPECT_FLOAT_EQ(tile->InterpolatedHeight(0.25f, 0.75f), 1000 + (10000 - 1000) * 0.25f + (0 - 1000) * 0.25f);
  // (0.75, 0.25) in the triangle (0,0), (1,0), (1,1).
  EXPECT_FLOAT_EQ(tile->InterpolatedHeight(0.75f, 0.25f), 100 + (0 - 100) * 0.25f + (10000 - 100) * 0.25f);
  EXPECT_FLOAT_EQ(tile->InterpolatedHeight(0, 0), 0);
  EXPECT_FLOAT_EQ(tile->InterpolatedHeight(1, 1), 10000);
  EXPECT_FLOAT_EQ(tile->InterpolatedHeight(1, 0), 100);
  // Beyond the samples the nearest edge answers.
  EXPECT_FLOAT_EQ(tile->InterpolatedHeight(5, -3), 100);
  // A NaN x lands on column 0, so (NaN, 1) reads C = 1000.
  EXPECT_FLOAT_EQ(tile->InterpolatedHeight(std::nanf(""), 1), 1000);
}

TEST(HeightTile, NormalUsesCentralAndOneSidedDifferences) {
  // With h = 10x² + y: at (1,1), dx = h(2,1) - h(0,1) = 41 - 1 = 40 and dy = h(1,2) - h(1,0) = 2,
  // a difference that is not halved. At the far corner (3,3), dx = 93 - 43 = 50.
  FormulaSource f([](int x, int y) { return x * x * 10 + y; });
  THeightData* tile = f.source.GetData(0, 0, 4, hvtSmallInt);
  const TAffineVector unit{1, 1, 1};
  // The expected normal is (dx, dy, 1) scaled to unit length.
  auto expectNormal = [&](int x, int y, float dx, float dy) {
    const TAffineVector n = tile->Normal(x, y, unit);
    const float len = std::sqrt(dx * dx + dy * dy + 1);
    EXPECT_NEAR(n[0], dx / len, 1e-6) << x << "," << y;
    EXPECT_NEAR(n[1], dy / len, 1e-6) << x << "," << y;
    EXPECT_NEAR(n[2], 1 / len, 1e-6) << x << "," << y;
  };
  expectNormal(1, 1, 40 - 0, 2);  // central: h(2) - h(0)
  expectNormal(0, 0, 10, 1);      // one-sided forward
  expectNormal(3, 3, 90 - 40, 1); // one-sided backward
  const TAffineVector scaled = tile->Normal(1, 1, TAffineVector{0.5f, 2, 0.1f});
  // The scale multiplies dx by x·z and dy by y·z: 40 * 0.5 * 0.1 = 2 and 2 * 2 * 0.1 = 0.4.
  const float dx = 40 * 0.5f * 0.1f, dy = 2 * 2 * 0.1f, len = std::sqrt(dx * dx + dy * dy + 1);
  EXPECT_NEAR(scaled[0], dx / len, 1e-6);
  EXPECT_NEAR(scaled[1], dy / len, 1e-6);
}

TEST(HeightTile, LastReleaseTakesTheReleaseTime) {
  TGLCustomHDS source;
  source.OnStartPreparingData = [](THeightData* tile) { tile->Allocate(hvtByte); };
  THeightData* tile = source.GetData(0, 0, 2, hvtByte);
  tile->RegisterUse();
  tile->RegisterUse();
  // With two uses registered, the first Release leaves one user and the release time still 0.
  tile->Release();
  EXPECT_EQ(tile->GetReleaseTime(), 0);
  tile->Release();
  EXPECT_GT(tile->GetReleaseTime(), 40000.0);  // a date after 2009
  // One Release more than the registered uses keeps the counter at 0 instead of going negative.
  tile->Release();
  EXPECT_EQ(tile->GetUseCounter(), 0);
}

TEST(HeightDataSource, BucketIndexHashesWithUnsignedShifts) {
  EXPECT_EQ(THeightDataSource::BucketIndex(0, 0), 0);
  // The index is ((x >> 8) + x + 2y + (y >> 7)) & 255 on unsigned values. (256, 0) gives 1 + 256 =
  // 257, and (0, 128) gives 256 + 1 = 257; both land in bucket 1.
  EXPECT_EQ(THeightDataSource::BucketIndex(256, 0), (1 + 256) & 255);
  EXPECT_EQ(THeightDataSource::BucketIndex(0, 128), (256 + 1) & 255);
  const std::uint32_t x = std::uint32_t(-17), y = std::uint32_t(-256);
  // Negative coordinates are reinterpreted as uint32_t before shifting, so the shifts bring in no
  // sign bits.
  EXPECT_EQ(THeightDataSource::BucketIndex(-17, -256), int(((x >> 8) + x + 2 * y + (y >> 7)) & 255));
}

TEST(HeightDataSource, GetDataFindsTheSameTileAndMovesItToTheFront) {
  TGLBitmapHDS source;
  source.SetPicture(GreyPicture(16, 16, [](int x, int y) { return x + y; }));
  THeightData* a = source.GetData(0, 0, 5, hvtSmallInt);
  THeightData* b = source.GetData(4, 0, 5, hvtSmallInt);
  EXPECT_NE(a, b);
  // The newly made b sits behind a; only a tile found again by GetData moves to the front, as the
  // later checks show.
  EXPECT_EQ(source.TileAt(0), a);
  EXPECT_EQ(source.GetData(0, 0, 5, hvtSmallInt), a);
  EXPECT_EQ(source.TileAt(0), a);
  EXPECT_EQ(source.TileAt(1), b);
  EXPECT_EQ(source.GetData(4, 0, 5, hvtSmallInt), b);
  EXPECT_EQ(source.TileAt(0), b);
  EXPECT_EQ(source.TileCount(), 2);
  EXPECT_EQ(a->GetUseCounter(), 0);  // GetData registers no use
  // Size is part of the match, so a size-6 request at the same origin makes a separate tile.
  EXPECT_NE(source.GetData(0, 0, 6, hvtSmallInt), a);
}

TEST(HeightDataSource, AnyTypeRequestKeepsTheFilledTypeAndMatchesOnlyAny) {
  TGLBitmapHDS source;
  source.SetPicture(GreyPicture(8, 8, [](int, int) { return 200; }));
  // The bitmap source fills bytes, and an hvtAny request keeps that type instead of converting.
  THeightData* tile = source.GetData(0, 0, 4, hvtAny);
  EXPECT_EQ(tile->GetValueType(), hvtByte);
  // The cached tile now holds hvtByte, so a later hvtAny search finds nothing, while a byte search
  // finds it.
  EXPECT_EQ(source.FindMatchInList(0, 0, 4, hvtAny), nullptr);
  EXPECT_EQ(source.FindMatchInList(0, 0, 4, hvtByte), tile);
  EXPECT_EQ(source.GetData(0, 0, 4, hvtSmallInt)->GetValueType(), hvtSmallInt);
}

TEST(HeightDataSource, MarkDirtyHitsOverlappingTilesOnly) {
  struct Case {
    TTileRect area;
    bool dirty;
  };
  // The tile covers samples 10..13 on both axes.
  const Case cases[] = {
      {{0, 0, 9, 9}, false},      {{0, 0, 10, 10}, true},   {{13, 13, 20, 20}, true},
      {{14, 0, 20, 20}, false},   {{0, 14, 20, 20}, false}, {{11, 11, 11, 11}, true},
      {{0, 0, 20, 9}, false},
  };
  for (const Case& c : cases) {
    TGLCustomHDS source;
    source.OnStartPreparingData = [](THeightData* tile) { tile->Allocate(hvtByte); };
    THeightData* tile = source.GetData(10, 10, 4, hvtByte);
    tile->RegisterUse();
    source.MarkDirty(c.area);
    EXPECT_EQ(tile->GetDirty(), c.dirty) << c.area.Left << "," << c.area.Top << "," << c.area.Right << "," << c.area.Bottom;
    // Marking a tile dirty also drops its registered use to 0.
    EXPECT_EQ(tile->GetUseCounter(), c.dirty ? 0 : 1);
  }
}

TEST(HeightDataSource, DirtyTilesAreNotFoundAndGoAtCleanUp) {
  TGLCustomHDS source;
  source.OnStartPreparingData = [](THeightData* tile) { tile->Allocate(hvtByte); };
  // A pool this large keeps size from driving CleanUp, so the dirty flag alone decides.
  source.SetMaxPoolSize(1 << 20);
  THeightData* tile = source.GetData(0, 0, 4, hvtByte);
  bool destroyed = false;
  tile->OnDestroy = [&](THeightData*) { destroyed = true; };
  tile->RegisterUse();
  source.MarkDirty();
  EXPECT_EQ(source.FindMatchInList(0, 0, 4, hvtByte), nullptr);
  // The dirty tile is skipped, so GetData builds a new one at the same key.
  THeightData* fresh = source.GetData(0, 0, 4, hvtByte);
  EXPECT_NE(fresh, tile);
  source.CleanUp();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(source.TileCount(), 1);
  EXPECT_EQ(source.TileAt(0), fresh);
}

TEST(HeightDataSource, CleanUpBeyondThePoolFreesEveryReadyTileWithoutUsers) {
  TGLCustomHDS source;
  source.OnStartPreparingData = [](THeightData* tile) {
    // The tile at x = 200 allocates nothing and stays empty, so it adds no bytes to the pool.
    if (tile->GetXLeft() < 100) tile->Allocate(hvtByte);
  };
  THeightData* used = source.GetData(0, 0, 4, hvtByte);
  used->RegisterUse();
  source.GetData(4, 0, 4, hvtByte);
  source.GetData(8, 0, 4, hvtByte);
  THeightData* empty = source.GetData(200, 0, 4, hvtByte);
  EXPECT_EQ(empty->GetDataState(), htsEmpty);
  // Three ready byte tiles of 4 × 4 samples take 3 × 16 = 48 bytes.
  source.SetMaxPoolSize(48);  // exactly the three tiles: nothing goes
  source.CleanUp();
  EXPECT_EQ(source.TileCount(), 4);
  // Once over the limit, CleanUp frees every ready tile without users rather than just enough to
  // fit, but it keeps the used tile and the empty one.
  source.SetMaxPoolSize(47);  // one byte short: all ready unused tiles go
  source.CleanUp();
  ASSERT_EQ(source.TileCount(), 2);
  EXPECT_EQ(source.FindMatchInList(0, 0, 4, hvtByte), used);
  EXPECT_EQ(source.FindMatchInList(200, 0, 4, hvtByte), empty);
}

TEST(HeightDataSource, ClearRefusesWhileATileIsInUseAndStaysUsable) {
  TGLCustomHDS source;
  source.OnStartPreparingData = [](THeightData* tile) { tile->Allocate(hvtByte); };
  THeightData* tile = source.GetData(0, 0, 4, hvtByte);
  tile->RegisterUse();
  try {
    // Clear throws EHeightData while any tile has a user and frees nothing.
    source.Clear();
    FAIL() << "Clear went through";
  } catch (const EHeightData& e) {
    EXPECT_EQ(e.Message(), "ERR: HeightData still in use");
  }
  EXPECT_EQ(source.TileCount(), 1);
  // The list is not left locked behind the error.
  EXPECT_EQ(source.GetData(0, 0, 4, hvtByte), tile);
  tile->Release();
  int destroyed = 0;
  // OnDestroy receives the tile after its owner has been cleared.
  tile->OnDestroy = [&](THeightData* sender) {
    EXPECT_EQ(sender, tile);
    EXPECT_EQ(sender->GetOwner(), nullptr);  // detached before it goes
    ++destroyed;
  };
  source.Clear();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(source.TileCount(), 0);
}

TEST(HeightDataSource, DestructionFreesTilesThatStillHaveUsers) {
  int destroyed = 0;
  {
    TGLCustomHDS source;
    source.OnStartPreparingData = [](THeightData* tile) { tile->Allocate(hvtByte); };
    THeightData* tile = source.GetData(0, 0, 4, hvtByte);
    tile->RegisterUse();
    tile->OnDestroy = [&](THeightData*) { ++destroyed; };
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(HeightDataSource, TileClassIsUsedForNewTiles) {
  struct TaggedTile : THeightData {
    using THeightData::THeightData;
  };
  TGLCustomHDS source;
  source.OnStartPreparingData = [](THeightData* tile) { tile->Allocate(hvtByte); };
  int made = 0;
  // The factory replaces how new tiles are built; GetData calls it once for the single tile it
  // makes.
  source.SetHeightDataClass([&](THeightDataSource* owner, int x, int y, int size, THeightValueType type) {
    ++made;
    return MakeHeightData<TaggedTile>(owner, x, y, size, type);
  });
  EXPECT_NE(dynamic_cast<TaggedTile*>(source.GetData(0, 0, 4, hvtByte)), nullptr);
  EXPECT_EQ(made, 1);
}

TEST(CustomHeightSource, WithoutAHandlerTilesAreEmpty) {
  TGLCustomHDS source;
  // With no OnStartPreparingData handler nothing is allocated, so the tile is empty and the
  // source's lookup returns 0.
  THeightData* tile = source.GetData(0, 0, 4, hvtSmallInt);
  EXPECT_EQ(tile->GetDataState(), htsEmpty);
  EXPECT_EQ(source.InterpolatedHeight(1, 1, 4), 0);
  std::vector<TTileRect> marked;
  source.OnMarkDirtyEvent = [&](const TTileRect& r) { marked.push_back(r); };
  // The four values become a rectangle passed once to OnMarkDirtyEvent; its Bottom is the fourth
  // argument.
  source.MarkDirty(1, 2, 3, 4);
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0].Bottom, 4);
}

TEST(BitmapHeightSource, PictureIsStretchedOntoAPowerOfTwoSquare) {
  TGLBitmapHDS source;
  // Before any picture the size is 0, and wrapping starts on.
  EXPECT_EQ(source.GetBitmapSize(), 0);
  EXPECT_TRUE(source.GetInfiniteWrap());
  source.SetPicture(GreyPicture(179, 179, [](int x, int y) { return x < 90 ? (y < 90 ? 10 : 20) : (y < 90 ? 30 : 40); }));
  // 179 is raised to the next power of two, 256.
  ASSERT_EQ(source.GetBitmapSize(), 256);
  EXPECT_EQ(source.GetGrey(0, 0), 10);
  EXPECT_EQ(source.GetGrey(255, 0), 30);
  EXPECT_EQ(source.GetGrey(0, 255), 20);
  EXPECT_EQ(source.GetGrey(255, 255), 40);
  // The picture's column 90 starts at 90 * 256 / 179 = 128.7: the stretch fills
  // the whole square.
  EXPECT_EQ(source.GetGrey(128, 0), 10);
  EXPECT_EQ(source.GetGrey(129, 0), 30);
  // A non-square picture is stretched to a square by its width.
  source.SetPicture(GreyPicture(5, 2, [](int, int y) { return y == 0 ? 1 : 2; }));
  // A 5 × 2 picture becomes 8 × 8: row 0 fills rows 0 to 3 and row 1 fills rows 4 to 7.
  ASSERT_EQ(source.GetBitmapSize(), 8);
  EXPECT_EQ(source.GetGrey(0, 3), 1);
  EXPECT_EQ(source.GetGrey(0, 4), 2);
}

TEST(BitmapHeightSource, ColourPicturesBecomeTheNearestGrey) {
  Bitmap bitmap(2, 1, pf24bit);
  // A 24-bit pixel is stored blue, green, red; grey is the rounded mean, (30 + 60 + 90) / 3 = 60
  // and (0 + 0 + 2) / 3 = 0.67, which gives 1.
  const std::uint8_t pixels[] = {30, 60, 90, 0, 0, 2};  // blue, green, red
  std::copy(std::begin(pixels), std::end(pixels), bitmap.ScanLine(0));
  Picture picture;
  picture.SetBitmap(bitmap);
  TGLBitmapHDS source;
  source.SetPicture(picture);
  ASSERT_EQ(source.GetBitmapSize(), 2);
  EXPECT_EQ(source.GetGrey(0, 0), 60);
  EXPECT_EQ(source.GetGrey(1, 0), 1);  // 2/3 rounds up
}

TEST(BitmapHeightSource, WithoutWrapTilesOutsideThePictureAreEmpty) {
  TGLBitmapHDS source;
  source.SetInfiniteWrap(false);
  source.SetPicture(GreyPicture(256, 256, [](int x, int) { return x; }));
  // With wrap off, a tile whose origin lies outside 0..255 on either axis is left empty.
  EXPECT_EQ(source.GetData(256, 0, 17, hvtByte)->GetDataState(), htsEmpty);
  EXPECT_EQ(source.GetData(-17, 0, 17, hvtByte)->GetDataState(), htsEmpty);
  EXPECT_EQ(source.GetData(0, 256, 17, hvtByte)->GetDataState(), htsEmpty);
  // This tile covers columns 240 to 256; grey equals x, so its byte heights read back as the
  // column.
  THeightData* edge = source.GetData(240, 0, 17, hvtByte);
  ASSERT_EQ(edge->GetDataState(), htsReady);
  EXPECT_EQ(edge->ByteHeight(0, 0), 240);
  EXPECT_EQ(edge->ByteHeight(15, 0), 255);
  // A tile that starts inside reaches past the edge by wrapping.
  EXPECT_EQ(edge->ByteHeight(16, 0), 0);
}

TEST(BitmapHeightSource, WithWrapTilesAnywhereAreFilled) {
  TGLBitmapHDS source;
  source.SetPicture(GreyPicture(16, 16, [](int x, int y) { return x * 16 + y; }));
  THeightData* tile = source.GetData(-3, 1000, 4, hvtSmallInt);
  ASSERT_EQ(tile->GetDataState(), htsReady);
  EXPECT_EQ(tile->GetValueType(), hvtSmallInt);
  // Column -3 wraps to 13 and row 1000 to 1000 % 16 = 8, so grey 13 * 16 + 8 = 216 becomes
  // small-int (216 - 128) * 128. Sample (3,3) is column 0, row 1003 % 16 = 11.
  EXPECT_EQ(tile->SmallIntHeight(0, 0), (13 * 16 + 1000 % 16 - 128) * 128);
  EXPECT_EQ(tile->SmallIntHeight(3, 3), (0 * 16 + (1003 % 16) - 128) * 128);
  // 2147483640 + 8 overflows int, so the column has to be computed without signed overflow; 2^31
  // is a multiple of 16, so it lands on column 0, and row -2^31 lands on row 0.
  THeightData* far = source.GetData(2147483640, -2147483647 - 1, 12, hvtByte);
  EXPECT_EQ(far->ByteHeight(8, 0), 0);  // column 2147483648 wraps to 0
}

TEST(BitmapHeightSource, WithoutAPictureTilesAreEmptyAndComeBackWithOne) {
  TGLBitmapHDS source;
  THeightData* tile = source.GetData(0, 0, 4, hvtByte);
  // With no picture the tile is returned empty instead of leaving the caller waiting.
  EXPECT_EQ(tile->GetDataState(), htsEmpty);  // returned, not waited on for ever
  source.SetPicture(GreyPicture(4, 4, [](int, int) { return 77; }));
  // Setting a picture makes the same request fill a fresh, ready tile.
  THeightData* ready = source.GetData(0, 0, 4, hvtByte);
  ASSERT_EQ(ready->GetDataState(), htsReady);
  EXPECT_EQ(ready->ByteHeight(1, 1), 77);
}

TEST(BitmapHeightSource, NewPictureDropsTilesInUseToo) {
  TGLBitmapHDS source;
  source.SetPicture(GreyPicture(4, 4, [](int, int) { return 10; }));
  THeightData* tile = source.GetData(0, 0, 4, hvtByte);
  tile->RegisterUse();
  bool destroyed = false;
  tile->OnDestroy = [&](THeightData*) { destroyed = true; };
  // A new picture destroys every cached tile, including ones with users, so old heights are never
  // read again.
  source.SetPicture(GreyPicture(4, 4, [](int, int) { return 20; }));
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(source.GetData(0, 0, 4, hvtByte)->ByteHeight(0, 0), 20);
}

TEST(BitmapHeightSource, HeightLookupAnywhereOnTheMapNeverRaises) {
  // The client's case: a 179-pixel picture, tiles of 257 samples, no wrap.
  TGLBitmapHDS source;
  source.SetInfiniteWrap(false);
  source.SetPicture(GreyPicture(179, 179, [](int x, int y) { return (x * 7 + y * 3) % 256; }));
  ASSERT_EQ(source.GetBitmapSize(), 256);
  // The points cover both sides of 0, 256 and 512, the tile boundaries for 257-sample tiles, plus
  // values far out of range.
  const float points[] = {-1e9f, -300, -257, -256.5f, -0.5f, 0, 0.5f, 127.25f, 255, 255.5f, 255.99f, 256,
                          256.5f, 257, 511, 512, 513, 1e9f};
  for (float x : points) {
    for (float y : points) {
      float h = 0;
      ASSERT_NO_THROW(h = source.InterpolatedHeight(x, y, 257)) << x << "," << y;
      const bool inside = x >= 0 && y >= 0 && x < 256 && y < 256;
      if (!inside) {
        // Outside the 256 × 256 picture with wrap off, the lookup gives 0 instead of throwing.
        EXPECT_EQ(h, 0) << x << "," << y;
      } else {
        // Inside, heights stay within the byte range mapped to heights: -16384 to 16256.
        EXPECT_GE(h, -16384) << x << "," << y;
        EXPECT_LE(h, 16256) << x << "," << y;
      }
    }
  }
  // On samples the lookup returns the sample's height.
  EXPECT_EQ(source.InterpolatedHeight(10, 20, 257), float((source.GetGrey(10, 20) - 128) * 128));
  // NaN and infinity give 0 like any other point off the map.
  EXPECT_EQ(source.InterpolatedHeight(std::numeric_limits<float>::quiet_NaN(), 3, 257), 0);
  EXPECT_EQ(source.InterpolatedHeight(std::numeric_limits<float>::infinity(), 3, 257), 0);
}

TEST(BitmapHeightSource, LookupOnAnEdgeBeforeAnyTileIsCachedUsesTheTileAfterIt) {
  // Half-to-even rounding would pick the tile before x = 256 and read past
  // its last sample; the tile whose cells hold the point answers instead.
  FormulaSource f([](int x, int y) { return x * 4 + y; });
  // Tiles of 257 samples step by 256, so x = 256 falls in the tile starting at 256, and that tile
  // is the only one made.
  EXPECT_EQ(f.source.InterpolatedHeight(256, 10, 257), 256 * 4 + 10);
  ASSERT_EQ(f.source.TileCount(), 1);
  EXPECT_EQ(f.source.TileAt(0)->GetXLeft(), 256);
  // The formula is linear, so interpolation between samples reproduces it exactly, on either side
  // of 0.
  EXPECT_FLOAT_EQ(f.source.InterpolatedHeight(255.5f, 10, 257), 255.5f * 4 + 10);
  EXPECT_FLOAT_EQ(f.source.InterpolatedHeight(-0.5f, -256, 257), -0.5f * 4 - 256);
}

TEST(BitmapHeightSource, TileSizeBelowTwoReturnsTheDefaultWithoutATile) {
  TGLBitmapHDS source;
  source.SetDefaultHeight(-5);
  source.SetPicture(GreyPicture(4, 4, [](int, int) { return 1; }));
  // A tile size of 1 leaves no cell to interpolate, so the default height comes back and no tile
  // is cached.
  EXPECT_EQ(source.InterpolatedHeight(1, 1, 1), -5);
  EXPECT_EQ(source.TileCount(), 0);
}

TEST(BitmapHeightSource, LookupUsesTheCachedTileHoldingThePoint) {
  FormulaSource f([](int x, int y) { return x + y; });
  THeightData* tile = f.source.GetData(3, 3, 10, hvtSmallInt);
  // The cached tile covers 3..12 on both axes and holds (5.5, 4), so the lookup reuses it: 5.5 + 4
  // = 9.5.
  EXPECT_FLOAT_EQ(f.source.InterpolatedHeight(5.5f, 4, 257), 9.5f);
  EXPECT_EQ(f.source.TileCount(), 1);
  EXPECT_EQ(f.source.TileAt(0), tile);
}

TEST(TerrainBaseHeightSource, ReadsTheGridWrappingAndClampingTheSea) {
  // CLIENT_TEST_OUTPUT_DIR is expected to be defined by the build.
  const std::filesystem::path dir = std::filesystem::path(CLIENT_TEST_OUTPUT_DIR) / "terrain_base";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "tbase.bin").string();
  {
    // Two full rows only: row r, column c holds r * 1000 + c % 1000, column
    // 5 of row 0 is negative.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < TGLTerrainBaseHDS::kColumns; ++c) {
        const std::int16_t v = (r == 0 && c == 5) ? std::int16_t(-40) : std::int16_t(r * 1000 + c % 1000);
        // Each value is written as two bytes, low byte first.
        const char bytes[2] = {char(std::uint16_t(v) & 0xFF), char(std::uint16_t(v) >> 8)};
        out.write(bytes, 2);
      }
  }
  TGLTerrainBaseHDS source;
  source.SetFileName(file);
  // Samples x = 0..7 map to columns 4318..4325, which wrap from 4320 to 0, and row -1 is read as
  // row 2159.
  THeightData* tile = source.GetData(4318, -1, 8, hvtSmallInt);
  ASSERT_EQ(tile->GetDataState(), htsReady);
  // SmallIntHeight takes (x, y), so y = 1 is row 0 and y = 2 is row 1.
  EXPECT_EQ(tile->SmallIntHeight(0, 1), 318);       // row 0, column 4318
  EXPECT_EQ(tile->SmallIntHeight(2, 1), 0);         // column 4320 wraps to 0
  EXPECT_EQ(tile->SmallIntHeight(3, 2), 1001);      // row 1, column 1
  EXPECT_EQ(tile->SmallIntHeight(7, 1), 0);         // -40 becomes 0
  // Rows beyond the two written to the file read as 0, as does the wrapped row -1.
  EXPECT_EQ(tile->SmallIntHeight(3, 0), 0);         // row 2159 is past the end
  EXPECT_EQ(tile->SmallIntHeight(3, 5), 0);
  // A single tile from row 1, column 3 holds 1000 + 3.
  EXPECT_EQ(source.GetData(0, 0, 4, hvtSingle)->SingleHeight(3, 1), 1003.0f);

  TGLTerrainBaseHDS missing;
  missing.SetFileName((dir / "no-such-file.bin").string());
  // A file that cannot be opened leaves the tile empty.
  EXPECT_EQ(missing.GetData(0, 0, 4, hvtSmallInt)->GetDataState(), htsEmpty);
}

TEST(HeightDataThreads, WorkersPrepareTilesWhileOthersAskAndCleanUp) {
  FormulaSource f([](int x, int y) { return (x * 3 + y) % 30000; });
  // Two worker threads prepare tiles while four asking threads request them.
  f.source.SetMaxThreads(2);
  std::atomic<bool> failed{false};
  std::vector<std::thread> askers;
  for (int t = 0; t < 4; ++t) {
    askers.emplace_back([&, t] {
      for (int i = 0; i < 60; ++i) {
        // The positions are 0, 16, …, 176; tiles of 17 samples overlap their neighbours by one
        // column, and many requests hit the same tiles.
        const int x = ((i * 7 + t) % 12) * 16;
        THeightData* tile = f.source.GetData(x, 0, 17, hvtSmallInt);
        // Sample (1, 2) is source (x + 1, 2), so its height is (x + 1) * 3 + 2.
        if (tile->GetDataState() != htsReady || tile->SmallIntHeight(1, 2) != (x + 1) * 3 + 2) failed = true;
        const float h = f.source.InterpolatedHeight(float(x) + 0.5f, 1, 17);
        // At (x + 0.5, 1) the linear formula gives 3x + 1.5 + 1.
        if (std::fabs(h - ((x * 3) + 1.5f + 1)) > 1e-3f) failed = true;
      }
    });
  }
  for (auto& a : askers) a.join();
  EXPECT_FALSE(failed.load());
  // With no threads left asking, marking everything dirty lets CleanUp empty the list.
  f.source.MarkDirty();
  f.source.CleanUp();
  EXPECT_EQ(f.source.TileCount(), 0);
}

TEST(HeightDataThreads, WithoutWorkersTheServiceThreadSleepsUntilWorkersAreAllowed) {
  TGLCustomHDS source;
  std::atomic<int> prepared{0};
  source.OnStartPreparingData = [&](THeightData* tile) {
    tile->Allocate(hvtByte);
    ++prepared;
  };
  // Its first idle passes come at once, however late the thread runs; then
  // it goes to rest and stays there.
  for (int i = 0; i < 60000 && source.ServiceRests() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GT(source.ServiceRests(), 0) << "the service thread never went to rest";
  const long settled = source.ServicePasses();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Once at rest with no workers allowed, the thread makes no more passes and rests only once.
  EXPECT_EQ(source.ServicePasses(), settled) << "a source at rest keeps waking its thread";
  EXPECT_EQ(source.ServiceRests(), 1);

  // Allowed workers, the thread wakes and prepares what is asked for.
  source.SetMaxThreads(1);
  EXPECT_EQ(source.GetData(0, 0, 4, hvtByte)->GetDataState(), htsReady);
  EXPECT_EQ(prepared.load(), 1);
  EXPECT_GT(source.ServicePasses(), settled);
}

TEST(HeightDataThreads, TileBeingPreparedSurvivesCleanUp) {
  TGLCustomHDS source;
  std::mutex m;
  std::condition_variable cv;
  bool started = false, go = false;
  source.OnStartPreparingData = [&](THeightData* tile) {
    std::unique_lock<std::mutex> lock(m);
    started = true;
    cv.notify_all();
    // Blocks the worker inside the handler so the tile stays htsWaiting while the main thread runs
    // CleanUp.
    cv.wait(lock, [&] { return go; });
    tile->Allocate(hvtByte);
    tile->ByteData()[0] = 42;
  };
  source.SetMaxThreads(1);
  THeightData* result = nullptr;
  std::thread asker([&] { result = source.GetData(0, 0, 2, hvtByte); });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return started; });
  }
  // The asker's GetData put the tile in the list before the worker started, so it is at index 0.
  THeightData* preparing = source.TileAt(0);
  ASSERT_NE(preparing, nullptr);
  EXPECT_EQ(preparing->GetDataState(), htsWaiting);
  source.MarkDirty();
  source.SetMaxPoolSize(0);
  // Even when dirty and over a zero-byte pool, a tile in preparation stays cached.
  source.CleanUp();
  EXPECT_EQ(source.TileCount(), 1);  // kept while the worker fills it
  {
    std::lock_guard<std::mutex> lock(m);
    go = true;
  }
  cv.notify_all();
  asker.join();
  // The asker gets the same tile once it is filled.
  ASSERT_EQ(result, preparing);
  EXPECT_EQ(result->ByteHeight(0, 0), 42);
  // Now ready, dirty and unused, it goes.
  source.CleanUp();
  EXPECT_EQ(source.TileCount(), 0);
}

TEST(HeightDataThreads, TileWhoseWorkerFailsIsEmptyNotWaitedOnForEver) {
  TGLCustomHDS source;
  source.OnStartPreparingData = [](THeightData* tile) {
    tile->Allocate(hvtByte);
    // The handler allocates and then throws; the test expects the tile to end up empty.
    throw EHeightData("no data here");
  };
  source.SetMaxThreads(1);
  THeightData* tile = source.GetData(0, 0, 4, hvtByte);
  EXPECT_EQ(tile->GetDataState(), htsEmpty);
  // An empty tile makes the lookup return 0 instead of waiting.
  EXPECT_EQ(source.InterpolatedHeight(1, 1, 4), 0);
}
