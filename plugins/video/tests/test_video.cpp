/*
 * Prepares input for the video tests: it runs ffmpeg as a child process to turn a photo into a
 * short movie, and creates uniquely named temporary folders. The video call blocks until ffmpeg
 * has ended, so the file is complete when it returns true.
 */
#include "test_video.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace sprocka_test {

bool MakeVideo(const VideoSpec& spec, const std::string& path) {
  const std::string photo = std::string(QUILLORA_TESTDATA_DIR) + "/panorama/slope/image01.jpg";
  // The quotes are for ffmpeg's filter parser, not for a shell: they keep a comma inside an offset
  // expression from ending the filter.
  const std::string crop =
      "crop=" + std::to_string(spec.width) + ":" + std::to_string(spec.height) + ":'" + spec.x + "':'" + spec.y + "'";
  const std::vector<std::string> args = {QUILLORA_FFMPEG,
                                         "-v",
                                         "error",
                                         "-y",
                                         "-loop",
                                         "1",
                                         "-framerate",
                                         std::to_string(spec.fps),
                                         "-i",
                                         photo,
                                         "-vf",
                                         crop,
                                         "-frames:v",
                                         std::to_string(spec.frames),
                                         "-c:v",
                                         "mjpeg",
                                         "-q:v",
                                         "3",
                                         path};
  // The pointers refer to the strings in args, which must stay unchanged until the process is
  // started. The null pointer marks the end of the list.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int status = 0;
  // posix_spawn returns 0 on success, and waitpid runs only then, as pid is not set otherwise. A
  // child ended by a signal fails WIFEXITED and counts as a failure.
  return posix_spawn(&pid, QUILLORA_FFMPEG, nullptr, nullptr, argv.data(), environ) == 0 &&
         waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string MakeTempFolder(const char* prefix) {
  // mkdtemp replaces the six X characters in place, so it needs this writable string, which then
  // holds the real folder name.
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

}  // namespace sprocka_test
