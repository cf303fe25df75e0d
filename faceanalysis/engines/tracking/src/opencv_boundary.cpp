#include "tracking/opencv_boundary.h"

namespace zf {

CvMat WorkImageAsMat(const WorkImage& image) {
  int type = CV_8UC(image.channels);
  switch (image.depth) {
    case kWorkDepth32S:
      type = CV_32SC(image.channels);
      break;
    case kWorkDepth64S:
      type = CV_32SC(2 * image.channels);
      break;
    default:
      break;
  }
  CvMat mat = cvMat(image.height, image.width, type, image.pixels);
  mat.step = image.rowStep;
  if (image.height > 1 && mat.step != mat.cols * CV_ELEM_SIZE(type)) mat.type &= ~CV_MAT_CONT_FLAG;
  return mat;
}

}  // namespace zf
