/*
 * Stores picked video frames as bitmap files and can double their width and height with the
 * super-resolution engine. GetVideoTempFolder prepares an emptied folder; DoSelectedPictures
 * writes one frame into the folder it is given and adds the path and, if wanted, a thumbnail.
 * EnlargeFrameFile enlarges a file already written; both go through EnlargedFrame, which evens out
 * odd sizes for _SuperResolution. The functions that return a DIBHandle make a new one for the
 * caller to dispose of and leave the one passed in to its owner.
 */
#include "selected_frames.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "app/intake/thumbs/thumbnail.h"
#include "app/shell/imagefiles/image_files.h"
#include "app/shell/pictures/picture_ops.h"
#include "file_help.h"
#include "platform/mac/folders.h"
#include "platform/mac/movable_handle.h"
#include "qim/pc/utf.h"
#include "sprocka_gf.h"
#include "sprocka_res.h"
#include "superres/zsr.h"
#include "superres/zsr_colour.h"
#include "superres/zsr_param_file.h"

namespace sprocka {

namespace mac = platform::mac;

namespace {

constexpr char kFramesFolder[] = "QUV_Tmp5";
constexpr char16_t kFrameBase[] = u"Selectd";
constexpr char16_t kFrameExtension[] = u".bmp";
constexpr int32_t kBmpFormat = 2;
constexpr int32_t kResampleQuality = 2;
// The pixels of a frame begin this many bytes into its locked handle.
constexpr size_t kHeaderBytes = 40;

size_t RowBytes(int width) {
  // Rows of 24-bit pixels are padded to a multiple of four bytes: 5 pixels need 15 bytes and take
  // 16. The 64-bit product keeps a large width from overflowing.
  return size_t((int64_t(width) * 24 + 31) / 32) * 4;
}

bool IsImageFile(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (!dot) return false;
  for (const char* extension : {".bmp", ".jpg", ".jpeg", ".tif", ".tiff", ".png"})
    if (strcasecmp(dot, extension) == 0) return true;
  return false;
}

void DeleteImageFiles(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir))
    if (IsImageFile(entry->d_name)) std::remove((folder + "/" + entry->d_name).c_str());
  closedir(dir);
}

std::vector<uint8_t> ReadParamBlob() {
  const auto bundle = PluginBundle();
  const std::string file = bundle ? bundle->findResource("UFile", "sddat") : std::string();
  // A missing bundle or resource gives an empty blob, which _SuperResolution treats as failure.
  return file.empty() ? std::vector<uint8_t>() : zsr::ReadParamFile(file);
}

}  // namespace

int GetVideoTempFolder(CQimStringW* folder) {
  *folder = u"";
  const std::string temporary = mac::FindFolder(mac::FolderKind::TemporaryItems, true);
  // The answer is 1 here as well; the empty string is what tells the caller that there is no
  // folder.
  if (temporary.empty()) return 1;
  const std::string frames = temporary + "/" + kFramesFolder;
  // The call simply fails when the folder exists from before. Its images are deleted next, so
  // paths handed out earlier no longer lead to a file.
  mkdir(frames.c_str(), 0700);
  DeleteImageFiles(frames);
  *folder = qim::pc::ToUtf16(frames + "/").c_str();
  return 1;
}

DIBHandle EnlargedFrame(DIBHandle frame) {
  int width = 0, height = 0;
  if (!CSprockaGF::GetDibSize(frame, &width, &height)) return nullptr;
  // _SuperResolution refuses odd sizes, so such a frame is first copied without its last column or
  // last stored row: 641 x 480 becomes 640 x 480 and comes back as 1280 x 960.
  if (width % 2 == 0 && height % 2 == 0) return _SuperResolution(frame);
  DIBHandle even = ConverDibToEven(frame);
  if (!even) return nullptr;
  DIBHandle enlarged = _SuperResolution(even);
  mac::DisposeHandle(even);
  return enlarged;
}

int EnlargeFrameFile(const CQimStringW& path) {
  const std::string utf8 = qim::pc::ToUtf8(std::u16string_view(path, size_t(path.GetLength())));
  long error = 0;
  // Each step below runs only if the one before gave a result, and frees its input afterwards. The
  // file is written only in the last step, so a failure before that leaves it unchanged.
  qim::Picture* picture = OpenImgFile(utf8.c_str(), &error);
  DIBHandle frame = picture ? CSprockaGF::Pict2DIB(picture) : nullptr;
  if (picture) picture->Release();
  DIBHandle enlarged = frame ? EnlargedFrame(frame) : nullptr;
  if (frame) mac::DisposeHandle(frame);
  qim::Picture* larger = enlarged ? CSprockaGF::Dib2Pict(enlarged) : nullptr;
  if (enlarged) mac::DisposeHandle(enlarged);
  const bool saved = larger && SaveImgFile(larger, utf8.c_str(), kBmpFormat, nullptr) == 0;
  if (larger) larger->Release();
  return saved ? 1 : 0;
}

int DoSelectedPictures(DIBHandle frame, int superResolution, const char16_t* folder,
                       std::vector<CThumbnail*>* thumbnails, std::vector<CQimStringW>& paths, int) {
  DIBHandle enlarged = nullptr;
  if (superResolution) {
    enlarged = EnlargedFrame(frame);
    if (!enlarged) return 0;
    // From here frame means the enlarged copy. Only enlarged is ever disposed of, so the caller's
    // handle stays untouched.
    frame = enlarged;
  }
  const auto freeEnlarged = [&] {
    if (enlarged) mac::DisposeHandle(enlarged);
  };

  qim::Picture* picture = CSprockaGF::Dib2Pict(frame);
  char16_t name[1024] = {};
  if (!picture || !folder || !CFileHelp::GetUniqueSaveFileName(folder, kFrameBase, kFrameExtension, name)) {
    if (picture) picture->Release();
    freeEnlarged();
    return 0;
  }
  const std::u16string path = std::u16string(folder) + name;
  const std::string utf8 = qim::pc::ToUtf8(path);
  // The file is written before the lists are touched, so a failed save adds neither a thumbnail
  // nor a path.
  if (SaveImgFile(picture, utf8.c_str(), kBmpFormat, nullptr) != 0) {
    picture->Release();
    freeEnlarged();
    return 0;
  }

  if (thumbnails) {
    int width = 0, height = 0;
    CSprockaGF::GetFitInSize(kThumbnailBox, kThumbnailBox, picture->Width(), picture->Height(), &width, &height);
    qim::Picture* small = ResamplePic(picture, width, height, kResampleQuality);
    auto* thumbnail = new CThumbnail();
    thumbnail->SetPict(small);
    if (small) small->Release();
    // This info is deleted in DeleteFrameThumbnail, so these thumbnails should go through that
    // function rather than a plain delete.
    auto* info = new _tagImageInfo();
    info->path = utf8;
    thumbnail->SetImageInfo(info);
    thumbnails->push_back(thumbnail);
  }
  picture->Release();
  paths.push_back(CQimStringW(path.c_str()));
  freeEnlarged();
  return 1;
}

DIBHandle _SuperResolution(DIBHandle frame) {
  int width = 0, height = 0;
  if (!CSprockaGF::GetDibSize(frame, &width, &height) || width % 2 || height % 2) return nullptr;
  const std::vector<uint8_t> blob = ReadParamBlob();
  if (blob.empty()) return nullptr;

  // Packed YUY2 takes two bytes a pixel: a 640 wide frame has an input pitch of 1280 and, at twice
  // the width, an output pitch of 2560.
  const size_t inPitch = size_t(width) * 2, outPitch = size_t(width) * 4;
  std::vector<uint8_t> in(inPitch * size_t(height)), out(outPitch * size_t(height) * 2);
  _tag_ZSR_INITPARAM init{};
  init.paramBlob = blob.data();
  init.paramBlobSize = blob.size();
  init.scale = 2;
  ZSR_HANDLE handle = nullptr;
  if (ZSR_InitSuperResolution(0, &handle, kZsrPacked, width, height, width * 2, height * 2, &init) != kZsrOk)
    return nullptr;
  // The pointer holds only while the handle is locked. The colour step reads these pixels again
  // after the engine has run, so the unlock has to wait until then.
  const auto* pixels = reinterpret_cast<const uint8_t*>(mac::HLock(frame)) + kHeaderBytes;
  CSprockaGF::BGRToYUY2(pixels, width, height, in.data());
  _tag_ZSR_IMAGE inImage{int32_t(inPitch), 0, 0, in.data(), nullptr, nullptr};
  _tag_ZSR_IMAGE outImage{int32_t(outPitch), 0, 0, out.data(), nullptr, nullptr};
  // No edge sharpening: on photos halved by averaging it takes 3.2 dB off the enlargement
  // (tables and their interpolation already restore the edges).
  _tag_ZSR_PARAM param{0.0f, 0.5f, 1, 2, 0};
  // Stays null when the engine fails; the unlock and the uninit below run in both cases.
  DIBHandle result = nullptr;
  if (ZSR_SuperResolution(handle, &inImage, &outImage, nullptr, &param) == kZsrOk) {
    // The colour from the frame itself: the packed frame's chroma has half its columns.
    std::vector<uint8_t> bgr(RowBytes(width * 2) * size_t(height) * 2);
    zsr::ColourEnlargedLuma(pixels, ptrdiff_t(RowBytes(width)), width, height, out.data(), ptrdiff_t(outPitch),
                            bgr.data(), ptrdiff_t(RowBytes(width * 2)));
    CSprockaGF::Convert24BitDataDataToDIB(width * 2, height * 2, bgr.data(), &result);
  }
  mac::HUnlock(frame);
  ZSR_UninitSuperResolution(0, &handle);
  return result;
}

DIBHandle ConverDibToEven(DIBHandle frame) {
  int width = 0, height = 0;
  if (!CSprockaGF::GetDibSize(frame, &width, &height)) return nullptr;
  // Clearing the lowest bit rounds down to even: 641 gives 640. A side of 1 gives 0, for which
  // there is no frame to return.
  const int evenWidth = width & ~1, evenHeight = height & ~1;
  if (evenWidth == 0 || evenHeight == 0) return nullptr;
  // The two row lengths differ, so rows are copied one at a time: 641 pixels take 1924 bytes, 640
  // take 1920.
  const size_t sourceRow = RowBytes(width), row = RowBytes(evenWidth);
  std::vector<uint8_t> rows(row * size_t(evenHeight));
  const auto* pixels = reinterpret_cast<const uint8_t*>(mac::HLock(frame)) + kHeaderBytes;
  for (int y = 0; y < evenHeight; ++y)
    std::memcpy(rows.data() + size_t(y) * row, pixels + size_t(y) * sourceRow, size_t(evenWidth) * 3);
  mac::HUnlock(frame);
  DIBHandle even = nullptr;
  CSprockaGF::Convert24BitDataDataToDIB(evenWidth, evenHeight, rows.data(), &even);
  return even;
}

void DeleteFrameThumbnail(CThumbnail* thumbnail) {
  if (!thumbnail) return;
  // Fetched first because it cannot be read from a deleted thumbnail, and freed last.
  _tagImageInfo* info = thumbnail->GetImageInfo();
  thumbnail->AttachPanel(nullptr);
  thumbnail->SetPict(nullptr);
  delete thumbnail;
  delete info;
}

}  // namespace sprocka
