/*
 * Turns a layout file into a PNG in one pass: parse the arguments, load the resource, build its
 * panel tree, render it into a frame and save that. Each step needs the one before it, so the
 * first failure writes one message and returns. The image and album control kinds are registered
 * before the file is loaded.
 */
#include "snap_layout.h"

#include "qim/album/album.h"
#include "qim/aui.h"
#include "qim/imgc/image_control.h"
#include "qim/render/renderer.h"

namespace snaplayout {

namespace {

constexpr char kUsage[] = "usage: snap-layout <file.aui> -o <out.png>\n";

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& err) {
  std::string input, output;
  for (size_t i = 0; i < args.size(); ++i) {
    // A second -o after a non-empty output, or a -o with nothing after it, starts with a dash and
    // so falls through to the usage error.
    if (args[i] == "-o" && i + 1 < args.size() && output.empty()) {
      output = args[++i];
    } else if (!args[i].empty() && args[i][0] != '-' && input.empty()) {
      input = args[i];
    } else {
      err << kUsage;
      return 2;
    }
  }
  if (input.empty() || output.empty()) {
    err << kUsage;
    return 2;
  }
  qim::RegisterImageControlKinds();
  qim::RegisterAlbumKinds();
  qim::LoadError error;
  const qim::Ref<qim::AuiResource> aui = qim::AuiResource::LoadFile(input, &error);
  if (!aui) {
    err << error.ToString() << "\n";
    return 1;
  }
  const qim::Ref<qim::Panel> root = aui->CreateLayout();
  if (!root) {
    err << input << ": the file holds no layout\n";
    return 1;
  }
  const qim::Size size = root->GetSize();
  if (size.width <= 0 || size.height <= 0) {
    err << input << ": the layout's root has no area (" << size.width << " x " << size.height << ")\n";
    return 1;
  }
  qim::render::Renderer renderer;
  qim::render::Frame frame;
  renderer.Render(*root, frame);
  if (const int code = frame.SavePng(output); code != 0) {
    err << output << ": cannot write the PNG (error " << code << ")\n";
    return 1;
  }
  return 0;
}

}  // namespace snaplayout
