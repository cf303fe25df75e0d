/*
 * Runs the stitching engine for the shell: keeps the loaded photos' paths and sizes in arrays for
 * it, calls it and turns its codes into messages. InitStitch has to come first, since the engine
 * calls need instance_. While the engine works it calls back here for photos, memory and progress;
 * photos_ decodes the expected photos ahead and is told of the engine's memory use. phase_ and
 * shownPercent_ steer the progress bar, and lastOpenError_ carries a file error from the photo
 * callback to _HandleError. A photo's place in slots_ doubles as its number in the engine.
 */
#include "app/shell/stitch/stitch.h"

#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>

#include "app/shared/movable_memory.h"
#include "app/shared/rect32.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/framework/progress_dialog.h"
#include "app/shell/imagefiles/image_files.h"
#include "app/shell/pictures/dib.h"
#include "app/shell/pictures/dib_picture.h"
#include "app/shell/stitch/refused_photos.h"
#include "platform/mac/heap_reuse.h"
#include "platform/mac/movable_handle.h"
#include "qim/codecs/image_file.h"
#include "qim/window/application.h"

static_assert(sizeof(POINT) == sizeof(tagPOINT) && offsetof(POINT, y) == offsetof(tagPOINT, y));

namespace {

// String resources of the stitcher's messages.
constexpr int32_t kMsgNoMemory = 4;
constexpr int32_t kMsgStitchFailed = 7;
constexpr int32_t kMsgImageFileError = 12;
constexpr int32_t kMsgSizesDiffer = 14;
constexpr int32_t kMsgPathTooLong = 22;
constexpr int32_t kMsgFileMissing = 32;
constexpr int32_t kMsgTooSmall = 181;
constexpr int32_t kMsgNoMatch = 260;

// Image-file errors: the file is gone, the file could not be decoded, and the codes that mean
// the photo did not fit in memory.
constexpr long kOpenFileMissing = -40;
constexpr long kOpenFileError = -21;
// GetImageFunc answers these codes with StitchErrArgument, which _HandleError words as out of
// memory; other open errors become StitchErrFailed.
bool IsMemoryOpenError(long code) {
  return code == -14 || code == -13 || code == -11 || code == -10;
}

// The stage of phases 3, 4 and 5: the bar's value at the engine's 0 and the share of the bar
// one engine stage covers.
struct Stage {
  int32_t nStateProgress = 0;
  double nRatio = 0;
};
Stage g_stages[3];

struct StageTable {
  int32_t firstBase;
  double firstRatio;
  // (upper bound of the shown percent, base, ratio) to pick when the engine starts a stage again.
  struct Band {
    int32_t upTo;
    int32_t base;
    double ratio;
  } bands[3];
  int32_t bandCount;
};
// The rows follow the phase numbers from kPhaseStitch on, and the bands go by rising upTo, because
// StagedPercent takes the first band that fits.
constexpr StageTable kStageTables[3] = {
    {0, 0.4, {{100, 40, 0.6}}, 1},                               // stitch
    {0, 0.2, {{20, 20, 0.4}, {60, 60, 0.4}}, 2},                 // load in three stages
    {0, 0.1, {{10, 10, 0.1}, {20, 20, 0.5}, {70, 70, 0.3}}, 3},  // automatic style
};

// The engine counts from 0 anew for each stage, and this lays the stages end to end on one bar.
// When stitching, 100 in the first stage shows 0 + 0.4 * 100 = 40; the next 0 finds 40 shown,
// takes the band {100, 40, 0.6}, and 50 then shows 70. A phase outside the three would index past
// both tables.
int32_t StagedPercent(int32_t phase, int32_t shown, long p) {
  Stage& stage = g_stages[phase - CStitch::kPhaseStitch];
  const StageTable& table = kStageTables[phase - CStitch::kPhaseStitch];
  if (shown == 0) {
    stage = {table.firstBase, table.firstRatio};
  } else if (p == 0 && shown > 0) {
    for (int32_t i = 0; i < table.bandCount; ++i) {
      if (shown <= table.bands[i].upTo) {
        stage = {table.bands[i].base, table.bands[i].ratio};
        break;
      }
    }
  }
  return static_cast<int32_t>(stage.nStateProgress + stage.nRatio * static_cast<double>(p));
}

void CopyPoints(const POINT* from, tagPOINT* to, size_t n) {
  for (size_t i = 0; i < n; ++i) to[i] = {from[i].x, from[i].y};
}
void CopyPoints(const tagPOINT* from, POINT* to, size_t n) {
  for (size_t i = 0; i < n; ++i) to[i] = {from[i].x, from[i].y};
}

using PhotoAhead = qim::codecs::DecodeAhead<DIBHandle>;

// The memory callbacks carry no user data; the stitcher whose engine they serve is global.
CStitch* g_engineHost = nullptr;

// One photo as a new packed 24-bit DIB, with the image-file error when it cannot be opened.
PhotoAhead::Result OpenPhotoDib(const std::string& path) {
  PhotoAhead::Result result;
  qim::Ref<qim::Picture> picture = qim::Ref<qim::Picture>::Adopt(OpenImgFile(path.c_str(), &result.error));
  if (!picture) return result;
  result.picture = Pict2DIB(picture.get());
  result.error = result.picture ? 0 : -14;  // no memory for the DIB
  return result;
}

}  // namespace

// Lives as long as one engine call: its end drops the photos still expected and gives freed blocks
// back. With a null pointer it does nothing. It can't be copied, since the end of a copy would
// drop the expected photos while the call still runs.
class CStitch::DecodingAhead {
 public:
  explicit DecodingAhead(qim::codecs::DecodeBesideEngine<DIBHandle>* photos) : photos_(photos) {}
  ~DecodingAhead() {
    if (!photos_) return;
    photos_->Expect({}, {});
    platform::mac::GiveBackFreedBlocks();
  }
  DecodingAhead(const DecodingAhead&) = delete;
  DecodingAhead& operator=(const DecodingAhead&) = delete;

 private:
  qim::codecs::DecodeBesideEngine<DIBHandle>* photos_;
};

void CStitch::ExpectPhotos(const std::vector<std::string>& paths, const std::vector<POINT>& sizes) {
  std::vector<uint64_t> bytes;
  // A packed 24-bit DIB is a 40-byte header plus rows padded to four bytes: 4001 x 3000 gives 40 +
  // 12004 * 3000 = 36,012,040. Negative sides count as 0, or the unsigned product would turn huge.
  for (const POINT& size : sizes)
    bytes.push_back(40 + uint64_t(DibStride(std::max(0, size.x), 24)) * uint64_t(std::max(0, size.y)));
  photos_.Expect(paths, bytes);
}

// Names and sizes are copied out of the arrays first, so a reorder of the slots during the engine
// call doesn't touch the expected list. The caller must hold the returned object in a named
// variable until the engine call ends; if it is discarded, the expected photos are dropped at
// once.
CStitch::DecodingAhead CStitch::DecodeAheadOfEngine(const unsigned char (*slots)[1024], const tagPOINT* sizes,
                                                    int32_t count) {
  if (!slots || !sizes || count <= 0) return DecodingAhead(nullptr);
  std::vector<std::string> paths;
  for (int32_t i = 0; i < count; ++i) {
    const char* slot = reinterpret_cast<const char*>(slots[i]);
    paths.emplace_back(slot, strnlen(slot, kPathSlot));
  }
  std::vector<POINT> points(static_cast<size_t>(count));
  CopyPoints(sizes, points.data(), points.size());
  ExpectPhotos(paths, points);
  return DecodingAhead(&photos_);
}

void CStitch::DecodeAheadOf(const std::vector<std::string>& paths) {
  if (paths.empty()) {
    photos_.Expect({}, {});
    return;
  }
  // The window ahead is measured in bytes: a photo of unknown size would leave it unbounded.
  std::vector<POINT> sizes;
  for (const std::string& path : paths) {
    qim::codecs::ImageFileInfo info;
    if (qim::codecs::ReadImageFileInfo(path, info) != 0 || info.width <= 0 || info.height <= 0) return;
    sizes.push_back({info.width, info.height});
  }
  ExpectPhotos(paths, sizes);
}

CStitch::CStitch()
    : photos_(
          OpenPhotoDib, [](DIBHandle& dib) { MemFree(dib); },
          [](const DIBHandle& dib) { return uint64_t(platform::mac::GetHandleSize(dib)); }) {
  g_engineHost = this;
}

CStitch::~CStitch() {
  // Must come before g_engineHost is cleared: blocks the engine frees on its release are then
  // still reported to photos_.
  UninitStitch();
  if (g_engineHost == this) g_engineHost = nullptr;
}

void CStitch::ShowMessage(int32_t id, uint32_t style) {
  QMessageBox(id, style);
}

// The naming text is used only when there is one path per size, because the text functions read
// sizes by the index of the path; otherwise the plain message for id is shown.
void CStitch::Refuse(int32_t id, const std::vector<std::string>* paths, const POINT* sizes, int32_t n,
                     RefusalText text) {
  if (paths && paths->size() == size_t(n))
    ShowMessageText(text(*paths, sizes), kMbIconWarning);
  else
    ShowMessage(id, kMbIconWarning);
}

void CStitch::ShowMessageText(const std::u16string& text, uint32_t style) {
  QMessageBox(text.c_str(), style);
}

void CStitch::ResetProgressStages() {
  for (Stage& stage : g_stages) stage = {};
}

int32_t CStitch::InitStitch(long lens, tagStitchStyle style, tagStitchOutputSize outputSize) {
  _FreeMemory();
  Zov_SetRectEmpty(&crop_);
  count_ = 0;
  // `this` comes back as `user` in the progress, photo and result callbacks; the memory callbacks
  // get no such pointer and use g_engineHost.
  StitchCallbackTable table{this,
                            &CStitch::ShowProgressFunc,
                            &CStitch::GetImageFunc,
                            &CStitch::DeleteImageFunc,
                            &CStitch::GetResultDIBFunc,
                            &CStitch::EngineMemAlloc,
                            &MemLock,
                            &MemUnlock,
                            &CStitch::EngineMemFree};
  instance_ = PSCreateStitch(style, outputSize, lens, &table);
  if (!instance_) {
    ShowMessage(kMsgNoMemory, kMbIconError);
    return 0;
  }
  return 1;
}

// Returns null both for a path that doesn't fit and for lack of memory; tooLong tells them apart.
// The caller owns the array and frees it with delete[]. A path must be shorter than kPathSlot, so
// that its slot still ends in a zero.
unsigned char (*CStitch::NewSlots(const std::vector<std::string>& paths, bool& tooLong))[1024] {
  tooLong = std::any_of(paths.begin(), paths.end(), [](const std::string& p) { return p.size() >= kPathSlot; });
  if (tooLong) return nullptr;
  auto* slots = new (std::nothrow) unsigned char[paths.size()][1024];
  if (!slots) return nullptr;
  for (size_t i = 0; i < paths.size(); ++i) {
    std::memset(slots[i], 0, kPathSlot);
    std::memcpy(slots[i], paths[i].data(), paths[i].size());
  }
  return slots;
}

std::vector<int32_t> CStitch::PlacesIn(const std::vector<std::string>& before) const {
  if (before.size() != size_t(std::max(count_, 0))) return {};
  // A photo given twice takes its places in turn: the first of its name not taken yet.
  std::unordered_map<std::string_view, std::vector<int32_t>> untaken;
  // Filled from the back so that pop_back yields the lowest place: a, b, a before and a, a, b now
  // gives 0, 2, 1. The keys are views into `before`, which must outlive the map.
  for (size_t i = before.size(); i-- > 0;) untaken[before[i]].push_back(static_cast<int32_t>(i));
  std::vector<int32_t> places;
  for (const std::string& path : GetImagePaths()) {
    const auto found = untaken.find(path);
    if (found == untaken.end() || found->second.empty()) return {};
    places.push_back(found->second.back());
    found->second.pop_back();
  }
  return places;
}

std::vector<std::string> CStitch::GetImagePaths() const {
  std::vector<std::string> paths;
  for (int32_t i = 0; i < count_; ++i) {
    const char* slot = reinterpret_cast<const char*>(slots_[i]);
    paths.emplace_back(slot, strnlen(slot, kPathSlot));
  }
  return paths;
}

std::vector<std::pair<std::string, std::string>> CStitch::GetUnmatchedPairs() const {
  std::vector<std::pair<std::string, std::string>> named;
  const long count = instance_ ? PSGetUnmatchedPairs(instance_, nullptr, 0) : 0;
  if (count <= 0) return named;
  std::vector<long> pairs(size_t(2 * count));
  // The call before this one only asked for the count. The smaller number is used so that a larger
  // second answer can't lead past the buffer.
  const long written = std::min(count, PSGetUnmatchedPairs(instance_, pairs.data(), count));
  const std::vector<std::string> paths = GetImagePaths();
  for (long i = 0; i < written; ++i) {
    const long a = pairs[size_t(2 * i)], b = pairs[size_t(2 * i + 1)];
    if (a >= 0 && b >= 0 && a < count_ && b < count_) named.emplace_back(paths[size_t(a)], paths[size_t(b)]);
  }
  return named;
}

std::vector<POINT> CStitch::GetImageSizes() const {
  std::vector<POINT> sizes(count_);
  if (count_ > 0) CopyPoints(sizes_, sizes.data(), count_);
  return sizes;
}

int32_t CStitch::LoadImages(const std::vector<std::string>& paths, const POINT* sizes, int32_t autoOrder, long* rows,
                            long* columns, int32_t threeStage, std::vector<int32_t>* order) {
  if (paths.empty()) return 0;
  // The old lists go before the sizes are checked, so a refused load leaves the lists empty and
  // not as they were.
  _FreeMemory();
  const int32_t n = static_cast<int32_t>(paths.size());
  if (!_VerifyImageSize(sizes, n, nullptr, 0, 1, &paths)) return 0;
  phase_ = threeStage ? kPhaseLoadThreeStage : kPhaseLoad;
  shownPercent_ = 0;
  count_ = n;

  bool tooLong = false;
  slots_ = NewSlots(paths, tooLong);
  if (!tooLong && slots_) sizes_ = new (std::nothrow) tagPOINT[n];
  if (tooLong || !slots_ || !sizes_) {
    _FreeMemory();
    ShowMessage(tooLong ? kMsgPathTooLong : kMsgNoMemory, kMbIconError);
    return 0;
  }
  CopyPoints(sizes, sizes_, n);

  // Must be set before the engine runs, as ShowProgressFunc reads it to keep the last tenth of the
  // bar free for the ordering.
  autoOrderFollows_ = autoOrder ? 1 : 0;
  // The lambda ends the decoding ahead as soon as the load returns, before an error message or the
  // ordering.
  const long code = [&] {
    const DecodingAhead ahead = DecodeAheadOfEngine(slots_, sizes_, count_);
    return PSLoadImages(instance_, count_, slots_, sizes_);
  }();
  if (code != StitchOk) {
    autoOrderFollows_ = 0;
    _HandleError(code);
    _FreeMemory();
    return 0;
  }
  if (!autoOrder) return 1;

  // The order's progress fills the bar's last tenth until it ends.
  const int32_t ordered = AutoOrderImages(order, rows, columns);
  autoOrderFollows_ = 0;
  return ordered;
}

// Returns 0 only on cancel. Another engine failure gives 1, with rows and columns unwritten and
// order empty. The old names are copied first because the engine's new order lands in slots_, and
// PlacesIn compares the two.
int32_t CStitch::AutoOrderImages(std::vector<int32_t>* order, long* rows, long* columns) {
  if (order) order->clear();
  const std::vector<std::string> before = order ? GetImagePaths() : std::vector<std::string>();
  phase_ = kPhaseOrder;
  // By itself the ordering is a run of its own; after loading it fills the bar's last tenth.
  if (!autoOrderFollows_) shownPercent_ = 0;
  long engineColumns = 0, engineRows = 0;
  const long code = PSAutoOrder(instance_, slots_, &engineColumns, &engineRows, 1, 4, 4);
  if (code == StitchCancelled) return 0;
  // The photos stay loaded in the given order when the engine finds none.
  if (code != StitchOk) return 1;
  if (rows) *rows = engineRows;
  if (columns) *columns = engineColumns;
  if (order) *order = PlacesIn(before);
  return 1;
}

// Returns an engine code. A size refusal is silent, while a path that is too long is told to the
// person here. The new photos are measured together with the loaded ones, so the whole set has to
// keep the same limits.
long CStitch::AddImages(const std::vector<std::string>& paths, const POINT* sizes) {
  if (paths.empty()) return StitchErrFailed;
  const int32_t added = static_cast<int32_t>(paths.size());
  std::vector<POINT> loaded = GetImageSizes();
  if (!_VerifyImageSize(sizes, added, loaded.data(), count_, 0)) return StitchErrInput;

  bool tooLong = false;
  std::unique_ptr<unsigned char[][1024]> newSlots(NewSlots(paths, tooLong));
  if (tooLong) {
    ShowMessage(kMsgPathTooLong, kMbIconError);
    return StitchErrFailed;
  }
  std::unique_ptr<tagPOINT[]> newSizes(new (std::nothrow) tagPOINT[added]);
  if (!newSlots || !newSizes) return StitchErrArgument;
  CopyPoints(sizes, newSizes.get(), added);

  const long code = [&] {
    const DecodingAhead ahead = DecodeAheadOfEngine(newSlots.get(), newSizes.get(), added);
    return PSAppendImages(instance_, added, newSlots.get(), newSizes.get());
  }();
  if (code != StitchOk) return code;

  const int32_t total = count_ + added;
  unsigned char(*allSlots)[1024] = new (std::nothrow) unsigned char[total][1024];
  tagPOINT* allSizes = new (std::nothrow) tagPOINT[total];
  if (!allSlots || !allSizes) {
    delete[] allSlots;
    delete[] allSizes;
    return StitchErrArgument;
  }
  // With nothing loaded slots_ and sizes_ may be null, and memcpy must not be given a null pointer
  // even for zero bytes.
  if (count_ > 0) {
    std::memcpy(allSlots, slots_, static_cast<size_t>(count_) * kPathSlot);
    std::memcpy(allSizes, sizes_, static_cast<size_t>(count_) * sizeof(tagPOINT));
  }
  std::memcpy(allSlots + count_, newSlots.get(), static_cast<size_t>(added) * kPathSlot);
  std::memcpy(allSizes + count_, newSizes.get(), static_cast<size_t>(added) * sizeof(tagPOINT));
  exchange(slots_, allSlots);
  exchange(sizes_, allSizes);
  delete[] allSlots;
  delete[] allSizes;
  count_ = total;
  return StitchOk;
}

int32_t CStitch::DeleteImage(const char* path) {
  if (!path) return 0;
  int32_t position = -1;
  // The comparison ignores case and stops at the first match, so of a photo given twice the
  // earlier one goes. The place is also passed as the engine's index, so slots and engine must
  // agree on the order.
  for (int32_t i = 0; i < count_ && position < 0; ++i) {
    if (strncasecmp(reinterpret_cast<const char*>(slots_[i]), path, kPathSlot) == 0) position = i;
  }
  if (position < 0) return 0;
  long engineIndex = position;
  const long code = PSDeleteImages(instance_, 1, &engineIndex);
  if (code != StitchOk) {
    // The engine still holds every photo: so do the lists.
    _HandleError(code);
    return 0;
  }
  // With five photos and position 1, later is 3, and slots 2 to 4 move to 1 to 3. The ranges
  // overlap, hence memmove.
  const int32_t later = count_ - position - 1;
  if (later > 0) {
    std::memmove(slots_[position], slots_[position + 1], static_cast<size_t>(later) * kPathSlot);
    std::memmove(&sizes_[position], &sizes_[position + 1], static_cast<size_t>(later) * sizeof(tagPOINT));
  }
  if (--count_ == 0) _FreeMemory();
  return 1;
}

bool CStitch::AdjustOrder(const std::vector<std::string>& paths) {
  if (static_cast<int32_t>(paths.size()) != count_) return false;
  bool tooLong = false;
  std::unique_ptr<unsigned char[][1024]> wanted(NewSlots(paths, tooLong));
  if (!wanted || PSAdjustOrder(instance_, wanted.get()) != StitchOk) return false;
  // The slots follow only an order the engine took.
  if (count_ > 0) std::memcpy(slots_, wanted.get(), static_cast<size_t>(count_) * kPathSlot);
  return true;
}

// Turns the rows over, as if counted from the opposite edge: height 1000 with engine top 100 and
// bottom 950 gives top 50 and bottom 900. Left and right stay.
void CStitch::ConvertCrop(DIBHandle dib, const tagRECT& engineCrop) {
  const int32_t height = DibHeader(dib).biHeight;
  Zov_SetRect(&crop_, engineCrop.left, height - engineCrop.bottom, engineCrop.right, height - engineCrop.top);
}

DIBHandle CStitch::DoStitch(long& columns, long& rows) {
  lastOpenError_ = 0;
  shownPercent_ = 0;
  phase_ = kPhaseStitch;
  Zov_SetRectEmpty(&crop_);
  // The engine writes its new order of every loaded photo when it changes the grid, so the
  // scratch slots hold at least the loaded count whatever grid the caller passes.
  const long slotCount = std::max<long>(std::max<long>(columns, 0) * std::max<long>(rows, 0), count_);
  std::unique_ptr<unsigned char[][1024]> scratch(new (std::nothrow) unsigned char[std::max<long>(slotCount, 1)][1024]);
  if (!scratch) {
    ShowMessage(kMsgNoMemory, kMbIconError);
    return nullptr;
  }
  DIBHandle result = nullptr;
  tagRECT engineCrop{};
  const DecodingAhead ahead = DecodeAheadOfEngine(slots_, sizes_, count_);
  const long code = PSAutoStitch(instance_, 0, &columns, &rows, scratch.get(), &result, &overlaps_, &overlapCount_,
                                 &seams_, &seamCount_, &engineCrop);
  if (code != StitchOk) {
    _HandleError(code);
    return nullptr;
  }
  result_ = result;
  if (result_) ConvertCrop(result_, engineCrop);
  return result_;
}

// Loads and stitches in one engine call. slots_ go to the engine directly, so its order replaces
// the given one there, and PlacesIn then tells where each photo stood in paths. After an engine
// failure the new lists stay loaded.
DIBHandle CStitch::DoAutoStyleStitch(const std::vector<std::string>& paths, const POINT* sizes, tagStitchStyle& style,
                                     long& columns, long& rows, std::vector<int32_t>* order) {
  if (order) order->clear();
  if (paths.empty()) return nullptr;
  _FreeMemory();
  const int32_t n = static_cast<int32_t>(paths.size());
  if (!_VerifyImageSize(sizes, n, nullptr, 0, 1, &paths)) return nullptr;
  bool tooLong = false;
  slots_ = NewSlots(paths, tooLong);
  if (!tooLong && slots_) sizes_ = new (std::nothrow) tagPOINT[n];
  if (tooLong || !slots_ || !sizes_) {
    _FreeMemory();
    ShowMessage(tooLong ? kMsgPathTooLong : kMsgNoMemory, kMbIconError);
    return nullptr;
  }
  CopyPoints(sizes, sizes_, n);
  count_ = n;
  lastOpenError_ = 0;
  phase_ = kPhaseAutoStyle;
  shownPercent_ = 0;
  DIBHandle result = nullptr;
  tagRECT engineCrop{};
  const DecodingAhead ahead = DecodeAheadOfEngine(slots_, sizes_, count_);
  const long code = PSAutoStyleStitch(instance_, 0, sizes_, &columns, &rows, slots_, &style, &result, &engineCrop,
                                      &overlaps_, &overlapCount_, &seams_, &seamCount_);
  if (code != StitchOk) {
    _HandleError(code);
    return nullptr;
  }
  if (order) *order = PlacesIn(paths);
  result_ = result;
  if (result_) ConvertCrop(result_, engineCrop);
  return result_;
}

// The pairs are copied back from the engine even when it fails. The picture is only returned and
// result_ is left alone, unlike in DoStitch.
DIBHandle CStitch::FineTune(POINT pairs[6], POINT cell, int32_t right) {
  shownPercent_ = 0;
  lastOpenError_ = 0;
  phase_ = kPhaseFineTune;
  tagPOINT enginePairs[6];
  CopyPoints(pairs, enginePairs, 6);
  DIBHandle result = nullptr;
  tagRECT engineCrop{};
  const DecodingAhead ahead = DecodeAheadOfEngine(slots_, sizes_, count_);
  const long code = PSFineTune(instance_, enginePairs, {cell.x, cell.y}, static_cast<unsigned long>(right), &result,
                               &overlaps_, &overlapCount_, &seams_, &seamCount_, &engineCrop);
  CopyPoints(enginePairs, pairs, 6);
  // A refusal is said, so that the fine-tune step does not just stay as if nothing happened.
  if (code != StitchOk) _HandleError(code);
  if (result) ConvertCrop(result, engineCrop);
  return result;
}

// A failure is silent, and out is written only on success.
int32_t CStitch::Get3PairPoint(POINT cell, int32_t right, POINT out[6]) {
  tagPOINT points[6]{};
  const long code = PSGetBestPoints(instance_, {cell.x, cell.y}, static_cast<unsigned long>(right), points);
  if (code != StitchOk) return 0;
  CopyPoints(points, out, 6);
  return 1;
}

int32_t CStitch::AutoMatch(POINT cell, int32_t right, double zoom, POINT* given, POINT* matched) {
  if (!given || !matched) return 0;
  // The engine works on copies, so given never changes, and matched changes only on success.
  tagPOINT engineGiven{given->x, given->y}, engineMatched{matched->x, matched->y};
  const long code =
      PSAutoMatch(instance_, {cell.x, cell.y}, static_cast<unsigned long>(right), zoom, &engineGiven, &engineMatched);
  if (code != StitchOk) return 0;
  *matched = {engineMatched.x, engineMatched.y};
  return 1;
}

DIBHandle CStitch::AdjustPath(POINT cell, int32_t right, POINT* points, int32_t trial, int32_t* ok,
                              unsigned short** seamPath) {
  if (!points) return nullptr;
  tagPOINT enginePoints[3];
  CopyPoints(points, enginePoints, 3);
  // ok goes both ways: its value is handed to the engine and overwritten afterwards, even when the
  // call fails. Without ok the engine gets a null pointer.
  long accepted = ok ? *ok : 0;
  const DecodingAhead ahead = DecodeAheadOfEngine(slots_, sizes_, count_);
  const long code = PSAdjustPath(instance_, {cell.x, cell.y}, static_cast<unsigned long>(right), enginePoints, trial,
                                 ok ? &accepted : nullptr, reinterpret_cast<void**>(seamPath), &result_);
  if (ok) *ok = static_cast<int32_t>(accepted);
  // A trial routes the seam only; the result field still holds an older picture.
  if (code != StitchOk || trial) return nullptr;
  return result_;
}

void CStitch::ReleaseResultDIB() {
  PSReleaseResultDIB(instance_);
  result_ = nullptr;
}

// Empties the lists and forgets result_ without freeing that picture, which ReleaseResultDIB
// leaves to the engine. The engine instance stays.
void CStitch::_FreeMemory() {
  delete[] slots_;
  slots_ = nullptr;
  delete[] sizes_;
  sizes_ = nullptr;
  count_ = 0;
  ctrlPoints_.clear();
  result_ = nullptr;
}

// Overlaps and seams are dropped without delete, since the engine handed them out. A second call
// finds instance_ null and releases nothing.
void CStitch::UninitStitch() {
  _FreeMemory();
  if (instance_) {
    PSReleaseStitch(instance_);
    instance_ = nullptr;
  }
  overlaps_ = nullptr;
  overlapCount_ = 0;
  seams_ = nullptr;
  seamCount_ = 0;
  count_ = 0;
  Zov_SetRectEmpty(&crop_);
}

// Photos pass when the smallest width times the smallest height is at least 40,000 pixels and
// neither the widths nor the heights spread by a tenth or more of their smallest value. Widths
// and heights are taken independently over all photos given.
int32_t CStitch::_VerifyImageSize(const POINT* sizes, int32_t n, const POINT* further, int32_t m, int32_t showMessages,
                                  const std::vector<std::string>* paths) {
  if (!sizes || n <= 0) return 0;
  int32_t minW = 99999, minH = 99999, maxW = 0, maxH = 0;
  auto take = [&](const POINT* list, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      minW = std::min(minW, list[i].x);
      maxW = std::max(maxW, list[i].x);
      minH = std::min(minH, list[i].y);
      maxH = std::max(maxH, list[i].y);
    }
  };
  take(sizes, n);
  if (further && m > 0) take(further, m);
  // A zero side stops here, which keeps the divisions below from dividing by zero. The product
  // needs 64 bits, as 99999 * 99999 doesn't fit in 32.
  if (static_cast<int64_t>(minW) * minH < 40000) {
    if (showMessages) Refuse(kMsgTooSmall, paths, sizes, n, TooSmallRefusal);
    return 0;
  }
  const float spreadW = static_cast<float>(maxW - minW) / static_cast<float>(minW);
  const float spreadH = static_cast<float>(maxH - minH) / static_cast<float>(minH);
  // The quotient is a float and 0.1 a double: for 4000 and 4400 the float nearest a tenth is about
  // 0.1000000015, above 0.1, so exactly a tenth is refused.
  if (spreadW > 0.1 || spreadH > 0.1) {
    if (showMessages) Refuse(kMsgSizesDiffer, paths, sizes, n, OtherSizeRefusal);
    return 0;
  }
  return 1;
}

// An open error noted by GetImageFunc goes first, since the engine's code can't tell a missing
// file from one that would not decode. lastOpenError_ is cleared on both ways out, or the next
// failure would name an old cause. A cancelled run shows nothing unless such an error was noted.
void CStitch::_HandleError(long code) {
  if (lastOpenError_ == kOpenFileMissing || lastOpenError_ == kOpenFileError) {
    const int32_t message = lastOpenError_ == kOpenFileMissing ? kMsgFileMissing : kMsgImageFileError;
    lastOpenError_ = 0;
    ShowMessage(message, kMbIconError);
    return;
  }
  lastOpenError_ = 0;
  if (code == StitchCancelled) return;
  if (code == StitchErrArgument)
    ShowMessage(kMsgNoMemory, kMbIconError);
  else if (code == StitchErrNoLayout)
    ShowMessage(kMsgNoMatch, kMbIconError);
  else
    ShowMessage(kMsgStitchFailed, kMbIconError);
}

void CStitch::ShowProgressFunc(long percent, int* cancel, void* user) {
  if (!user) return;
  auto* self = static_cast<CStitch*>(user);
  if (cancel && GetAllowCancel()) *cancel = qim::Application::Get().CheckUserCancel() ? 1 : 0;
  if (cancel && *cancel) return;
  const long p = std::clamp<long>(percent, 0, 100);
  int32_t shown = self->shownPercent_;
  switch (self->phase_) {
    case kPhaseLoad:
      // When ordering follows, loading takes 0 to 90 and the order 90 to 100: the engine's 50
      // shows 45 here and 95 in the next case.
      shown = self->autoOrderFollows_ ? static_cast<int32_t>(0.9 * static_cast<double>(p)) : static_cast<int32_t>(p);
      break;
    case kPhaseOrder:
      shown =
          self->autoOrderFollows_ ? static_cast<int32_t>(90 + 0.1 * static_cast<double>(p)) : static_cast<int32_t>(p);
      break;
    case kPhaseFineTune:
      shown = static_cast<int32_t>(p);
      break;
    case kPhaseStitch:
    case kPhaseLoadThreeStage:
    case kPhaseAutoStyle:
      shown = StagedPercent(self->phase_, self->shownPercent_, p);
      break;
    default:
      break;
  }
  // One run's bar only ever fills: an engine stage that starts again, or a value out of order,
  // holds it where it is.
  shown = std::max(shown, self->shownPercent_);
  self->shownPercent_ = shown;
  if (SetProgress(nullptr, shown) && cancel) *cancel = 1;
}

// With a stitcher the photo comes from photos_, otherwise it is opened on the spot. The DIB passes
// to the engine, which hands it back through DeleteImageFunc. The exact error stays in
// lastOpenError_, as the engine only learns whether it was memory or another failure.
long CStitch::GetImageFunc(unsigned char (*path)[1024], DIBHandle* out, void* user) {
  if (!out) return StitchErrFailed;
  auto* self = static_cast<CStitch*>(user);
  const char* slot = path ? reinterpret_cast<const char*>(*path) : "";
  const std::string file(slot, strnlen(slot, kPathSlot));
  PhotoAhead::Result opened = self ? self->photos_.Take(file) : OpenPhotoDib(file);
  if (opened.error == 0) {
    *out = opened.picture;
    return StitchOk;
  }
  if (self) self->lastOpenError_ = opened.error;
  return IsMemoryOpenError(opened.error) ? StitchErrArgument : StitchErrFailed;
}

void CStitch::DeleteImageFunc(DIBHandle* handle, void*) {
  if (handle && *handle) {
    // Freed through EngineMemFree so that photos_ hears of it; the cleared handle makes a second
    // call do nothing.
    EngineMemFree(*handle);
    *handle = nullptr;
  }
}

DIBHandle CStitch::EngineMemAlloc(unsigned long bytes) {
  // Announced before the block is taken; if MemAlloc then fails, Freed takes the same number back.
  if (g_engineHost) g_engineHost->photos_.Allocating(bytes);
  DIBHandle block = MemAlloc(bytes);
  if (!block && g_engineHost) g_engineHost->photos_.Freed(bytes);
  return block;
}

void CStitch::EngineMemFree(DIBHandle block) {
  if (!block) return;
  // The size has to be read before MemFree, while the block still exists.
  if (g_engineHost) g_engineHost->photos_.Freed(platform::mac::GetHandleSize(block));
  MemFree(block);
}

long CStitch::GetResultDIBFunc(DIBHandle dib, void* user) {
  if (!dib || !user) return StitchErrInput;
  auto* self = static_cast<CStitch*>(user);
  // Without a result picture the DIB is left as it is and the engine still gets StitchOk.
  if (self->resultPicture_) PictData2DIB(self->resultPicture_, dib);
  return StitchOk;
}
