// The 360-degree viewer's renderer: the panorama is the inside of a cylinder whose
// circumference is the panorama's width, seen by a flat perspective camera on its axis.
//
// All trigonometry is done once per zoom and view size (ViewerTables::Build); a frame costs
// table look-ups and an integer bilinear blend with weights in eighths of a pixel (weights
// summing to 64, rounded by +32 and a shift by 6). Only the per-column tables follow the pan.
// Frame rows whose source rows all lie well inside the picture skip the clamping and are
// blended with vector instructions where the processor has them; every path gives the same
// bytes.
//
// Buffers: the source is a packed 24-bit DIB's pixels (B,G,R rows bottom-up, each padded to 4
// bytes); the frame's rows run top-down from the start of its buffer. Every source offset is
// kept inside the picture: a row offset between the first and the last row's start, and the
// right-hand neighbour inside its row, whatever the pan, tilt and zoom.
#pragma once

#include <cstdint>
#include <vector>

namespace fullscreen {

inline constexpr double kTwoPi = 6.28318530716;

struct ViewerSource {
  const uint8_t* pixels = nullptr;  // the first stored (bottom) row
  int32_t width = 0, height = 0;
  int64_t rowStep = 0;
};

struct ViewerFrame {
  uint8_t* pixels = nullptr;  // the top row
  int32_t width = 0, height = 0;
  int64_t rowStep = 0;
};

// The row step of a 24-bit DIB row.
inline int64_t DibRowStep(int32_t width) {
  return ((int64_t(width) * 24 + 31) / 32) * 4;
}

struct ViewerTables {
  // For a W x H panorama in a w x h view at `zoom` (1.0 shows the whole height).
  void Build(int32_t panoWidth, int32_t panoHeight, int32_t viewWidth, int32_t viewHeight, double zoom,
             int64_t viewRowStep);
  void Free();
  bool Empty() const { return xLen.empty(); }

  int32_t panoWidth = 0, panoHeight = 0, viewWidth = 0, viewHeight = 0;
  double zoom = 1.0;
  double radius = 0;    // R = W / 2 pi, in source pixels
  double distance = 0;  // d = zoom x R x h / H, axis to view plane in view pixels
  // Per view column i: R x atan(c / d) with c = i - w/2, the source column offset from the centre.
  std::vector<double> xLen;
  // Per view row: its offset in the frame.
  std::vector<int64_t> newX;
  // Per view pixel (row j, column i at j x w + i), j counted from the bottom: source row k and
  // the weight of row k against k + 1 in eighths. Rows fall inside [0, H - 1].
  std::vector<int32_t> row;
  std::vector<uint8_t> perY;
  // Per view row j: the lowest and highest source row it reads, so that rows well inside
  // the picture skip the clamping.
  struct RowSpan {
    int32_t first, last;
  };
  std::vector<RowSpan> rowSpan;
  // Filled for each frame from the pan: source byte offset of column c and its weight
  // against c + 1.
  std::vector<int32_t> x;
  std::vector<uint8_t> perX;
};

// The vertical limit of the tilt offset at a zoom: (H / 2) - H / (2 zoom), truncated, not below 0.
int32_t VerticalLimit(int32_t panoHeight, double zoom);

// Renders one frame into `frame` (its size is the tables' view size). The y offset is clamped
// to the vertical limit (and `atLimit` set to 1 when it sits on either bound, else 0), the x
// offset wrapped into [0, W). False, with nothing drawn, for a missing or empty source, a frame
// without pixels, or tables made for another size.
bool PanoramaViewer(const ViewerSource& source, ViewerTables& tables, int32_t& xOffset, int32_t& yOffset,
                    int32_t& atLimit, ViewerFrame& frame);

}  // namespace fullscreen
