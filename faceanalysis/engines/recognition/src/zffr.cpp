/*
 * Turns a face in a picture into a coefficient vector and scores how alike two such vectors are.
 * PrepareFace cuts out the face, turns it upright and warps it by the eye positions into the 64 x
 * 64 work image; ComputeFeature then runs FilterBank on that image and projects the resulting
 * vector onto the loaded model. The exported functions run these halves together or singly, inside
 * zf::GuardEngineCall. Extraction overwrites the engine's work image and leaves its result in the
 * engine's model, so calls sharing an engine must not overlap.
 */
#include "recognition/zffr.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pool_floats.h"
#include "recognition/face_normalisation.h"
#include "tracking/opencv_boundary.h"

namespace {

constexpr int32_t kBadParameter = 2, kNoMemory = 4;
// With a 64 x 64 work image this is 4096 / 16 = 256 values, one for each 4 x 4 block that
// BlockFeature averages.
constexpr int32_t kBlocksPerFilter = (kZffrWorkSize * kZffrWorkSize) / 16;
// Squared vector lengths below this count as zero in ZFFR_Authentication, which then skips the
// division.
constexpr double kDegenerate = 2.220446049250313e-16;

// Face-oval margins m(y): row y keeps columns m(y) .. 63 - m(y).
const int32_t MaskX_Up[32] = {32, 9, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 3, 3, 3,
                              3,  2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0};
// Indexed by row - 30, so row 63 reads entry 33. Its margin of 32 leaves no column, just as entry
// 0 of MaskX_Up blanks row 0.
const int32_t MaskX_Down[40] = {1, 1, 1, 1, 1, 1,  1,  1,  1,  2,  2,  3,  3,  4,  4, 5, 5, 6, 6, 7,
                                7, 8, 8, 9, 9, 10, 11, 12, 13, 14, 15, 16, 17, 32, 0, 0, 0, 0, 0, 0};

// Expects a row in 0..63; DoMask reduces its row modulo 64 before calling.
int32_t Margin(int32_t row) {
  return row < 30 ? MaskX_Up[row] : MaskX_Down[row - 30];
}

// Also runs on a record that BuildEngine left half filled, where fields not reached are still null
// from the memset in ZFFR_InitialEngine. The record itself goes last because the other releases
// read their pointers from it.
void ReleaseEngine(MHandle pool, ZffrEngine* engine) {
  zfReleasePoolImage(pool, &engine->workImage);
  zfDestroyPCAMod(pool, &engine->model);
  for (int32_t f = 0; f < kZffrFilterCount; ++f) {
    zfReleaseSGW(&engine->realFilters[f], pool);
    zfReleaseSGW(&engine->imagFilters[f], pool);
  }
  MMemFree(pool, engine);
}

// Stops at the first failure and frees nothing itself: what was built stays in the record for
// ReleaseEngine.
int32_t BuildEngine(MHandle pool, const char* modelPath, ZffrEngine* engine) {
  if (const int32_t code = ZfLoadPCAModel(pool, modelPath, &engine->model)) return code;
  engine->workImage = zfCreatePoolImage(pool, kZffrWorkSize, kZffrWorkSize, kWorkDepth8U);
  if (!engine->workImage) return kNoMemory;
  for (int32_t scale = 0; scale < 5; ++scale) {
    for (int32_t orientation = 0; orientation < 4; ++orientation) {
      // This index also fixes the filter's place in the feature vector. Scale 3, orientation 2
      // gives 14, whose 256 values start at 14 * 256 = 3584. Changing the order would make new
      // features incomparable with stored ones and with the model.
      const int32_t f = 4 * scale + orientation;
      engine->realFilters[f] = zfCreateSGW(scale, orientation, 2, 2, 1, pool);
      engine->imagFilters[f] = zfCreateSGW(scale, orientation, 2, 2, 2, pool);
      // Every wavelet part has lobes; one without regions ran out of memory while being built and
      // would describe every face alike.
      const SgwFilter* parts[2] = {engine->realFilters[f], engine->imagFilters[f]};
      for (const SgwFilter* part : parts)
        if (!part || !part->regions) return kNoMemory;
    }
  }
  return 0;
}

// The crop of the face (twice its box, clipped to the picture) and the eyes in the upright crop.
struct CropPlan {
  // In picture coordinates, before any turning.
  int32_t x0, y0, cw, ch;
  // Width and height trade places for orientations 2 and 3.
  int32_t uprightWidth, uprightHeight;
  int32_t e1x, e1y, e2x, e2y;
};

// Carries a picture point into the upright crop. With x0 = 10, y0 = 20, cw = 80, ch = 100 and the
// point (40, 50), orientation 1 gives (30, 30), 2 gives (70, 30) and 3 gives (30, 50). The
// arithmetic is 64-bit so extreme host coordinates cannot overflow.
void MapEye(const CropPlan& plan, int32_t orientation, int64_t px, int64_t py, int64_t& ux, int64_t& uy) {
  switch (orientation) {
    case 1:
      ux = px - plan.x0, uy = py - plan.y0;
      break;
    case 2:
      ux = int64_t{plan.y0} + plan.ch - py, uy = px - plan.x0;
      break;
    default:
      ux = py - plan.y0, uy = int64_t{plan.x0} + plan.cw - px;
      break;
  }
}

bool PlanCrop(const EngineImageInfo& image, const ZffrFaceInput& face, CropPlan& plan) {
  // Box edges are inclusive: left 10 and right 49 make w = 40.
  const int64_t w = int64_t{face.right} - face.left + 1, h = int64_t{face.bottom} - face.top + 1;
  if (w < 1 || h < 1) return false;
  // Half a box is added on each side: left 100 with w = 40 gives x0 = 80. Clamping x0 to 0 does
  // not shorten the crop, which still spans up to 2 * w columns.
  const int64_t x0 = std::max<int64_t>(0, face.left - (w >> 1)), y0 = std::max<int64_t>(0, face.top - (h >> 1));
  // With x0 = 80 and w = 40 the crop would end at 160; a picture 150 wide cuts cw to 70.
  const int64_t cw = x0 + 2 * w > image.width ? image.width - x0 : 2 * w;
  const int64_t ch = y0 + 2 * h > image.height ? image.height - y0 : 2 * h;
  // A box starting too far beyond the right or bottom edge leaves nothing to crop.
  if (cw < 1 || ch < 1) return false;
  // The narrowing loses nothing: the checks above keep these values within the picture's int32
  // dimensions.
  plan.x0 = int32_t(x0), plan.y0 = int32_t(y0), plan.cw = int32_t(cw), plan.ch = int32_t(ch);
  const bool upright = face.orientation == 1;
  plan.uprightWidth = upright ? plan.cw : plan.ch;
  plan.uprightHeight = upright ? plan.ch : plan.cw;
  int64_t e[4];
  MapEye(plan, face.orientation, face.eye1X, face.eye1Y, e[0], e[1]);
  MapEye(plan, face.orientation, face.eye2X, face.eye2Y, e[2], e[3]);
  for (int32_t i = 0; i < 4; i += 2)
    if (e[i] < 0 || e[i] >= plan.uprightWidth || e[i + 1] < 0 || e[i + 1] >= plan.uprightHeight) return false;
  // The warp takes its scale and angle from the eye distance, so eyes less than 2 pixels apart are
  // refused. An offset of (1, 1) gives 2 and fails, (2, 0) gives 4 and passes.
  if ((e[2] - e[0]) * (e[2] - e[0]) + (e[3] - e[1]) * (e[3] - e[1]) < 4) return false;
  plan.e1x = int32_t(e[0]), plan.e1y = int32_t(e[1]), plan.e2x = int32_t(e[2]), plan.e2y = int32_t(e[3]);
  return true;
}

// Mean over 4 x 4 blocks of the magnitude, then standardised.
void BlockFeature(const float* magnitude, float* blocks) {
  for (int32_t r = 0; r < 16; ++r) {
    for (int32_t c = 0; c < 16; ++c) {
      double sum = 0.0;
      for (int32_t y = 4 * r; y < 4 * r + 4; ++y)
        for (int32_t x = 4 * c; x < 4 * c + 4; ++x) sum += magnitude[y * kZffrWorkSize + x];
      // 0.0625 is 1 / 16, the share of one pixel in a block.
      blocks[16 * r + c] = float(sum * 0.0625);
    }
  }
  CvMat mat = zffr::FloatMat(blocks, 1, kBlocksPerFilter);
  CvScalar mean, deviation;
  cvAvgSdv(&mat, &mean, &deviation);
  double s = deviation.val[0];
  // Nearly constant blocks keep a divisor of 1 and end up close to zero, instead of having
  // rounding noise blown up.
  if (-1e-6 < s && s < 1e-6) s = 1.0;
  cvConvertScale(&mat, &mat, 1.0, -mean.val[0]);
  cvConvertScale(&mat, &mat, 1.0 / s, 0.0);
}

// cvMat assumes tightly packed rows, so the step is replaced by the image's own. The header owns
// nothing and must not outlive the response.
CvMat ResponseMat(const WorkImage* response) {
  CvMat mat = cvMat(response->height, response->width, CV_32FC1, response->pixels);
  mat.step = response->rowStep;
  return mat;
}

// Fills kZffrFilterCount * 256 floats of vector and changes work in place, so the same image must
// not be passed twice.
int32_t FilterBank(MHandle pool, WorkImage* work, SgwFilter* const* realFilters, SgwFilter* const* imagFilters,
                   float* vector) {
  zffr::PoolFloats magnitude(pool, kZffrWorkSize * kZffrWorkSize), blocks(pool, kBlocksPerFilter);
  if (!magnitude || !blocks) return kNoMemory;
  if (LogNorm(work, pool) != 0) return kNoMemory;
  // Masking comes after LogNorm; done earlier, the blanked border would shift the mean and spread
  // that LogNorm works from.
  DoMask(work);
  CvMat magnitudeMat = zffr::FloatMat(magnitude.data(), kZffrWorkSize, kZffrWorkSize);
  for (int32_t f = 0; f < kZffrFilterCount; ++f) {
    WorkImage* re = zfConvSGW(work, realFilters[f], pool);
    WorkImage* im = zfConvSGW(work, imagFilters[f], pool);
    // One of the two may exist even though the other failed, so both go back to the pool.
    if (!re || !im) {
      zfReleasePoolImage(pool, &re);
      zfReleasePoolImage(pool, &im);
      return kNoMemory;
    }
    CvMat reMat = ResponseMat(re), imMat = ResponseMat(im);
    // The squares overwrite the responses, which are not needed again. A pixel with parts 3 and 4
    // ends as sqrt(9 + 16) = 5.
    cvPow(&reMat, &reMat, 2.0);
    cvPow(&imMat, &imMat, 2.0);
    cvAdd(&reMat, &imMat, &magnitudeMat);
    cvPow(&magnitudeMat, &magnitudeMat, 0.5);
    zfReleasePoolImage(pool, &re);
    zfReleasePoolImage(pool, &im);
    BlockFeature(magnitude.data(), blocks.data());
    std::memcpy(vector + kBlocksPerFilter * f, blocks.data(), kBlocksPerFilter * sizeof(float));
  }
  return 0;
}

int32_t ComputeFeature(MHandle pool, WorkImage* work, ZffrEngine* engine) {
  PcaModel* model = engine->model;
  // The product is taken in 64 bits so that an overflow cannot pass for the right length.
  if (int64_t{model->width} * model->height != kZffrVectorLength) return kBadParameter;
  zffr::PoolFloats gabor(pool, kZffrVectorLength);
  if (!gabor) return kNoMemory;
  if (const int32_t code = FilterBank(pool, work, engine->realFilters, engine->imagFilters, gabor.data())) return code;
  // No output buffer is passed: the result stays with the model, whose coefficients
  // ZFFR_GetFRFeature hands out.
  zfEigenDecomposite(pool, gabor.data(), model);
  return 0;
}

// Arguments are checked before anything is allocated, and work is not written until the colour
// conversion has succeeded.
int32_t PrepareFace(MHandle pool, const EngineImageInfo* image, const ZffrFaceInput* face, WorkImage* work) {
  if (!image || !face || !work || work->width != kZffrWorkSize || work->height != kZffrWorkSize) return kBadParameter;
  if (face->orientation < 1 || face->orientation > 3) return kBadParameter;
  if (!image->pixels || image->width < 1 || image->height < 1) return kBadParameter;
  CropPlan plan{};
  if (!PlanCrop(*image, *face, plan)) return kBadParameter;
  WorkImage* crop = zfCreatePoolImage(pool, plan.uprightWidth, plan.uprightHeight, kWorkDepth8U);
  if (!crop) return kNoMemory;
  int32_t code = int32_t(ZFFR_zfCvtColor(image, crop, plan.x0, plan.y0, plan.cw, plan.ch, face->orientation));
  if (code == 0)
    code = rotate_resize_crop(pool, crop->pixels, crop->width, crop->height, crop->rowStep, work->pixels, kZffrWorkSize,
                              kZffrWorkSize, work->rowStep, plan.e1x, plan.e1y, plan.e2x, plan.e2y, 0, 0, nullptr);
  // Reached whether or not the conversion or the warp succeeded, so the crop goes back to the pool
  // on either path.
  zfReleasePoolImage(pool, &crop);
  return code;
}

}  // namespace

extern "C" {

int32_t ZFFR_InitialEngine(MHandle pool, const char* modelPath, ZffrEngine** engine) {
  if (!engine) return kBadParameter;
  auto* record = static_cast<ZffrEngine*>(MMemAlloc(pool, sizeof(ZffrEngine)));
  if (!record) return kNoMemory;
  std::memset(record, 0, sizeof(ZffrEngine));
  const int32_t code = zf::GuardEngineCall(kNoMemory, [&] { return BuildEngine(pool, modelPath, record); });
  if (code != 0) {
    ReleaseEngine(pool, record);
    *engine = nullptr;
    return code;
  }
  *engine = record;
  return 0;
}

// Clears the caller's handle, so a repeated call returns kBadParameter instead of freeing twice.
// Pass the pool that the engine was created from.
int32_t ZFFR_UninitialEngine(MHandle pool, ZffrEngine** engine) {
  if (!engine || !*engine) return kBadParameter;
  ReleaseEngine(pool, *engine);
  *engine = nullptr;
  return 0;
}

int32_t ZFFR_GetFRFeature(MHandle pool, ZffrEngine* engine, const EngineImageInfo* image, const ZffrFaceInput* face,
                          ZffrFeature* feature) {
  if (!feature) return kBadParameter;
  // The feature borrows the model's buffer and gets no copy. It is filled in before extraction, so
  // the return code alone tells whether the coefficients belong to this face.
  feature->data = engine && engine->model ? engine->model->coefficients : nullptr;
  feature->byteLength = engine && engine->model ? 4 * engine->model->count : 0;
  if (!engine || !engine->model || !engine->workImage) return kBadParameter;
  return zf::GuardEngineCall(kNoMemory, [&] {
    const int32_t code = PrepareFace(pool, image, face, engine->workImage);
    return code != 0 ? code : ComputeFeature(pool, engine->workImage, engine);
  });
}

int32_t zfNormaliseFace(MHandle pool, const EngineImageInfo* image, const ZffrFaceInput* face, WorkImage* workImage) {
  return zf::GuardEngineCall(kNoMemory, [&] { return PrepareFace(pool, image, face, workImage); });
}

int32_t zfGaborVector(MHandle pool, WorkImage* workImage, SgwFilter* const* realFilters, SgwFilter* const* imagFilters,
                      float* vector) {
  if (!workImage || !realFilters || !imagFilters || !vector || workImage->width != kZffrWorkSize ||
      workImage->height != kZffrWorkSize)
    return kBadParameter;
  for (int32_t f = 0; f < kZffrFilterCount; ++f)
    if (!realFilters[f] || !imagFilters[f]) return kBadParameter;
  return zf::GuardEngineCall(kNoMemory, [&] { return FilterBank(pool, workImage, realFilters, imagFilters, vector); });
}

// Runs the second half on an image already normalised by zfNormaliseFace, and like FilterBank
// consumes it.
int32_t zfRegistOnePerson(MHandle pool, WorkImage* workImage, ZffrEngine* engine) {
  if (!workImage || !engine || !engine->model) return kBadParameter;
  return zf::GuardEngineCall(kNoMemory, [&] { return ComputeFeature(pool, workImage, engine); });
}

int32_t ZFFR_Authentication(MHandle, ZffrEngine* engine, const ZffrFeature* a, const ZffrFeature* b,
                            ZffrMatchResult* result, double threshold) {
  if (!result) return kBadParameter;
  *result = {0, 0.25f};
  if (!engine || !engine->model || !a || !b) return kBadParameter;
  const int32_t n = engine->model->count;
  // The lengths come from the host: nothing beyond 4n bytes is read, and nothing short of it.
  if (a->byteLength != 4 * n || b->byteLength != 4 * n || (n > 0 && (!a->data || !b->data))) return kBadParameter;
  double aa = 0, bb = 0, ab = 0;
  for (int32_t i = 0; i < n; ++i) {
    aa += a->data[i] * a->data[i];
    bb += b->data[i] * b->data[i];
    ab += a->data[i] * b->data[i];
  }
  float score = 0.25f;
  // The cosine is mapped to 0.75 * cos + 0.25: equal directions give 1, perpendicular ones 0.25,
  // and cos = 0.6 gives 0.7. Degenerate vectors keep 0.25, the score of unrelated ones.
  if (!(std::fabs(aa) < kDegenerate || bb < kDegenerate)) score = float(ab / std::sqrt(aa * bb) * 0.75 + 0.25);
  result->score = score;
  // The comparison is strict, so a score equal to the threshold is no match.
  result->isMatch = double(score) > threshold ? 1 : 0;
  return 0;
}

// The oval repeats every 64 pixels in both directions. Row 1 has margin 9 and keeps columns 9..54.
void DoMask(WorkImage* image) {
  if (!image) return;
  for (int32_t y = 0; y < image->height; ++y) {
    const int32_t m = Margin(y % 64);
    uint8_t* row = image->pixels + int64_t{y} * image->rowStep;
    for (int32_t x = 0; x < image->width; ++x) {
      const int32_t column = x % 64;
      if (column < m || column > 63 - m) row[x] = 0;
    }
  }
}

// Divides by the standard deviation, so the squares add up to count rather than 1: {1, 3} becomes
// {-1, 1}.
void ZeroMeanUnitLength(float* values, int32_t count) {
  if (!values || count < 1) return;
  double sum = 0.0;
  for (int32_t i = 0; i < count; ++i) sum += values[i];
  const float mean = float(sum / count);
  double squares = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    values[i] -= mean;
    squares += double(values[i]) * values[i];
  }
  // Values that all equal the mean are already zero here, and dividing would give 0 / 0.
  if (squares == 0.0) return;
  const float deviation = float(std::sqrt(squares / count));
  for (int32_t i = 0; i < count; ++i) values[i] /= deviation;
}

// Plain cosine without the rescaling used in ZFFR_Authentication; it is defined only when neither
// vector is all zero.
float JetSimilarityMag(const float* a, const float* b, int32_t count) {
  float ab = 0, aa = 0, bb = 0;
  for (int32_t i = 0; i < count; ++i) {
    ab += a[i] * b[i];
    aa += a[i] * a[i];
    bb += b[i] * b[i];
  }
  return ab / std::sqrt(aa * bb);
}

}  // extern "C"
