// check-web-exports FOLDER missing|present
//
// Checks what the web-export script saved in FOLDER and prints every file with its size:
//   Panorama.JPG          the panorama, W x H
//   Panorama1.HTML/.swf   the Flash page naming the movie; the movie carries a W x H JPEG in
//                         a long-form tag 21 and a shape of its proportions after it
//   Panorama2.HTML        the applet page naming Panorama2_files/pano.jpg (W x H) and the logo
//   Panorama3.MOV         missing: neither the movie nor its hand-off BMP;
//                         present: the movie the builder made, its hand-off gone
// Ends with one line: panorama=WxH movie_jpeg=WxH shape_twips=WxH applet_jpeg=WxH qtvr=...
// Exit 0 when all holds, 1 otherwise.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/mac/atomic_file.h"
#include "swf_test_files.h"

namespace fs = std::filesystem;
using namespace swf_test;

namespace {

int g_failures = 0;

void Check(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what.c_str());
    ++g_failures;
  }
}

std::pair<int, int> JpegFileSize(const fs::path& path) {
  const std::vector<uint8_t> bytes = ReadFile(path.string());
  return bytes.size() > 4 ? JpegSize(bytes, 0, bytes.size()) : std::make_pair(0, 0);
}

std::string Text(const fs::path& path) {
  std::string text;
  platform::mac::ReadWholeFile(path.string(), text);
  return text;
}

std::string Size(std::pair<int, int> size) {
  return std::to_string(size.first) + "x" + std::to_string(size.second);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: check-web-exports FOLDER missing|present\n");
    return 2;
  }
  const fs::path folder = argv[1];
  const bool builder = std::string(argv[2]) == "present";

  const auto panorama = JpegFileSize(folder / "Panorama.JPG");
  Check(panorama.first > 0, "Panorama.JPG is a JPEG");

  Check(Text(folder / "Panorama1.HTML").find("\"Panorama1.swf\"") != std::string::npos,
        "the Flash page names Panorama1.swf");
  const std::vector<uint8_t> movie = ReadFile((folder / "Panorama1.swf").string());
  std::pair<int, int> movieJpeg{0, 0};
  std::pair<int, int> shapeTwips{0, 0};
  if (movie.size() > 64 && movie[0] == 'F' && movie[1] == 'W' && movie[2] == 'S') {
    Check(uint32_t(movie[4] | movie[5] << 8 | movie[6] << 16 | movie[7] << 24) == movie.size(),
          "the movie's length field is its size");
    const std::vector<Tag> tags = ReadTags(movie);
    for (size_t i = 0; i + 1 < tags.size(); ++i) {
      if (tags[i].code != 21) continue;
      Check(tags[i].word == 21 * 64 + 63, "the JPEG tag is in long form");
      movieJpeg = JpegSize(movie, tags[i].body + 2, tags[i].body + tags[i].length);
      Check(tags[i + 1].word == 0x00BF, "a shape follows the JPEG tag");
      const Shape shape = ReadShape(movie.data() + tags[i + 1].body);
      shapeTwips = {shape.bounds.xmax, shape.bounds.ymax};
      break;
    }
  } else {
    Check(false, "Panorama1.swf is an uncompressed movie");
  }
  Check(movieJpeg == panorama, "the movie's JPEG has the saved size " + Size(panorama));
  if (panorama.second >= 320)
    Check(shapeTwips == std::make_pair(int(panorama.first * (6400.0 / panorama.second)), 6400),
          "the shape is 320 pixels high in the panorama's proportions");

  const std::string applet = Text(folder / "Panorama2.HTML");
  Check(applet.find("Panorama2_files/pano.jpg") != std::string::npos &&
            applet.find("Panorama2_files/quillora.GIF") != std::string::npos && applet.find("%s") == std::string::npos,
        "the applet page names its picture and logo");
  const auto appletJpeg = JpegFileSize(folder / "Panorama2_files/pano.jpg");
  Check(appletJpeg == panorama, "pano.jpg has the saved size");
  Check(Text(folder / "Panorama2_files/quillora.GIF").rfind("GIF89a", 0) == 0, "the logo is a GIF");
  Check(!fs::exists(folder / "Panorama2_files/ptviewer.jar"), "no applet archive is shipped");

  std::string qtvr = "refused";
  if (builder) {
    // The builder runs on its own; give it time to finish the movie.
    for (int i = 0; i < 600 && (!fs::exists(folder / "Panorama3.MOV") || fs::exists(folder / ".Panorama3.bmp")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Check(fs::exists(folder / "Panorama3.MOV"), "the builder made Panorama3.MOV");
    qtvr = "movie";
  } else {
    Check(!fs::exists(folder / "Panorama3.MOV") && !fs::exists(folder / ".Panorama3.bmp"),
          "a refused QuickTime VR export leaves no movie and no hand-off");
  }

  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      std::printf("%s %ju\n", fs::relative(entry.path(), folder).c_str(), std::uintmax_t(entry.file_size()));
  std::printf("panorama=%s movie_jpeg=%s shape_twips=%s applet_jpeg=%s qtvr=%s\n", Size(panorama).c_str(),
              Size(movieJpeg).c_str(), Size(shapeTwips).c_str(), Size(appletJpeg).c_str(), qtvr.c_str());
  return g_failures == 0 ? 0 : 1;
}
