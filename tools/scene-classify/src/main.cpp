// scene-classify [--mask HEX] [--face L,T,R,B]... [--model FILE] photo...
// Runs the scene engine on each photo as the face component does (24-bit B, G, R, rows top-down,
// the given faces) and prints one line per photo, then a summary line whose seconds are the
// engine's alone (decoding not counted).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "mmem/mmem.h"
#include "qim/codecs/image_file.h"
#include "scene/scene_model.h"
#include "scene/zsd.h"

namespace {

const char* const kSceneNames[] = {"NONE",         "CLASS7", "FACE",   "CLASS4", "DARK",   "DARK_FACE", "BACKLIT",
                                   "BACKLIT_FACE", "SUNSET", "CLASS5", "CLASS6", "CLASS3", "CLASS8",    "GREEN"};

int Usage(const char* message) {
  std::fprintf(stderr,
               "scene-classify: %s\nusage: scene-classify [--mask HEX] [--face L,T,R,B]... [--model FILE] photo...\n",
               message);
  return 2;
}

// SceneMode.dat beside the program.
std::string DefaultModel() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return "SceneMode.dat";
  std::string self(buffer.data(), size_t(n));
  return self.substr(0, self.rfind('/') + 1) + "SceneMode.dat";
}

bool ParseFace(const char* text, std::vector<uint16_t>& words) {
  unsigned v[4];
  char extra = 0;
  if (std::sscanf(text, "%u,%u,%u,%u%c", &v[0], &v[1], &v[2], &v[3], &extra) != 4) return false;
  for (unsigned x : v) {
    if (x > 65535) return false;
  }
  words.insert(words.end(), {uint16_t(v[0]), uint16_t(v[1]), uint16_t(v[2]), uint16_t(v[3]), 0});
  return true;
}

// The photo as rows of B, G, R padded to 4 bytes.
bool LoadPhoto(const std::string& path, std::vector<uint8_t>& rows, int32_t& width, int32_t& height) {
  qim::codecs::DecodedImage image;
  if (qim::codecs::DecodeImageFile(path, image) != 0) return false;
  width = image.width;
  height = image.height;
  const int bytesPerPixel = image.bitsPerPixel == 8 ? 1 : 3;
  const size_t rowBytes = ((size_t(width) * 24 + 31) / 32) * 4;
  rows.assign(rowBytes * size_t(height), 0);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = image.pixels.data() + size_t(y) * size_t(width) * bytesPerPixel;
    uint8_t* out = rows.data() + size_t(y) * rowBytes;
    for (int32_t x = 0; x < width; ++x, out += 3, in += bytesPerPixel) {
      out[0] = in[0];
      out[1] = in[bytesPerPixel == 3 ? 1 : 0];
      out[2] = in[bytesPerPixel == 3 ? 2 : 0];
    }
  }
  return true;
}

// Whether any classifier of the model file loads. The engine takes a classifier it cannot read
// as one that did not fire, so a missing, empty, random or cut file would classify every photo
// as nothing and look like success.
bool ModelLoads(const std::string& path) {
  std::vector<uint8_t> poolBytes(16u << 20);
  MHandle pool = MMemMgrCreate(poolBytes.data(), uint32_t(poolBytes.size()));
  bool loads = false;
  for (int32_t id = 0; id < 16 && !loads; ++id) {
    const _MODEL_SCALE_DATA source{id, kSceneSourceCombined, kSceneSourceCombined, path.c_str(), path.c_str()};
    if (_svm_model_long* classifier = svm_load_model_binary(pool, &source)) {
      svm_destroy_model_long(pool, classifier);
      loads = true;
    }
  }
  MMemMgrDestroy(pool);
  return loads;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t mask = 0x3FFF;
  std::string model = DefaultModel();
  std::vector<uint16_t> faceWords;
  std::vector<std::string> photos;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--mask" || arg == "--face" || arg == "--model") {
      if (i + 1 >= argc) return Usage((arg + " needs a value").c_str());
      const char* value = argv[++i];
      if (arg == "--mask") {
        char* end = nullptr;
        const unsigned long m = std::strtoul(value, &end, 16);
        if (!*value || *end || m > 0xFFFFFFFFul) return Usage("--mask takes a hexadecimal number");
        mask = uint32_t(m);
      } else if (arg == "--face") {
        if (!ParseFace(value, faceWords)) return Usage("--face takes L,T,R,B in pixels");
      } else {
        model = value;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(("unknown option " + arg).c_str());
    } else {
      photos.push_back(arg);
    }
  }
  if (photos.empty()) return Usage("no photo given");
  if (!ModelLoads(model)) {
    std::fprintf(stderr, "scene-classify: %s is no scene model that can be read\n", model.c_str());
    return 1;
  }

  // u16 count, then five words a face.
  std::vector<uint16_t> faceList;
  faceList.push_back(uint16_t(faceWords.size() / 5));
  faceList.insert(faceList.end(), faceWords.begin(), faceWords.end());
  faceList.resize(std::max<size_t>(faceList.size(), 1 + 3 * 5), 0xFFFF);

  int recognised = 0, failures = 0;
  double seconds = 0;  // the engine's, decoding excluded
  for (const std::string& photo : photos) {
    std::vector<uint8_t> rows;
    int32_t width = 0, height = 0;
    if (!LoadPhoto(photo, rows, width, height)) {
      std::fprintf(stderr, "scene-classify: cannot read the photo %s\n", photo.c_str());
      ++failures;
      continue;
    }
    SceneImageInfo info{width, height, 1, int32_t(((int64_t(width) * 24 + 31) / 32) * 4), rows.data()};
    uint16_t code = 0;
    const auto start = std::chrono::steady_clock::now();
    const uint32_t result = ZSD_SceneMode(nullptr, &info, 1, mask, model.c_str(),
                                          reinterpret_cast<const SceneFaceList*>(faceList.data()), &code);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string name = photo.substr(photo.rfind('/') + 1);
    const char* sceneName = code < sizeof(kSceneNames) / sizeof(*kSceneNames) ? kSceneNames[code] : "?";
    std::printf("photo=%s scene=%u name=%s result=%d\n", name.c_str(), unsigned(code), sceneName, int32_t(result));
    if (code != 0) ++recognised;
  }
  std::printf("photos=%zu recognised=%d seconds=%.3f\n", photos.size(), recognised, seconds);
  return failures ? 1 : 0;
}
