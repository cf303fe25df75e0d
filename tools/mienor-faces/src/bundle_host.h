// An outside host of the face-analysis component: loads Mienor.bundle with dlopen, creates
// the component through MyDllGetClassObject and searches photos through its interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mienor/mienor.h"

namespace mienorfaces {

struct FoundFace {
  int32_t x, y, w, h;   // photo pixels
  int32_t orientation;  // the code that found it
  bool eyes = false;    // eye centres found (only when asked for)
  Tarvel::POINT leftEye{}, rightEye{};
};

struct PhotoResult {
  int error = 0;  // 0, or the picture's or the component's code
  std::string message;
  std::vector<FoundFace> faces;
  double seconds = 0;  // the component's time: conversion, detection and eyes
};

class MienorBundle {
 public:
  MienorBundle() = default;
  ~MienorBundle();
  MienorBundle(const MienorBundle&) = delete;
  MienorBundle& operator=(const MienorBundle&) = delete;

  // Loads the bundle folder and creates the component; false with `error` set on failure.
  bool Load(const std::string& bundlePath, std::string& error);

  // Opens the photo as a toolkit picture, converts it to YUYV (ConvertQimPic format 1) and
  // calls DetectFace with the given orientation; with `eyes`, DetectEyes on the faces found.
  PhotoResult FindFaces(const std::string& path, int32_t orientation, bool eyes);

 private:
  void* library_ = nullptr;
  Tarvel::ITvlMienor* mienor_ = nullptr;
};

// The bundle staged beside this program in the build tree.
std::string DefaultBundlePath();

}  // namespace mienorfaces
