// Detection sequences: OpenCV sequences of FaceSeqEle in a memory storage. OpenCV reports a
// failure by throwing; here every failure is a null or false, nothing is thrown. The storages
// take their blocks from OpenCV's own allocator (OpenCV 4 cannot be pointed at a pool).
#pragma once

#include "tracking/engine_records.h"
#include "tracking/opencv_boundary.h"

namespace zf {

// The default block size of a storage: 8,064 bytes.
constexpr int kStorageBlockBytes = 8064;

CvMemStorage* CreateSequenceStorage(int blockBytes = kStorageBlockBytes);
CvMemStorage* CreateChildStorage(CvMemStorage* parent);
void ReleaseSequenceStorage(CvMemStorage** storage);

// An empty sequence of FaceSeqEle, or null.
CvSeq* CreateFaceSequence(CvMemStorage* storage);
// False when the sequence could not grow; the element is then dropped.
bool PushFace(CvSeq* sequence, const FaceSeqEle& element);
inline int FaceCount(const CvSeq* sequence) {
  return sequence ? sequence->total : 0;
}
inline FaceSeqEle* FaceAt(CvSeq* sequence, int index) {
  return reinterpret_cast<FaceSeqEle*>(cvGetSeqElem(sequence, index));
}
void ClearFaces(CvSeq* sequence);

}  // namespace zf
