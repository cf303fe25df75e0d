// The print bundle's PDF destination end to end: a 2 x 1 job written to a file, each page
// rendered with pdftoppm and compared with its half of the picture.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/edit/print/print_job.h"
#include "platform/mac/atomic_file.h"
#include "platform/mac/folders.h"
#include "platform/mac/write_errors.h"
#include "private_disk.h"
#include "qim/picture/layer.h"
#include "qim/picture/picture.h"
#include "print_test_support.h"

namespace app::edit::print {
namespace {

using namespace platform::mac;

struct Raster {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// A binary PPM as pdftoppm writes it.
Raster ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  Raster r;
  in >> magic >> r.width >> r.height >> maxValue;
  in.get();
  r.rgb.resize(size_t(r.width) * r.height * 3);
  in.read(reinterpret_cast<char*>(r.rgb.data()), std::streamsize(r.rgb.size()));
  if (magic != "P6" || !in) return {};
  return r;
}

// Smooth in both directions so half-point placement differences stay small.
qim::Picture* GradientPicture(int32_t width, int32_t height) {
  return testing::PaintedPicture(width, height, [&](int32_t x, int32_t y, uint8_t* p) {
    p[0] = uint8_t(255 * y / height);
    p[1] = uint8_t(128 + 127 * std::sin(x / 90.0));
    p[2] = uint8_t(255 * x / width);
  });
}

// Prints `picture` on Letter in landscape to the "PDF file" printer, into the file `pdf`.
void PrintToPdf(CPrintPlugin& printer, const std::string& pdf, qim::Picture* picture, PageLayout layout, int32_t dpi) {
  printer.LoadPlugIn(PRINT_BUNDLE);
  ASSERT_NE(printer.Instance(), nullptr);
  printer.TakePrintInfo();
  printer.pageFormat->paper = *FindPaper("Letter");
  ASSERT_EQ(PMSetOrientation(printer.pageFormat, kPMLandscape, false), kPMNoError);
  PMPrintSession session = printer.Session();
  session->currentPrinter = int32_t(session->printers.size()) - 1;  // "PDF file"
  printer.printSettings->outputFile = pdf;
  testing::RecordingHost host;
  PrintPagePlan plan;
  ASSERT_EQ(RunPrintJob(printer, picture, layout, dpi, host, plan), 1);
}

TEST(PrintPdf, TwoSheetsMatchTheirHalvesOfThePicture) {
  CPrintPlugin printer;
  const std::string folder = FindFolder(FolderKind::TemporaryItems, true);
  // 1512 x 576 pixels at 72 per inch: exactly the two printable areas side by side.
  qim::Picture* picture = GradientPicture(1512, 576);
  ASSERT_NO_FATAL_FAILURE(PrintToPdf(printer, folder + "/two-sheets.pdf", picture, {2, 1}, 72));

  const std::string command = "pdftoppm -r 72 '" + printer.printSettings->outputFile + "' '" + folder + "/sheet'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (int page = 0; page < 2; ++page) {
    const Raster sheet = ReadPpm(folder + "/sheet-" + std::to_string(page + 1) + ".ppm");
    ASSERT_EQ(sheet.width, 792);
    ASSERT_EQ(sheet.height, 612);
    double error = 0;
    int count = 0;
    for (int y = 0; y < 576; ++y)
      for (int x = 0; x < 756; ++x) {
        uint8_t expected[3];
        qim::QimPixelBuffer one;
        one.kind = qim::kPixelBufferDib;
        one.firstRow = expected;
        one.rect = {page * 756 + x, y, page * 756 + x + 1, y + 1};
        one.rowStep = 4;
        ASSERT_TRUE(picture->ReadPixels(one));
        const uint8_t* got = &sheet.rgb[(size_t(y + 18) * sheet.width + size_t(x + 18)) * 3];
        for (int c = 0; c < 3; ++c) error += std::abs(int(got[c]) - int(expected[2 - c]));
        count += 3;
      }
    EXPECT_LT(error / count, 3.0) << "page " << page + 1;
    // The margins stay white.
    EXPECT_EQ(sheet.rgb[0], 255);
  }
  picture->Release();
}

// One colour over the whole picture, as a clear sky is.
qim::Picture* UniformPicture(int32_t width, int32_t height) {
  return testing::PaintedPicture(width, height,
                                 [](int32_t, int32_t, uint8_t* p) { p[0] = 200, p[1] = 150, p[2] = 90; });
}

// The picture is drawn in pieces; a viewer rendering the PDF at any resolution shows no line
// where they meet: every row and column inside the picture's area keeps its colour.
TEST(PrintPdf, UniformPictureShowsNoLineBetweenItsPieces) {
  CPrintPlugin printer;
  const std::string folder = FindFolder(FolderKind::TemporaryItems, true);
  // Drawn small, at 600 per inch: four pixels of a tile are half a point on the sheet.
  qim::Picture* picture = UniformPicture(9000, 1500);
  ASSERT_NO_FATAL_FAILURE(PrintToPdf(printer, folder + "/uniform.pdf", picture, {1, 1}, 600));
  picture->Release();

  for (const int dpi : {30, 100, 150}) {
    const std::string stem = folder + "/uniform-" + std::to_string(dpi);
    const std::string command =
        "pdftoppm -r " + std::to_string(dpi) + " '" + printer.printSettings->outputFile + "' '" + stem + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Raster sheet = ReadPpm(stem + "-1.ppm");
    ASSERT_GT(sheet.width, 0);
    const auto at = [&](int x, int y) { return &sheet.rgb[(size_t(y) * sheet.width + size_t(x)) * 3]; };
    // The picture's area: the pixels that are not the white of the paper.
    int left = sheet.width, top = sheet.height, right = -1, bottom = -1;
    for (int y = 0; y < sheet.height; ++y)
      for (int x = 0; x < sheet.width; ++x)
        if (at(x, y)[0] < 240)
          left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    ASSERT_GT(right - left, 20) << dpi << " dpi";
    // Inside it, away from its own edge, every pixel is the picture's colour.
    int worst = 0, worstX = 0, worstY = 0;
    for (int y = top + 2; y <= bottom - 2; ++y)
      for (int x = left + 2; x <= right - 2; ++x) {
        const uint8_t* p = at(x, y);
        const int off = std::abs(p[0] - 90) + std::abs(p[1] - 150) + std::abs(p[2] - 200);
        if (off > worst) worst = off, worstX = x, worstY = y;
      }
    EXPECT_LE(worst, 6) << "at " << dpi << " dpi, (" << worstX << ", " << worstY << ") in the picture " << left << ".."
                        << right << " x " << top << ".." << bottom;
  }
}

// Pixels no compression makes smaller.
qim::Picture* NoisePicture(int32_t width, int32_t height) {
  uint32_t state = 12345;
  return testing::PaintedPicture(width, height, [&](int32_t, int32_t, uint8_t* p) {
    for (int c = 0; c < 3; ++c) {
      state = state * 1103515245u + 12345u;
      p[c] = uint8_t(state >> 24);
    }
  });
}

// A print to a PDF on a small disk of its own (in a child process): 0 when the job failed,
// told the person `code` for the PDF, and kept the PDF written there before.
int PrintOntoSmallDisk(const std::string& disk, bool readOnly, int32_t code) {
  if (!platform::mac::testing::MountPrivateDisk(disk, 64 << 10)) return 10;
  const std::string pdf = disk + "/pano.pdf";
  std::ofstream(pdf) << "an earlier print";
  if (readOnly && ::mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return 11;
  CPrintPlugin printer;
  printer.LoadPlugIn(PRINT_BUNDLE);
  if (!printer.Instance()) return 12;
  printer.TakePrintInfo();
  PMPrintSession session = printer.Session();
  session->currentPrinter = int32_t(session->printers.size()) - 1;  // "PDF file"
  printer.printSettings->outputFile = pdf;
  qim::Picture* picture = NoisePicture(400, 300);  // 360 KB that do not compress: more than the disk holds
  testing::RecordingHost host;
  PrintPagePlan plan;
  const int32_t printed = RunPrintJob(printer, picture, {2, 1}, 72, host, plan);
  picture->Release();
  if (printed != 0) return 1;
  if (host.Count("write error " + pdf + " " + std::to_string(code)) != 1) return 2;
  if (host.events.back().rfind("write error", 0) != 0) return 3;  // told after the progress window
  std::ifstream kept(pdf);
  std::string text;
  std::getline(kept, text);
  return text == "an earlier print" ? 0 : 4;
}

TEST(PrintPdf, AFullOrReadOnlyDiskIsToldAndKeepsTheEarlierPdf) {
  const std::string disk = FindFolder(FolderKind::TemporaryItems, true) + "/pdf-disk";
  ASSERT_TRUE(MakeFolders(disk));
  if (!platform::mac::testing::PrivateDisksAvailable(disk)) GTEST_SKIP() << "no private mounts here";
  EXPECT_EXIT(std::_Exit(PrintOntoSmallDisk(disk, false, kWriteDiskFull)), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::_Exit(PrintOntoSmallDisk(disk, true, kWriteReadOnlyDisk)), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace app::edit::print
