// The text dialog ("TextDlg.aui"): the user types a text and chooses its font, size, colour,
// bold, italic and alignment, live on the document's active text (the overlay behind the
// dialog shows every change at once). A new text is added to the document when the dialog
// opens. OK keeps the result; Cancel, Escape or closing the window puts the edited text back
// in every attribute, or removes the new one. For the copyright line the text box is hidden
// (its text is edited in the edit step's own box) and the window is shorter.
//
// The text box applies its text after a short timer, not on every key: empty or only line
// breaks shows a single space and OK is disabled; a text that would make too large a layer
// is refused with message 225 and the previous text comes back. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/shell/document/pano_data.h"
#include "app/shell/framework/qim_dialog.h"
#include "qim/button.h"
#include "qim/combo_box.h"
#include "qim/radio.h"
#include "qim/scroll_bar.h"
#include "qim/text_controls.h"

// 1 while a text dialog exists.
extern int32_t g_isShowTextDlg;

class CTextDlg : public CQUVQimDialog {
 public:
  static constexpr int32_t kTextTimer = 5;

  CTextDlg();
  ~CTextDlg() override;

  void SetNewTextFlag(int32_t newText) { newText_ = newText; }
  void SetDefaultColor(uint32_t colour) { defaultColour_ = colour; }
  void SetPictSize(int32_t width, int32_t height) { width_ = width, height_ = height; }
  // The edit step's copyright box, when an existing text is edited.
  void SetCopyrightBox(qim::EditBox* box) { copyrightBox_ = box; }
  // Keys typed over the active text before the dialog opened: they replace its text there.
  void SetTypedText(std::u16string_view typed) { typed_ = typed; }
  // The document edited; the program's by default.
  void SetDocument(CPanoramaData* document) { document_ = document; }

  // 0 after OK, 1 after Cancel (or a dialog that could not be made).
  virtual int32_t ShowDialog(qim::Window* parent);
  virtual void InitUI();
  virtual void UnInitUI();

  void PreCreateWind(CREATESTRUCT& cs) override { cs.windowClass = qim::kWindowClassMovableModal; }
  void RegisterCallBacks() override;
  void DidCreate() override;
  void WillClose() override;
  int32_t ProcessMessage(uint32_t message, uint32_t wparam, intptr_t lparam, int32_t& handled) override;
  void OnOK() override;
  void OnCancel() override;

  // --- handlers ---
  void OnColorProc();
  void OnFontProc();
  void OnSizeProc(int32_t position);
  // Always 1: the caller stops the text box's timer.
  int32_t OnEditProc();
  void OnSelBoldProc();
  void OnSelItalicProc();
  void OnAlignProc(const char* name);

  const _tagTextLayerInfo& GetCurrent() const { return current_; }
  int32_t IsTextValid() const { return textValid_; }
  bool IsCopyright() const { return current_.copyright != 0; }

 private:
  // --- element handlers: the event, then the handler above ---
  int32_t ButnColorProc(qim::Element* element, int32_t code, void* data);
  int32_t CombFontProc(qim::Element* element, int32_t code, void* data);
  int32_t ScrlFontSizeProc(qim::Element* element, int32_t code, void* data);
  // Typing restarts a short timer; the text is applied when it runs out.
  int32_t CedtTextProc(qim::Element* element, int32_t code, void* data);
  int32_t ChckBoldProc(qim::Element* element, int32_t code, void* data);
  int32_t ChckItalicProc(qim::Element* element, int32_t code, void* data);
  int32_t RadgAlignProc(qim::Element* element, int32_t code, void* data);
  int32_t BuildNewTextLayer();
  void BuildCurrTextLayer();
  void InitNewTextParam(_tagTextLayerInfo& layer) const;
  void RefreshUI(const _tagTextLayerInfo& layer);
  // Replaces the document's active text with the record; with `adjust` its alignment anchor
  // is kept.
  void SetTextInfoToPanoData(_tagTextLayerInfo layer, int32_t adjust);
  void ApplyCurrent() { SetTextInfoToPanoData(current_, 1); }
  void DoCancel();
  std::u16string CurrentText() const;
  void SetCurrentText(const std::u16string& text);
  void SetCopyrightBoxText(const std::u16string& text);
  void Warn225();
  bool IsOkEnabled() const;

  CPanoramaData* document_ = nullptr;
  _tagTextLayerInfo current_;
  _tagTextLayerInfo saved_;
  int32_t newText_ = 0;
  int32_t textValid_ = 1;
  uint32_t defaultColour_ = 0;
  int32_t width_ = 480, height_ = 480;
  qim::EditBox* copyrightBox_ = nullptr;
  std::u16string typed_;

  qim::ComboBox* fonts_ = nullptr;
  qim::Slider* size_ = nullptr;
  qim::CheckBox* bold_ = nullptr;
  qim::CheckBox* italic_ = nullptr;
  qim::EditBox* text_ = nullptr;
  qim::RadioGroup* align_ = nullptr;
  qim::Element* ok_ = nullptr;
};
