// Opening image files into pictures and saving pictures with their metadata.
#include <algorithm>

#include "qim/codecs/image_file.h"
#include "qim/codecs/pixel_transform.h"
#include "qim/codecs/resample.h"
#include "qim/picture/picture.h"

namespace qim {
namespace {

// Used when neither the save call nor the picture's save options give a quality above 0.
constexpr int32_t kDefaultJpegQuality = 90;
constexpr int32_t kThumbnailBox = 160;
constexpr int32_t kThumbnailQuality = 85;

// The view only points at pixels. They live in owner if it is set, otherwise in the picture's own
// layer, so both must outlast the use of the view.
struct PixelSource {
  codecs::ImageView view;
  Ref<Layer> owner;  // set when the pixels had to be composited
};

// The picture's pixels as one block: a lone plain layer covering the canvas is used in place
// (no copy of a large panorama); anything else is composited.
bool SourcePixels(const Picture& picture, PixelSource& source) {
  const Layer* only = picture.LayerCount() == 1 ? picture.GetLayer(1) : nullptr;
  if (only && only->GetRect() == QimRect{0, 0, picture.Width(), picture.Height()} && !only->GetMask() &&
      only->GetOpacity() == 255 && only->IsVisible()) {
    // The view keeps the layer's own depth, so a lone grey layer is passed on as 8-bit, while the
    // composite below has 24 bits.
    source.view = {only->Pixels(), only->Width(), only->Height(), only->Stride(), only->GetDepth()};
    return true;
  }
  source.owner = Ref<Layer>(picture.Flatten());
  if (!source.owner) return false;
  const Layer& flat = *source.owner;
  source.view = {flat.Pixels(), flat.Width(), flat.Height(), flat.Stride(), 24};
  return true;
}

// A fresh JPEG thumbnail of the pixels, fitting the thumbnail box.
std::vector<uint8_t> RedrawThumbnail(const codecs::ImageView& view) {
  int32_t w = 0, h = 0;
  codecs::FitInBox(view.width, view.height, kThumbnailBox, kThumbnailBox, w, h);
  const int32_t bytes = view.bitsPerPixel / 8;
  // Rows are packed without padding, which is why the stride passed on below is w * bytes.
  std::vector<uint8_t> small(size_t(w) * size_t(h) * size_t(bytes));
  codecs::ResamplePixels(view.pixels, view.width, view.height, view.stride, small.data(), w, h, ptrdiff_t{w} * bytes,
                         bytes, codecs::ResampleQuality::kSmooth);
  codecs::EncodeOptions options;
  options.jpegQuality = kThumbnailQuality;
  std::vector<uint8_t> jpeg;
  codecs::EncodeImage({small.data(), w, h, ptrdiff_t{w} * bytes, view.bitsPerPixel}, options, jpeg);
  return jpeg;
}

}  // namespace

// Reads and decodes everything into locals before touching the picture, so an error return leaves
// the old contents in place. Information mode loads sizes and metadata but no layer. The progress
// callback runs at the start and again on success only.
int Picture::Open(const std::string& utf8Path, const PictureOpenOptions& options) {
  if (options.progress) options.progress(options.progressData);
  codecs::ImageFileInfo info;
  codecs::DecodedImage image;
  int result;
  if (options.mode == kOpenInformation) {
    result = codecs::ReadImageFileInfo(utf8Path, info);
  } else {
    codecs::DecodeOptions decode;
    if (options.mode == kOpenThumbnail) decode.fitWidth = options.thumbWidth, decode.fitHeight = options.thumbHeight;
    // A thumbnail needs both box sides above 0; this is checked before the file is read.
    if (options.mode == kOpenThumbnail && (decode.fitWidth <= 0 || decode.fitHeight <= 0))
      return codecs::kErrBadParameter;
    result = codecs::DecodeImageFile(utf8Path, image, decode, &info);
  }
  if (result != codecs::kImageOk) return result;

  Ref<Layer> layer;
  if (options.mode != kOpenInformation) {
    layer = Ref<Layer>(
        Layer::Create(QimRect{0, 0, image.width, image.height}, image.bitsPerPixel, std::move(image.pixels)));
    if (!layer) return codecs::kErrOutOfMemory;
  }
  // Nothing below returns an error, so the old picture can be given up now.
  ClearLayers();
  const int orientation = info.exif.Orientation();
  // Orientation values below 1 are treated as 1, the normal position. This has to be read before
  // info.exif is moved away further down.
  const bool swap = codecs::OrientationSwapsSides(static_cast<codecs::Orientation>(std::max(1, orientation)));
  if (layer) {
    width_ = layer->Width(), height_ = layer->Height();
    layers_.push_back(layer.Detach());
  } else {
    // Without decoded pixels the upright size is worked out from the stored one: a 4000 x 3000
    // file with orientation 6 reports 3000 x 4000, while the stored size below stays 4000 x 3000.
    width_ = swap ? info.height : info.width;
    height_ = swap ? info.width : info.height;
  }
  storedWidth_ = info.width, storedHeight_ = info.height;
  // Resolution follows the upright image.
  xDpi_ = swap ? info.yDpi : info.xDpi;
  yDpi_ = swap ? info.xDpi : info.yDpi;
  exif_ = std::move(info.exif);
  iccProfile_ = std::move(info.iccProfile);
  openedFrom_ = utf8Path;
  thumbnailIsCurrent_ = false;
  if (options.progress) options.progress(options.progressData);
  return codecs::kImageOk;
}

// Converts the layers' pixels in place and then forgets the profile, even an unusable one, so a
// second call returns kUnchanged instead of converting twice. Masks are not touched. The value
// returned is that of the last layer handled.
codecs::ProfileConversion Picture::ConvertToSrgb() {
  if (iccProfile_.empty()) return codecs::ProfileConversion::kUnchanged;
  codecs::ProfileConversion result = codecs::ProfileConversion::kUnchanged;
  for (Layer* layer : layers_) {
    result = codecs::ConvertToSrgb(iccProfile_, layer->Pixels(), layer->Width(), layer->Height(), layer->Stride(),
                                   layer->GetDepth());
    if (result == codecs::ProfileConversion::kUnusable) break;
  }
  if (result == codecs::ProfileConversion::kUnusable) codecs::TellUnusableProfileOnce(openedFrom_);
  iccProfile_.clear();
  return result;
}

int Picture::Save(const std::string& utf8Path, const PictureSaveOptions& options) const {
  if (width_ <= 0 || height_ <= 0) return codecs::kErrBadParameter;
  PixelSource source;
  if (!SourcePixels(*this, source)) return codecs::kErrOutOfMemory;

  codecs::EncodeOptions encode;
  encode.format = options.format;
  int32_t optionQuality = 0;
  // The quality passed with the call wins, then the picture's save option, then the default; 0 or
  // less counts as not given.
  encode.jpegQuality = options.jpeg && options.jpeg->quality > 0 ? options.jpeg->quality
                       : GetSaveOption(kSaveOptionJpegQuality, optionQuality) && optionQuality > 0
                           ? optionQuality
                           : kDefaultJpegQuality;
  encode.xDpi = xDpi_, encode.yDpi = yDpi_;
  // An empty or reversed range installs no callback, so abort is not polled then either.
  if (options.progressStart < options.progressEnd && (options.progress || options.abort)) {
    encode.progress = [&options](int percent) {
      // Abort is asked before progress is reported, so a cancelled save sends no further report
      // from here.
      if (options.abort && options.abort(options.callbackData)) return false;
      // Maps the percentage into the caller's range: 50 percent between 20 and 60 reports 40.
      if (options.progress)
        options.progress(options.progressStart + long(options.progressEnd - options.progressStart) * percent / 100,
                         options.callbackData);
      return true;
    };
  }

  // The pixels are upright: the written orientation is "normal" unless the caller says otherwise.
  codecs::ExifData exif = exif_;
  int32_t orientation = 1;
  GetSaveOption(kSaveOptionOrientation, orientation);
  // The tag is written if it was there already or if the value is not 1, so a plain save does not
  // create EXIF data just to say "normal".
  if (exif.Find(codecs::ExifIfd::kPrimary, codecs::exif_tag::kOrientation) || orientation != 1)
    exif.SetShort(codecs::ExifIfd::kPrimary, codecs::exif_tag::kOrientation, uint16_t(orientation));
  int32_t wantThumbnail = 1;
  GetSaveOption(kSaveOptionExifThumbnail, wantThumbnail);
  // Option 0 drops the thumbnail. Otherwise an existing one is redrawn unless marked current, and
  // a picture that had none does not gain one.
  if (wantThumbnail == 0)
    exif.thumbnailJpeg.clear();
  else if (!exif.thumbnailJpeg.empty() && !thumbnailIsCurrent_)
    exif.thumbnailJpeg = RedrawThumbnail(source.view);
  // encode only points at the local exif, which therefore has to live until EncodeImageFile
  // returns.
  encode.exif = exif.empty() ? nullptr : &exif;
  return codecs::EncodeImageFile(utf8Path, source.view, encode);
}

}  // namespace qim
