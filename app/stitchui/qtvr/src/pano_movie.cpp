#include "app/stitchui/qtvr/pano_movie.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <limits>
#include <string_view>
#include <vector>

#include "app/stitchui/qtvr/vr_records.h"
#include "movie_atoms.h"
#include "qim/codecs/image_writer.h"

namespace qtvr {

namespace {

constexpr uint32_t kSecondsFrom1904To1970 = 2082844800u;
constexpr size_t kCopyBlock = 1 << 16;
constexpr mode_t kMovieMode = 0644;  // temporary files are made private; the movie is not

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
    const bool synced = ::fchmod(fd_, kMovieMode) == 0 && ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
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

uint32_t Now1904() { return uint32_t(uint64_t(std::time(nullptr)) + kSecondsFrom1904To1970); }

}  // namespace

int32_t WritePanoramaMovie(const PanoramaImage& image, const std::string& destination, const MovieOptions& options,
                           const TileProgress& progress) {
  const int32_t tileHeight = image.height / kTileCount;
  if (!image.pixels || image.width < 1 || image.width > 0xFFFF || tileHeight < 1 || tileHeight > 0xFFFF ||
      image.stride < ptrdiff_t(image.width) * 3 || destination.empty()) {
    return kParamErr;
  }

  MovieLayout layout;
  layout.tileWidth = image.width;
  layout.tileHeight = tileHeight;
  layout.creationTime = Now1904();

  TempFile tiles(destination, "tiles");
  if (!tiles.Ok()) return kIoErr;
  qim::codecs::EncodeOptions encode;
  encode.format = qim::codecs::ImageFormat::kJpeg;
  encode.jpegQuality = options.jpegQuality;
  uint64_t tileBytes = 0;
  std::vector<uint8_t> jpeg;
  for (int32_t i = 0; i < kTileCount; ++i) {
    if (progress && !progress((i * 100 + 100) / kTileCount)) return kUserCanceledErr;
    const qim::codecs::ImageView strip{image.pixels + ptrdiff_t(i) * tileHeight * image.stride, image.width,
                                       tileHeight, image.stride, 24};
    jpeg.clear();
    if (qim::codecs::EncodeImage(strip, encode, jpeg) != 0) return kCodecErr;
    if (!tiles.Write(jpeg)) return kIoErr;
    layout.tileSizes.push_back(uint32_t(jpeg.size()));
    tileBytes += jpeg.size();
  }

  const PanoGeometry geometry = PanoramaGeometry(image.width, tileHeight);
  layout.panoSample = PanoSample(geometry, image.width, tileHeight * kTileCount);
  layout.nodeSample = NodeInformation();
  layout.vrWorld = VRWorld();

  const std::vector<uint8_t> ftyp = FileTypeAtom();
  // The 'moov' size does not depend on the offsets it holds: measure it first.
  const size_t moovSize = MovieAtom(layout, 0).size();
  const uint64_t mdatData = tileBytes + layout.panoSample.size() + layout.nodeSample.size();
  const uint64_t dataOffset = ftyp.size() + moovSize + 8;
  if (dataOffset + mdatData > std::numeric_limits<uint32_t>::max()) return kParamErr;

  TempFile movie(destination, "movie");
  if (!movie.Ok()) return kIoErr;
  ByteWriter mdatHeader;
  mdatHeader.U32(uint32_t(mdatData + 8));
  mdatHeader.Type("mdat");
  if (!movie.Write(ftyp) || !movie.Write(MovieAtom(layout, uint32_t(dataOffset))) ||
      !movie.Write(mdatHeader.Data()) || !CopyAll(tiles.Fd(), movie) || !movie.Write(layout.panoSample) ||
      !movie.Write(layout.nodeSample) || !movie.Commit(destination)) {
    return kIoErr;
  }
  return kNoErr;
}

}  // namespace qtvr
