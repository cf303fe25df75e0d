/*
 * Turns a picture in memory, by an angle or by its EXIF orientation number, and turns a picture
 * file by quarter turns. RotatePic does the pixel work through a short-lived image control holding
 * one rotate tool. LossyRotate vets the file and the angle, lets PopupRotWarningDlg decide on
 * formats other than BMP, then opens, turns and exports the picture.
 */
#include <filesystem>

#include "app/shell/imagefiles/image_files.h"
#include "qim/as.h"
#include "qim/imgc/image_control.h"
#include "qim/imgc/tools.h"

namespace fs = std::filesystem;

int32_t RotatePic(qim::Picture* picture, int32_t angle) {
  // An angle of 0 returns 0, the same as a failure, so a caller that accepts "no turn" must test
  // for it first, as LossyRotate does.
  if (!picture || angle == 0) return 0;
  auto control = qim::MakeRef<qim::ImageControl>();
  auto tools = qim::MakeRef<qim::ToolList>();
  control->SetTools(tools.get());
  auto tool = qim::CreateObject(qim::Kind(qim::kToolRotate));
  auto* rotate = qim::As<qim::Tool>(tool.get());
  if (!rotate || !rotate->InsertInto(tools.get())) return 0;
  control->SetPicture(picture);
  qim::RotateToolRecord record;
  record.angle = angle;
  const bool done = control->ApplyRotate(record);
  control->SetPicture(nullptr);
  return done ? 1 : 0;
}

int32_t FlipPic(qim::Picture* /*picture*/, bool /*horizontal*/) {
  return 0;
}

int32_t RotateEXIFPic(qim::Picture* picture, int32_t orientation) {
  // The angles fit a counter-clockwise count: orientation 6, which EXIF defines as needing 90
  // degrees clockwise, is given 270.
  switch (orientation) {
    case 0:
    case 1:
      return 1;
    case 2:
      return FlipPic(picture, true);
    case 3:
      return RotatePic(picture, 180);
    case 4:
      return FlipPic(picture, false);
    case 5:
      return RotatePic(picture, 90) && FlipPic(picture, true);
    case 6:
      return RotatePic(picture, 270);
    case 7:
      return RotatePic(picture, 270) && FlipPic(picture, true);
    case 8:
      return RotatePic(picture, 90);
    default:
      return 0;
  }
}

bool LossyRotate(const char* path, int32_t angle, int32_t* out) {
  constexpr int32_t kFormatBmp = 2;
  constexpr int32_t kRotatedJpegQuality = 95;
  if (out) *out = 0;
  std::error_code ec;
  if (!path || !fs::is_regular_file(path, ec)) return false;
  const fs::path file(path);
  const std::u16string name = file.filename().u16string();
  const int32_t format = Mac_FindSaveFileType(path);
  if (format == -1) {
    PopupRotWarningDlg(kRotateWarningFormat, name.c_str());
    return false;
  }
  if (format != kFormatBmp && PopupRotWarningDlg(kRotateWarningLossy, name.c_str()) != 1) return false;
  // 450 becomes 90 and -90 stays -90; 360 becomes 0, which skips RotatePic but still saves the
  // file again.
  angle %= 360;
  if (angle % 90 != 0) return false;
  long error = 0;
  qim::Ref<qim::Picture> picture(OpenImgFile(path, &error, 0, nullptr, nullptr, 1));
  if (!picture) return false;
  if (angle != 0 && !RotatePic(picture.get(), angle)) return false;
  // The pixels are upright now; the EXIF comes along with the normal orientation.
  picture->SetSaveOption(qim::kSaveOptionOrientation, 1);
  picture->SetSaveOption(qim::kSaveOptionJpegQuality, kRotatedJpegQuality);
  tagExportInfo info;
  // Folder and name are those of the source, so the export replaces it.
  info.folder = file.parent_path().string();
  info.name = name;
  return ExportImage(picture.get(), info);
}
