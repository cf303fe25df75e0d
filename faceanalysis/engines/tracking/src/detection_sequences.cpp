/*
 * Wraps OpenCV's C memory storages and sequences so that an error thrown while creating or pushing
 * comes back as null or false.
 */
#include "tracking/detection_sequences.h"

namespace zf {

CvMemStorage* CreateSequenceStorage(int blockBytes) {
  try {
    return cvCreateMemStorage(blockBytes);
  } catch (...) {
    return nullptr;
  }
}

CvMemStorage* CreateChildStorage(CvMemStorage* parent) {
  if (!parent) return nullptr;
  try {
    return cvCreateChildMemStorage(parent);
  } catch (...) {
    return nullptr;
  }
}

void ReleaseSequenceStorage(CvMemStorage** storage) {
  if (!storage || !*storage) return;
  try {
    // cvReleaseMemStorage nulls the caller's pointer itself, and sequences made in the storage die
    // with it.
    cvReleaseMemStorage(storage);
  } catch (...) {
    *storage = nullptr;
  }
}

CvSeq* CreateFaceSequence(CvMemStorage* storage) {
  if (!storage) return nullptr;
  try {
    return cvCreateSeq(0, sizeof(CvSeq), sizeof(FaceSeqEle), storage);
  } catch (...) {
    return nullptr;
  }
}

bool PushFace(CvSeq* sequence, const FaceSeqEle& element) {
  if (!sequence) return false;
  try {
    // cvSeqPush copies the element, so the caller's own may go out of scope.
    return cvSeqPush(sequence, &element) != nullptr;
  } catch (...) {
    return false;
  }
}

void ClearFaces(CvSeq* sequence) {
  if (sequence) cvClearSeq(sequence);
}

}  // namespace zf
