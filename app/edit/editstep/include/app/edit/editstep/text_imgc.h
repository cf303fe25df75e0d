// The document's texts over a picture: a transparent image control laid over the picture's
// control holds one layer per shown text, rendered at the view's zoom and placed at the view
// position of the text's origin. In the edit step the user picks a text with a click (the
// one drawn on top wins; a layer's outermost pixel ring does not count), drags it (at least
// 30 pixels of it, or all of a smaller text, stay inside on the right and at the bottom; the
// origin never leaves the picture on the left or at the top), and a frame follows the active
// text. The moved text is rendered anew once per timer tick, not on every move.
//
// Layers are tied to their texts by a table of their own: the print preview leaves out texts
// still holding the placeholder title (string 213), so a layer's position need not be its
// text's index plus one. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "app/shell/document/pano_data.h"
#include "app/stitchui/view/base_imgc.h"
#include "app/stitchui/view/panel_crop.h"

class CTextImgc : public CPanoDataObserver, public CBaseImgc {
 public:
  static constexpr int32_t kKeepInside = 30;
  static constexpr int32_t kDefaultPictureWidth = 1024, kDefaultPictureHeight = 768;

  CTextImgc() = default;
  ~CTextImgc() override;

  // --- document notifications ---
  void OnTextAdd() override;
  void OnTextDel() override;
  void OnTextMod() override;
  void OnTextOrgMod() override;
  void OnTextActiveMod() override;

  // --- mouse, in the overlay's view pixels (`point` carries a _QIMPOINT*) ---
  int32_t OnLButtonDown(unsigned int flags, long point) override;
  int32_t OnLButtonUp(unsigned int flags, long point) override;
  int32_t OnMouseMove(unsigned int flags, long point) override;
  // The layer position under the point (layers shrunk by one pixel), 0 for none.
  int32_t HitTest(_QIMPOINT point) override;
  int32_t IsCaptured() const;

  // --- set-up ---
  void SetImgc(qim::ImageControl* control) override;
  int32_t SetOrg(_QIMPOINT origin) override;
  int32_t SetZoom(int32_t numerator, int32_t denominator) override;
  void OnImgcSizeChanged();
  // Only the edit step shows the frame around the active text.
  void EnableFrame(int32_t on) { frameEnabled_ = on; }

  // --- layers ---
  // full: every layer made anew (texts that are placeholders left out unless `keep`);
  // otherwise each layer rendered again for its own text.
  void ReBuildAll(int32_t full, int32_t keep);
  // The layer of document text `text` (0-based) made and inserted in list order.
  void NewLayer(int32_t text, int32_t keep);
  void DeleteLayer(int32_t text);
  void ReBuildLayer(int32_t text);
  // 1 when the overlay picture was resized to what the view shows of the main picture.
  int32_t ResetPictSize();

  // The overlay layer position showing document text `text`, 0 when none does.
  int32_t PositionOfText(int32_t text) const;
  // The document text shown at layer position `position`, -1 for none.
  int32_t TextAtPosition(int32_t position) const;
  int32_t IsFrameShown() const { return frameShown_; }
  CPanelCrop& GetFrame() { return frame_; }

 private:
  static int32_t QimImageProc(qim::Element* element, int32_t code, void* data, void* user);
  CPanoramaData* Document() const { return static_cast<CPanoramaData*>(GetSubject()); }
  qim::Picture* OverlayPicture() const;
  qim::Layer* CreateLayer(int32_t text, int32_t keep);
  void BeginCrop();
  void ShowActiveTextBorder();
  void EndCrop();
  void Refresh();

  _QIMPOINT dragStartOrigin_{};
  _QIMPOINT downPoint_{};
  int32_t captured_ = 0;
  CPanelCrop frame_;
  int32_t frameShown_ = 0;
  int32_t frameEnabled_ = 0;
  // Position p (1-based) of the overlay picture shows document text shown_[p - 1].
  std::vector<int32_t> shown_;
};
