/*
 * Reads and writes uncompressed BMP pictures. DecodeBmpFrom is the one decoder, and it reads from
 * a BmpBytes source: bytes in memory for DecodeBmp, or a seekable stream read piece by piece for
 * DecodeBmpCorner. It checks every offset and size against the source's size, then calls Declared
 * and Begin on a TPictureRows and hands it the kept rows one Row call at a time, top row first.
 * EncodeBmp builds a whole file in a vector, and TBmpLoader joins both directions to streams,
 * reading through ReadWholeStream with a byte limit.
 */
#include "imaging/bmp_codec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <climits>
#include <cstring>

#include "imaging/image_streams.h"
#include "imaging/linear_bitmap.h"
#include "imaging/picture_rows.h"

using namespace imaging;

namespace {

// Little-endian, as the BMP header fields read here are stored.
std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

// Appends v low byte first, matching U32.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}

[[noreturn]] void Corrupt(const std::string& what) { throw ELinearBitmap("Invalid bitmap file: " + what); }

// The BMP header's compression values for plain pixels and for bit-field pixels.
constexpr std::uint32_t kRgb = 0, kBitFields = 3;

}  // namespace

namespace {

// Where a BMP's bytes come from: the whole file in memory, or a file read
// a piece at a time, so that a corner of a large picture costs the corner.
class BmpBytes {
public:
  virtual ~BmpBytes() = default;
  virtual std::uint64_t Size() const = 0;
  // `count` bytes at `offset`, both checked against Size() by the caller;
  // valid until the next call.
  virtual const std::uint8_t* At(std::uint64_t offset, std::size_t count) = 0;
};

class MemoryBytes : public BmpBytes {
public:
  MemoryBytes(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
  std::uint64_t Size() const override { return FSize; }
  // Bounds are not checked here; DecodeBmpFrom checks them against Size() before each call.
  const std::uint8_t* At(std::uint64_t offset, std::size_t) override { return FData + offset; }

private:
  const std::uint8_t* FData;
  std::size_t FSize;
};

class StreamBytes : public BmpBytes {
public:
  // A negative stream size counts as an empty file.
  explicit StreamBytes(TSeekableStream& stream) : FStream(stream), FSize(std::uint64_t(std::max<std::int64_t>(0, stream.GetSize()))) {}
  std::uint64_t Size() const override { return FSize; }
  const std::uint8_t* At(std::uint64_t offset, std::size_t count) override {
    // One buffer is reused, so each call overwrites what the previous call returned.
    FBuffer.resize(count);
    FStream.SetPosition(std::int64_t(offset));
    std::size_t done = 0;
    while (done < count) {
      // Read takes an int32 count, so a request larger than INT32_MAX takes several reads.
      const std::int32_t got = FStream.Read(FBuffer.data() + done, std::int32_t(std::min<std::size_t>(count - done, INT32_MAX)));
      // The file shrank since its size was taken.
      if (got <= 0) Corrupt("truncated pixel data");
      done += std::size_t(got);
    }
    return FBuffer.data();
  }

private:
  TSeekableStream& FStream;
  std::uint64_t FSize;
  std::vector<std::uint8_t> FBuffer;
};

// The picture's top-left keepWidth x keepHeight corner (all of it when it
// is no larger) handed on; the checks are made against the whole file.
TPictureExtent DecodeBmpFrom(BmpBytes& bytes, int keepWidth, int keepHeight, TPictureRows& rows) {
  const std::uint64_t size = bytes.Size();
  std::array<std::uint8_t, 54> header{};
  // A source shorter than the header leaves it zeroed, and the size test below rejects it.
  if (size >= header.size()) std::memcpy(header.data(), bytes.At(0, header.size()), header.size());
  const std::uint8_t* data = header.data();
  // 14 bytes of file header plus the smallest 40-byte info header give the 54 bytes a BMP needs at
  // least.
  if (size < 14 + 40 || data[0] != 'B' || data[1] != 'M') {
    throw EUnsupportedFileFormat("Unsupported file format: not a BMP file");
  }
  const std::uint64_t pixelOffset = U32(data + 10);
  const std::uint32_t headerSize = U32(data + 14);
  // headerSize also places the palette, so the header must end inside the file.
  if (headerSize < 40 || std::uint64_t(14) + headerSize > size) Corrupt("bad header size");
  const std::int32_t width = std::int32_t(U32(data + 18));
  const std::int32_t rawHeight = std::int32_t(U32(data + 22));
  const std::uint16_t planes = U16(data + 26);
  const std::uint16_t bits = U16(data + 28);
  const std::uint32_t compression = U32(data + 30);
  const std::uint32_t coloursUsed = U32(data + 46);
  if (planes != 1) Corrupt("bad plane count");
  // INT32_MIN is refused because negating it for a top-down picture would overflow.
  if (width < 1 || rawHeight == 0 || rawHeight == INT32_MIN) Corrupt("bad dimensions");
  const bool topDown = rawHeight < 0;
  const std::int32_t height = topDown ? -rawHeight : rawHeight;
  if (width > kMaxBitmapSide || height > kMaxBitmapSide) throw ELinearBitmap("Invalid bitmap size");

  TPixelFormat format;
  switch (bits) {
    // Every indexed depth decodes to one byte per pixel, a palette index.
    case 1: case 4: case 8: format = pf8bit; break;
    case 24: format = pf24bit; break;
    case 32: format = pf32bit; break;
    default: throw ELinearBitmap("Unsupported pixel format");
  }
  // Bit fields are accepted only at 32 bits; their three masks follow the 40-byte info header.
  if (compression == kBitFields && bits == 32) {
    // Only the plain blue, green, red(, alpha) layout is read.
    if (std::uint64_t(14) + 40 + 12 > size) Corrupt("missing colour masks");
    const std::uint8_t* masks = bytes.At(14 + 40, 12);
    if (U32(masks) != 0x00FF0000u || U32(masks + 4) != 0x0000FF00u || U32(masks + 8) != 0x000000FFu) {
      throw ELinearBitmap("Unsupported pixel format");
    }
  } else if (compression != kRgb) {
    throw ELinearBitmap("Unsupported pixel format");
  }

  std::uint32_t paletteEntries = 0;
  // The palette follows the info header, and follows the masks when there are any.
  const std::uint64_t paletteAt = std::uint64_t(14) + headerSize + (compression == kBitFields ? 12 : 0);
  if (format == pf8bit) {
    // 1, 4 and 8 bits allow 2, 16 and 256 entries; a coloursUsed of 0 means all of them.
    const std::uint32_t most = 1u << bits;
    paletteEntries = coloursUsed == 0 ? most : coloursUsed;
    if (paletteEntries > most) Corrupt("palette larger than the pixel depth allows");
    if (paletteAt + std::uint64_t(paletteEntries) * 4 > size) Corrupt("truncated palette");
    if (paletteAt + std::uint64_t(paletteEntries) * 4 > pixelOffset) Corrupt("palette overlaps the pixels");
  }

  const std::uint64_t rowBits = std::uint64_t(width) * bits;
  // Rows are padded to a multiple of 4 bytes. Example: width 3 at 24 bits is 72 bits, and (72 +
  // 31) / 32 = 3 words, so stride is 12 and lastRowBytes is 9.
  const std::uint64_t stride = (rowBits + 31) / 32 * 4;
  const std::uint64_t lastRowBytes = (rowBits + 7) / 8;
  // The last row may come without its padding.
  if (pixelOffset > size || (size - pixelOffset) < stride * std::uint64_t(height - 1) + lastRowBytes) {
    Corrupt("truncated pixel data");
  }

  // A requested side below 1 still keeps 1 pixel; DecodeBmp passes INT32_MAX to keep everything.
  const std::int32_t keptWidth = std::min<std::int32_t>(width, std::max(keepWidth, 1));
  const std::int32_t keptHeight = std::min<std::int32_t>(height, std::max(keepHeight, 1));
  rows.Declared(keptWidth, keptHeight);
  // Holds 256 three-byte entries; entries past paletteEntries stay zero, and the first three bytes
  // of each 4-byte file entry are copied in file order.
  std::array<std::uint8_t, 768> palette{};
  if (format == pf8bit && paletteEntries > 0) {
    const std::uint8_t* entries = bytes.At(paletteAt, std::size_t(paletteEntries) * 4);
    for (std::uint32_t i = 0; i < paletteEntries; ++i) std::memcpy(palette.data() + 3 * i, entries + 4 * i, 3);
  }
  rows.Begin(keptWidth, keptHeight, format, palette.data());
  // Only the kept pixels' bytes are read from each row. Example: 5 pixels at 4 bits are 20 bits,
  // so 3 bytes.
  const std::size_t keptBytes = std::size_t((std::uint64_t(keptWidth) * bits + 7) / 8);
  const std::size_t bytesPerLine = std::size_t(keptWidth) * std::size_t(BytesPerPixel(format));
  // A buffer is needed only to expand sub-byte pixels; deeper rows are handed on as read.
  std::vector<std::uint8_t> line(bits >= 8 ? 0 : bytesPerLine);
  for (std::int32_t row = 0; row < keptHeight; ++row) {
    // Handed on top row first, whichever way the file stores them.
    const std::int32_t stored = topDown ? row : height - 1 - row;
    const std::uint8_t* in = bytes.At(pixelOffset + stride * std::uint64_t(stored), keptBytes);
    if (bits >= 8) {
      rows.Row(in);
      continue;
    }
    // Each byte's pixels, high bits first.
    const int perByte = 8 / bits;
    const int mask = (1 << bits) - 1;
    // Expands into the storage the rows object offers, or into line when it returns none.
    std::uint8_t* storage = rows.NextRowStorage();
    std::uint8_t* const expanded = storage ? storage : line.data();
    std::uint8_t* out = expanded;
    for (std::int32_t x = 0; x < keptWidth; ++in) {
      // The last byte may hold fewer kept pixels than perByte.
      const int count = std::min<std::int32_t>(perByte, keptWidth - x);
      // Example at 4 bits: two pixels per byte, shifts 4 then 0 with mask 15, so the byte 0xAB
      // gives 0x0A and 0x0B.
      for (int k = 0, shift = 8 - bits; k < count; ++k, shift -= bits) *out++ = std::uint8_t((*in >> shift) & mask);
      x += count;
    }
    rows.Row(expanded);
  }
  // The declared size, not the kept corner.
  return {width, height};
}

}  // namespace

void DecodeBmp(const std::uint8_t* data, std::size_t size, TPictureRows& rows) {
  MemoryBytes bytes(data, size);
  DecodeBmpFrom(bytes, INT32_MAX, INT32_MAX, rows);
}

TPictureExtent DecodeBmpCorner(TSeekableStream& stream, int width, int height, TPictureRows& rows) {
  StreamBytes bytes(stream);
  return DecodeBmpFrom(bytes, width, height, rows);
}

void DecodeBmp(const std::uint8_t* data, std::size_t size, TLinearBitmap& bitmap) {
  TWholePicture whole;
  DecodeBmp(data, size, whole);
  // TWholePicture collects the rows, and its picture is moved into the caller's bitmap.
  bitmap = std::move(whole.Picture);
}

std::vector<std::uint8_t> EncodeBmp(const TLinearBitmap& bitmap, bool topDown) {
  if (!bitmap.Present) throw ELinearBitmap("Invalid bitmap size");
  int bits;
  switch (bitmap.PixelFormat) {
    case pf8bit: bits = 8; break;
    case pf24bit: bits = 24; break;
    case pf32bit: bits = 32; break;
    default: throw ELinearBitmap("Unsupported pixel format");
  }
  // The same 4-byte row padding as reading uses.
  const std::uint32_t stride = (std::uint32_t(bitmap.Width) * bits + 31) / 32 * 4;
  // 256 entries of 4 bytes each.
  const std::uint32_t paletteBytes = bits == 8 ? 1024 : 0;
  const std::uint32_t offset = 14 + 40 + paletteBytes;
  const std::uint64_t total = std::uint64_t(offset) + std::uint64_t(stride) * bitmap.Height;
  // The BMP file-size field holds only 32 bits.
  if (total > 0xFFFFFFFFull) throw ELinearBitmap("Invalid bitmap size");
  std::vector<std::uint8_t> out;
  out.reserve(std::size_t(total));
  out.push_back('B');
  out.push_back('M');
  Put32(out, std::uint32_t(total));
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, 40);
  Put32(out, std::uint32_t(bitmap.Width));
  // A negative height marks a top-down file.
  Put32(out, std::uint32_t(topDown ? -bitmap.Height : bitmap.Height));
  Put16(out, 1);
  Put16(out, std::uint16_t(bits));
  Put32(out, kRgb);
  // The size of the pixel data, padding included.
  Put32(out, stride * std::uint32_t(bitmap.Height));
  Put32(out, 2835);  // 72 dots per inch
  Put32(out, 2835);
  Put32(out, bits == 8 ? 256 : 0);
  Put32(out, 0);
  if (bits == 8) {
    for (int i = 0; i < 256; ++i) {
      // Three bytes of Palette per entry, then a zero fourth byte; 768 bytes of Palette are read
      // in all.
      out.insert(out.end(), bitmap.Palette.get() + 3 * i, bitmap.Palette.get() + 3 * i + 3);
      out.push_back(0);
    }
  }
  // Each row is padded with zeros from BytesPerLine up to stride.
  const std::size_t pad = stride - std::uint32_t(bitmap.BytesPerLine);
  for (std::int32_t row = 0; row < bitmap.Height; ++row) {
    const std::uint8_t* in = bitmap.ScanLine(topDown ? row : bitmap.Height - 1 - row);
    out.insert(out.end(), in, in + bitmap.BytesPerLine);
    out.insert(out.end(), pad, 0);
  }
  return out;
}

std::vector<std::uint8_t> ReadWholeStream(TBaseStream& stream, std::int64_t limit) {
  std::vector<std::uint8_t> bytes;
  // Strict mode is turned off for the read and restored on every way out, including an exception.
  const bool wasStrict = stream.GetStrict();
  if (wasStrict) stream.SetStrict(false);
  try {
    // A stream that knows what is left (a file) is read in one piece into
    // storage of its size; what follows, if anything, comes in chunks.
    const std::int64_t expected = stream.Available();
    // Read takes an int32 count, hence the INT32_MAX bound; a larger or unknown size is left to
    // the chunk loop, which still enforces limit.
    if (expected > 0 && expected <= limit && expected < INT32_MAX) {
      bytes.resize(std::size_t(expected));
      // Shrinks to what the read actually returned; a negative result counts as 0.
      bytes.resize(std::size_t(std::max<std::int32_t>(0, stream.Read(bytes.data(), std::int32_t(expected)))));
    }
    std::uint8_t chunk[4096];
    for (;;) {
      const std::int32_t got = stream.Read(chunk, sizeof chunk);
      if (got <= 0) break;
      // Checked before appending, so bytes never grows past limit.
      if (std::int64_t(bytes.size()) + got > limit) {
        throw ELinearBitmap("Picture stream longer than " + std::to_string(limit) + " bytes");
      }
      bytes.insert(bytes.end(), chunk, chunk + got);
    }
  } catch (...) {
    if (wasStrict) stream.SetStrict(true);
    throw;
  }
  if (wasStrict) stream.SetStrict(true);
  return bytes;
}

void TBmpLoader::LoadFromStream(TBaseStream& stream, const std::string&, TLinearBitmap& bitmap) {
  // The largest picture plus its headers, palette and row padding.
  const std::vector<std::uint8_t> bytes = ReadWholeStream(stream, kMaxBitmapBytes + (std::int64_t(1) << 20));
  DecodeBmp(bytes.data(), bytes.size(), bitmap);
}

void TBmpLoader::SaveToStream(TBaseStream& stream, const std::string&, const TLinearBitmap& bitmap) {
  const std::vector<std::uint8_t> bytes = EncodeBmp(bitmap);
  stream.Write(bytes.data(), std::int32_t(bytes.size()));
}
