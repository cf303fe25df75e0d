/*
 * Moves 24-bit pixels between packed DIBs, raw bottom-up rows and toolkit pictures. DIBs store the
 * bottom row first, so each path either copies rows in reverse or hands the toolkit a pointer to
 * the top row with a negative row step. Handle versions lock the block and check that it holds
 * what its header describes before pixels are touched. Layer2Pic is the common last step from
 * layer to picture, and its callers release the layer themselves when it fails.
 */
#include "app/shell/pictures/dib_picture.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "app/shared/movable_memory.h"
#include "qim/codecs/error_codes.h"
#include "platform/mac/movable_handle.h"

namespace {

using qim::Layer;
using qim::Picture;
using qim::QimPixelBuffer;
using qim::QimRect;

constexpr int32_t kDibResolution = 72;

// Holds a block locked for the life of the object.
class LockedBlock {
 public:
  // A null handle or a failed lock leaves data_ null, and the destructor then unlocks nothing.
  explicit LockedBlock(DIBHandle h) : handle_(h), data_(h ? MemLock(h) : nullptr) {}
  ~LockedBlock() {
    if (data_) MemUnlock(handle_);
  }
  // A copy would unlock the same block a second time.
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;
  char* data() const { return data_; }
  size_t size() const { return platform::mac::GetHandleSize(handle_); }

 private:
  DIBHandle handle_;
  char* data_;
};

// The header of a locked block, when the block holds it and the 24-bit rows it describes.
bool ReadDib24(const LockedBlock& block, BITMAPINFOHEADER& header) {
  // The data test comes first, so size() is not asked about a null handle.
  if (!block.data() || block.size() < sizeof header) return false;
  std::memcpy(&header, block.data(), sizeof header);
  if (header.biBitCount != 24 || header.biWidth <= 0 || header.biHeight <= 0) return false;
  // Summed in 64 bits. A 5 x 2 DIB needs 40 + 16 x 2 = 72 bytes; a longer block is accepted.
  return sizeof header + uint64_t(DibStride(header.biWidth, 24)) * uint64_t(header.biHeight) <= block.size();
}

// Points the toolkit at the last stored row, which is the top of the image, and steps backwards.
// For 5 x 2 the stride is 16, so reading starts at dibPixels + 16 with a step of -16. The memory
// must hold height full strides; callers ensure this by allocating them or through ReadDib24.
bool ReadComposite(const Picture& picture, uint8_t* dibPixels, int32_t width, int32_t height) {
  const int64_t stride = DibStride(width, 24);
  QimPixelBuffer buffer;
  buffer.kind = qim::kPixelBufferDib;
  buffer.firstRow = dibPixels + (height - 1) * stride;
  buffer.rect = {0, 0, width, height};
  buffer.bitsPerPixel = 24;
  buffer.rowStep = -int32_t(stride);
  return picture.ReadPixels(buffer);
}

}  // namespace

// Only the header is at hand here, not the block's size, so the caller must make sure that all
// rows really follow it. The handle version does so through ReadDib24. Rows are taken from
// directly behind the 40 bytes, with no room for a colour table.
Layer* Dib2Layer(const BITMAPINFOHEADER* header) {
  if (!header) return nullptr;
  const int32_t width = header->biWidth, height = header->biHeight;
  if (header->biBitCount != 24 || width <= 0 || height <= 0) return nullptr;
  const int64_t stride = DibStride(width, 24);
  // Checked before the allocation, so that absurd dimensions in a header do not lead to a huge
  // request.
  if (stride > INT32_MAX || qim::codecs::CheckImageSize(width, height) != qim::codecs::kImageOk) return nullptr;
  // Both hold B,G,R rows: the DIB's bottom row becomes the layer's last, without the padding.
  const auto* bottomUp = reinterpret_cast<const uint8_t*>(header + 1);
  // Layer rows are packed: a width of 5 gives 15 bytes here against a stride of 16 in the DIB.
  const size_t rowBytes = size_t(width) * 3;
  qim::codecs::PixelBytes topDown;
  try {
    topDown.resize(rowBytes * size_t(height));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(topDown.data() + size_t(y) * rowBytes, bottomUp + (height - 1 - y) * stride, rowBytes);
  return Layer::Create(QimRect{0, 0, width, height}, 24, std::move(topDown));
}

Layer* Dib2Layer(DIBHandle dib) {
  LockedBlock block(dib);
  BITMAPINFOHEADER header;
  if (!ReadDib24(block, header)) return nullptr;
  // Passes the locked block rather than the local header copy, because the pixels are found right
  // behind the header. The layer gets its own copy of them, so the block may be unlocked on
  // return.
  return Dib2Layer(reinterpret_cast<const BITMAPINFOHEADER*>(block.data()));
}

Picture* Dib2Pict(const BITMAPINFOHEADER* header) {
  Layer* layer = Dib2Layer(header);
  if (!layer) return nullptr;
  Picture* picture = Layer2Pic(layer);
  // Layer2Pic takes the layer's reference only on success, so on failure it is still ours to drop.
  if (!picture) layer->Release();
  return picture;
}

Picture* Dib2Pict(DIBHandle dib) {
  LockedBlock block(dib);
  BITMAPINFOHEADER header;
  if (!ReadDib24(block, header)) return nullptr;
  return Dib2Pict(reinterpret_cast<const BITMAPINFOHEADER*>(block.data()));
}

// Allocates header and rows as one block and fills both under a single lock. The lock ends before
// the block is either freed or handed over, so the caller receives it unlocked by this function.
DIBHandle Pict2DIB(const Picture* picture) {
  if (!picture) return nullptr;
  int32_t width = 0, height = 0;
  picture->GetSize(width, height);
  if (width <= 0 || height <= 0) return nullptr;
  const int64_t stride = DibStride(width, 24);
  const int64_t imageSize = stride * height;
  // Keeps header plus rows within 32 bits, so the cast to biSizeImage below loses nothing.
  if (imageSize > UINT32_MAX - 40) return nullptr;
  DIBHandle dib = MemAlloc(size_t(40 + imageSize));
  if (!dib) return nullptr;
  char* data = MemLock(dib);
  if (!data) {
    MemFree(dib);
    return nullptr;
  }
  // Fields not set below stay 0 from their defaults, so there is no compression and no colour
  // table.
  BITMAPINFOHEADER header;
  header.biSize = 40;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biSizeImage = uint32_t(imageSize);
  header.biXPelsPerMeter = kDibResolution;
  header.biYPelsPerMeter = kDibResolution;
  std::memcpy(data, &header, sizeof header);
  const bool read = ReadComposite(*picture, reinterpret_cast<uint8_t*>(data) + 40, width, height);
  MemUnlock(dib);
  if (!read) {
    MemFree(dib);
    return nullptr;
  }
  return dib;
}

int32_t PictData2DIB(const Picture* picture, DIBHandle dib) {
  if (!picture || !dib) return 0;
  LockedBlock block(dib);
  BITMAPINFOHEADER header;
  if (!ReadDib24(block, header)) return 0;
  // ReadComposite fills rows by the header's dimensions, so these must match the picture's.
  if (header.biWidth != picture->Width() || header.biHeight != picture->Height()) return 0;
  return ReadComposite(*picture, reinterpret_cast<uint8_t*>(block.data()) + 40, header.biWidth, header.biHeight) ? 1
                                                                                                                 : 0;
}

// Moves the layer to the origin before inserting it, and on failure puts its rectangle back, so
// the caller gets the layer as it was, with its reference still held.
Picture* Layer2Pic(Layer* layer) {
  if (!layer || layer->GetRect().IsEmpty()) return nullptr;
  const QimRect moved{0, 0, layer->Width(), layer->Height()};
  Picture* picture = Picture::Create(moved.right, moved.bottom);
  if (!picture) return nullptr;
  const QimRect old = layer->GetRect();
  if (!layer->SetRect(moved) || !picture->InsertLayer(1, layer)) {
    layer->SetRect(old);
    picture->Release();
    return nullptr;
  }
  return picture;
}

void GetLayerSize(const Layer* layer, SIZE& size) {
  if (!layer) return;
  size = {layer->Width(), layer->Height()};
}

Picture* CreateQimPicture(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  return Picture::Create(width, height);
}

// Clips the block twice, to the picture and then to what is left of the source. With a picture 10
// wide, left 8 and right 14, right becomes 10 and 2 columns remain; a source 5 wide read from
// srcLeft 4 leaves just 1.
int32_t _24DibPictureCtrlSetBits(Picture* picture, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 const uint8_t* pixels, int32_t srcWidth, int32_t srcHeight, int32_t srcLeft,
                                 int32_t srcTop, int32_t stride) {
  if (!picture || !pixels) return 0;
  if (left >= right || top >= bottom || srcLeft >= srcWidth || srcTop >= srcHeight) return 0;
  if (left < 0 || top < 0 || srcLeft < 0 || srcTop < 0) return 0;
  Layer* layer = picture->GetLayer(1);
  if (!layer) return 0;
  int32_t width = 0, height = 0;
  picture->GetSize(width, height);
  if (left >= width || top >= height) return 0;
  right = std::min(right, width);
  bottom = std::min(bottom, height);
  const int32_t copyWidth = std::min(right - left, srcWidth - srcLeft);
  const int32_t copyHeight = std::min(bottom - top, srcHeight - srcTop);
  // The default stride follows the full source width, not the copied width, since rows are stepped
  // over whole.
  const int64_t step = stride != 0 ? stride : DibStride(srcWidth, 24);
  // rowStep is a 32-bit field, and a larger step would be cut off in the cast.
  if (step > INT32_MAX) return 0;
  QimPixelBuffer buffer;
  buffer.kind = qim::kPixelBufferBlockSet;
  // srcTop counts from the top but the rows are stored from the bottom: with srcHeight 4 and
  // srcTop 1 the first row wanted is stored row 2. Each skipped column is 3 bytes.
  buffer.firstRow = const_cast<uint8_t*>(pixels) + int64_t(srcHeight - srcTop - 1) * step + int64_t(srcLeft) * 3;
  buffer.rect = {left, top, left + copyWidth, top + copyHeight};
  buffer.bitsPerPixel = 24;
  buffer.rowStep = -int32_t(step);
  return layer->WritePixels(buffer) ? 1 : 0;
}

// left, top, right and bottom only give the new picture's size; the pixels land at (0, 0) whatever
// left and top are.
Picture* _24DibDataToPicture(int32_t width, int32_t height, const uint8_t* pixels, int32_t srcLeft, int32_t srcTop,
                             int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t stride) {
  if (!pixels || width < 1 || height < 1 || right - left < 1 || bottom - top < 1) return nullptr;
  const QimRect rect{0, 0, right - left, bottom - top};
  Layer* layer = Layer::Create(rect, 24);
  if (!layer) return nullptr;
  Picture* picture = CreateQimPicture(rect.right, rect.bottom);
  // Until the insertion succeeds the layer's reference is ours, so both objects are released on
  // failure.
  if (!picture || !picture->InsertLayer(1, layer)) {
    layer->Release();
    if (picture) picture->Release();
    return nullptr;
  }
  _24DibPictureCtrlSetBits(picture, 0, 0, rect.right, rect.bottom, pixels, width, height, srcLeft, srcTop, stride);
  return picture;
}

Picture* _24DibDataToPicture(int32_t width, int32_t height, const uint8_t* pixels, int32_t stride) {
  return _24DibDataToPicture(width, height, pixels, 0, 0, 0, 0, width, height, stride);
}
