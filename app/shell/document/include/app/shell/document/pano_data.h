// The document of the current panorama's decorations: title texts, border and a picture slot.
// Mutators record what changed as bits of a change mask; observers hear every change since
// the last notification in one Update, with the handlers run in the order of the bits below.
// Border mutators only record; the caller notifies once after changing several values.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "app/shell/text/text_font.h"
#include "qim/geometry.h"
#include "qim/picture/picture.h"

// One text layer: its description (the document owns the text handle of its own copies), its
// origin in picture pixels and the copyright mark (non-zero on the copyright line only).
struct _tagTextLayerInfo {
  _TEXTFONT font;
  int32_t x = 0, y = 0;
  int32_t copyright = 0;
};

enum PanoDataChange : uint32_t {
  PDC_PICT = 0x1,
  PDC_TEXTADD = 0x2,
  PDC_TEXTDEL = 0x4,
  PDC_TEXTMOD = 0x8,
  PDC_TEXTORG = 0x10,
  PDC_TEXTACTIVE = 0x20,
  PDC_BORDERENABLE = 0x1000,
  PDC_BORDERCOLOR = 0x2000,
  PDC_BORDERWIDTH = 0x4000,
};

class CObserveSubject;

class CObserver {
 public:
  virtual ~CObserver() = default;
  // Attach to / detach from the subject; nothing for null.
  virtual void SetObserveSubject(CObserveSubject* subject);
  virtual void StopObserveSubject(CObserveSubject* subject);
  virtual void Update(CObserveSubject* subject) = 0;
};

class CObserveSubject {
 public:
  virtual ~CObserveSubject() = default;
  // Appends the observer and updates it at once, so it hears the pending changes.
  virtual void Attach(CObserver* observer);
  // Removes every occurrence.
  virtual void Detach(CObserver* observer);
  virtual void Notify();

 private:
  std::vector<CObserver*> observers_;
};

class CPanoDataObserver : public CObserver {
 public:
  void Update(CObserveSubject* subject) override;
  CObserveSubject* GetSubject() const { return subject_; }

  virtual void OnPictChange() {}
  virtual void OnTextAdd() {}
  virtual void OnTextDel() {}
  virtual void OnTextMod() {}
  virtual void OnTextOrgMod() {}
  virtual void OnTextActiveMod() {}
  virtual void OnBorderEnable() {}
  virtual void OnBorderColorMod() {}

 private:
  CObserveSubject* subject_ = nullptr;
};

class CPanoramaData : public CObserveSubject {
 public:
  CPanoramaData() = default;
  ~CPanoramaData() override;
  CPanoramaData(const CPanoramaData&) = delete;
  CPanoramaData& operator=(const CPanoramaData&) = delete;

  // Notifies the observers, then clears the change mask.
  void Notify() override;

  // Takes over the caller's reference. Records only.
  int32_t SetPanoPict(qim::Picture* picture);
  qim::Picture* GetPanoPict() const { return m_pPict.get(); }
  // Text operations copy the record with a text handle of the document's own; 0 when the
  // index is out of range, the record is null or its text cannot be read or copied.
  int32_t AddText(const _tagTextLayerInfo& layer);
  int32_t DelText(int32_t i);
  int32_t ModifyText(const _tagTextLayerInfo* layer, int32_t i);
  // 0 without notifying when the origin is unchanged.
  int32_t ModifyTextOrg(int32_t i, qim::Point origin);
  int32_t SetLastOpTextLayer(int32_t i);
  int32_t GetLastOpTextLayer() const { return m_nLastOpText; }
  const _tagTextLayerInfo* GetTextLayerInfo(int32_t i) const;
  int32_t GetTextCount() const { return int32_t(m_vecTextLayer.size()); }

  int32_t EnableBorder(int32_t on);
  int32_t SetBorderColor(uint32_t colour);
  int32_t SetBorderWidth(const qim::Rect& widths);
  int32_t IsBorderEnabled() const { return m_bBorder; }
  uint32_t GetBorderColor() const { return m_crBorder; }
  qim::Rect GetBorderWidth() const { return m_rcBorder; }

  uint32_t GetChange() const { return m_nChange; }

 private:
  bool InRange(int32_t i) const { return i >= 0 && i < GetTextCount(); }

  qim::Ref<qim::Picture> m_pPict;
  std::vector<_tagTextLayerInfo*> m_vecTextLayer;
  uint32_t m_nChange = 0;
  int32_t m_nLastOpText = -1;
  int32_t m_bBorder = 0;
  uint32_t m_crBorder = 0;
  qim::Rect m_rcBorder{};
};
