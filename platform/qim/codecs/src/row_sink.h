// Where decoders put their rows. A full-size decode writes straight into the picture; a
// reduced one (thumbnails) area-averages each band of rows as it completes, so it never
// holds the full-size image, however large the file says it is. A band's rows are first
// added column by column (a straight loop the compiler vectorises) and folded into the
// output columns once per band (and every 257 rows, before a 16-bit sum could overflow).
#pragma once

#include <cstdint>
#include <vector>

#include "qim/codecs/image_file.h"

namespace qim::codecs::detail {

class RowSink {
 public:
  // Allocates out as outWidth x outHeight, at most width x height (0,0 = full size).
  // Rows must then arrive top to bottom, one CommitRow per row written at RowBuffer().
  int Begin(DecodedImage& out, int32_t width, int32_t height, int32_t bitsPerPixel, int32_t outWidth,
            int32_t outHeight);
  uint8_t* RowBuffer();
  void CommitRow();

 private:
  void FoldColumnSums();
  void EmitBand();

  DecodedImage* out_ = nullptr;
  int32_t width_ = 0, height_ = 0, bytes_ = 3;
  int32_t row_ = 0;     // next source row
  int32_t outRow_ = 0;  // band being accumulated
  bool reduced_ = false;
  std::vector<uint8_t> scratch_;
  std::vector<int32_t> columnOf_;      // output column of each source column
  std::vector<uint32_t> columnCount_;  // source columns per output column
  std::vector<uint16_t> columnSums_;   // each source byte column, over the rows since the last fold
  uint32_t rowsInColumnSums_ = 0;
  std::vector<uint64_t> sums_;  // each output byte column, over the band so far
  uint32_t bandRows_ = 0;
};

}  // namespace qim::codecs::detail
