/*
 * Implements the engine's C entry points on top of one global FakeEngine that a test scripts
 * beforehand and inspects afterwards. PSCreateStitch copies the host's callback table; the
 * scripted entry points then go through Enter, which logs the call, plays the progress reports and
 * picks the return code, and they hand back pictures, crops and grids only when that code is 0.
 * The loaded list stands for the photos the engine holds, so tests can compare it with the
 * stitcher's own list. Reports and results go through the copied table, so a stitcher has to be
 * created first, and a later Reset drops that table again.
 */
#include "fake_engine.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "app/shell/stitch/stitch.h"

namespace {

FakeEngine g_fake;
// Its address serves as a non-null handle; the value is not read.
int g_instance;

long Enter(const char* name) {
  FakeEngine& f = g_fake;
  f.calls.push_back(name);
  // The hook is taken out before it runs, so it fires once and an entry point called from inside
  // it does not start it again.
  if (f.duringCall) std::exchange(f.duringCall, nullptr)();
  int cancel = 0;
  for (long p : f.progress[name]) {
    f.table.pfnShowProgress(p, &cancel, f.table.pUserData);
    // The cast requires the host to have registered its CStitch as the user data. The percent is
    // noted before the cancel test, so a cancelled report is recorded too.
    f.shown.push_back(static_cast<CStitch*>(f.table.pUserData)->GetShownPercent());
    if (cancel) break;
  }
  // Scripted percentages serve one call, while a scripted code stays in force until it is
  // overwritten or Reset.
  f.progress.erase(name);
  if (cancel) return -1;
  auto it = f.codes.find(name);
  return it == f.codes.end() ? 0 : it->second;
}

// Puts the photo at loaded[order[i]] in place i: order {2, 0, 1} over a, b, c gives c, a, b. Both
// the caller's slots and the loaded list change, so the two stay in step; an empty order leaves
// them alone.
void WriteOrder(unsigned char paths[][1024]) {
  FakeEngine& f = g_fake;
  if (f.order.empty()) return;
  std::vector<std::string> reordered;
  for (int i : f.order) reordered.push_back(f.loaded[i]);
  f.loaded = reordered;
  for (size_t i = 0; i < reordered.size(); ++i) {
    // Clearing the slot first ends the string and leaves no tail of a longer path that stood
    // there.
    std::memset(paths[i], 0, 1024);
    std::memcpy(paths[i], reordered[i].data(), reordered[i].size());
  }
}

// Builds the picture once and returns the same block until Reset or a test takes it away, so
// results of successive calls compare equal.
char** MakeResult() {
  FakeEngine& f = g_fake;
  if (!f.result) {
    // A grey 24-bit panorama of the asked size.
    const size_t stride = (size_t(f.resultWidth) * 3 + 3) / 4 * 4;
    // Rows are padded to a multiple of 4 bytes: a width of 100 gives 300, a width of 1 gives 4.
    // The 40 is the header in front of them.
    f.result = f.table.pfnMemAlloc(40 + stride * f.resultHeight);
    char* data = f.table.pfnMemLock(f.result);
    // The fourth word packs two 16-bit fields, 1 plane in the low half and 24 bits per pixel in
    // the high half.
    const int32_t header[10] = {40, f.resultWidth, f.resultHeight, 1 | (24 << 16)};
    std::memcpy(data, header, sizeof header);
    std::memset(data + 40, 128, stride * f.resultHeight);
    f.table.pfnMemUnlock(f.result);
  }
  return f.result;
}

}  // namespace

FakeEngine& Fake() {
  return g_fake;
}

int FakeEngine::CallCount(const std::string& name) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

void FakeEngine::Reset() {
  // The block came from the host's allocator, so it has to go back before the next line wipes the
  // table. Before the first PSCreateStitch the table is all null, hence the second test.
  if (result && table.pfnMemFree) table.pfnMemFree(result);
  g_fake = FakeEngine{};
}

extern "C" {

StitchHandle PSCreateStitch(tagStitchStyle, tagStitchOutputSize size, long, StitchCallbackTable* table) {
  g_fake.calls.push_back("PSCreateStitch");
  g_fake.outputSize = size;
  if (g_fake.createFails || !table) return nullptr;
  g_fake.table = *table;
  return reinterpret_cast<StitchHandle>(&g_instance);
}

void PSReleaseStitch(StitchHandle) {
  g_fake.calls.push_back("PSReleaseStitch");
}

// Logs the call but keeps the block, which later stitch calls hand out again.
void PSReleaseResultDIB(StitchHandle) {
  g_fake.calls.push_back("PSReleaseResultDIB");
}

long PSLoadImages(StitchHandle, long n, unsigned char paths[][1024], tagPOINT*) {
  long code = Enter("PSLoadImages");
  g_fake.loaded.clear();
  for (long i = 0; i < n; ++i) g_fake.loaded.emplace_back(reinterpret_cast<char*>(paths[i]));
  // The first photo the host cannot deliver ends the loop, and the host's code becomes the code of
  // the load.
  for (long i = 0; g_fake.loadThroughHost && code == 0 && i < n; ++i) {
    DIBHandle dib = nullptr;
    code = g_fake.table.pfnGetImage(&paths[i], &dib, g_fake.table.pUserData);
    g_fake.table.pfnDeleteImage(&dib, g_fake.table.pUserData);
  }
  return code;
}

long PSAppendImages(StitchHandle, long n, unsigned char paths[][1024], tagPOINT*) {
  const long code = Enter("PSAppendImages");
  // A refused append adds nothing, so the list stays as it was.
  for (long i = 0; code == 0 && i < n; ++i) g_fake.loaded.emplace_back(reinterpret_cast<char*>(paths[i]));
  return code;
}

long PSDeleteImages(StitchHandle, long, long* indices) {
  const long code = Enter("PSDeleteImages");
  if (code == 0) g_fake.loaded.erase(g_fake.loaded.begin() + indices[0]);
  return code;
}

long PSAdjustOrder(StitchHandle, unsigned char paths[][1024]) {
  const long code = Enter("PSAdjustOrder");
  for (size_t i = 0; code == 0 && i < g_fake.loaded.size(); ++i) g_fake.loaded[i] = reinterpret_cast<char*>(paths[i]);
  return code;
}

long PSAutoOrder(StitchHandle, unsigned char paths[][1024], long* cols, long* rows, long, long, long) {
  const long code = Enter("PSAutoOrder");
  if (code != 0) return code;
  WriteOrder(paths);
  *cols = g_fake.columns;
  *rows = g_fake.rows;
  return 0;
}

long PSAutoStitch(StitchHandle, long, long*, long*, unsigned char[][1024], DIBHandle* result, tagRECT**, long*,
                  unsigned short***, long*, tagRECT* crop) {
  const long code = Enter("PSAutoStitch");
  if (code != 0) return code;
  *result = MakeResult();
  *crop = g_fake.crop;
  return 0;
}

long PSAutoStitchBySpecifiedBrightness(StitchHandle, long, tagPOINT*, long*, long*, unsigned char[][1024], DIBHandle*,
                                       tagRECT**, long*, unsigned short***, long*, tagRECT*) {
  return Enter("PSAutoStitchBySpecifiedBrightness");
}

long PSAutoStyleStitch(StitchHandle, long, tagPOINT*, long* cols, long* rows, unsigned char paths[][1024],
                       tagStitchStyle* style, DIBHandle* result, tagRECT* crop, tagRECT**, long*, unsigned short***,
                       long*) {
  const long code = Enter("PSAutoStyleStitch");
  if (code != 0) return code;
  g_fake.loaded.clear();
  // The asked grid tells how many path slots to read, so this has to run before the grid is
  // overwritten below.
  for (long i = 0; i < *cols * *rows; ++i) g_fake.loaded.emplace_back(reinterpret_cast<char*>(paths[i]));
  WriteOrder(paths);
  // With no scripted grid the asked one stays in place.
  if (g_fake.columns > 0) *cols = g_fake.columns;
  if (g_fake.rows > 0) *rows = g_fake.rows;
  *style = g_fake.style;
  *result = MakeResult();
  *crop = g_fake.crop;
  return 0;
}

// Returns the full number of pairs even when capacity cuts the copy short. It bypasses Enter, so
// codes, progress and the hook do not apply to it.
long PSGetUnmatchedPairs(StitchHandle, long* pairs, long capacity) {
  g_fake.calls.push_back("PSGetUnmatchedPairs");
  const long n = static_cast<long>(g_fake.unmatched.size());
  for (long i = 0; i < n && i < capacity; ++i) {
    pairs[2 * i] = g_fake.unmatched[size_t(i)].first;
    pairs[2 * i + 1] = g_fake.unmatched[size_t(i)].second;
  }
  return n;
}

long PSGetBestPoints(StitchHandle, tagPOINT, unsigned long, tagPOINT*) {
  return Enter("PSGetBestPoints");
}

long PSGetBestPointsEx(StitchHandle, tagPOINT, unsigned long, tagPOINT*, long*) {
  return Enter("PSGetBestPointsEx");
}

long PSAutoMatch(StitchHandle, tagPOINT, unsigned long, double, tagPOINT*, tagPOINT*) {
  return Enter("PSAutoMatch");
}

long PSFineTune(StitchHandle, tagPOINT*, tagPOINT, unsigned long, DIBHandle* result, tagRECT**, long*,
                unsigned short***, long*, tagRECT* crop) {
  const long code = Enter("PSFineTune");
  if (code != 0) return code;
  *result = MakeResult();
  *crop = g_fake.crop;
  return 0;
}

long PSFineTuneEx(StitchHandle, tagPOINT*, long, tagPOINT, unsigned long, DIBHandle*, tagRECT**, long*,
                  unsigned short***, long*, tagRECT*) {
  return Enter("PSFineTuneEx");
}

long PSAdjustPath(StitchHandle, tagPOINT, unsigned long, tagPOINT*, long trial, long* ok, void**, DIBHandle* result) {
  const long code = Enter("PSAdjustPath");
  if (code != 0) return code;
  *ok = 1;
  // A trial reports success through ok but leaves the result handle untouched.
  if (!trial) *result = MakeResult();
  return 0;
}

}  // extern "C"
