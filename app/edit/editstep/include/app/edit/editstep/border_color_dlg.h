// The border colour palette: a pop-up from "ColorPanel.aui" opened over the colour swatch,
// with the twelve presets as cells ("colorcell.aui") of the album "albm_standard". A click
// on a cell chooses it; the choice is applied on the album's next timer tick, after the click
// handler has returned, because applying it deletes the pop-up and its album. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "app/shared/geometry_types.h"
#include "qim/album/album.h"
#include "qim/element.h"
#include "qim/panel.h"
#include "qim/window/popup.h"
#include "qim/window/window.h"

class CEditPanel;

// Paints the element (a fill panel) in the 0x00BBGGRR colour: a solid (width + 1) x height
// image of blue, green, red bytes, rows padded to 4 bytes and stored bottom-up. Nothing for an
// element that takes no fill.
void SetPanelColor(qim::Element* element, uint32_t colour);

class CBorderColorDlg {
 public:
  CBorderColorDlg(CEditPanel* owner, int32_t selection);
  virtual ~CBorderColorDlg();
  CBorderColorDlg(const CBorderColorDlg&) = delete;
  CBorderColorDlg& operator=(const CBorderColorDlg&) = delete;

  virtual void EndPopup();
  // Opens the palette at `anchor` (its left-top in window coordinates) over the swatch. 1, or
  // 0 when it cannot be opened.
  virtual int32_t Popup(qim::Window* window, qim::Element* swatch, const SRect32& anchor);
  // The focused cell becomes the choice and is applied; false when no cell has the focus.
  virtual bool OnReturn();
  virtual void InitUI();
  virtual void UnInitUI();
  // Ends the pop-up and hands the choice to the owner, which deletes this object.
  virtual void OnOK();

  int32_t GetSelection() const { return selection_; }
  qim::Panel* GetRoot() const { return root_; }
  qim::Album* GetAlbum() const { return album_.get(); }

  static int32_t AlbumCBK(qim::Element* element, int32_t code, void* data, void* user);

 private:
  CEditPanel* owner_;
  std::vector<uint32_t> colours_;
  int32_t selection_;
  qim::Panel* root_ = nullptr;  // the pop-up's, borrowed
  qim::Ref<qim::Album> album_;
  qim::PopupSurface* surface_ = nullptr;
};
