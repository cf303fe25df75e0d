// The stitcher: the program's only caller of the photo stitching engine. It keeps the photo
// paths in the engine's 1024-byte slots with their pixel sizes, checks the sizes before the
// engine sees them, supplies the engine's callbacks (progress with cancel, photos as packed
// DIBs, the current panorama), maps the engine's stages onto one progress bar, turns the
// engine's bottom-up crop rectangle into a top-down one and its errors into message boxes.
//
// Rules:
// - Main thread only; one stitch operation at a time (the progress stages and the engine's
//   callback slots are process-wide).
// - The image count, the slots and the sizes always describe the photos the engine holds, in
//   the engine's order; with no photos the count is 0.
// - The result handle, the overlap rectangles and the seam paths belong to the engine: valid
//   until ReleaseResultDIB, the next stitch operation or UninitStitch.
// - InitStitch does not release an existing engine instance: call UninitStitch first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/shared/geometry_types.h"
#include "qim/codecs/decode_beside_engine.h"
#include "qim/picture/picture.h"
#include "tessaro/tessaro.h"

// `given` (one item for each photo given to the stitcher) in the engine's `order` (indices into
// the photos given), or as given when the engine found no order.
template <class T>
std::vector<T> InEngineOrder(const std::vector<T>& given, const std::vector<int32_t>& order) {
  if (order.size() != given.size()) return given;
  std::vector<T> ordered;
  ordered.reserve(given.size());
  for (int32_t place : order) ordered.push_back(given[size_t(place)]);
  return ordered;
}

// The control points of one seam of the manual seam step, kept between its visits.
struct _tagBLENDLINECTRLPT {
  std::vector<POINT> points;
  int32_t word = 0;
};

class CStitch {
 public:
  static constexpr size_t kPathSlot = 1024;
  // Progress phases, set by the operation about to call the engine.
  enum Phase : int32_t {
    kPhaseLoad = 0,
    kPhaseOrder = 1,
    kPhaseFineTune = 2,
    kPhaseStitch = 3,
    kPhaseLoadThreeStage = 4,
    kPhaseAutoStyle = 5
  };

  CStitch();
  virtual ~CStitch();
  CStitch(const CStitch&) = delete;
  CStitch& operator=(const CStitch&) = delete;

  // 1, or 0 after message 4 when the engine gives no instance.
  int32_t InitStitch(long lens, tagStitchStyle style, tagStitchOutputSize outputSize);
  // Loads the photos (sizes parallel to the paths); with `autoOrder` the engine orders them, its
  // order coming back through `order` (see AutoOrderImages) and the grid through `rows` and
  // `columns` (each may be null). 1, or 0 when refused, failed or cancelled (reported).
  int32_t LoadImages(const std::vector<std::string>& paths, const POINT* sizes, int32_t autoOrder, long* rows,
                     long* columns, int32_t threeStage, std::vector<int32_t>* order = nullptr);
  // The engine orders the loaded photos: `order` (may be null) gets, for each place of the new
  // order, the index the photo had before; it is left empty when the engine found no order. 0
  // only when cancelled; a failed ordering keeps the order and gives 1.
  int32_t AutoOrderImages(std::vector<int32_t>* order, long* rows, long* columns);
  // Appends photos behind the loaded ones: 0, -4 (none given, or a path too long), -3 (sizes
  // refused), -2 (memory) or the engine's code. On failure the lists stay as they were.
  long AddImages(const std::vector<std::string>& paths, const POINT* sizes);
  // Removes the first photo whose path matches without regard to case: 1, or 0 (not loaded,
  // or the engine refused, which is reported and leaves the lists as they were).
  int32_t DeleteImage(const char* path);
  // Every loaded path once, in the wanted order; false for a list of another length.
  bool AdjustOrder(const std::vector<std::string>& paths);
  // The result DIB (the engine's), or 0 after the error was reported.
  DIBHandle DoStitch(long& columns, long& rows);
  // Starts decoding, on the stitcher's threads, the first photos of `paths` (the order the next
  // stitch will ask for them; as many as while the engine runs), before the engine is made: a
  // program started with photos knows them while its windows still open. A stitch of other
  // photos lets them go, as does an empty list; when a photo's size cannot be read nothing
  // starts (the stitch decodes them itself).
  void DecodeAheadOf(const std::vector<std::string>& paths);
  // Loads and stitches in one go; the style and the grid come back through the references, and
  // through `order` (may be null) the engine's order as indices into `paths`.
  DIBHandle DoAutoStyleStitch(const std::vector<std::string>& paths, const POINT* sizes, tagStitchStyle& style,
                              long& columns, long& rows, std::vector<int32_t>* order = nullptr);
  // Re-stitches with three point pairs (rewritten to the engine's working resolution). The
  // handle is not kept in the result field. 0 after the error was reported (a cancel is not).
  DIBHandle FineTune(POINT pairs[6], POINT cell, int32_t right);
  // 1 when the engine proposed three point pairs.
  int32_t Get3PairPoint(POINT cell, int32_t right, POINT out[6]);
  // 1 when the engine found the match; `matched` holds it.
  int32_t AutoMatch(POINT cell, int32_t right, double zoom, POINT* given, POINT* matched);
  // Re-routes one seam: the new result handle (kept in the result field), or 0 on failure and
  // for trial calls, which re-blend nothing.
  DIBHandle AdjustPath(POINT cell, int32_t right, POINT* points, int32_t trial, int32_t* ok, unsigned short** seamPath);
  // After a stitch: the neighbouring photos it placed side by side because they share no
  // detail the engine could verify, as pairs of paths in the engine's order.
  std::vector<std::pair<std::string, std::string>> GetUnmatchedPairs() const;
  void ReleaseResultDIB();
  void GetCropRect(SRect32& rect) const { rect = crop_; }
  std::vector<_tagBLENDLINECTRLPT> GetBlendLineCtrlPt() const { return ctrlPoints_; }
  void SetBlendLineCtrlPt(const std::vector<_tagBLENDLINECTRLPT>& points) { ctrlPoints_ = points; }
  void UninitStitch();

  // --- what the other steps read ---
  StitchHandle GetInstance() const { return instance_; }
  DIBHandle GetResult() const { return result_; }
  int32_t GetImageCount() const { return count_; }
  // The loaded paths and sizes in the engine's order.
  std::vector<std::string> GetImagePaths() const;
  std::vector<POINT> GetImageSizes() const;
  const tagRECT* GetOverlapRects() const { return overlaps_; }
  int32_t GetOverlapCount() const { return static_cast<int32_t>(overlapCount_); }
  unsigned short** GetSeamPaths() const { return seams_; }
  int32_t GetSeamCount() const { return static_cast<int32_t>(seamCount_); }
  // The manual seam step's current panorama, handed to the engine when it asks for it.
  void SetResultPicture(qim::Picture* picture) { resultPicture_ = picture; }
  qim::Picture* GetResultPicture() const { return resultPicture_; }
  int32_t GetShownPercent() const { return shownPercent_; }
  int32_t GetPhase() const { return phase_; }

  // --- the engine's callbacks ---
  static void ShowProgressFunc(long percent, int* cancel, void* user);
  static long GetImageFunc(unsigned char (*path)[1024], DIBHandle* out, void* user);
  static void DeleteImageFunc(DIBHandle* handle, void* user);
  static long GetResultDIBFunc(DIBHandle dib, void* user);
  // The memory callbacks: the blocks are counted as the engine's, for the room left to decode
  // photos ahead.
  static DIBHandle EngineMemAlloc(unsigned long bytes);
  static void EngineMemFree(DIBHandle block);
  // What the engine holds in blocks: its own and the photos handed to it.
  uint64_t EngineBytes() const { return photos_.EngineBytes(); }
  // Forgets the stages of phases 3 to 5 (they are shared by every stitcher).
  static void ResetProgressStages();

  // Size check: 1 when the photos may be stitched together (see the rules in the source). With
  // `paths` (one for each of the n sizes) a refusal names the photos.
  int32_t _VerifyImageSize(const POINT* sizes, int32_t n, const POINT* further, int32_t m, int32_t showMessages,
                           const std::vector<std::string>* paths = nullptr);
  // Turns an engine code (and the last open error) into a message.
  void _HandleError(long code);

 protected:
  // Message box with string resource `id`; tests record it instead.
  virtual void ShowMessage(int32_t id, uint32_t style);
  // Message box with a text made here; tests record it instead.
  virtual void ShowMessageText(const std::u16string& text, uint32_t style);

 private:
  using RefusalText = std::u16string (*)(const std::vector<std::string>&, const POINT*);
  // A size refusal: named by `text` when the paths of the n sizes are known, else message `id`.
  void Refuse(int32_t id, const std::vector<std::string>* paths, const POINT* sizes, int32_t n, RefusalText text);
  void _FreeMemory();
  // New slots holding the paths, or null; `tooLong` tells a path that does not fit.
  static unsigned char (*NewSlots(const std::vector<std::string>& paths, bool& tooLong))[1024];
  // Where each photo the engine now holds stood in `before`; empty unless the engine's slots
  // hold the same photos.
  std::vector<int32_t> PlacesIn(const std::vector<std::string>& before) const;
  // The photos of `slots`, in the order the engine will ask for them, are decoded ahead on the
  // stitcher's threads while one engine call runs; what is left is let go when it returns.
  class DecodingAhead;
  DecodingAhead DecodeAheadOfEngine(const unsigned char (*slots)[1024], const tagPOINT* sizes, int32_t count);
  // The photos (with their sizes, for the memory their pictures take) expected from now on.
  void ExpectPhotos(const std::vector<std::string>& paths, const std::vector<POINT>& sizes);
  void ConvertCrop(DIBHandle dib, const tagRECT& engineCrop);
  template <class T>
  static void exchange(T& a, T& b) {
    T t = a;
    a = b;
    b = t;
  }

  StitchHandle instance_ = nullptr;
  DIBHandle result_ = nullptr;
  SRect32 crop_{};
  int32_t count_ = 0;
  unsigned char (*slots_)[1024] = nullptr;
  tagPOINT* sizes_ = nullptr;
  int32_t phase_ = kPhaseLoad;
  int32_t shownPercent_ = 0;
  long lastOpenError_ = 0;
  int32_t autoOrderFollows_ = 0;
  tagRECT* overlaps_ = nullptr;
  long overlapCount_ = 0;
  unsigned short** seams_ = nullptr;
  long seamCount_ = 0;
  std::vector<_tagBLENDLINECTRLPT> ctrlPoints_;
  qim::Picture* resultPicture_ = nullptr;
  // The photos of the engine's calls, decoded ahead in the room the engine's memory leaves.
  qim::codecs::DecodeBesideEngine<DIBHandle> photos_;
};
