/*
 * Takes decoded rows one at a time and either leaves them in the picture or shrinks them by
 * averaging whole blocks of pixels. In the reduced case a committed row goes into 16-bit column
 * sums, those are folded into 64-bit sums per output column, and a finished band is divided out
 * into one output row. The counters and sums are shared by all steps, so Begin must come first and
 * set them up afresh.
 */
#include "row_sink.h"

#include "format_decoders.h"

namespace qim::codecs::detail {
namespace {

// Rounded down, so 10 rows into 4 give starts 0, 2, 5, 7 and 10. With outSize no larger than size,
// no band is empty.
int32_t BandStart(int32_t band, int32_t outSize, int32_t size) {
  return static_cast<int32_t>(int64_t{band} * size / outSize);
}

// Rows of 8-bit samples a 16-bit column sum takes without overflowing; narrow sums halve
// the memory each row touches.
constexpr uint32_t kRowsPerFold = UINT16_MAX / 255;

// Fixed blocks of 16 let the compiler vectorise the sum at -O2 too.
void AddRow(uint16_t* __restrict sums, const uint8_t* __restrict row, size_t count) {
  size_t i = 0;
  for (; i + 16 <= count; i += 16)
    for (size_t k = 0; k < 16; ++k) sums[i + k] += row[i + k];
  for (; i < count; ++i) sums[i] += row[i];
}

}  // namespace

int RowSink::Begin(DecodedImage& out, int32_t width, int32_t height, int32_t bitsPerPixel, int32_t outWidth,
                   int32_t outHeight) {
  out_ = &out;
  width_ = width, height_ = height, bytes_ = bitsPerPixel / 8;
  row_ = outRow_ = 0;
  bandRows_ = rowsInColumnSums_ = 0;
  // A size larger than the source in either direction, or equal in both, falls back to full size.
  reduced_ = outWidth > 0 && outHeight > 0 && outWidth <= width && outHeight <= height &&
             (outWidth < width || outHeight < height);
  if (!reduced_) return AllocatePixels(out, width, height, bitsPerPixel);
  if (AllocatePixels(out, outWidth, outHeight, bitsPerPixel) != kImageOk) return kErrOutOfMemory;
  try {
    scratch_.assign(static_cast<size_t>(width) * bytes_, 0);
    columnSums_.assign(static_cast<size_t>(width) * bytes_, 0);
    columnOf_.resize(static_cast<size_t>(width));
    columnCount_.assign(static_cast<size_t>(outWidth), 0);
    sums_.assign(static_cast<size_t>(outWidth) * bytes_, 0);
  } catch (const std::bad_alloc&) {
    out = DecodedImage{};
    return kErrOutOfMemory;
  }
  // Each source column belongs wholly to one output column. As outWidth is at most width, no count
  // stays zero, which EmitBand relies on when dividing.
  for (int32_t x = 0; x < width; ++x) {
    const auto column = static_cast<int32_t>(int64_t{x} * outWidth / width);
    columnOf_[static_cast<size_t>(x)] = column;
    ++columnCount_[static_cast<size_t>(column)];
  }
  return kImageOk;
}

// At full size the address moves on with each commit, so callers must ask again for every row.
uint8_t* RowSink::RowBuffer() {
  if (reduced_) return scratch_.data();
  return out_->pixels.data() + static_cast<size_t>(row_) * static_cast<size_t>(width_) * bytes_;
}

void RowSink::CommitRow() {
  if (!reduced_) {
    ++row_;
    return;
  }
  AddRow(columnSums_.data(), scratch_.data(), columnSums_.size());
  if (++rowsInColumnSums_ == kRowsPerFold) FoldColumnSums();
  ++bandRows_;
  ++row_;
  if (outRow_ < out_->height && row_ == BandStart(outRow_ + 1, out_->height, height_)) EmitBand();
}

void RowSink::FoldColumnSums() {
  uint16_t* columnSums = columnSums_.data();
  for (int32_t x = 0; x < width_; ++x) {
    uint64_t* sum = &sums_[static_cast<size_t>(columnOf_[static_cast<size_t>(x)]) * bytes_];
    for (int32_t c = 0; c < bytes_; ++c, ++columnSums) {
      sum[c] += *columnSums;
      *columnSums = 0;
    }
  }
  rowsInColumnSums_ = 0;
}

void RowSink::EmitBand() {
  FoldColumnSums();
  uint8_t* d = out_->pixels.data() + static_cast<size_t>(outRow_) * static_cast<size_t>(out_->width) * bytes_;
  for (int32_t x = 0; x < out_->width; ++x) {
    // Source pixels in the block; adding half of it rounds to nearest. A block of 3 columns by 2
    // rows with sum 1000 gives 1003 / 6 = 167.
    const uint64_t count = uint64_t{columnCount_[static_cast<size_t>(x)]} * bandRows_;
    for (int32_t c = 0; c < bytes_; ++c) {
      uint64_t& sum = sums_[static_cast<size_t>(x) * bytes_ + c];
      *d++ = static_cast<uint8_t>((sum + count / 2) / count);
      sum = 0;
    }
  }
  bandRows_ = 0;
  ++outRow_;
}

}  // namespace qim::codecs::detail
