/*
 * Holds square height tiles and caches them in a source. A tile keeps size² samples in one of
 * three typed vectors, plus a table of row pointers that is rebuilt after each allocation or
 * conversion. Its state is atomic so it can be polled without a lock. The source keeps its tiles
 * in FData with the most recently used first, and indexes them by corner in 256 buckets; both are
 * guarded by FLock. GetData finds or creates a tile and then waits until it is ready or empty,
 * preparing it itself when no workers are allowed. The service thread claims waiting tiles through
 * FPreparing and fills them outside the lock. CleanUp and Clear take tiles out under the lock and
 * destroy them after releasing it.
 */
#include "objects/height_data.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "platform/base/assertion.h"

CLIENT_DEFINE_CLASS(THeightData, TObject)
CLIENT_DEFINE_CLASS(THeightDataSource, TComponent)

double HeightDataNow() {
  using namespace std::chrono;
  const double seconds = duration<double>(system_clock::now().time_since_epoch()).count();
  // Converts seconds since the Unix epoch to days and adds the day count of that epoch. For
  // example, the epoch itself gives 25569.0 and one day later gives 25570.0.
  return seconds / 86400.0 + 25569.0;
}

// The deleter is a friend of THeightData, so it can reach the protected destructor.
void THeightDataDeleter::operator()(THeightData* tile) const { delete tile; }

namespace {

// Bytes per sample; hvtAny and any other value give 0, which Allocate and SetValueType reject.
int SampleWidth(THeightValueType type) {
  switch (type) {
    case hvtByte: return 1;
    case hvtSmallInt: return 2;
    case hvtSingle: return 4;
    default: return 0;
  }
}

// Nearest integer, halves to the even neighbour, within [lo, hi]; NaN gives 0.
int RoundClamped(float v, int lo, int hi) {
  if (std::isnan(v)) return 0;
  const float r = std::nearbyint(v);
  if (r <= float(lo)) return lo;
  if (r >= float(hi)) return hi;
  return int(r);
}

// A small-int height as a byte sample: v / 128 (toward zero) + 128, held in
// 0..255 so that heights beyond the byte range saturate instead of wrapping.
std::uint8_t SmallIntToByte(int v) {
  // Examples: -100 / 128 is 0, giving 128. 32767 gives 255 + 128 = 383, which clamps to 255.
  // -32768 gives -128, which clamps to 0.
  return std::uint8_t(std::clamp(v / 128 + 128, 0, 255));
}

}  // namespace

// ---------------------------------------------------------------------------
// THeightData

THeightData::THeightData(THeightDataSource* owner, int xLeft, int yTop, int size, THeightValueType valueType)
    : FOwner(owner), FSize(size < 0 ? 0 : size), FXLeft(xLeft), FYTop(yTop), FValueType(valueType) {}

THeightData::~THeightData() {
  // A destructor must not throw; a user's handler that fails cannot stop the
  // tile from going.
  if (OnDestroy) {
    try {
      OnDestroy(this);
    } catch (...) {
    }
  }
  // The samples are freed after the handler runs, so the handler can still read them.
  FreeData();
}

void THeightData::RegisterUse() { ++FUseCounter; }

void THeightData::Release() {
  // The loop decrements only while the count is positive, so a surplus Release leaves it at 0.
  // Afterwards count holds the value before the decrement, and 1 means this call removed the last
  // user.
  int count = FUseCounter.load();
  while (count > 0 && !FUseCounter.compare_exchange_weak(count, count - 1)) {
  }
  if (count == 1) FReleaseTime = HeightDataNow();
}

void THeightData::MarkDirty() {
  bool expected = false;
  // Only the clean-to-dirty transition zeroes the use counter; marking a dirty tile again changes
  // nothing.
  if (FDirty.compare_exchange_strong(expected, true)) FUseCounter.store(0);
}

void THeightData::Allocate(THeightValueType valueType) {
  CLIENT_ASSERT(FDataSize == 0);
  const int width = SampleWidth(valueType);
  CLIENT_ASSERT(width > 0);
  // The product is taken in long long so that size² cannot overflow int before the check. For
  // example, size 1025 as hvtSmallInt gives 1050625 samples, or 2101250 bytes.
  const long long samples = static_cast<long long>(FSize) * FSize;
  CLIENT_ASSERT(samples * width <= std::numeric_limits<int>::max(), "Height tile too large");
  switch (valueType) {
    case hvtByte: FByteData.assign(std::size_t(samples), 0); break;
    case hvtSmallInt: FSmallIntData.assign(std::size_t(samples), 0); break;
    case hvtSingle: FSingleData.assign(std::size_t(samples), 0.0f); break;
    default: break;
  }
  FDataSize = int(samples * width);
  FValueType = valueType;
  // The row pointers point into the freshly assigned vector, so they must be rebuilt after it.
  BuildRaster();
}

// Only the table for the current type is filled. The pointers go stale whenever the data vector
// reallocates, so every change to the samples must be followed by this.
void THeightData::BuildRaster() {
  FByteRaster.clear();
  FSmallIntRaster.clear();
  FSingleRaster.clear();
  for (int y = 0; y < FSize; ++y) {
    const std::size_t row = std::size_t(y) * std::size_t(FSize);
    switch (FValueType) {
      case hvtByte: FByteRaster.push_back(FByteData.data() + row); break;
      case hvtSmallInt: FSmallIntRaster.push_back(FSmallIntData.data() + row); break;
      case hvtSingle: FSingleRaster.push_back(FSingleData.data() + row); break;
      default: break;
    }
  }
}

// Empties all six vectors and zeroes the size; used by the destructor and before SetValueType
// installs converted data.
void THeightData::FreeData() {
  FByteData = {};
  FSmallIntData = {};
  FSingleData = {};
  FByteRaster = {};
  FSmallIntRaster = {};
  FSingleRaster = {};
  FDataSize = 0;
}

void THeightData::SetValueType(THeightValueType valueType) {
  if (valueType == FValueType || valueType == hvtAny) return;
  // With no samples to convert, only the type label changes.
  if (GetDataState() == htsEmpty || FDataSize == 0) {
    FValueType = valueType;
    return;
  }
  CLIENT_ASSERT(SampleWidth(valueType) > 0);
  const std::size_t n = std::size_t(FSize) * std::size_t(FSize);
  std::vector<std::uint8_t> bytes;
  std::vector<std::int16_t> smallInts;
  std::vector<float> singles;
  switch (FValueType) {
    case hvtByte:
      if (valueType == hvtSmallInt) {
        smallInts.resize(n);
        // A byte b becomes (b - 128) * 128, the same mapping HeightAt uses; for example, 200 gives
        // 9216.
        for (std::size_t i = 0; i < n; ++i) smallInts[i] = std::int16_t((int(FByteData[i]) - 128) * 128);
      } else {
        singles.resize(n);
        for (std::size_t i = 0; i < n; ++i) singles[i] = float((int(FByteData[i]) - 128) * 128);
      }
      break;
    case hvtSmallInt:
      if (valueType == hvtByte) {
        bytes.resize(n);
        // 9216 maps back to 9216 / 128 + 128 = 200, so a byte-to-small-int round trip gives back
        // the same value.
        for (std::size_t i = 0; i < n; ++i) bytes[i] = SmallIntToByte(FSmallIntData[i]);
      } else {
        singles.resize(n);
        for (std::size_t i = 0; i < n; ++i) singles[i] = float(FSmallIntData[i]);
      }
      break;
    case hvtSingle:
      if (valueType == hvtByte) {
        bytes.resize(n);
        // Floats are rounded and held in the small-int range first, then reduced like small ints.
        for (std::size_t i = 0; i < n; ++i) bytes[i] = SmallIntToByte(RoundClamped(FSingleData[i], -32768, 32767));
      } else {
        smallInts.resize(n);
        for (std::size_t i = 0; i < n; ++i) smallInts[i] = std::int16_t(RoundClamped(FSingleData[i], -32768, 32767));
      }
      break;
    default:
      CLIENT_ASSERT(false);
  }
  // The vectors of the types not converted to stay empty, so only the new type's raster is built.
  FreeData();
  FByteData = std::move(bytes);
  FSmallIntData = std::move(smallInts);
  FSingleData = std::move(singles);
  FValueType = valueType;
  FDataSize = int(n) * SampleWidth(valueType);
  BuildRaster();
}

std::uint8_t THeightData::ByteHeight(int x, int y) const {
  // An empty raster means the tile is unallocated or holds another type.
  CLIENT_ASSERT(x >= 0 && y >= 0 && x < FSize && y < FSize && !FByteRaster.empty());
  return FByteRaster[std::size_t(y)][x];
}

std::int16_t THeightData::SmallIntHeight(int x, int y) const {
  CLIENT_ASSERT(x >= 0 && y >= 0 && x < FSize && y < FSize && !FSmallIntRaster.empty());
  return FSmallIntRaster[std::size_t(y)][x];
}

float THeightData::SingleHeight(int x, int y) const {
  CLIENT_ASSERT(x >= 0 && y >= 0 && x < FSize && y < FSize && !FSingleRaster.empty());
  return FSingleRaster[std::size_t(y)][x];
}

float THeightData::HeightAt(int x, int y) const {
  switch (FValueType) {
    case hvtByte: return float((int(ByteHeight(x, y)) - 128) * 128);
    case hvtSmallInt: return float(SmallIntHeight(x, y));
    case hvtSingle: return SingleHeight(x, y);
    default: CLIENT_ASSERT(false); return 0;
  }
}

float THeightData::InterpolatedHeight(float x, float y) const {
  // An empty tile, or one without samples, gives 0; a one-sample tile gives that sample
  // everywhere.
  if (GetDataState() == htsEmpty || FDataSize == 0 || FSize < 1) return 0;
  if (FSize < 2) return HeightAt(0, 0);
  // Outside the tile the nearest edge answers: a lookup never reads past the
  // last sample, whatever point it is given.
  const float last = float(FSize - 1);
  x = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, last);
  y = std::isnan(y) ? 0.0f : std::clamp(y, 0.0f, last);
  // The cell index is capped at FSize - 2 so that ix + 1 stays inside the tile. For example, with
  // FSize 5 and x = 4, ix is 3 and fx is 1, so columns 3 and 4 are read.
  const int ix = std::min(int(x), FSize - 2);
  const int iy = std::min(int(y), FSize - 2);
  const float fx = x - float(ix);
  const float fy = y - float(iy);
  const float a = HeightAt(ix, iy);
  const float b = HeightAt(ix + 1, iy);
  const float c = HeightAt(ix, iy + 1);
  const float d = HeightAt(ix + 1, iy + 1);
  // Corners a=(0,0), b=(1,0), c=(0,1), d=(1,1). When fx <= fy the point lies in triangle a-c-d,
  // otherwise in a-b-d. For example, with a=0, b=10, c=20, d=30 at (0.25, 0.75): 20 + 10*0.25 -
  // 20*0.25 = 17.5.
  if (fx <= fy) return c + (d - c) * fx + (a - c) * (1.0f - fy);
  return b + (a - b) * (1.0f - fx) + (d - b) * fy;
}

TAffineVector THeightData::Normal(int x, int y, const TAffineVector& scale) const {
  // Without samples the normal points straight up.
  if (FSize < 1 || FDataSize == 0) return {0, 0, 1};
  const int last = FSize - 1;
  x = std::clamp(x, 0, last);
  y = std::clamp(y, 0, last);
  auto at = [&](int sx, int sy) { return HeightAt(std::clamp(sx, 0, last), std::clamp(sy, 0, last)); };
  float dx;
  // The interior difference spans two samples and is not halved. At FSize 1 both neighbours clamp
  // to the point itself, so the difference is 0.
  if (x > 0 && x < last)
    dx = at(x + 1, y) - at(x - 1, y);
  else if (x < 1)
    dx = at(x + 1, y) - at(x, y);
  else
    dx = at(x, y) - at(x - 1, y);
  float dy;
  if (y > 0 && y < last)
    dy = at(x, y + 1) - at(x, y - 1);
  else if (y < 1)
    dy = at(x, y + 1) - at(x, y);
  else
    dy = at(x, y) - at(x, y - 1);
  dx *= scale[0] * scale[2];
  dy *= scale[1] * scale[2];
  const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
  // For example, with scale (1, 1, 1), neighbours 5 and 2 give dx = 3; with dy = 0 the length is
  // √10, giving about (0.949, 0, 0.316).
  return {dx / length, dy / length, 1.0f / length};
}

// ---------------------------------------------------------------------------
// THeightDataSource

THeightDataSource::THeightDataSource(TComponent* owner) : TComponent(owner) {
  // By default the source creates plain THeightData tiles.
  FHeightDataClass = [](THeightDataSource* source, int xLeft, int yTop, int size, THeightValueType type) {
    return MakeHeightData<THeightData>(source, xLeft, yTop, size, type);
  };
  // The thread starts with the object and runs on this; StopServiceThread must join it before the
  // source goes.
  FThread = std::thread([this] { ServiceThreadLoop(); });
}

THeightDataSource::~THeightDataSource() {
  // The thread is stopped first so that it no longer touches tiles. MarkDestroying then lets Clear
  // skip the in-use check, so the destructor does not throw.
  StopServiceThread();
  MarkDestroying();
  Clear();
}

void THeightDataSource::StopServiceThread() {
  {
    // The flag is set under FWakeLock so that a waiting thread cannot miss it between checking its
    // predicate and going to sleep.
    std::lock_guard<std::mutex> lock(FWakeLock);
    FTerminate.store(true);
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
}

void THeightDataSource::SetMaxThreads(int value) {
  {
    std::lock_guard<std::mutex> lock(FWakeLock);
    // Negative limits become 0, which means tiles are prepared by the asking thread.
    FMaxThreads.store(value < 0 ? 0 : value);
  }
  FWake.notify_all();
}

void THeightDataSource::SetHeightDataClass(THeightDataClass tileClass) {
  std::lock_guard<std::mutex> lock(FLock);
  // An empty function is ignored, and the current tile class stays.
  if (tileClass) FHeightDataClass = std::move(tileClass);
}

int THeightDataSource::BucketIndex(int xLeft, int yTop) {
  const std::uint32_t x = std::uint32_t(xLeft);
  const std::uint32_t y = std::uint32_t(yTop);
  // The corner is cast to unsigned so that negative corners hash without sign issues. For example,
  // (0, 0) goes to bucket 0, and (256, 0) gives (1 + 256) & 255 = bucket 1.
  return int(((x >> 8) + x + 2u * y + (y >> 7)) & 255u);
}

int THeightDataSource::TileCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return int(FData.size());
}

THeightData* THeightDataSource::TileAt(int index) const {
  std::lock_guard<std::mutex> lock(FLock);
  if (index < 0 || index >= int(FData.size())) return nullptr;
  return FData[std::size_t(index)].get();
}

// Throws before anything changes if any tile has users, unless the source is being destroyed. The
// list is moved out and the buckets emptied under the lock. Outside the lock, each tile still
// being prepared is polled every 1 ms before the tiles are destroyed, so OnDestroy handlers run
// unlocked.
void THeightDataSource::Clear() {
  TileList doomed;
  {
    std::unique_lock<std::mutex> lock(FLock);
    if (!IsDestroying()) {
      for (const auto& tile : FData)
        if (tile && tile->GetUseCounter() > 0) throw EHeightData(height_data_messages::kStillInUse);
    }
    doomed = std::move(FData);
    // Makes sure the moved-from list is empty.
    FData.clear();
    for (auto& bucket : FBuckets) bucket.clear();
    for (auto& tile : doomed)
      if (tile) tile->FOwner = nullptr;
  }
  // A tile that the service thread is filling is out of the list now; it is
  // freed once that thread let go of it.
  for (auto& tile : doomed) {
    while (tile && tile->FPreparing.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  doomed.clear();
}

THeightData* THeightDataSource::FindMatchLocked(int xLeft, int yTop, int size, THeightValueType valueType) const {
  // Only the corner's bucket is scanned, and dirty tiles are skipped. The type must match exactly,
  // so a request for hvtAny finds only tiles still labelled hvtAny.
  for (THeightData* tile : FBuckets[std::size_t(BucketIndex(xLeft, yTop))]) {
    if (!tile->GetDirty() && tile->FXLeft == xLeft && tile->FYTop == yTop && tile->FSize == size &&
        tile->FValueType == valueType)
      return tile;
  }
  return nullptr;
}

THeightData* THeightDataSource::FindMatchInList(int xLeft, int yTop, int size, THeightValueType valueType) {
  std::lock_guard<std::mutex> lock(FLock);
  return FindMatchLocked(xLeft, yTop, size, valueType);
}

THeightData* THeightDataSource::GetData(int xLeft, int yTop, int size, THeightValueType valueType) {
  THeightData* tile = nullptr;
  {
    std::lock_guard<std::mutex> lock(FLock);
    tile = FindMatchLocked(xLeft, yTop, size, valueType);
    if (tile) {
      auto it = std::find_if(FData.begin(), FData.end(), [tile](const THeightDataPtr& p) { return p.get() == tile; });
      // The rotation moves the found tile to the front and keeps the others in order; for example,
      // [A, B, C] with C found becomes [C, A, B].
      if (it != FData.end()) std::rotate(FData.begin(), it, it + 1);
    }
  }
  if (!tile) tile = CreateTile(xLeft, yTop, size, valueType);
  // Polls every 1 ms until the tile is ready or empty. A waiting tile that no one has claimed, and
  // that no worker will pick up, is prepared here.
  for (;;) {
    const THeightTileState state = tile->GetDataState();
    if (state == htsReady || state == htsEmpty) break;
    // Without workers nobody else will fill a waiting tile.
    if (FMaxThreads.load() == 0 && state == htsWaiting && !tile->FPreparing.load())
      PrepareTile(*tile);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return tile;
}

THeightData* THeightDataSource::CreateTile(int xLeft, int yTop, int size, THeightValueType valueType) {
  THeightData* tile = nullptr;
  {
    std::lock_guard<std::mutex> lock(FLock);
    // The tile class runs under FLock, and std::mutex is not recursive, so it must not call
    // locking methods of this source.
    THeightDataPtr created = FHeightDataClass(this, xLeft, yTop, size, valueType);
    CLIENT_ASSERT(created != nullptr);
    tile = created.get();
    FData.push_back(std::move(created));
    FBuckets[std::size_t(BucketIndex(xLeft, yTop))].push_back(tile);
  }
  if (FMaxThreads.load() == 0) PrepareTile(*tile);
  return tile;
}

void THeightDataSource::PrepareTile(THeightData& tile) {
  bool expected = false;
  // If another thread has already claimed the tile, this returns at once and the caller keeps
  // waiting on its state.
  if (!tile.FPreparing.compare_exchange_strong(expected, true)) return;
  auto finish = [&tile] {
    const THeightTileState state = tile.GetDataState();
    // The final state is stored before the claim is dropped, so a thread that sees FPreparing
    // false also sees that state.
    if (state == htsWaiting || state == htsPreparing) tile.SetDataState(htsEmpty);
    tile.FPreparing.store(false);
  };
  try {
    StartPreparingData(tile);
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// The base allocates nothing, so its ready tiles have a data size of 0 and interpolate to 0.
void THeightDataSource::StartPreparingData(THeightData& heightData) { heightData.SetDataState(htsReady); }

void THeightDataSource::MarkDirty(const TTileRect& area) {
  std::lock_guard<std::mutex> lock(FLock);
  for (auto it = FData.rbegin(); it != FData.rend(); ++it) {
    THeightData* tile = it->get();
    if (!tile) continue;
    const long long left = tile->FXLeft;
    const long long top = tile->FYTop;
    const long long size = tile->FSize;
    // A tile covers left to left + size - 1, and the area's right and bottom are inclusive. For
    // example, a size-10 tile at (0, 0) is outside an area with Left 10, but inside one with Right
    // 0. long long keeps left + size from overflowing.
    const bool outside = area.Right < left || area.Bottom < top || left + size <= area.Left || top + size <= area.Top;
    if (!outside) tile->MarkDirty();
  }
}

void THeightDataSource::MarkDirty(int left, int top, int right, int bottom) {
  MarkDirty(TTileRect{left, top, right, bottom});
}

void THeightDataSource::MarkDirty() { MarkDirty(-2147483646, -2147483646, 2147483646, 2147483646); }

void THeightDataSource::RemoveFromBucket(THeightData* tile) {
  auto& bucket = FBuckets[std::size_t(BucketIndex(tile->FXLeft, tile->FYTop))];
  // The caller holds FLock.
  bucket.erase(std::remove(bucket.begin(), bucket.end(), tile), bucket.end());
}

void THeightDataSource::CleanUp() {
  TileList doomed;
  {
    std::lock_guard<std::mutex> lock(FLock);
    long long total = 0;
    bool freed = false;
    auto drop = [&](THeightDataPtr& entry) {
      RemoveFromBucket(entry.get());
      entry->FOwner = nullptr;
      doomed.push_back(std::move(entry));
      freed = true;
    };
    // Dirty tiles that no thread is preparing are dropped; the others count towards the total. A
    // dropped entry stays as a null in FData until the erase below.
    for (auto it = FData.rbegin(); it != FData.rend(); ++it) {
      THeightData* tile = it->get();
      if (tile->GetDirty() && !tile->FPreparing.load())
        drop(*it);
      else
        total += tile->GetDataSize();
    }
    // Every ready, unused and unclaimed tile is dropped, not only enough to get back under the
    // pool size. The null check skips entries dropped by the first pass.
    if (FMaxPoolSize < total) {
      for (auto& entry : FData) {
        if (entry && entry->GetDataState() == htsReady && entry->GetUseCounter() == 0 && !entry->FPreparing.load())
          drop(entry);
      }
    }
    if (freed) FData.erase(std::remove(FData.begin(), FData.end(), nullptr), FData.end());
  }
  // OnDestroy handlers run outside the lock, so that they may use the source.
  doomed.clear();
}

float THeightDataSource::InterpolatedHeight(float x, float y, int tileSize) {
  // NaN or infinite points get the default height, before any floor or int conversion is tried.
  if (!std::isfinite(x) || !std::isfinite(y)) return FDefaultHeight;
  int xLeft = 0, yTop = 0, size = 0;
  THeightValueType type = hvtAny;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(FLock);
    for (const auto& tile : FData) {
      const double left = tile->FXLeft, top = tile->FYTop, last = double(tile->FSize) - 1;
      // The point must lie inside a tile's cell range [left, left + size - 1). The first tile in
      // list order that holds it ends the search; if that tile is dirty, the computed tile is used
      // instead.
      if (left <= x && x < left + last && top <= y && y < top + last) {
        if (!tile->GetDirty()) {
          found = true;
          xLeft = tile->FXLeft;
          yTop = tile->FYTop;
          size = tile->FSize;
          type = tile->FValueType;
        }
        break;
      }
    }
  }
  if (!found) {
    if (tileSize < 2) return FDefaultHeight;
    // The tile whose cell range holds the point: floor, not nearest, so that
    // a point on a tile edge never falls to the tile before it and reads
    // past its last sample.
    const double s = double(tileSize) - 1.0;
    const double tx = std::floor(double(x) / s) * s;
    // For example, with tileSize 257 the step is 256: x = 300 gives a corner of 256, and x = -1
    // gives -256.
    const double ty = std::floor(double(y) / s) * s;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    // Corners outside the int range cannot be converted, so such points get the default height.
    if (tx < lo || tx > hi || ty < lo || ty > hi) return FDefaultHeight;
    xLeft = int(tx);
    yTop = int(ty);
    size = tileSize;
    type = hvtAny;
  }
  THeightData* tile = GetData(xLeft, yTop, size, type);
  if (tile->GetDataState() == htsEmpty) return FDefaultHeight;
  // The local offset is taken in double before narrowing, so that large coordinates keep their
  // fraction.
  return tile->InterpolatedHeight(float(double(x) - xLeft), float(double(y) - yTop));
}

// Runs until termination. On each pass it counts claimed tiles, including those claimed by asking
// threads, and claims waiting tiles until that count reaches the worker limit. It then prepares
// the claimed tiles one after another on this single thread.
void THeightDataSource::ServiceThreadLoop() {
  int idlePasses = 0;
  while (!FTerminate.load()) {
    bool idle = true;
    const int maxThreads = FMaxThreads.load();
    if (maxThreads > 0) {
      std::vector<THeightData*> picked;
      {
        std::lock_guard<std::mutex> lock(FLock);
        int busy = 0;
        for (const auto& tile : FData)
          if (tile->FPreparing.load()) ++busy;
        for (const auto& tile : FData) {
          if (busy >= maxThreads) break;
          if (tile->GetDataState() != htsWaiting) continue;
          bool expected = false;
          if (!tile->FPreparing.compare_exchange_strong(expected, true)) continue;
          picked.push_back(tile.get());
          ++busy;
        }
      }
      // Claimed tiles are never freed while they are filled, so they can be
      // prepared outside the lock.
      for (THeightData* tile : picked) {
        try {
          StartPreparingData(*tile);
        } catch (...) {
          // Nobody to report to on this thread: the tile stays without data.
        }
        const THeightTileState state = tile->GetDataState();
        // A failed or unfinished preparation leaves the tile empty, so its waiters in GetData stop
        // waiting.
        if (state == htsWaiting || state == htsPreparing) tile->SetDataState(htsEmpty);
        tile->FPreparing.store(false);
      }
      idle = picked.empty();
    }
    FServicePasses.fetch_add(1);
    idlePasses = idle ? idlePasses + 1 : 0;
    // After ten idle passes in a row the thread rests. With no workers it waits until it is
    // stopped or workers are allowed; otherwise it waits at most 10 ms.
    if (idlePasses >= 10) {
      std::unique_lock<std::mutex> lock(FWakeLock);
      FServiceRests.fetch_add(1);
      if (FMaxThreads.load() == 0)
        // Without workers tiles are prepared by whoever asks: nothing to
        // look for until workers are allowed, so no wake-ups at rest.
        FWake.wait(lock, [this] { return FTerminate.load() || FMaxThreads.load() > 0; });
      else
        FWake.wait_for(lock, std::chrono::milliseconds(10), [this] { return FTerminate.load(); });
    } else {
      std::this_thread::yield();
    }
  }
}
