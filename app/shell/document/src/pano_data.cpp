/*
 * Holds the text layers, border values and picture of a panorama and tells observers what changed.
 * A mutator alters the state and sets its bit in m_nChange; the text edits then call Notify, which
 * updates each observer and clears the mask. The setters for picture, border and active index
 * leave their bits waiting for the next Notify. Layers are raw pointers owned by the document:
 * CopyLayer makes them and FreeLayer releases them with their text handle.
 */
#include "app/shell/document/pano_data.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Counts UTF-16 units without the zero: a text of 300 units is cut to 256 and stored in (256 + 1)
// * 2 = 514 bytes.
constexpr size_t kMaxTextChars = 256;

// A copy of the record whose text handle is the copy's own; null when the text cannot be read
// or copied.
std::unique_ptr<_tagTextLayerInfo> CopyLayer(const _tagTextLayerInfo& layer) {
  auto copy = std::make_unique<_tagTextLayerInfo>(layer);
  // The record copy also took over the source's handle value. Clearing it keeps two records from
  // ever sharing one handle.
  copy->font.textHandle = nullptr;
  copy->font.textLength = 0;
  std::u16string text;
  if (layer.font.textHandle) {
    if (!ReadTextFontText(&layer.font, text)) return nullptr;
    if (text.size() > kMaxTextChars) text.resize(kMaxTextChars);
  }
  // A layer without a handle gets a block too, holding just the zero, so every stored layer has a
  // handle of its own.
  platform::mac::Handle handle = platform::mac::NewHandle((text.size() + 1) * sizeof(char16_t));
  if (!handle) return nullptr;
  // The block may move while unlocked, so the pointer is used only between HLock and HUnlock.
  char* bytes = platform::mac::HLock(handle);
  if (!bytes) {
    platform::mac::DisposeHandle(handle);
    return nullptr;
  }
  std::memcpy(bytes, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  platform::mac::HUnlock(handle);
  copy->font.textHandle = handle;
  copy->font.textLength = int32_t(text.size());
  return copy;
}

void FreeLayer(_tagTextLayerInfo* layer) {
  if (!layer) return;
  // The handle is read from the record, so it must be disposed of before the record is deleted.
  platform::mac::DisposeHandle(layer->font.textHandle);
  delete layer;
}

}  // namespace

// --- observers ---

void CObserver::SetObserveSubject(CObserveSubject* subject) {
  if (subject) subject->Attach(this);
}

void CObserver::StopObserveSubject(CObserveSubject* subject) {
  if (subject) subject->Detach(this);
}

void CObserveSubject::Attach(CObserver* observer) {
  if (!observer) return;
  // Duplicates are kept: an observer attached twice is updated twice per Notify. The mask is not
  // cleared here, so pending bits heard now are heard again at the next Notify.
  observers_.push_back(observer);
  observer->Update(this);
}

void CObserveSubject::Detach(CObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void CObserveSubject::Notify() {
  // An observer may detach itself while it is updated: walk a copy.
  const std::vector<CObserver*> observers = observers_;
  // An observer detached during this walk is still in the copy and may yet be updated, so it has
  // to stay alive until the walk ends.
  for (CObserver* observer : observers) observer->Update(this);
}

void CPanoDataObserver::Update(CObserveSubject* subject) {
  if (!subject) return;
  subject_ = subject;
  // The cast is unchecked: this observer may only be attached to a CPanoramaData. The mask is read
  // once, so a bit set by a handler does not start another handler in this pass.
  const uint32_t change = static_cast<CPanoramaData*>(subject)->GetChange();
  if (change & PDC_PICT) OnPictChange();
  if (change & PDC_TEXTADD) OnTextAdd();
  if (change & PDC_TEXTDEL) OnTextDel();
  if (change & PDC_TEXTMOD) OnTextMod();
  if (change & PDC_TEXTORG) OnTextOrgMod();
  if (change & PDC_TEXTACTIVE) OnTextActiveMod();
  if (change & PDC_BORDERENABLE) OnBorderEnable();
  if (change & PDC_BORDERCOLOR) OnBorderColorMod();
}

// --- document ---

CPanoramaData::~CPanoramaData() {
  for (_tagTextLayerInfo* layer : m_vecTextLayer) FreeLayer(layer);
}

void CPanoramaData::Notify() {
  CObserveSubject::Notify();
  // Cleared only after the walk, because observers read the mask through GetChange while they are
  // updated.
  m_nChange = 0;
}

int32_t CPanoramaData::SetPanoPict(qim::Picture* picture) {
  m_pPict = qim::Ref<qim::Picture>::Adopt(picture);
  // Set without comparing, unlike the border setters: passing the same picture again still counts
  // as a change.
  m_nChange |= PDC_PICT;
  return 1;
}

int32_t CPanoramaData::AddText(const _tagTextLayerInfo& layer) {
  // The copy is made before anything is altered, so a failure leaves the list, index and mask as
  // they were.
  std::unique_ptr<_tagTextLayerInfo> copy = CopyLayer(layer);
  if (!copy) return 0;
  m_vecTextLayer.push_back(copy.release());
  m_nLastOpText = GetTextCount() - 1;
  m_nChange |= PDC_TEXTADD;
  Notify();
  return 1;
}

int32_t CPanoramaData::DelText(int32_t i) {
  if (!InRange(i)) return 0;
  FreeLayer(m_vecTextLayer[size_t(i)]);
  m_vecTextLayer.erase(m_vecTextLayer.begin() + i);
  // In the first round observers see the index the text used to have, which may now equal the
  // count; GetTextLayerInfo then gives null. The second round reports the new active index.
  // Deleting index 2 of three gives 2, then min(2, 1) = 1; deleting the only text gives 0, then
  // -1.
  m_nLastOpText = i;
  m_nChange |= PDC_TEXTDEL;
  Notify();
  m_nLastOpText = std::min(i, GetTextCount() - 1);
  m_nChange |= PDC_TEXTACTIVE;
  Notify();
  return 1;
}

int32_t CPanoramaData::ModifyText(const _tagTextLayerInfo* layer, int32_t i) {
  if (!InRange(i) || !layer) return 0;
  // Copying comes before freeing, so a failure keeps the old text and the caller may even pass the
  // document's own record from GetTextLayerInfo.
  std::unique_ptr<_tagTextLayerInfo> copy = CopyLayer(*layer);
  if (!copy) return 0;
  FreeLayer(m_vecTextLayer[size_t(i)]);
  m_vecTextLayer[size_t(i)] = copy.release();
  m_nLastOpText = i;
  m_nChange |= PDC_TEXTMOD;
  Notify();
  return 1;
}

int32_t CPanoramaData::ModifyTextOrg(int32_t i, qim::Point origin) {
  if (!InRange(i)) return 0;
  _tagTextLayerInfo* layer = m_vecTextLayer[size_t(i)];
  if (layer->x == origin.x && layer->y == origin.y) return 0;
  layer->x = origin.x;
  layer->y = origin.y;
  m_nLastOpText = i;
  m_nChange |= PDC_TEXTORG;
  Notify();
  return 1;
}

int32_t CPanoramaData::SetLastOpTextLayer(int32_t i) {
  if (i != m_nLastOpText) {
    // The index is stored without a range check; GetTextLayerInfo answers null for one that has no
    // layer.
    m_nLastOpText = i;
    m_nChange |= PDC_TEXTACTIVE;
  }
  return 1;
}

const _tagTextLayerInfo* CPanoramaData::GetTextLayerInfo(int32_t i) const {
  return InRange(i) ? m_vecTextLayer[size_t(i)] : nullptr;
}

int32_t CPanoramaData::EnableBorder(int32_t on) {
  // The raw values are compared, so going from 1 to 2 counts as a change although both mean on.
  if (on != m_bBorder) {
    m_bBorder = on;
    m_nChange |= PDC_BORDERENABLE;
  }
  return 1;
}

int32_t CPanoramaData::SetBorderColor(uint32_t colour) {
  if (colour != m_crBorder) {
    m_crBorder = colour;
    m_nChange |= PDC_BORDERCOLOR;
  }
  return 1;
}

int32_t CPanoramaData::SetBorderWidth(const qim::Rect& widths) {
  if (!(widths == m_rcBorder)) {
    m_rcBorder = widths;
    m_nChange |= PDC_BORDERWIDTH;
  }
  return 1;
}
