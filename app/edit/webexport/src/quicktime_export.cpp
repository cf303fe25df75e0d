/*
 * Prepares a picture for a separate application that builds the movie. ExportQuickTime makes sure
 * the movie's name is free, turns a copy of the picture, trims it to whole strips, saves it as a
 * BMP beside the target and launches the builder with that path. A result of 1 means the builder
 * was started, not that the movie is finished.
 */
#include "app/edit/webexport/quicktime_export.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "app/shell/pictures/picture_ops.h"
#include "qim/codecs/error_codes.h"
#include "platform/mac/bundle.h"
#include "platform/mac/launch.h"
#include "qlog/log.h"

namespace {

constexpr int32_t kFormatBmp = 2;
constexpr int32_t kStripHeight = 24;

}  // namespace

// "Panorama3.MOV" gives ".Panorama3.bmp"; the leading dot keeps the file out of sight in the
// Finder.
std::u16string QuickTimeHandOffName(const std::u16string& targetName) {
  std::u16string stem = targetName.substr(0, targetName.rfind(u'.'));
  while (!stem.empty() && stem.back() == u'/') stem.pop_back();
  return u"." + stem + u".bmp";
}

std::string MovieBuilderPath() {
  const auto bundle = platform::mac::MainBundle();
  return bundle ? bundle->resourcesFolder() + "/Dorvex.app" : std::string();
}

int ExportQuickTime(qim::Picture* picture, ExportTarget* target) {
  if (!picture || !target) return 0;
  // The movie file must be free: an existing one is the user's and stays.
  const std::string moviePath = TargetPath(target->folder, target->name);
  // Creating the file tests both that the name is free and that the folder can be written; the
  // probe is removed again straight away.
  if (CreateOrTakeFile(moviePath) != FileMade::kCreated) {
    ShowExportFailed(moviePath, LastWriteError());
    return 0;
  }
  ::unlink(moviePath.c_str());

  qim::Ref<qim::Picture> turned(picture->Copy());
  if (!turned || !RotatePic(turned.get(), 90)) return 0;
  const int32_t width = turned->Width(), height = turned->Height();
  // Cuts the height down to a multiple of 24: 1000 becomes 41 * 24 = 984, and a picture under 24
  // high would leave 0.
  if (height % kStripHeight != 0) {
    qim::Ref<qim::Picture> cut(CropPictureByRect(turned.get(), {0, 0, width, height / kStripHeight * kStripHeight}));
    if (!cut) {
      ShowExportFailed(moviePath, qim::codecs::kErrOutOfMemory);
      return 0;
    }
    turned = cut;
  }

  const std::u16string handOffName = QuickTimeHandOffName(target->name);
  const std::string handOff = TargetPath(target->folder, handOffName);
  // Unlike the movie, a hand-off file that already exists is accepted and written over.
  if (CreateOrTakeFile(handOff) == FileMade::kFailed) {
    ShowExportFailed(moviePath, LastWriteError());
    return 0;
  }
  if (const int32_t saved = SaveImgFile(turned.get(), handOff.c_str(), kFormatBmp, nullptr); saved != 0) {
    ShowExportFailed(moviePath, saved);
    return 0;
  }
  turned = nullptr;

  const std::string builder = MovieBuilderPath();
  // What the builder writes (its report of the movie) is a trace: shown with debug logging only.
  const platform::mac::ChildOutput output = qlog::Enabled(qlog::Level::kDebug)
                                                ? platform::mac::ChildOutput::kDiagnostics
                                                : platform::mac::ChildOutput::kDiscarded;
  std::error_code ec;
  // Without a running builder nobody would pick up the hand-off, so it is deleted on this path.
  if (builder.empty() || !std::filesystem::is_directory(builder, ec) ||
      platform::mac::LaunchApplication(builder, {handOff}, output) < 0) {
    ::unlink(handOff.c_str());
    ShowExportFailed(moviePath, qim::codecs::kErrIo);
    return 0;
  }
  return 1;
}
