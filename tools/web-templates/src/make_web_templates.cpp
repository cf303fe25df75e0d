// make-web-templates FLASH_FOLDER PTVIEW_FOLDER
//
// Makes the viewer templates that are drawn rather than written: the Flash viewer movie
// FLASH_FOLDER/Template1.dat and the logo PTVIEW_FOLDER/quillora.GIF.
//
// The movie is an uncompressed SWF (version 6, 720 x 320 pixels, 30 frames a second) built
// with the exporter's own SWF writer: a placeholder JPEG (tag 21, id 1), the shape that shows
// it (id 2, the tag the exporter replaces), a sprite holding the shape placed as "pano", and
// three frames of actions that pan the sprite left and right across the stage:
//   frame 1  dx = -2
//   frame 2  x = pano._x + dx; lo = min(Stage.width - pano._width, 0);
//            if (x < lo) { x = lo; dx = 2 }  if (0 < x) { x = 0; dx = -2 }  pano._x = x
//   frame 3  gotoAndPlay(2)
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/edit/webexport/swf_bits.h"
#include "app/edit/webexport/swf_movie.h"
#include "qim/picture/picture.h"

namespace {

constexpr int kStageWidth = 720, kStageHeight = 320;
constexpr int kPlaceholderWidth = 1280, kPlaceholderHeight = 320;
constexpr uint16_t kBitmapId = 1, kShapeId = 2, kSpriteId = 3;

// --- SWF tags -------------------------------------------------------------------------

void PutTag(std::vector<uint8_t>& out, uint16_t code, const std::vector<uint8_t>& body) {
  uint8_t header[6];
  uint8_t* p = header;
  if (body.size() < 0x3F) {
    swfSetWord(p, uint16_t(code << 6 | body.size()));
  } else {
    swfSetWord(p, uint16_t(code << 6 | 0x3F));
    swfSetDWord(p, uint32_t(body.size()));
  }
  out.insert(out.end(), header, p);
  out.insert(out.end(), body.begin(), body.end());
}

void PutWord(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

// --- AVM1 actions, from the published SWF format --------------------------------------

enum : uint8_t {
  kPlay = 0x06,
  kSubtract = 0x0B,
  kNot = 0x12,
  kGetVariable = 0x1C,
  kSetVariable = 0x1D,
  kAdd2 = 0x47,
  kLess2 = 0x48,
  kGetMember = 0x4E,
  kSetMember = 0x4F,
  kGotoFrame = 0x81,
  kPush = 0x96,
  kIf = 0x9D,
};

class Actions {
 public:
  Actions& Op(uint8_t code) {
    bytes_.push_back(code);
    return *this;
  }
  // Strings and non-negative integers.
  Actions& Push(std::initializer_list<const char*> strings) {
    std::vector<uint8_t> body;
    for (const char* s : strings) {
      body.push_back(0);
      body.insert(body.end(), s, s + std::strlen(s) + 1);
    }
    return Long(kPush, body);
  }
  Actions& PushInt(int32_t value) {
    std::vector<uint8_t> body = {7};
    for (int i = 0; i < 4; ++i) body.push_back(uint8_t(uint32_t(value) >> (8 * i)));
    return Long(kPush, body);
  }
  Actions& GotoFrame(uint16_t index) {
    std::vector<uint8_t> body;
    PutWord(body, index);
    return Long(kGotoFrame, body);
  }
  // Runs `block` only when the condition on the stack holds.
  Actions& When(const Actions& block) {
    Op(kNot);
    std::vector<uint8_t> body;
    PutWord(body, uint16_t(block.bytes_.size()));
    Long(kIf, body);
    bytes_.insert(bytes_.end(), block.bytes_.begin(), block.bytes_.end());
    return *this;
  }
  // The DoAction tag's body: the actions and the end flag.
  std::vector<uint8_t> Body() const {
    std::vector<uint8_t> body = bytes_;
    body.push_back(0);
    return body;
  }

 private:
  Actions& Long(uint8_t code, const std::vector<uint8_t>& body) {
    bytes_.push_back(code);
    PutWord(bytes_, uint16_t(body.size()));
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return *this;
  }
  std::vector<uint8_t> bytes_;
};

Actions PanStep() {
  Actions a;
  // x = pano._x + dx
  a.Push({"x", "pano"}).Op(kGetVariable).Push({"_x"}).Op(kGetMember).Push({"dx"}).Op(kGetVariable).Op(kAdd2);
  a.Op(kSetVariable);
  // lo = Stage.width - pano._width, at most 0
  a.Push({"lo", "Stage"}).Op(kGetVariable).Push({"width"}).Op(kGetMember);
  a.Push({"pano"}).Op(kGetVariable).Push({"_width"}).Op(kGetMember).Op(kSubtract).Op(kSetVariable);
  a.PushInt(0).Push({"lo"}).Op(kGetVariable).Op(kLess2);
  a.When(Actions().Push({"lo"}).PushInt(0).Op(kSetVariable));
  // at the left end turn right, at the right end turn left
  a.Push({"x"}).Op(kGetVariable).Push({"lo"}).Op(kGetVariable).Op(kLess2);
  a.When(Actions().Push({"x", "lo"}).Op(kGetVariable).Op(kSetVariable).Push({"dx"}).PushInt(2).Op(kSetVariable));
  a.PushInt(0).Push({"x"}).Op(kGetVariable).Op(kLess2);
  a.When(Actions()
             .Push({"x"})
             .PushInt(0)
             .Op(kSetVariable)
             .Push({"dx"})
             .PushInt(0)
             .PushInt(2)
             .Op(kSubtract)
             .Op(kSetVariable));
  // pano._x = x
  a.Push({"pano"}).Op(kGetVariable).Push({"_x", "x"}).Op(kGetVariable).Op(kSetMember);
  return a;
}

bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

// A soft evening sky over two ridges, so that the pan can be seen before a panorama is in.
bool WritePlaceholderJpeg(const std::string& path) {
  qim::Ref<qim::Picture> picture(qim::Picture::Create(kPlaceholderWidth, kPlaceholderHeight));
  qim::Layer* layer = qim::Layer::Create({0, 0, kPlaceholderWidth, kPlaceholderHeight});
  if (!picture || !layer) return false;
  for (int y = 0; y < kPlaceholderHeight; ++y) {
    uint8_t* row = layer->Pixels() + y * layer->Stride();
    for (int x = 0; x < kPlaceholderWidth; ++x) {
      const double far = 190 + 40 * std::sin(x / 97.0) + 15 * std::sin(x / 23.0);
      const double near = 250 + 25 * std::sin(x / 61.0 + 1.3);
      uint8_t b = uint8_t(200 - y / 4), g = uint8_t(150 - y / 5), r = uint8_t(90 + y / 3);  // sky
      if (y > far) b = 110, g = 90, r = 80;
      if (y > near) b = 60, g = 80, r = 50;
      row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
    }
  }
  picture->InsertLayer(1, layer);
  qim::PictureSaveOptions options;
  options.format = qim::codecs::ImageFormat::kJpeg;
  return picture->Save(path, options) == 0;
}

bool WriteMovie(const std::string& path, const std::string& jpegPath) {
  std::vector<uint8_t> head = {'F', 'W', 'S', 6, 0, 0, 0, 0};
  uint8_t rect[32];
  uint8_t* p = rect;
  swfSetRect(p, SRECT{0, kStageWidth * 20, 0, kStageHeight * 20});
  head.insert(head.end(), rect, p);
  PutWord(head, 30 << 8);  // frames a second, 8.8
  PutWord(head, 3);        // frames
  PutTag(head, 9, {0x1A, 0x1A, 0x1A});
  if (!WriteAll(path, head)) return false;

  // The bitmap and its shape come from the exporter's own writers.
  FILE* out = std::fopen(path.c_str(), "r+b");
  FILE* jpeg = std::fopen(jpegPath.c_str(), "rb");
  bool ok = out && jpeg && std::fseek(out, 0, SEEK_END) == 0 &&
            swfWriteMyJpg(out, jpeg, kSwfTagDefineBitsJpeg2, kBitmapId) &&
            swfWriteMyShape(out, kShapeId, kPlaceholderWidth, kPlaceholderHeight, kSwfShapeMaxHeight);
  if (jpeg) std::fclose(jpeg);

  std::vector<uint8_t> tail;
  std::vector<uint8_t> sprite;
  PutWord(sprite, kSpriteId);
  PutWord(sprite, 1);
  {
    std::vector<uint8_t> place = {0x02};  // a character
    PutWord(place, 1);                    // depth
    PutWord(place, kShapeId);
    PutTag(sprite, 26, place);
    PutTag(sprite, 1, {});
    PutTag(sprite, 0, {});
  }
  PutTag(tail, 39, sprite);
  std::vector<uint8_t> place = {0x22};  // a character with a name
  PutWord(place, 1);
  PutWord(place, kSpriteId);
  for (char c : std::string("pano")) place.push_back(uint8_t(c));
  place.push_back(0);
  PutTag(tail, 26, place);
  PutTag(tail, 12, Actions().Push({"dx"}).PushInt(0).PushInt(2).Op(kSubtract).Op(kSetVariable).Body());
  PutTag(tail, 1, {});
  PutTag(tail, 12, PanStep().Body());
  PutTag(tail, 1, {});
  PutTag(tail, 12, Actions().GotoFrame(1).Op(kPlay).Body());
  PutTag(tail, 1, {});
  PutTag(tail, 0, {});
  ok = ok && std::fseek(out, 0, SEEK_END) == 0 && std::fwrite(tail.data(), 1, tail.size(), out) == tail.size() &&
       swfUpdateFileSize(out);
  if (out) ok = std::fclose(out) == 0 && ok;
  return ok;
}

// --- GIF --------------------------------------------------------------------------------

// The logo: 88 x 31 pixels, 16 colours: a panorama frame with ridges under a sun.
std::vector<uint8_t> DrawLogo(int width, int height) {
  std::vector<uint8_t> pixels(size_t(width * height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t index = uint8_t(y * 4 / height);  // sky bands 0..3
      const double dx = x - 68.0, dy = y - 10.0;
      if (dx * dx + dy * dy <= 20.0) index = 4;
      if (y > 17 + 4 * std::sin(x / 7.0)) index = 5;
      if (y > 22 + 3 * std::sin(x / 5.0 + 1.0)) index = 6;
      if (x == 0 || y == 0 || x == width - 1 || y == height - 1) index = 7;
      pixels[size_t(y * width + x)] = index;
    }
  return pixels;
}

// LZW with a clear code before the table would grow past 5-bit codes, so every code is a
// literal of 5 bits: larger than a packed stream, trivially correct.
std::vector<uint8_t> GifImageData(const std::vector<uint8_t>& pixels) {
  constexpr int kMinCodeSize = 4, kCodeBits = 5;
  constexpr uint32_t kClear = 1u << kMinCodeSize, kEnd = kClear + 1;
  constexpr int kLiteralsPerClear = 12;
  std::vector<uint8_t> packed;
  uint32_t buffer = 0;
  int bits = 0;
  auto emit = [&](uint32_t code) {
    buffer |= code << bits;
    bits += kCodeBits;
    while (bits >= 8) {
      packed.push_back(uint8_t(buffer));
      buffer >>= 8;
      bits -= 8;
    }
  };
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (i % kLiteralsPerClear == 0) emit(kClear);
    emit(pixels[i]);
  }
  emit(kEnd);
  if (bits > 0) packed.push_back(uint8_t(buffer));
  std::vector<uint8_t> data = {kMinCodeSize};
  for (size_t at = 0; at < packed.size(); at += 255) {
    const size_t n = std::min<size_t>(255, packed.size() - at);
    data.push_back(uint8_t(n));
    data.insert(data.end(), packed.begin() + long(at), packed.begin() + long(at + n));
  }
  data.push_back(0);
  return data;
}

bool WriteLogo(const std::string& path) {
  constexpr int kWidth = 88, kHeight = 31;
  const uint8_t palette[16][3] = {
      {0x2B, 0x3F, 0x6E}, {0x3E, 0x5A, 0x8C}, {0x6A, 0x7F, 0xA8}, {0xC8, 0x8E, 0x6A},  // sky
      {0xFF, 0xD2, 0x5A},                                                              // sun
      {0x4F, 0x5B, 0x6E}, {0x2E, 0x4A, 0x3A},                                          // ridges
      {0xF0, 0xF0, 0xF0},                                                              // frame
  };
  std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
  PutWord(gif, kWidth);
  PutWord(gif, kHeight);
  gif.insert(gif.end(), {0xF3, 0, 0});  // a global table of 16 colours
  for (const auto& colour : palette) gif.insert(gif.end(), colour, colour + 3);
  gif.push_back(0x2C);  // the image
  PutWord(gif, 0);
  PutWord(gif, 0);
  PutWord(gif, kWidth);
  PutWord(gif, kHeight);
  gif.push_back(0);
  const std::vector<uint8_t> data = GifImageData(DrawLogo(kWidth, kHeight));
  gif.insert(gif.end(), data.begin(), data.end());
  gif.push_back(0x3B);
  return WriteAll(path, gif);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make-web-templates FLASH_FOLDER PTVIEW_FOLDER\n");
    return 2;
  }
  const std::string flash = argv[1], ptview = argv[2];
  const std::string jpeg = flash + "/placeholder.jpg.tmp";
  const bool ok = WritePlaceholderJpeg(jpeg) && WriteMovie(flash + "/Template1.dat", jpeg);
  std::remove(jpeg.c_str());
  if (!ok) {
    std::fprintf(stderr, "make-web-templates: cannot write %s/Template1.dat\n", flash.c_str());
    return 1;
  }
  if (!WriteLogo(ptview + "/quillora.GIF")) {
    std::fprintf(stderr, "make-web-templates: cannot write %s/quillora.GIF\n", ptview.c_str());
    return 1;
  }
  return 0;
}
