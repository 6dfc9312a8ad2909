/*
 * Turns a 32-bit picture into a JPEG file. The picture comes either from rendering the scene
 * buffer off-screen or from a frame already drawn. Both paths drop each pixel's fourth byte in
 * ScreenShotBitmap, encode with EncodeJpeg and write through WriteFileAtomically.
 */
#include "shell/core/screen_shot.h"

#include <cstring>
#include <string_view>

#include "engine/bitmap32.h"
#include "engine/scene_buffer.h"
#include "imaging/jpeg_codec.h"
#include "imaging/linear_bitmap.h"
#include "platform/base/atomic_file.h"

TLinearBitmap ScreenShotBitmap(const RasterBuffer& raster) {
  TLinearBitmap picture;
  picture.Allocate(raster.Width, raster.Height, pf24bit);
  for (int y = 0; y < raster.Height; ++y) {
    // Source rows are read as packed, Width * 4 bytes apart: at width 800, row 2 starts at byte
    // 6400.
    const std::uint8_t* from = raster.Pixels.data() + static_cast<std::size_t>(y) * raster.Width * 4;
    std::uint8_t* to = picture.ScanLine(y);
    // Copying three of four bytes keeps the colour order and drops the fourth.
    for (int x = 0; x < raster.Width; ++x) std::memcpy(to + 3 * x, from + 4 * x, 3);
  }
  return picture;
}

std::vector<std::uint8_t> RenderScreenShot(TGL3DSceneBuffer& buffer, int width, int height) {
  RasterBuffer raster;
  raster.Width = width;
  raster.Height = height;
  // The raster's size must be set before this render, whose Pixels are then read.
  buffer.RenderToBitmap(raster, kScreenShotDPI);
  return EncodeJpeg(ScreenShotBitmap(raster), kScreenShotQuality);
}

namespace {

void WriteJpeg(const std::vector<std::uint8_t>& jpeg, const std::string& fileName) {
  WriteFileAtomically(fileName, std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
}

}  // namespace

void SaveScreenShot(TGL3DSceneBuffer& buffer, int width, int height, const std::string& fileName) {
  WriteJpeg(RenderScreenShot(buffer, width, height), fileName);
}

void SaveScreenShotPicture(const RasterBuffer& raster, const std::string& fileName) {
  WriteJpeg(EncodeJpeg(ScreenShotBitmap(raster), kScreenShotQuality), fileName);
}
