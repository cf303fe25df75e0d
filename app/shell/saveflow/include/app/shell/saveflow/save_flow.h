// Saving the panorama: the export dialog with the remembered folder, format and quality
// (stage 1), then the flattened, optionally resampled picture written in the chosen format
// (stage 2); and the document's border and texts merged into a picture as layers before it
// is saved, printed or ordered, and taken out again. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/text/text_font.h"
#include "qim/picture/picture.h"
#include "qim/window/window.h"

// Export formats of the dialog.
enum ExportFormat : int32_t {
  kExportJpeg = 0,
  kExportTiff = 1,
  kExportBmp = 2,
  kExportTga = 3,
  kExportQuickTimeVr = 4,
  kExportJavaViewer = 5,
  kExportFlashViewer = 6,
};

// The choices of the export dialog. Kept in memory only: no byte layout is promised.
struct tagSaveParam {
  int32_t width = 0;
  int32_t height = 0;
  char folder[1024] = {};    // UTF-8, zero-terminated
  char16_t name[1024] = {};  // with the extension, zero-terminated
  int32_t format = kExportJpeg;
  int32_t quality = 100;  // JPEG: 100, 90, 80, 75 or 70
  int32_t resize = 0;     // width and height were changed: resample before writing
  int32_t reserved = 0;
};

// Where the flow writes a movie or web viewer: the folder and the file name.
struct SaveTarget {
  std::string folder;
  std::u16string name;
};

// One text of the document: its description and where its layer goes in the picture.
struct DocumentText {
  const _TEXTFONT* description = nullptr;
  int32_t x = 0, y = 0;
};

// What the flow needs of the main window, the export dialog and the panorama document.
class SaveFlowHost {
 public:
  virtual ~SaveFlowHost() = default;
  virtual qim::Window* MainWindow() = 0;
  // The export dialog: 0 when the user confirmed (the parameters then hold the choices).
  virtual int32_t ShowExportDialog(int32_t noWebFormats, qim::Picture* picture, tagSaveParam* parameters) = 0;
  // Movie and web viewer writers (formats 4 to 6); non-zero when written.
  virtual int32_t ExportViewer(int32_t format, qim::Picture* picture, const SaveTarget& target) = 0;
  // Shows a string resource in the status bar at once.
  virtual void ShowStatus(int32_t stringId) = 0;
  // Tells in the status bar where the file was written (full path, UTF-8).
  virtual void ShowSavedTo(const std::string& path) = 0;
  // Tells the person that the picture could not be written to `path` (UTF-8) and why (a write
  // error code of platform/mac/write_errors.h, or the writer's own).
  virtual void ShowWriteFailed(const std::string& path, int32_t errorCode) = 0;
  // The document's output resolution, pixels per inch.
  virtual int32_t DpiX() = 0;
  virtual int32_t DpiY() = 0;
  // The border: false when it is off; widths in pixels, colour 0x00RRGGBB.
  virtual bool GetBorder(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom, uint32_t& colour) = 0;
  // The document's texts in list order; empty without a document.
  virtual std::vector<DocumentText> Texts() = 0;
};

class CSaveFlow {
 public:
  explicit CSaveFlow(SaveFlowHost& host) : host_(host) {}

  // Removes what exports and prints to PDF killed before their last step left in the
  // remembered export folder and the folder of the last PDF: the writer's temporaries older
  // than this program. The program's start calls it; the count.
  static int RemoveKilledExports();

  // Both stages; non-zero when written. 0 for a null picture or a cancelled dialog.
  int32_t SavePanorama(qim::Picture* picture);
  // The export dialog over the main window; 1 when confirmed (preferences and m_saveParam
  // updated), else 0 with both left alone.
  int32_t SavePanoStep1(int32_t noWebFormats, qim::Picture* picture);
  // Writes the picture as m_saveParam says; the writer's result. A failed image file, other than
  // a cancel, is told with its path and reason. The caller's picture is neither changed nor
  // released.
  int32_t SavePanoStep2(qim::Picture* picture);
  // The document's resolution as the picture's properties.
  void AttachDpiInfo(qim::Picture* picture);
  // Whether the web viewer formats fit a picture of that size.
  static bool OffersWebFormats(int32_t width, int32_t height);

  // The image writer's callbacks: progress into the progress window, and the cancel flag.
  static void ShowProgressFunc(long percent, void* data);
  static bool AbortProc(void* data);

  void AddBorderLayIntoPict(qim::Picture* picture);
  void AddAllTextLayIntoPict(qim::Picture* picture);
  // Releases every layer but the base one.
  static void DelBorderTextLayFromPict(qim::Picture* picture);

  tagSaveParam m_saveParam;

 private:
  SaveFlowHost& host_;
};
