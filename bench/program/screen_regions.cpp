// screen-regions INTERVAL_MS OUT_DIR WxH+X+Y...: until SIGTERM, grabs the given parts of the X
// screen ($DISPLAY) every INTERVAL_MS and writes each as OUT_DIR/<ns>-<n>.ppm, where <ns> is the
// wall-clock time of the grab in nanoseconds since the epoch and <n> the part's place in the
// arguments. When something first showed is then judged afterwards to within INTERVAL_MS; a
// whole-screen `import` takes 0.2 to 0.3 s, as long as much of what is timed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t stop = 0;

struct ScreenPart {
  int width = 0, height = 0, x = 0, y = 0;
};

int Shift(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

bool WritePpm(const std::string& path, XImage* image) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::fprintf(file, "P6\n%d %d\n255\n", image->width, image->height);
  const int red = Shift(image->red_mask), green = Shift(image->green_mask), blue = Shift(image->blue_mask);
  std::vector<unsigned char> row(size_t(image->width) * 3);
  bool ok = true;
  for (int y = 0; y < image->height && ok; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      row[size_t(x) * 3] = static_cast<unsigned char>(pixel >> red);
      row[size_t(x) * 3 + 1] = static_cast<unsigned char>(pixel >> green);
      row[size_t(x) * 3 + 2] = static_cast<unsigned char>(pixel >> blue);
    }
    ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
  }
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: screen-regions INTERVAL_MS OUT_DIR WxH+X+Y...\n");
    return 2;
  }
  const long interval = std::atol(argv[1]);
  const std::string folder = argv[2];
  std::vector<ScreenPart> regions;
  for (int i = 3; i < argc; ++i) {
    ScreenPart r;
    if (std::sscanf(argv[i], "%dx%d+%d+%d", &r.width, &r.height, &r.x, &r.y) != 4 || r.width <= 0 || r.height <= 0) {
      std::fprintf(stderr, "screen-regions: not a geometry: %s\n", argv[i]);
      return 2;
    }
    regions.push_back(r);
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "screen-regions: no X display\n");
    return 1;
  }
  std::signal(SIGTERM, [](int) { stop = 1; });
  const Window root = DefaultRootWindow(display);
  const timespec pause{interval / 1000, (interval % 1000) * 1000000};
  while (!stop) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const std::string stamp = std::to_string(int64_t(now.tv_sec) * 1000000000 + now.tv_nsec);
    for (size_t i = 0; i < regions.size(); ++i) {
      const ScreenPart& r = regions[i];
      XImage* image = XGetImage(display, root, r.x, r.y, unsigned(r.width), unsigned(r.height), AllPlanes, ZPixmap);
      if (!image) continue;
      const std::string path = folder + "/" + stamp + "-" + std::to_string(i) + ".ppm";
      const bool written = WritePpm(path, image);
      XDestroyImage(image);
      if (!written) {
        std::fprintf(stderr, "screen-regions: cannot write %s\n", path.c_str());
        return 1;
      }
    }
    nanosleep(&pause, nullptr);
  }
  XCloseDisplay(display);
  return 0;
}
