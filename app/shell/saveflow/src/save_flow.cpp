/*
 * Takes a picture from the export dialog to a written file. SavePanorama runs SavePanoStep1, which
 * leaves the confirmed choices in m_saveParam, and then SavePanoStep2, which flattens the picture
 * and passes the result to the host's viewer writers or to the image writer. During an image
 * export the two static callbacks share one file-wide cancel flag, so two exports must not
 * overlap. The border and text methods stand apart from these stages: they stack layers above
 * layer 1, and DelBorderTextLayFromPict takes them off again.
 */
#include "app/shell/saveflow/save_flow.h"

#include <cstring>
#include <ctime>
#include <filesystem>

#include "app/shell/framework/platform_tools.h"
#include "app/shell/framework/pop_state.h"
#include "app/shell/framework/progress_dialog.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/imagefiles/image_files.h"
#include "app/shell/layers/layer_builders.h"
#include "app/shell/layers/text_handles.h"
#include "app/shell/pictures/dib_picture.h"
#include "app/shell/pictures/picture_ops.h"
#include "app/shell/settings/setting.h"
#include "app/shell/settings/window_shims.h"
#include "platform/mac/leftovers.h"
#include "qim/picture/property_ids.h"
#include "qim/window/application.h"

namespace {

constexpr int32_t kStringSaving = 0x26;
constexpr int32_t kStringReady = 0x11;
constexpr int32_t kStringTitlePlaceholder = 0xD5;
constexpr unsigned long kBusyCursor = 7;
constexpr int32_t kSmoothResample = 2;
// The image writer's result after a cancel. SavePanoStep2 does not report it as a failure.
constexpr int32_t kWriterCancelled = -30;

// Cleared when an image export starts, set by a cancel in the progress window.
bool g_exportCancelled = false;

}  // namespace

int CSaveFlow::RemoveKilledExports() {
  const std::time_t started = platform::mac::ProgramStartTime();
  char folder[sizeof tagSaveParam::folder] = {};
  g_setting.GetDefautExportPath(folder, sizeof folder);
  // An empty folder name means there is nothing to search. Otherwise two kinds of temporaries are
  // removed, those of the file writer and those of the export.
  int removed =
      *folder ? platform::mac::RemoveWriteTemporaries(folder, started) + RemoveExportTemporaries(folder, started) : 0;
  char printed[sizeof tagSaveParam::folder] = {};
  // When both settings hold the same folder, it was searched above and is not searched again.
  if (g_setting.GetLastPrintDir(printed, sizeof printed) && std::strcmp(printed, folder) != 0)
    removed += platform::mac::RemoveWriteTemporaries(printed, started);
  return removed;
}

bool CSaveFlow::OffersWebFormats(int32_t width, int32_t height) {
  // The division drops the remainder: width 71 gives 2 and is refused, while 72 gives 3 and passes
  // if the height is 64 to 72.
  return !(width < height || width / 24 < 3 || height < 64);
}

int32_t CSaveFlow::SavePanorama(qim::Picture* picture) {
  if (!picture) return 0;
  // The dialog's flag has the opposite sense: 1 means that the web formats do not fit.
  const int32_t noWebFormats = OffersWebFormats(picture->Width(), picture->Height()) ? 0 : 1;
  return SavePanoStep1(noWebFormats, picture) ? SavePanoStep2(picture) : 0;
}

int32_t CSaveFlow::SavePanoStep1(int32_t noWebFormats, qim::Picture* picture) {
  // The dialog works on a local copy, so a cancel leaves m_saveParam untouched.
  tagSaveParam parameters;
  g_setting.GetDefautExportPath(parameters.folder, sizeof parameters.folder);
  parameters.format = int32_t(g_setting.GetLastExportType());
  parameters.quality = int32_t(g_setting.GetLastExportQuality());
  Mac_ChangePopState(1);
  const int32_t answer = host_.ShowExportDialog(noWebFormats, picture, &parameters);
  // Reset before the answer is looked at, so that a cancel passes here too.
  Mac_ChangePopState(0);
  if (answer != 0) return 0;
  // Ends both buffers by force, since they are read as zero-terminated strings from here on.
  parameters.folder[sizeof parameters.folder - 1] = 0;
  parameters.name[std::size(parameters.name) - 1] = 0;
  g_setting.SetDefautExportPath(parameters.folder);
  g_setting.SetLastExportType(parameters.format);
  g_setting.SetLastExportQuality(parameters.quality);
  m_saveParam = parameters;
  return 1;
}

int32_t CSaveFlow::SavePanoStep2(qim::Picture* picture) {
  if (!picture) return 0;
  // The flattened layer belongs to this method until Layer2Pic takes it over. If that fails, it
  // must be released here.
  qim::Layer* flat = picture->Flatten();
  if (!flat) return 0;
  qim::Ref<qim::Picture> output(Layer2Pic(flat));
  if (!output) {
    flat->Release();
    return 0;
  }
  if (m_saveParam.resize) {
    // A failed resample keeps the picture as it is.
    if (qim::Picture* resampled = ResamplePic(output.get(), m_saveParam.width, m_saveParam.height, kSmoothResample))
      output = qim::Ref<qim::Picture>(resampled);
  }
  qim::Window* main = host_.MainWindow();
  // Escape pressed since OK (while the picture was flattened) counts: the status line's redraw
  // below lets the next event through.
  const bool cancelledEarly = qim::Application::Get().CheckUserCancel();
  host_.ShowStatus(kStringSaving);
  Zov_SetOSCursor(kBusyCursor, main);

  tagExportInfo target;
  target.folder = m_saveParam.folder;
  target.name = m_saveParam.name;
  int32_t result = 0;
  int32_t failure = 0;  // an image file's write error, told once the window is back
  std::string written;
  // Values other than the three viewer formats go to the image writer. A viewer that fails leaves
  // failure at 0, so only the Ready status follows from here.
  switch (m_saveParam.format) {
    case kExportQuickTimeVr:
    case kExportJavaViewer:
    case kExportFlashViewer:
      result = host_.ExportViewer(m_saveParam.format, output.get(), SaveTarget{target.folder, target.name});
      break;
    default: {
      const std::u16string text = ResString(kStringSaving);
      ShowProgress(text.c_str(), main, 1);
      // The flag still holds the outcome of the export before, so it must be set anew here.
      // Starting from cancelledEarly instead of false keeps an Escape that was already taken from
      // the queue.
      g_exportCancelled = cancelledEarly;
      const qim::JpegParam jpeg{0, m_saveParam.quality};
      AttachDpiInfo(output.get());
      // Only JPEG gets a quality. The writer's 0 for success becomes 1 here, as callers expect
      // non-zero when written.
      const int32_t code =
          ExportThroughTemporary(output.get(), target, m_saveParam.format == kExportJpeg ? &jpeg : nullptr, 0, 100,
                                 &CSaveFlow::ShowProgressFunc, &CSaveFlow::AbortProc, nullptr, &written);
      result = code == 0 ? 1 : 0;
      SetProgress(text.c_str(), 100);
      HideProgress();
      if (code != kWriterCancelled) failure = code;
      break;
    }
  }
  // Runs after success and failure alike, before any failure is told. A host without a main window
  // returns null.
  if (main && main->Exists()) {
    main->Activate(true);
    Mac_SendMouseEventToWindow(main);
    if (qim::Panel* root = main->GetRoot()) root->Enable(true);
  }
  // Ready is shown only when nothing was written, as it would replace the message telling where
  // the file went.
  if (result) {
    host_.ShowSavedTo((std::filesystem::path(target.folder) / std::filesystem::path(target.name)).string());
  } else {
    host_.ShowStatus(kStringReady);
    if (failure != 0) host_.ShowWriteFailed(written, failure);
  }
  return result;
}

void CSaveFlow::AttachDpiInfo(qim::Picture* picture) {
  if (!picture) return;
  // A resolution is stored as numerator and denominator, so 300 pixels per inch is {300, 1}.
  const int32_t x[2] = {host_.DpiX(), 1};
  const int32_t y[2] = {host_.DpiY(), 1};
  const int16_t inches = 2;
  picture->SetProperty(qim::kPropXResolution, x, sizeof x);
  picture->SetProperty(qim::kPropYResolution, y, sizeof y);
  picture->SetProperty(qim::kPropResolutionUnit, &inches, sizeof inches);
}

// Sets the flag but does not clear it, so a cancel holds until the next image export starts.
// AbortProc hands it to the writer.
void CSaveFlow::ShowProgressFunc(long percent, void* /*data*/) {
  // Escape or Command-period waiting in the queue stops the export as the Cancel button does;
  // it is looked at before the progress window takes the next event.
  if (qim::Application::Get().CheckUserCancel() || ::SetProgress(nullptr, int32_t(percent))) g_exportCancelled = true;
}

bool CSaveFlow::AbortProc(void* /*data*/) {
  return g_exportCancelled;
}

void CSaveFlow::AddBorderLayIntoPict(qim::Picture* picture) {
  int32_t l = 0, t = 0, r = 0, b = 0;
  uint32_t colour = 0;
  if (!picture || !host_.GetBorder(l, t, r, b, colour)) return;
  const int32_t w = picture->Width(), h = picture->Height();
  // The four bands are top, bottom, left and right. In a picture 200 high, a bottom width of 10
  // gives a band from y 190 to 200.
  qim::Layer* border =
      CreateBorderLayer({0, 0, w, h}, {0, 0, w, t}, {0, h - b, w, h}, {0, 0, l, h}, {w - r, 0, w, h}, colour);
  // The picture owns the layer once it is inserted. If the insert fails, it is still ours to
  // release.
  if (border && !picture->InsertLayer(picture->LayerCount() + 1, border)) border->Release();
}

void CSaveFlow::AddAllTextLayIntoPict(qim::Picture* picture) {
  if (!picture) return;
  const std::u16string placeholder = ResString(kStringTitlePlaceholder);
  for (const DocumentText& text : host_.Texts()) {
    if (!text.description) continue;
    char16_t buffer[1024] = {};
    GetTextFromQimTextHandle(text.description->textHandle, buffer, 1024);
    // A text still equal to the placeholder was not filled in by the user and must not appear in
    // the saved picture.
    if (placeholder == buffer) continue;
    qim::Layer* layer = CreateTextLayer(text.description, 1.0);
    if (!layer) continue;
    // Moves the layer from where it was built to the text's place in the document.
    layer->SetRect(layer->GetRect().Offset(text.x, text.y));
    if (!picture->InsertLayer(picture->LayerCount() + 1, layer)) layer->Release();
  }
}

void CSaveFlow::DelBorderTextLayFromPict(qim::Picture* picture) {
  if (!picture) return;
  while (picture->LayerCount() > 1) {
    // Layers above a removed one move down, so position 2 is the next to go until the base is
    // left. A removed layer passes to the caller, who releases it.
    if (qim::Layer* layer = picture->RemoveLayer(2, nullptr)) layer->Release();
  }
}
