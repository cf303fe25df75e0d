/*
 * Turns a command line into a PNG of one rendered piece of text. Parse fills an Options, and Run
 * copies that into a _TEXTFONT description whose text lives in a handle. CZovTextTools measures
 * the description first, because CTextLayer needs the resulting size before it can create the
 * layer. The layer then becomes the content of a new picture of the same size, which is saved.
 * Every failure leaves through an early return with a message on err, and the summary goes to out
 * only after the file is written.
 */
#include "text_layer_command.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/shell/text/text_layer.h"
#include "app/shell/text/zov_text_tools.h"
#include "qim/pc/utf.h"
#include "qim/picture/picture.h"
#include "qim/text/font_ids.h"

namespace textlayer {
namespace {

constexpr char kUsage[] =
    "usage: text-layer [--face NAME] [--size PT] [--zoom Z] [--align left|centre|right] [--bold] [--italic]\n"
    "                  [--colour 0xBBGGRR] TEXT -o out.png\n";

// Accepts the text only if strtod used all of it, so "12pt" and "" fail, as do "1e999" (out of
// range) and "inf". errno is cleared first because strtod sets it only on an error. value is
// overwritten even when the result is false.
bool ParseNumber(const std::string& text, double& value) {
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && errno == 0 && *end == '\0' && std::isfinite(value);
}

// Hexadecimal with or without 0x, up to 0xFFFFFF. The minus sign is refused explicitly because
// strtoul would accept it and negate the number. colour changes only on success.
bool ParseColour(const std::string& text, uint32_t& colour) {
  errno = 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 16);
  if (text.empty() || text[0] == '-' || errno != 0 || *end != '\0' || value > 0xFFFFFF) return false;
  colour = uint32_t(value);
  return true;
}

struct Options {
  std::string face = "Times Roman";
  double size = 36, zoom = 1;
  // 0 is centre, 1 left and 2 right, as Parse assigns them.
  int32_t align = 1;
  bool bold = false, italic = false;
  uint32_t colour = 0;
  std::string text, output;
  // Kept apart from text because an empty string is a valid TEXT argument.
  bool haveText = false;
};

// An option that lacks its value matches none of its branches and ends in the final else, which
// refuses it; so do unknown options, a second text and a second -o. A value is taken as it stands,
// so "--face --bold" asks for a face named "--bold".
bool Parse(const std::vector<std::string>& args, Options& o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--bold") {
      o.bold = true;
    } else if (a == "--italic") {
      o.italic = true;
    } else if (a == "--face" && hasValue) {
      o.face = args[++i];
    } else if (a == "--size" && hasValue) {
      if (!ParseNumber(args[++i], o.size) || o.size <= 0) return false;
    } else if (a == "--zoom" && hasValue) {
      if (!ParseNumber(args[++i], o.zoom) || o.zoom <= 0) return false;
    } else if (a == "--align" && hasValue) {
      const std::string& v = args[++i];
      if (v == "left")
        o.align = 1;
      else if (v == "centre" || v == "center")
        o.align = 0;
      else if (v == "right")
        o.align = 2;
      else
        return false;
    } else if (a == "--colour" && hasValue) {
      if (!ParseColour(args[++i], o.colour)) return false;
    } else if (a == "-o" && hasValue && o.output.empty()) {
      o.output = args[++i];
    } else if ((a.empty() || a[0] != '-') && !o.haveText) {
      o.text = a;
      o.haveText = true;
    } else {
      return false;
    }
  }
  return o.haveText && !o.output.empty();
}

// "\n" written on the command line is a line break.
std::u16string TextOf(const std::string& written) {
  std::string text;
  for (size_t i = 0; i < written.size(); ++i) {
    // Only a backslash followed by n is special; any other backslash is kept. The four characters
    // a\nb become three, with a line break in the middle.
    if (written[i] == '\\' && i + 1 < written.size() && written[i + 1] == 'n') {
      text += '\n';
      ++i;
    } else {
      text += written[i];
    }
  }
  return qim::pc::ToUtf16(text);
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  if (!Parse(args, o)) {
    err << kUsage;
    return 2;
  }
  _TEXTFONT description;
  // Any picture will do: measuring only needs one to exist.
  description.pictureWidth = description.pictureHeight = 1;
  description.bold = o.bold;
  description.italic = o.italic;
  description.fontSize = o.size;
  description.colour = o.colour;
  description.alignment = o.align;
  const std::u16string face = qim::pc::ToUtf16(o.face);
  // Copies at most 31 UTF-16 units; a longer name is cut.
  std::copy_n(face.begin(), std::min<size_t>(face.size(), 31), description.faceName);
  const std::u16string text = TextOf(o.text);
  // One unit more than the text for the terminating zero, which the copy below includes and
  // textLength leaves out: "ab" takes 6 bytes and has length 2.
  description.textHandle = platform::mac::NewHandle((text.size() + 1) * sizeof(char16_t));
  if (!description.textHandle) {
    err << "text-layer: out of memory\n";
    return 1;
  }
  std::memcpy(*description.textHandle, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  description.textLength = int32_t(text.size());

  CZovTextTools tools;
  tools.Init();
  tools.SetSize({description.pictureWidth, description.pictureHeight});
  tools.SetTextInfo(&description, o.zoom);
  tools.Draw();
  SIZE size;
  tools.GetTextSize(&size);
  CTextLayer renderer;
  renderer.SetSize(&size);
  renderer.SetTextInfo(&description, o.zoom);
  qim::Ref<qim::Layer> layer(renderer.CreateTextLayer());
  // Freed before the layer is checked, so that the failing path releases it too.
  platform::mac::DisposeHandle(description.textHandle);
  if (!layer) {
    err << "text-layer: the text layer could not be made (" << size.cx << "x" << size.cy << ")\n";
    return 1;
  }
  qim::Ref<qim::Picture> picture(qim::Picture::Create(layer->Width(), layer->Height()));
  // Detach ends the Ref's ownership so that the picture can take the layer over. If there is no
  // picture or the insertion fails, the layer still belongs to this function and is released by
  // hand.
  qim::Layer* inserted = layer.Detach();
  if (!picture || !picture->InsertLayer(-1, inserted)) {
    inserted->Release();
    err << "text-layer: out of memory\n";
    return 1;
  }
  qim::PictureSaveOptions save;
  save.format = qim::codecs::ImageFormat::kPng;
  if (const int result = picture->Save(o.output, save); result != 0) {
    err << "text-layer: cannot write " << o.output << " (" << result << ")\n";
    return 1;
  }
  out << "layer=" << size.cx << "x" << size.cy << " lines=" << renderer.GetLineCount()
      << " face=" << qim::text::FaceOfFontId(renderer.GetTextPara().font).family << "\n";
  return 0;
}

}  // namespace textlayer
