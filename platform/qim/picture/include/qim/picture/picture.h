// A picture: a canvas size and an ordered list of layers (position 1 at the bottom), plus the
// resolution and metadata of the file it came from.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "qim/codecs/colour_profile.h"
#include "qim/codecs/exif.h"
#include "qim/codecs/image_writer.h"
#include "qim/object.h"
#include "qim/picture/layer.h"
#include "qim/picture/pixel_buffer.h"

namespace qim {

// Open modes.
inline constexpr int32_t kOpenFull = 1;  // 0 means the same
inline constexpr int32_t kOpenThumbnail = 2;
inline constexpr int32_t kOpenInformation = 3;  // size, resolution and metadata; no pixels

inline constexpr int32_t kLoadAll = 0xFFFFFF;
inline constexpr int32_t kLoadDefault = 0x200;

using OpenProgressProc = unsigned long (*)(void* data);
using SaveProgressProc = void (*)(long percent, void* data);
using SaveAbortProc = bool (*)(void* data);  // true asks to stop

struct PictureOpenOptions {
  int32_t loadMask = kLoadDefault;  // accepted for callers; every open loads all it needs
  int32_t mode = kOpenFull;
  int32_t thumbWidth = 0, thumbHeight = 0;
  OpenProgressProc progress = nullptr;  // told once before and once after decoding
  void* progressData = nullptr;
};

// JPEG parameters of the save dialog: a zero word, then the quality.
struct JpegParam {
  int32_t reserved = 0;
  int32_t quality = 0;
};

struct PictureSaveOptions {
  codecs::ImageFormat format = codecs::ImageFormat::kJpeg;
  int32_t progressStart = 0, progressEnd = 0;  // the callbacks are used only when start < end
  SaveProgressProc progress = nullptr;
  SaveAbortProc abort = nullptr;
  void* callbackData = nullptr;
  const JpegParam* jpeg = nullptr;  // null: the quality of save option 101, else 90
};

// Save options (SetSaveOption ids).
inline constexpr int32_t kSaveOptionJpegQuality = 101;
inline constexpr int32_t kSaveOptionGifBits = 104;
inline constexpr int32_t kSaveOptionExifThumbnail = 10003;  // 0: write no embedded thumbnail
inline constexpr int32_t kSaveOptionOrientation = 11010;    // orientation written with the image

// Descriptor of property 10003 (embedded EXIF thumbnail): {1, 24, width, height, stride,
// pixels}; 24-bit B,G,R rows top-down. 64-bit layout: five int32 then padding at 20, the
// pointer at 24; 32 bytes.
struct ExifThumbnailDescriptor {
  int32_t one = 1;
  int32_t bitsPerPixel = 24;
  int32_t width = 0, height = 0;
  int32_t stride = 0;
  const uint8_t* pixels = nullptr;
};

class Picture final : public Object {
 public:
  static Picture* Create(int32_t width = 0, int32_t height = 0);
  Picture(const Picture&) = delete;
  Picture* Copy() const override;  // deep: layers, masks and metadata

  // Decodes a file into this picture, replacing its layers and metadata. 0, or the negative
  // image-file codes (-40 missing file, -21 unreadable, -10/-11 memory and size).
  int Open(const std::string& utf8Path, const PictureOpenOptions& options);
  // Writes the composite and the metadata; 0 or a negative code. The file is replaced only
  // after a successful write.
  int Save(const std::string& utf8Path, const PictureSaveOptions& options) const;

  void GetSize(int32_t& width, int32_t& height) const { width = width_, height = height_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Changes the canvas without scaling anything.
  bool ResizeCanvas(int32_t width, int32_t height);
  // Scales the whole picture to width x height: it becomes one smooth-resampled layer.
  bool MakeThumbnail(int32_t width, int32_t height);
  // Copies the file information (metadata, resolution, stored size) of another picture.
  void SetThumbnailSource(const Picture& source);

  int32_t LayerCount() const { return int32_t(layers_.size()); }
  Layer* GetLayer(int32_t position) const;  // 1-based, borrowed; null when out of range
  // Takes the caller's reference. Position -1 appends; 1..count+1 inserts there. On failure
  // (false) the caller keeps its reference.
  bool InsertLayer(int32_t position, Layer* layer);
  // Takes the layer out and hands the picture's reference to the caller. The layer is found at
  // the position, or anywhere when it is not there; a null layer takes whatever is at the
  // position. Null when nothing matched.
  Layer* RemoveLayer(int32_t position, Layer* layer);

  // A new 24-bit layer (0, 0, width, height) holding the composite; the layers stay as they are.
  // Callers may offer a scratch buffer; compositing works row by row and needs none.
  Layer* Flatten(const QimPixelBuffer* scratch = nullptr) const;
  // Composite of the rectangle (picture coordinates) into the buffer; uncovered canvas is white.
  bool ReadPixels(const QimPixelBuffer& buffer) const;
  // 24 when any layer is 24-bit, else 8 (24 for an empty picture).
  int32_t GetBits() const;

  double GetXDpi() const { return xDpi_; }
  double GetYDpi() const { return yDpi_; }
  void SetDpi(double xDpi, double yDpi);

  // Metadata properties by toolkit id (see property_ids.h): texts are UTF-16, rationals two
  // int32, shorts 16 bits, longs 32 bits. Get returns false when the picture lacks it.
  bool SetProperty(int32_t id, const void* data, int32_t byteCount);
  bool GetProperty(int32_t id, void* buffer, int32_t size) const;
  void SetSaveOption(int32_t id, int32_t value) { saveOptions_[id] = value; }
  bool GetSaveOption(int32_t id, int32_t& value) const;

  const codecs::ExifData& Metadata() const { return exif_; }
  codecs::ExifData& Metadata() { return exif_; }

  // The byte count of the colour profile the file embedded, 0 when there is none or its
  // pixels have been converted to sRGB.
  int32_t GetColorInfo() const { return int32_t(iccProfile_.size()); }
  // Converts the layers' pixels from the embedded profile to sRGB in place and drops the
  // profile. Pixels stay as decoded when the profile is sRGB, of another kind of pixels, or
  // cannot be read (said once in the log, by file name).
  codecs::ProfileConversion ConvertToSrgb();

 private:
  Picture() : Object(kKindPicture) {}
  ~Picture() override;
  void ClearLayers();
  void CompositeRow(int32_t y, int32_t left, int32_t right, uint8_t* bgr) const;

  int32_t width_ = 0, height_ = 0;
  std::vector<Layer*> layers_;  // one reference each
  double xDpi_ = 0, yDpi_ = 0;
  int32_t storedWidth_ = 0, storedHeight_ = 0;  // of the file, before orientation
  codecs::ExifData exif_;
  std::vector<uint8_t> iccProfile_;
  std::string openedFrom_;           // names the file in what the log says of its profile
  bool thumbnailIsCurrent_ = false;  // false for one carried from the file: redrawn on save
  std::map<int32_t, int32_t> saveOptions_;
};

// Lets CreateObject make "picc" (an empty picture; ResizeCanvas gives it its size) and "iclr"
// (an empty 24-bit layer; SetRect places and sizes it). Safe to call more than once.
void RegisterPictureKinds();

}  // namespace qim
