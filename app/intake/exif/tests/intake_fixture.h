// What the photo-intake tests share: the application over a test bundle with the shipped
// cell and main-window layouts (warnings on, groups of at most 40 photos), preferences in a
// scratch folder, and photo files written with the camera values a case needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "qim/picture/picture.h"
#include "qim/picture/property_ids.h"
#include "qim/pc/utf.h"
#include "shell_test_bundle.h"
#include "test_support.h"

namespace quillora::intake_testing {

using platform::mac::testing::ReadText;
using platform::mac::testing::ScopedEnv;
using platform::mac::testing::ScratchFolder;
using platform::mac::testing::WriteText;

class IntakeApp {
 public:
  IntakeApp() : config_("XDG_CONFIG_HOME", scratch_ / "config") {
    for (const char* name : {"Thumbnail_view.aui", "MainFrame.aui"})
      WriteUi(name, ReadText(std::string(QUILLORA_RESOURCES_UI) + "/" + name));
    shell_test::TestBundle::Write(app_.Bundle().Folder() / "Contents/Info.plist",
                                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                  "<key>CFBundleName</key><string>Quillora</string>"
                                  "<key>EnableWarning</key><true/>"
                                  "<key>Groupmaximages</key><integer>40</integer></dict></plist>\n");
    platform::mac::SetMainBundleFolder(app_.Bundle().Folder().string());  // reads the new Info.plist
  }

  // A layout file of the bundle's UI folder.
  void WriteUi(const std::string& name, const std::string& text) {
    shell_test::TestBundle::Write(app_.Bundle().Folder() / "Contents/Resources/UI" / name, text);
  }
  qim::HeadlessDriver& Driver() { return app_.Driver(); }
  std::string operator/(const std::string& relative) const { return scratch_ / relative; }

 private:
  ScratchFolder scratch_;
  ScopedEnv config_;
  shell_test::TestApp app_;
};

// Camera values a test photo carries; unset ones are left out of its EXIF.
struct PhotoExif {
  std::optional<std::string> model;
  std::optional<std::string> taken;  // "YYYY:MM:DD hh:mm:ss"
  std::optional<std::pair<int32_t, int32_t>> focal;
  std::optional<std::pair<int32_t, int32_t>> fNumber;
  std::optional<std::pair<int32_t, int32_t>> exposure;
  std::optional<uint16_t> iso;
  std::optional<uint16_t> orientation;
  std::optional<uint16_t> whiteBalance;
};

inline void SetText(qim::Picture& picture, int32_t id, const std::string& text) {
  const std::u16string wide = qim::pc::ToUtf16(text);
  picture.SetProperty(id, wide.c_str(), int32_t((wide.size() + 1) * 2));
}

inline void SetRational(qim::Picture& picture, int32_t id, std::pair<int32_t, int32_t> value) {
  const int32_t words[2] = {value.first, value.second};
  picture.SetProperty(id, words, sizeof words);
}

inline void SetShort(qim::Picture& picture, int32_t id, uint16_t value) {
  picture.SetProperty(id, &value, 2);
}

inline void ApplyExif(qim::Picture& picture, const PhotoExif& exif) {
  if (exif.model) SetText(picture, qim::kPropModel, *exif.model);
  if (exif.taken) SetText(picture, qim::kPropDateTimeOriginal, *exif.taken);
  if (exif.focal) SetRational(picture, qim::kPropFocalLength, *exif.focal);
  if (exif.fNumber) SetRational(picture, qim::kPropFNumber, *exif.fNumber);
  if (exif.exposure) SetRational(picture, qim::kPropExposureTime, *exif.exposure);
  if (exif.iso) SetShort(picture, qim::kPropIsoSpeed, *exif.iso);
  if (exif.orientation) picture.SetSaveOption(qim::kSaveOptionOrientation, *exif.orientation);
  if (exif.whiteBalance) SetShort(picture, qim::kPropWhiteBalance, *exif.whiteBalance);
}

// A JPEG of one colour with the given values; false when it could not be written.
inline bool WritePhoto(const std::string& path, int32_t width, int32_t height, const PhotoExif& exif = {},
                       uint32_t rgb = 0x4080C0) {
  qim::Ref<qim::Picture> picture = qim::Ref<qim::Picture>::Adopt(qim::Picture::Create(width, height));
  qim::Layer* layer = qim::Layer::Create({0, 0, width, height});
  if (!picture || !layer) return false;
  layer->Fill(rgb);
  if (!picture->InsertLayer(-1, layer)) {
    layer->Release();
    return false;
  }
  ApplyExif(*picture, exif);
  platform::mac::testing::MakePath(path.substr(0, path.find_last_of('/')));
  qim::PictureSaveOptions options;
  options.format = qim::codecs::ImageFormat::kJpeg;
  return picture->Save(path, options) == 0;
}

}  // namespace quillora::intake_testing
