// The image control (kind "imgc"): shows a picture at a zoom, scrolled to an origin, inside
// its inner area "Imgc_Preview" (the control's client area, i.e. its size less its margins).
//
// Coordinates. "Control" (view) coordinates are relative to the control's top-left. The
// picture is drawn at the displayed size (picture size x zoom); when that is smaller than the
// view it is centred, otherwise the origin says which displayed pixel lies at the view's
// top-left. Conversions use the program's rounding: add one half, truncate toward zero (so
// -0.7 becomes 0); a point converted there and back may move by one pixel.
//   picture -> view: x' = trunc(x * num / den + 0.5) - origin.x + offset.x
//   view -> picture: x' = trunc((x - offset.x + origin.x) * den / num + 0.5)
// where offset is the top-left of the displayed picture (client margin plus centring).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qim/imgc/tools.h"
#include "qim/panel.h"

namespace qim {

class Picture;  // qim/picture/picture.h

inline constexpr Kind kKindImageControl = FourCC("imgc");
inline constexpr char kImgcPreviewName[] = "Imgc_Preview";

// Messages to the control's handler. Mouse messages carry the input's control-relative
// Point as data and word 0; the view-changed message carries null.
enum ImgcMessage : int32_t {
  kImgcMsgMouseDown = 0x2005,
  kImgcMsgMouseMove = 0x2006,
  kImgcMsgMouseUp = 0x2007,
  kImgcMsgViewChanged = 0x3000,  // zoom or origin changed
};

// Set-up options the view panels set (QIM_IMGC_SET_MODE_4 / _30 / _40). Nothing draws by them
// yet; they are stored so GetOption gives back what a panel set.
enum ImgcOption : int32_t {
  kImgcOption4 = 4,
  kImgcOption30 = 30,
  kImgcOption40 = 40,
};

struct ZoomDiv {
  int32_t numerator = 1;
  int32_t denominator = 1;
  friend bool operator==(const ZoomDiv&, const ZoomDiv&) = default;
};

// QIM_IMGC_GET_ZOOM_RANGE: fit mode, and the zoom fitting would give now.
struct ZoomRange {
  int32_t fitMode = 0;
  ZoomDiv fitZoom;
};

// QIM_IMGC_GET_VIEW_RECT: where the displayed picture starts in the control and how much of
// the view it covers.
struct ViewRect {
  int32_t left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const ViewRect&, const ViewRect&) = default;
};

class ImageControl;
using ImageControlHandler = int32_t (*)(ImageControl* control, int32_t message, int32_t word, void* data, void* user);

class ImageControl : public Panel {
 public:
  ImageControl();
  ImageControl* Copy() const override;

  // --- picture ---
  // QIM_IMGC_SET_PICTURE: takes a reference of its own (null shows nothing); fit mode refits.
  void SetPicture(Picture* picture);
  Picture* GetPicture() const { return picture_; }  // QIM_IMGC_GET_PICTURE (borrowed)
  Size GetPictureSize() const { return pictureSize_; }

  // --- zoom and scrolling ---
  // QIM_IMGC_FIT: on fits the picture into the view now and whenever it or the view changes.
  void Fit(bool on);
  bool IsFitMode() const { return fit_; }
  ZoomRange GetZoomRange() const;
  ZoomDiv GetZoomDiv() const { return zoom_; }  // (100,1) QIM_IMGC_GET_ZOOM_DIV
  Size GetZoomRatio() const;                    // (100,25) displayed picture size
  Point GetOrigin() const { return origin_; }   // (100,11) QIM_IMGC_GET_ORIGIN
  // QIM_IMGC_SET_ORIGIN: clamped to [0, displayed - view] on each axis.
  void SetViewOrigin(Point origin);
  ViewRect GetViewRect() const;  // QIM_IMGC_GET_VIEW_RECT
  // The inner area in control coordinates.
  Rect GetPreviewRect() const;

  // (100,38) QIM_IMGC_VIEW_TO_PICT and (100,39) QIM_IMGC_PICT_TO_VIEW, in place.
  void ViewToPict(Point& point) const;
  void ViewToPict(Rect& rect) const;
  void PictToView(Point& point) const;
  void PictToView(Rect& rect) const;

  void Refresh(bool now = true);  // QIM_IMGC_REFRESH

  // --- tools ---
  // QIM_IMGC_SET_TOOLS: takes a reference; the active tool is cleared.
  void SetTools(ToolList* tools);
  ToolList* GetTools() const { return tools_.get(); }
  // QIM_IMGC_SET_TOOL: false (nothing changes) when the list has no tool of that kind.
  bool SetTool(int32_t kind);
  int32_t GetTool() const { return activeTool_; }  // (100,21) QIM_IMGC_GET_TOOL, 0 for none
  // QIM_IMGC_APPLY_TOOL: the tool must be in the list. Zoom sets the zoom (fit off) keeping
  // the picture point under the view's centre; rotation turns the picture counter-clockwise
  // about its centre (the canvas grows to hold it); brightness changes the picture's pixels.
  // False for a missing tool, a bad record (a zoom of 0) or a failed picture operation.
  bool ApplyTool(int32_t kind, const void* record);
  bool ApplyZoom(const ZoomToolRecord& record) { return ApplyTool(kToolZoom, &record); }
  bool ApplyRotate(const RotateToolRecord& record) { return ApplyTool(kToolRotate, &record); }
  bool ApplyBrightness(const BrightnessToolRecord& record) { return ApplyTool(kToolBrightness, &record); }
  // QIM_IMGC_PREVIEW_TOOL: only the brightness tool previews; the picture is left as it is and
  // the view shows it adjusted until ResetTool.
  bool PreviewTool(int32_t kind, const void* record);
  void ResetTool();  // QIM_IMGC_RESET_TOOL
  bool HasPreview() const { return previewing_; }
  const BrightnessToolRecord& GetPreview() const { return preview_; }

  // --- handler, options, overlay ---
  void SetHandler(ImageControlHandler handler, void* user);  // QIM_IMGC_SET_CALLBACK
  void SetOption(int32_t option, int32_t value);             // QIM_IMGC_SET_MODE_n
  int32_t GetOption(int32_t option) const;
  void SetHeap(void* heap) { heap_ = heap; }  // QIM_IMGC_SET_HEAP
  void* GetHeap() const { return heap_; }
  // QIM_IMGC_ATTACH(transparent, inputFree): an overlay draws only its picture's layers and
  // lets every mouse input fall through to what lies below.
  void Attach(bool transparent, bool inputFree);
  bool IsTransparent() const { return transparent_; }
  // What the view shows where the picture does not reach, as 0xRRGGBB: the theme's picture
  // background (none set) unless the layout says otherwise (<imagecontrol background="RRGGBB">,
  // e.g. white paper behind a print preview).
  void SetBackground(uint32_t rgb) { background_ = rgb & 0xFFFFFFu; }
  std::optional<uint32_t> GetBackground() const { return background_; }
  bool IsInputFree() const { return inputFree_; }
  // Makes this overlay take `base`'s zoom and origin now and on every change (null stops).
  void FollowView(ImageControl* base);
  ImageControl* GetFollowed() const { return followed_; }

  // Hit testing skips input-free overlays.
  Element* HitTest(Point windowPoint) override;

  // The view (the inner area) as tightly packed B,G,R rows: the background where no picture
  // lies, the picture sampled at the zoom (nearest pixel) with any preview applied. This is
  // what a renderer draws for the control.
  void RenderView(std::vector<uint8_t>& bgr, Size& size) const;

 protected:
  ImageControl(const ImageControl& other);
  ~ImageControl() override;
  int32_t OnInput(int32_t kind, Point local) override;
  void OnGeometryChanged() override;

 private:
  Point DisplayOffset() const;
  Size ViewSize() const;
  ZoomDiv FitZoom() const;
  // Sets zoom and origin (origin clamped) and reports a change once.
  void SetView(ZoomDiv zoom, Point origin);
  void Notify3000();
  int32_t CallHandler(int32_t message, void* data);
  void MakePreviewArea();
  void Unfollow();

  Picture* picture_ = nullptr;
  Size pictureSize_{};
  bool fit_ = false;
  ZoomDiv zoom_{};
  Point origin_{};
  Ref<ToolList> tools_;
  int32_t activeTool_ = 0;
  bool previewing_ = false;
  BrightnessToolRecord preview_{};
  ImageControlHandler handler_ = nullptr;
  void* handlerUser_ = nullptr;
  int32_t options_[3] = {0, 0, 0};
  std::optional<uint32_t> background_;
  void* heap_ = nullptr;
  bool transparent_ = false;
  bool inputFree_ = false;
  ImageControl* followed_ = nullptr;
  std::vector<ImageControl*> followers_;
  Element* previewArea_ = nullptr;
  // Hand-tool drag.
  bool panning_ = false;
  Point panPress_{};
  Point panOrigin_{};
};

// Registers "imgc", "tlst" and the tool kinds as object kinds and <imagecontrol> as a layout
// tag (attribute "margins"). Safe to call more than once.
void RegisterImageControlKinds();

}  // namespace qim
