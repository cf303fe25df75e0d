#include "app/shell/saveflow/save_flow.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <utime.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

#include "app/shell/imagefiles/image_files.h"
#include "app/shell/layers/text_handles.h"
#include "app/shell/settings/setting.h"
#include "platform/mac/write_errors.h"
#include "private_disk.h"
#include "qim/pc/utf.h"
#include "qim/window/application.h"
#include "scratch_home.h"
#include "shell_test_bundle.h"

namespace {

namespace fs = std::filesystem;
using qim::Picture;
using qim::Ref;

// Stands in for the main window, the export dialog and the document.
class StandInHost : public SaveFlowHost {
 public:
  // With no main window, SavePanoStep2 skips bringing the window back.
  qim::Window* MainWindow() override { return nullptr; }
  int32_t ShowExportDialog(int32_t noWebFormats, Picture*, tagSaveParam* parameters) override {
    offeredWithoutWeb.push_back(noWebFormats);
    // Copied before the dialog function changes anything, so a test can see what the flow offered.
    seen = *parameters;
    // Without a dialog function the answer is 1, which the flow takes as a cancel.
    return dialog ? dialog(parameters) : 1;
  }
  int32_t ExportViewer(int32_t format, Picture*, const SaveTarget& target) override {
    viewerFormat = format;
    viewerName = target.name;
    // Reports success without writing a file, so the viewer test looks at the recorded format and
    // name.
    return 1;
  }
  void ShowStatus(int32_t id) override { statuses.push_back(id); }
  void ShowSavedTo(const std::string& path) override { savedTo.push_back(path); }
  void ShowWriteFailed(const std::string& path, int32_t code) override { failures.emplace_back(path, code); }
  int32_t DpiX() override { return dpi; }
  int32_t DpiY() override { return dpi; }
  bool GetBorder(int32_t& l, int32_t& t, int32_t& r, int32_t& b, uint32_t& colour) override {
    // The widths are filled in even when the border is off. The flow must go by the returned
    // value.
    l = border[0], t = border[1], r = border[2], b = border[3], colour = 0xFF0000;
    return borderOn;
  }
  std::vector<DocumentText> Texts() override { return texts; }

  // Plays the user: it may change the parameters, and returns 0 to confirm or another value to
  // cancel.
  std::function<int32_t(tagSaveParam*)> dialog;
  std::vector<int32_t> offeredWithoutWeb;
  tagSaveParam seen;
  // Stays -1 until a viewer writer is called, as 0 is itself a format.
  int32_t viewerFormat = -1;
  std::u16string viewerName;
  std::vector<int32_t> statuses;
  std::vector<std::string> savedTo;
  std::vector<std::pair<std::string, int32_t>> failures;
  int32_t dpi = 300;
  bool borderOn = false;
  int32_t border[4] = {0, 0, 0, 0};
  std::vector<DocumentText> texts;
};

// A picture with one layer of varied bytes, so that JPEG quality has a visible effect on the file
// size. For example, x = 1 and y = 1 give 20 ^ 1 = 21.
Ref<Picture> Gradient(int32_t width, int32_t height) {
  Ref<Picture> picture(Picture::Create(width, height));
  qim::Layer* layer = qim::Layer::Create({0, 0, width, height});
  // Rows are stepped by Stride(), which may be larger than width * 3 because of padding.
  uint8_t* p = layer->Pixels();
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width * 3; ++x) p[y * layer->Stride() + x] = uint8_t((x * 13 + y * 7) ^ (x * y));
  picture->InsertLayer(1, layer);
  return picture;
}

class SaveFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = home_.Path() / "out";
    fs::create_directories(out_);
  }
  // A dialog that confirms saving `name` into the output folder.
  void Confirm(const char16_t* name, int32_t format, int32_t quality = 100) {
    // The function keeps the pointer to the name, not a copy, so the string must live until the
    // dialog has been shown.
    host_.dialog = [this, name, format, quality](tagSaveParam* p) {
      std::snprintf(p->folder, sizeof p->folder, "%s", out_.c_str());
      std::u16string n(name);
      // Copies no terminating zero. This relies on the name buffer being zeroed when SavePanoStep1
      // makes its parameters.
      std::copy(n.begin(), n.end(), p->name);
      p->format = format;
      p->quality = quality;
      return 0;
    };
  }

  shell_test::ScratchHome home_;
  shell_test::TestApp app_;
  fs::path out_;
  // The flow keeps a reference to the host, so host_ must be declared before flow_ to be built
  // first and destroyed last.
  StandInHost host_;
  CSaveFlow flow_{host_};
};

TEST_F(SaveFlowTest, WebFormatsOnlyForWideEnoughPictures) {
  struct Case {
    int32_t width, height, withoutWeb;
  };
  // 72 by 64 is the smallest size that passes. One pixel less in width gives 71 / 24 = 2, and one
  // less in height falls below 64. 64 by 72 is taller than wide.
  const Case cases[] = {{72, 64, 0}, {71, 64, 1}, {72, 63, 1}, {64, 72, 1}, {4000, 1000, 0}};
  for (const Case& c : cases) {
    // Cleared so that the size check below proves the dialog was shown once for this picture.
    host_.offeredWithoutWeb.clear();
    auto picture = Gradient(c.width, c.height);
    EXPECT_EQ(flow_.SavePanorama(picture.get()), 0);  // the stand-in cancels
    ASSERT_EQ(host_.offeredWithoutWeb.size(), 1u);
    EXPECT_EQ(host_.offeredWithoutWeb[0], c.withoutWeb) << c.width << "x" << c.height;
  }
  EXPECT_EQ(flow_.SavePanorama(nullptr), 0);
}

TEST_F(SaveFlowTest, CancelLeavesPreferencesAndParametersAlone) {
  // Quality is 80 in the settings, 77 in the flow and 70 in the cancelled dialog, so each check
  // shows which source a value came from.
  g_setting.SetLastExportQuality(80);
  g_setting.SetLastExportType(2);
  flow_.m_saveParam.quality = 77;
  host_.dialog = [](tagSaveParam* p) {
    p->quality = 70;
    p->format = 1;
    return 1;
  };
  auto picture = Gradient(100, 50);
  EXPECT_EQ(flow_.SavePanoStep1(0, picture.get()), 0);
  EXPECT_EQ(host_.seen.quality, 80);  // the dialog starts from the preferences
  EXPECT_EQ(host_.seen.format, 2);
  EXPECT_EQ(g_setting.GetLastExportQuality(), 80);
  EXPECT_EQ(g_setting.GetLastExportType(), 2);
  EXPECT_EQ(flow_.m_saveParam.quality, 77);

  // The same steps with a confirmed dialog must change the settings and m_saveParam.
  Confirm(u"pano.tif", kExportTiff, 90);
  EXPECT_EQ(flow_.SavePanoStep1(0, picture.get()), 1);
  EXPECT_EQ(g_setting.GetLastExportQuality(), 90);
  EXPECT_EQ(g_setting.GetLastExportType(), 1);
  char folder[1024] = {};
  g_setting.GetDefautExportPath(folder, sizeof folder);
  EXPECT_EQ(fs::path(folder), out_);
  EXPECT_EQ(std::u16string(flow_.m_saveParam.name), u"pano.tif");
}

TEST_F(SaveFlowTest, WritesEachImageFormatWithTheDocumentResolution) {
  struct Case {
    const char16_t* name;
    int32_t format, dpi;
  };
  // One format uses 240, so a resolution fixed in the code would not pass.
  const Case cases[] = {{u"a.jpg", kExportJpeg, 300},
                        {u"b.tif", kExportTiff, 240},
                        {u"c.bmp", kExportBmp, 300},
                        {u"d.tga", kExportTga, 300}};
  for (const Case& c : cases) {
    host_.dpi = c.dpi;
    Confirm(c.name, c.format);
    auto picture = Gradient(120, 80);
    ASSERT_EQ(flow_.SavePanorama(picture.get()), 1);
    const std::string path = (out_ / fs::path(c.name)).string();
    EXPECT_EQ(GetImgFileDimension(path.c_str()), (SIZE{120, 80}));
    if (c.format == kExportTga) continue;  // TGA carries no resolution
    int32_t x = 0, y = 0;
    GetImgFileDpiInfo(path.c_str(), &x, &y);
    EXPECT_EQ(x, c.dpi);
    EXPECT_EQ(y, c.dpi);
    EXPECT_EQ(host_.savedTo.back(), path) << "the status bar tells where the file went";
  }
  EXPECT_EQ(host_.statuses.back(), 0x26) << "no \"Ready\" over where the file went";
}

// Each failure is told once with the file's path and its reason, and the status says Ready.
TEST_F(SaveFlowTest, FailedWritesAreToldWithTheFileAndTheReason) {
  // 252 + 4 = 256 bytes, one more than the 255 that common file systems allow for a name.
  const std::string longName = std::string(252, 'n') + ".jpg";
  struct Case {
    const char* what;
    std::u16string name;
    std::function<void()> before;
    int32_t code;
  };
  const Case cases[] = {
      {"folder gone", u"pano.jpg", [this] { fs::remove_all(out_); }, platform::mac::kWriteFolderMissing},
      {"name too long", qim::pc::ToUtf16(longName), [] {}, platform::mac::kWriteNameTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Brings back the folder that the first case removes.
    fs::create_directories(out_);
    host_.failures.clear();
    host_.savedTo.clear();
    Confirm(c.name.c_str(), kExportJpeg);
    // Runs after the dialog is set up but before the save, so the folder is already gone when the
    // writer wants it.
    c.before();
    auto picture = Gradient(60, 40);
    EXPECT_EQ(flow_.SavePanorama(picture.get()), 0);
    EXPECT_TRUE(host_.savedTo.empty());
    EXPECT_EQ(host_.statuses.back(), 0x11);
    const std::string path = (out_ / fs::path(c.name)).string();
    // Comparing the whole list proves that the failure was told exactly once.
    EXPECT_EQ(host_.failures, (std::vector<std::pair<std::string, int32_t>>{{path, c.code}}));
  }
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An export onto a small disk of its own (in a child process): 0 when it failed, told the
// person `code` for `file`, kept the picture saved there before and left nothing else.
int ExportOntoSmallDisk(CSaveFlow& flow, StandInHost& host, const fs::path& disk, bool readOnly, int32_t code) {
  // The disk holds 64 * 1024 = 65536 bytes. Results 10 and 11 mean that the setup failed, while 1
  // to 5 name the check that did not hold.
  if (!platform::mac::testing::MountPrivateDisk(disk.string(), 64 << 10, false)) return 10;
  auto small = Gradient(8, 8);
  host.dialog = [&](tagSaveParam* p) {
    std::snprintf(p->folder, sizeof p->folder, "%s", disk.c_str());
    std::u16string n(u"pano.bmp");
    std::copy(n.begin(), n.end(), p->name);
    p->format = kExportBmp;
    return 0;
  };
  // The first picture has just 8 rows of 24 bytes and fits. It becomes the earlier file that the
  // failed export must leave alone.
  if (flow.SavePanorama(small.get()) != 1) return 1;
  const std::string before = ReadBytes(disk / "pano.bmp");
  // The disk turns read-only after the first save, since that save still had to write.
  if (readOnly && ::mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return 11;
  auto big = Gradient(400, 300);  // 360 KB as a BMP: more than the disk holds
  if (flow.SavePanorama(big.get()) != 0) return 2;
  if (host.failures != std::vector<std::pair<std::string, int32_t>>{{(disk / "pano.bmp").string(), code}}) return 3;
  if (ReadBytes(disk / "pano.bmp") != before) return 4;
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(disk)) (void)entry, ++entries;
  // One entry means that only pano.bmp is there and no temporary stayed behind.
  return entries == 1 ? 0 : 5;
}

TEST_F(SaveFlowTest, ExportToAFullOrReadOnlyDiskIsToldAndKeepsTheFileThere) {
  const fs::path disk = out_ / "disk";
  fs::create_directories(disk);
  // Private mounts depend on the system and on the rights of the process, so the test is skipped
  // where they cannot be made.
  if (!platform::mac::testing::PrivateDisksAvailable(disk.string())) GTEST_SKIP() << "no private mounts here";
  // The export runs in a child process, and its result becomes the exit code. _Exit runs no
  // destructors, so the fixture's objects are left to the parent.
  EXPECT_EXIT(std::_Exit(ExportOntoSmallDisk(flow_, host_, disk, false, platform::mac::kWriteDiskFull)),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::_Exit(ExportOntoSmallDisk(flow_, host_, disk, true, platform::mac::kWriteReadOnlyDisk)),
              ::testing::ExitedWithCode(0), "");
}

// Escape pressed as the dialog is confirmed waits in the queue while the picture is written:
// the export stops as with the progress window's Cancel, and the next export runs again.
TEST_F(SaveFlowTest, EscapeWaitingStopsAnImageExport) {
  // The two formats stand for an export with a quality parameter and one without.
  for (const int32_t format : {kExportJpeg, kExportBmp}) {
    host_.dialog = [this, format](tagSaveParam* p) {
      std::snprintf(p->folder, sizeof p->folder, "%s", out_.c_str());
      const std::u16string name = format == kExportJpeg ? u"stopped.jpg" : u"stopped.bmp";
      std::copy(name.begin(), name.end(), p->name);
      p->format = format;
      p->quality = 100;
      qim::WindowEvent escape;
      escape.type = qim::WindowEvent::Type::kKey;
      escape.kind = qim::kKeyDown;
      escape.character = qim::kCharEscape;
      // Posted while the dialog is still open, so the key waits in the queue until the flow checks
      // for a cancel.
      qim::Application::Get().PostEvent(escape);
      return 0;
    };
    auto picture = Gradient(400, 300);
    EXPECT_EQ(flow_.SavePanorama(picture.get()), 0) << format;
    // Handles what is still queued, so that no event is carried into the next round.
    qim::Application::Get().ProcessPendingEvents();
    EXPECT_TRUE(host_.savedTo.empty()) << format;
    EXPECT_EQ(host_.statuses.back(), 0x11) << format;
  }
  // An export without Escape must succeed, which shows that the cancel flag was set back.
  Confirm(u"after.jpg", kExportJpeg);
  auto picture = Gradient(400, 300);
  EXPECT_EQ(flow_.SavePanorama(picture.get()), 1);
}

TEST_F(SaveFlowTest, JpegQualityReachesTheWriterAndResizeResamples) {
  auto picture = Gradient(200, 150);
  Confirm(u"high.jpg", kExportJpeg, 100);
  ASSERT_EQ(flow_.SavePanorama(picture.get()), 1);
  Confirm(u"low.jpg", kExportJpeg, 70);
  ASSERT_EQ(flow_.SavePanorama(picture.get()), 1);
  // The same picture is written both times, so the smaller file comes from the lower quality.
  EXPECT_LT(fs::file_size(out_ / "low.jpg"), fs::file_size(out_ / "high.jpg"));

  // Confirm leaves resize at 0, so this test needs its own dialog. It asks for half of 200 by 150.
  host_.dialog = [this](tagSaveParam* p) {
    std::snprintf(p->folder, sizeof p->folder, "%s", out_.c_str());
    std::u16string n(u"small.bmp");
    std::copy(n.begin(), n.end(), p->name);
    p->format = kExportBmp;
    p->width = 100, p->height = 75, p->resize = 1;
    return 0;
  };
  ASSERT_EQ(flow_.SavePanorama(picture.get()), 1);
  EXPECT_EQ(GetImgFileDimension((out_ / "small.bmp").c_str()), (SIZE{100, 75}));
  EXPECT_EQ(picture->Width(), 200);  // the caller's picture is left as it was
}

TEST_F(SaveFlowTest, ViewerFormatsGoToTheirWriters) {
  Confirm(u"pano.mov", kExportQuickTimeVr);
  auto picture = Gradient(300, 80);
  EXPECT_EQ(flow_.SavePanorama(picture.get()), 1);
  EXPECT_EQ(host_.viewerFormat, kExportQuickTimeVr);
  // The name reaches the viewer writer as the dialog gave it, with its extension.
  EXPECT_EQ(host_.viewerName, u"pano.mov");
}

TEST_F(SaveFlowTest, StartRemovesTemporariesOfKilledExportsAndPrintsFromTheirFolders) {
  const fs::path printed = home_.Path() / "Documents";
  fs::create_directories(printed);
  // Makes a file and moves its access and modification times back by `age` seconds. 3600 stands
  // for a file from before this program started, and 0 for one it wrote itself.
  const auto aged = [](const fs::path& folder, const char* name, std::time_t age) {
    const fs::path path = folder / name;
    std::ofstream(path) << "half a picture";
    const utimbuf times{std::time(nullptr) - age, std::time(nullptr) - age};
    ::utime(path.c_str(), &times);
    return path;
  };
  // These three must go: two kinds of temporaries in the export folder and one in the print
  // folder.
  const fs::path killed = aged(out_, "Pano.JPG.quillora-k1lled", 3600);
  const fs::path killedExport = aged(out_, ".__tempSavFile-0badf00d", 3600);
  const fs::path killedPrint = aged(printed, "Panorama.pdf.quillora-pr1ntd", 3600);
  // The user's own files are just as old, so their names alone must protect them.
  const fs::path users = aged(out_, "Pano.JPG.backup", 3600);
  const fs::path usersPdf = aged(printed, "Panorama.pdf", 3600);
  const fs::path current = aged(out_, "Pano.TIF.quillora-n0wnow", 0);
  const fs::path currentPrint = aged(printed, "Other.pdf.quillora-n0wnow", 0);
  // RemoveKilledExports takes both folders from the settings, so they must be stored before the
  // call.
  g_setting.SetDefautExportPath(out_.c_str());
  g_setting.SetLastPrintDir(printed.c_str());
  EXPECT_EQ(CSaveFlow::RemoveKilledExports(), 3);
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_FALSE(fs::exists(killedExport));
  EXPECT_FALSE(fs::exists(killedPrint));
  for (const fs::path& kept : {users, usersPdf, current, currentPrint})  // this run's own may be writing
    EXPECT_TRUE(fs::exists(kept)) << kept;
}

TEST_F(SaveFlowTest, MergedBorderAndTextsAndTheirRemoval) {
  _TEXTFONT title, placeholder;
  for (_TEXTFONT* d : {&title, &placeholder}) {
    d->pictureWidth = 400, d->pictureHeight = 200, d->fontSize = 20;
    // Five letters and the terminating zero are 6 units of 2 bytes, which makes 12.
    std::memcpy(d->faceName, u"Arial", 12);
  }
  GetQimTextHandleFromText(&title, u"Lake Bled");
  GetQimTextHandleFromText(&placeholder, u"Type your title here");  // string 0xD5
  // The host hands out pointers to these two local descriptions, so its texts must not be used
  // after this test ends.
  host_.texts = {{&title, 30, 40}, {&placeholder, 0, 0}};

  auto picture = Gradient(400, 200);
  flow_.AddBorderLayIntoPict(picture.get());
  EXPECT_EQ(picture->LayerCount(), 1);  // border off
  host_.borderOn = true;
  flow_.AddBorderLayIntoPict(picture.get());
  ASSERT_EQ(picture->LayerCount(), 2);  // widths 0: empty bands, still a layer
  EXPECT_EQ(picture->GetLayer(2)->GetRect(), (qim::QimRect{0, 0, 400, 200}));

  flow_.AddAllTextLayIntoPict(picture.get());
  ASSERT_EQ(picture->LayerCount(), 3);  // the placeholder is not merged
  // The layer's corner lies at the position given with the text, 30 and 40.
  EXPECT_EQ(picture->GetLayer(3)->GetRect().left, 30);
  EXPECT_EQ(picture->GetLayer(3)->GetRect().top, 40);

  // Takes off the border and the title together and leaves the base layer.
  CSaveFlow::DelBorderTextLayFromPict(picture.get());
  EXPECT_EQ(picture->LayerCount(), 1);
  // The text handles belong to the test. Removing the layers does not free them.
  FreeQimTextHandle(&title);
  FreeQimTextHandle(&placeholder);
}

}  // namespace
