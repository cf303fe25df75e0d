/*
 * Writes a finished panorama movie from pixels in memory. WritePanoramaMovie checks its input,
 * compresses the image strips and then the hot-spot strips into one temporary file, builds the
 * panorama records, and copies it all behind the ftyp and moov atoms into a second temporary file,
 * which is renamed over the destination at the end. Every early return leaves the destination as
 * it was, since the TempFile destructors remove what was begun.
 */
#include "app/stitchui/qtvr/pano_movie.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

#include "app/stitchui/qtvr/vr1_records.h"
#include "app/stitchui/qtvr/vr_records.h"
#include "graphics_codec.h"
#include "movie_atoms.h"
#include "qim/codecs/image_writer.h"

namespace qtvr {

namespace {

// 66 years with 17 leap days are 24107 days of 86400 seconds.
constexpr uint32_t kSecondsFrom1904To1970 = 2082844800u;
constexpr size_t kCopyBlock = 1 << 16;
constexpr mode_t kMovieMode = 0644;  // temporary files are made private; the movie is not

// "a/b.mov" gives "a", "/b.mov" gives "/" and a bare "b.mov" gives ".". The temporary file must
// lie in the destination's own folder, because rename cannot cross file systems.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file made exclusively under a unique name; removed when it goes unless kept.
class TempFile {
 public:
  // "<folder>/.<name>.<tag>XXXXXX"
  TempFile(const std::string& destination, std::string_view tag) {
    std::string pattern = FolderOf(destination) + "/." + NameOf(destination) + "." + std::string(tag) + "XXXXXX";
    // mkostemp puts the real name in place of the Xs inside the string. It is kept only on
    // success, so the destructor never unlinks a file that was not made here.
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ >= 0) path_ = std::move(pattern);
  }
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool Ok() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  bool Write(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    // write may take fewer bytes than offered, so go on from where it stopped. A result of 0
    // counts as failure, or the loop might never end.
    while (size > 0) {
      const ssize_t n = ::write(fd_, p, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      size -= size_t(n);
    }
    return true;
  }
  bool Write(const std::vector<uint8_t>& bytes) { return Write(bytes.data(), bytes.size()); }
  // Flushes, closes and renames over `destination`; the name is then no longer ours.
  bool Commit(const std::string& destination) {
    // Mode and contents are settled before the rename, so the destination's name never stands for
    // a private or half-stored file.
    const bool synced = ::fchmod(fd_, kMovieMode) == 0 && ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    // The descriptor is given up even if close failed, so the destructor cannot close it twice.
    // path_ is still set at this point, so a failed commit still removes the file.
    fd_ = -1;
    if (!synced || !closed || ::rename(path_.c_str(), destination.c_str()) != 0) return false;
    path_.clear();
    return true;
  }

 private:
  int fd_ = -1;
  std::string path_;
};

bool CopyAll(int from, TempFile& to) {
  // The descriptor stands at the end after the strips were written, so go back to the start before
  // reading.
  if (::lseek(from, 0, SEEK_SET) != 0) return false;
  std::vector<uint8_t> block(kCopyBlock);
  for (;;) {
    const ssize_t n = ::read(from, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!to.Write(block.data(), size_t(n))) return false;
  }
}

uint32_t Now1904() {
  return uint32_t(uint64_t(std::time(nullptr)) + kSecondsFrom1904To1970);
}

bool FitsStrips(int32_t width, int32_t height, ptrdiff_t stride, ptrdiff_t bytesPerPixel) {
  // Rounds down, so up to 23 last rows are left out: a height of 1000 gives strips of 41 rows and
  // uses 984. A height below 24 is refused.
  const int32_t tileHeight = height / kTileCount;
  return width >= 1 && width <= 0xFFFF && tileHeight >= 1 && tileHeight <= 0xFFFF &&
         stride >= ptrdiff_t(width) * bytesPerPixel;
}

// Compresses strip i (its first row given) into `out`; false when it cannot.
using StripEncoder = std::function<bool(int32_t i, std::vector<uint8_t>& out)>;

// The 24 strips one after another into the tile file, their sizes into `sizes`.
int32_t WriteStrips(const StripEncoder& encode, TempFile& tiles, std::vector<uint32_t>& sizes, uint64_t& bytes,
                    const TileProgress& progress) {
  std::vector<uint8_t> strip;
  for (int32_t i = 0; i < kTileCount; ++i) {
    // Asked before the strip is made: the first call reports 4 and the last 100 with one strip
    // still to do. With hot spots the count runs through a second time.
    if (progress && !progress((i * 100 + 100) / kTileCount)) return kUserCanceledErr;
    strip.clear();
    if (!encode(i, strip)) return kCodecErr;
    if (!tiles.Write(strip)) return kIoErr;
    sizes.push_back(uint32_t(strip.size()));
    // Added to, not reset, so the total covers both the image and the hot-spot strips.
    bytes += strip.size();
  }
  return kNoErr;
}

std::vector<uint8_t> HotSpotIds(const HotSpotImage& image) {
  std::vector<bool> seen(256, false);
  // Only rows that reach a strip count; an index found solely in the rows left over would
  // otherwise get a hot spot no one can click.
  const int32_t rows = image.height / kTileCount * kTileCount;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* row = image.indexes + ptrdiff_t(y) * image.stride;
    for (int32_t x = 0; x < image.width; ++x) seen[row[x]] = true;
  }
  std::vector<uint8_t> ids;
  // Starts at 1, as index 0 marks no hot spot. The result is ascending and has no duplicates.
  for (int32_t id = 1; id <= kLastHotSpot; ++id) {
    if (seen[size_t(id)]) ids.push_back(uint8_t(id));
  }
  return ids;
}

}  // namespace

int32_t WritePanoramaMovie(const PanoramaImage& image, const std::string& destination, const MovieOptions& options,
                           const TileProgress& progress) {
  const HotSpotImage* hotSpots = options.hotSpots;
  if (!image.pixels || !FitsStrips(image.width, image.height, image.stride, 3) || destination.empty() ||
      (options.version != 1 && options.version != 2) ||
      (hotSpots && (!hotSpots->indexes || !FitsStrips(hotSpots->width, hotSpots->height, hotSpots->stride, 1)))) {
    return kParamErr;
  }

  MovieLayout layout;
  layout.version = options.version;
  layout.tileWidth = image.width;
  layout.tileHeight = image.height / kTileCount;
  layout.creationTime = Now1904();

  // The moov atom comes before the data but needs the size of every strip, so the strips wait in a
  // file of their own.
  TempFile tiles(destination, "tiles");
  if (!tiles.Ok()) return kIoErr;
  qim::codecs::EncodeOptions encode;
  encode.format = qim::codecs::ImageFormat::kJpeg;
  encode.jpegQuality = options.jpegQuality;
  uint64_t tileBytes = 0;
  const auto jpegStrip = [&](int32_t i, std::vector<uint8_t>& out) {
    // Widening i first makes the whole product pointer-sized, so a large image does not overflow
    // 32 bits.
    const qim::codecs::ImageView strip{image.pixels + ptrdiff_t(i) * layout.tileHeight * image.stride, image.width,
                                       layout.tileHeight, image.stride, 24};
    return qim::codecs::EncodeImage(strip, encode, out) == 0;
  };
  if (const int32_t error = WriteStrips(jpegStrip, tiles, layout.tileSizes, tileBytes, progress); error != kNoErr) {
    return error;
  }
  if (hotSpots) {
    layout.hotSpotTileWidth = hotSpots->width;
    layout.hotSpotTileHeight = hotSpots->height / kTileCount;
    const auto graphicsStrip = [&](int32_t i, std::vector<uint8_t>& out) {
      out = EncodeGraphicsFrame(hotSpots->indexes + ptrdiff_t(i) * layout.hotSpotTileHeight * hotSpots->stride,
                                hotSpots->width, layout.hotSpotTileHeight, hotSpots->stride);
      return !out.empty();
    };
    if (const int32_t error = WriteStrips(graphicsStrip, tiles, layout.hotSpotTileSizes, tileBytes, progress);
        error != kNoErr) {
      return error;
    }
  }

  const PanoGeometry geometry = PanoramaGeometry(image.width, layout.tileHeight);
  // Stays 0 without hot spots, which PanoSample takes to mean there are none.
  const int32_t hotSpotHeight = layout.hotSpotTileHeight * kTileCount;
  if (options.version == 1) {
    const TrackIds ids = TrackIdsOf(1, hotSpots != nullptr);
    layout.panoDescription = PanoDescriptionV1(
        geometry,
        {ids.image, ids.hotSpots, image.width, layout.tileHeight * kTileCount, layout.hotSpotTileWidth, hotSpotHeight});
    layout.panoSample = PanoSampleV1(geometry);
  } else {
    layout.panoSample =
        PanoSample(geometry, image.width, layout.tileHeight * kTileCount, layout.hotSpotTileWidth, hotSpotHeight);
    layout.nodeSample = NodeInformation(hotSpots ? HotSpotIds(*hotSpots) : std::vector<uint8_t>{});
    layout.vrWorld = VRWorld();
  }

  const std::vector<uint8_t> ftyp = FileTypeAtom();
  // The 'moov' size does not depend on the offsets it holds: measure it first.
  const size_t moovSize = MovieAtom(layout, 0).size();
  const uint64_t mdatData = tileBytes + layout.panoSample.size() + layout.nodeSample.size();
  // The 8 is the mdat atom's own header, which lies between moov and the first strip.
  const uint64_t dataOffset = ftyp.size() + moovSize + 8;
  // Chunk offsets and the mdat size have 32 bits. Since dataOffset is more than 8, this check
  // covers mdatData + 8 as well.
  if (dataOffset + mdatData > std::numeric_limits<uint32_t>::max()) return kParamErr;

  TempFile movie(destination, "movie");
  if (!movie.Ok()) return kIoErr;
  ByteWriter mdatHeader;
  mdatHeader.U32(uint32_t(mdatData + 8));
  mdatHeader.Type("mdat");
  // This order must match the offsets worked out in MovieAtom. The first failure stops the chain,
  // so Commit runs only after everything has been written.
  if (!movie.Write(ftyp) || !movie.Write(MovieAtom(layout, uint32_t(dataOffset))) || !movie.Write(mdatHeader.Data()) ||
      !CopyAll(tiles.Fd(), movie) || !movie.Write(layout.panoSample) || !movie.Write(layout.nodeSample) ||
      !movie.Commit(destination)) {
    return kIoErr;
  }
  return kNoErr;
}

}  // namespace qtvr
