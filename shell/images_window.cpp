#include "shell/images_window.h"

#include <iostream>

#include "client/client_helpers.h"
#include "client/mud.h"
#include "client/texture_loading.h"
#include "imaging/image_library.h"
#include "imaging/picture_rows.h"
#include "platform/base/path_resolve.h"

namespace {

// The client reads the map pictures at column x and row kMapSize - y of a
// map cell x, y and of the cells beside it, so nothing outside this
// top-left square is ever read.
constexpr int kMapPictureSide = TMud::kMapSize + 2;

}  // namespace

Tfmimages::Tfmimages() {
  setObjectName("fmimages");
  setWindowTitle("Images");
  LoadStoredPictures(GetApplicationFolder());
}

void Tfmimages::LoadStoredPictures(const std::string& programFolder) {
  // Stored pictures are read before the start-up registers the formats.
  StartImageLibrary();
  const std::pair<Picture*, const char*> stored[] = {{&imstaticobjects, "maps/static.bmp"},
                                                     {&imintermediateobjects, "maps/intermediate1.bmp"},
                                                     {&imintermediateobjects2, "maps/intermediate2.bmp"},
                                                     {&imintermediateobjects3, "maps/intermediate3.bmp"}};
  for (auto [picture, name] : stored) {
    picture->Clear();
    const std::optional<std::string> path = FindExistingPath(programFolder + name);
    if (!path) {
      picture->SetLoadFailure(PictureReadFailure(programFolder + name, "there is no such file"));
      continue;
    }
    try {
      // Only the corner the map's cells read is kept, so that a picture of
      // any size costs what the map uses.
      TPictureExtent declared;
      picture->SetBitmap(LoadPictureCorner(*path, kMapPictureSide, kMapPictureSide, &declared));
      if (declared.Width > kMapPictureSide || declared.Height > kMapPictureSide)
        std::cerr << *path << ": " << declared.Width << " x " << declared.Height << " pixels, of which the map reads the top left "
                  << kMapPictureSide << " x " << kMapPictureSide << '\n';
    } catch (const std::exception& e) {
      // The client core reports the empty map when it is built.
      picture->SetLoadFailure(e.what());
      std::cerr << e.what() << '\n';
    }
  }
}

QImage ToQImage(const Bitmap& bitmap) {
  if (bitmap.GetEmpty()) return QImage();
  QImage image(bitmap.GetWidth(), bitmap.GetHeight(), QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const std::uint32_t colour = static_cast<std::uint32_t>(bitmap.GetPixel(x, y));  // 0x00BBGGRR
      row[x] = qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    }
  }
  return image;
}
