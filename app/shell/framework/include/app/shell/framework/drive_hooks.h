// What quillora-drive asks of the program beyond its windows and elements. The program sets
// the hooks it can answer; the driver fails a script line whose hook is not set, saying so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct DriveHooks {
  // The workflow step in front ("expect step").
  std::function<int32_t()> currentStep;
  // Answers the next open or save dialog with a path ("answer-file"); false with `why` set
  // when it cannot.
  std::function<bool(const std::string& path, std::string* why)> answerFile;
  // Paths given with answerFile that no dialog took yet.
  std::function<size_t()> unusedFileAnswers;
};

DriveHooks& GetDriveHooks();
