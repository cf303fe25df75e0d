// The product setting: the order screen on which the buyer turns the panorama into one print
// of the cart. Size (a print height of the catalog), finish, quantity (1 to 99) and, for a
// panorama longer than the size's longest print, the part printed (the crop frame). Every size
// has a thumbnail with its print size, price and quality mark. "butn_addtocart" adds a new
// print, "butn_update" rewrites the cart item being edited.
//
// Pictures: the panel holds one reference to its picture; a picture higher than wide is turned
// by 90 degrees on entry, so the panel's picture is never higher than wide. Crop rectangles
// are in pixels of that picture; the frame always spans its full height.
//
// Files: an added print writes its upload copy to <user Application Support>/Zovanta/
// Quillora/Upload and the whole picture to .../OrgStore, each under a name of its own. When
// adding or updating fails, the buyer is told and the panel keeps its unsaved state.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/shared/geometry_types.h"
#include "app/shell/framework/callback_map.h"
#include "app/shell/workflow/option_panel.h"
#include "ordrel/crop_panel.h"
#include "ordrel/order_center.h"
#include "qim/album/album.h"
#include "qim/imgc/image_control.h"
#include "qim/picture/picture.h"
#include "qim/strings/qim_string.h"

namespace ordrel {

// The container the panel lives in: its requests (command, wparam, lparam) and where the
// order screens were opened from.
class CProductSettingOwner {
 public:
  virtual int32_t DoCommand(int32_t command, intptr_t wparam, intptr_t lparam, int32_t& handled) = 0;
  // 1 view, 2 edit, 3 print step of Quillora; -1 when opened from the cart.
  virtual int32_t GetEnterModel() const = 0;

 protected:
  ~CProductSettingOwner() = default;
};

// Requests to the owner.
inline constexpr int32_t kCommandLeave = 0;     // (0, picture, 1) back to the step; (0, 0, 0) to the photos
inline constexpr int32_t kCommandShowCart = 4;  // (4, item index or -1, 0)

// Entry modes.
inline constexpr int32_t kModeNewPrint = 0;
inline constexpr int32_t kModeEditItem = 1;
inline constexpr int32_t kModeCopyItem = 2;

inline constexpr int32_t kMaxQuantity = 99;
inline constexpr int32_t kFinishChars = 64;

// Quality marks.
inline constexpr int32_t kQualityPoor = 0;
inline constexpr int32_t kQualityFair = 1;
inline constexpr int32_t kQualityGood = 2;

// String ids of the order string table.
inline constexpr int32_t kStringLeaveNewPrint = 33;
inline constexpr int32_t kStringLeaveChanges = 41;
inline constexpr int32_t kStringLengthUnit = 42;
inline constexpr int32_t kStringCurrency = 43;
inline constexpr int32_t kStringGood = 45;
inline constexpr int32_t kStringPoor = 46;
inline constexpr int32_t kStringNotOffered = 53;
inline constexpr int32_t kStringFair = 55;
inline constexpr int32_t kStringNotAdded = 56;
inline constexpr int32_t kStringChangesNotSaved = 57;
inline constexpr int32_t kStringDiskFull = 58;
inline constexpr int32_t kStringNoMemory = 59;
inline constexpr int32_t kStringFolderNotWritable = 60;
inline constexpr int32_t kStringFramesNotShown = 65;

// Why a picture could not be written, as the buyer is told.
enum class SaveFailure { kNone, kDiskFull, kNoMemory, kNotWritable, kOther };
// "Your changes ... could not be saved", and why when the failed write's errno tells it.
std::u16string ChangesNotSavedText(int error);

struct tagPoductInformation {
  int32_t height = 0;  // inches
  int32_t reserved = 0;
  char16_t finish[kFinishChars] = {};
  int32_t quantity = 1;
};

struct tagMatierRadio {
  char name[1024];  // "QuvOnlineRadio" and the finish's index
  char16_t finish[1024];
};

struct tagWarningPanel {
  int32_t height = 0;
  CQimStringA sizeButton;  // the height in decimal
  CQimStringA marker;      // the height and "warning"
  CQimStringA unused;
};

struct _tagPrintItemInfo {
  int32_t quality = 0;
  float printWidth = 0;
  float printHeight = 0;
  float unitPrice = 0;
  int32_t heightKey = 0;
};

class CProductSettingPanel;

// One size of the size album, drawn into the album's item panel while it is on screen.
class CInforThumb : public CQUVQimCallbackMap {
 public:
  explicit CInforThumb(CProductSettingPanel* owner);
  ~CInforThumb() override;

  // Keeps the panel (retained) and draws into it; null detaches.
  void AttachPanel(qim::Panel* panel);
  void SetPntInfo(const _tagPrintItemInfo& info);
  void Update();

  int32_t m_selected = 0;
  int32_t m_enabled = 1;
  _tagPrintItemInfo m_info{};
  qim::Panel* GetItemPanel() const { return m_panel; }

 private:
  qim::Panel* m_panel = nullptr;
  CProductSettingPanel* m_owner;
};

class CProductSettingPanel : public CQUVQimCallbackMap, public ::COptionPanel, public CCropOwner {
 public:
  // The layout comes from the order UI folder and fills parent.
  CProductSettingPanel(qim::Panel* parent, const char16_t* layout);
  ~CProductSettingPanel() override;

  void RegisterCallBacks() override;
  void ActiveSelf() override;
  void DeactiveSelf() override;
  int32_t DoCommand(int32_t, intptr_t, intptr_t, int32_t&) override { return 0; }
  int32_t ProcessMessage(uint32_t message, intptr_t wparam, intptr_t lparam, int32_t& handled) override;

  void SetOwner(CProductSettingOwner* owner) { m_pOwner = owner; }
  // argument: a qim::Picture* in mode 0, an ICartItem* in modes 1 and 2.
  void EnterProductSetting(void* argument, int32_t mode);

  // Prices of the current crop (changed 1: the user moved or sized the frame).
  void UpdateCropPrice(int changed) override;

  // --- the cart (adding, updating, loading) ---
  // 1 when the print was added to the cart; 0 after telling the buyer it was not.
  int32_t AddtoCart();
  int32_t UpdateProduct();
  int32_t UpdateItem() { return UpdateProduct(); }
  void UpdateInfoByCartItem(OrderProducts::ICartItem* item);
  // The crop frame's part of the picture (one reference), or null without an active crop.
  qim::Picture* DoCrop();
  // 1 when the JPEG was written; 0 with why (when given) set. A file that was there stays as
  // it was when the write fails.
  static int32_t SaveUpdateFile(qim::Picture* picture, const char16_t* path, SaveFailure* why = nullptr);
  // The upload folder, copied into buffer when given; null when it cannot be made.
  static const char16_t* GetUplaodPath(char16_t* buffer);
  void GotoWendro();
  // The partner site: the Info.plist string "Wendro", else the built-in address.
  static std::u16string GetWendroURL();

  // --- state read by the container and by tests ---
  int32_t m_bModified = 0;
  int32_t m_bNewPrint = 0;
  int32_t IsCropActive() const { return m_bCropActive; }
  int32_t IsRotated() const { return m_bRotated; }
  const tagPoductInformation& Choice() const { return m_info; }
  SRect32 StoredCrop() const { return {m_cropLeft, 0, m_cropRight, 0}; }
  // The upload copy of the print the last AddtoCart put in the cart; empty when it put none.
  const std::u16string& AddedUploadCopy() const { return m_addedUploadCopy; }
  qim::Picture* GetPicture() const { return m_pPicture; }
  CCropPanel& CropPanel() { return m_cropPanel; }
  const std::vector<CInforThumb*>& Thumbs() const { return m_thumbs; }
  qim::Album* SizeAlbum() const { return m_pAlbum; }

  // Quality of a size for the current picture (0 poor, 1 fair, 2 good).
  int32_t UpdateQualityWarning(int32_t height) const;

 private:
  void InitUI();
  void InitAlbum();
  // The named element of the layout (nested search) as a T; null when missing or no T.
  template <class T = qim::Element>
  T* Find(const char* name) const {
    return GetPanel() ? GetPanel()->FindAs<T>(name) : nullptr;
  }
  void ShowElement(qim::Element* element, bool show);

  // Lookups.
  const char* GetNameByMeterial(const char16_t* finish) const;
  const char16_t* GetMeterialByName(const char* name) const;
  int32_t GetProductId(const tagPoductInformation& choice) const;
  CInforThumb* GetSlectItem() const;
  CInforThumb* GetItemByHeight(int32_t height) const;
  void SetSlectedbyHeight(int32_t height);

  // Availability and choice.
  void UpdateFinishTypeBySize(int32_t height);
  void UpdateSizeByFinish(const char16_t* finish);
  void UpdateSetting(int32_t height, const char16_t* finish, int32_t quantity);
  void UpdateSizeMarkers();
  void SetFinish(const char16_t* finish);

  // Picture, crop and prices.
  void UpdatePicture(qim::Picture* picture);
  void UpdateWaringView();
  void UpdateCrop();
  void UpdateCropValue();
  void CalcAllCropPrice();
  void UpdateSizePrice();
  void EndCrop();

  // Quantity.
  void UpdateBtn();
  void WriteQuantity(int32_t quantity);
  void AddQuantity() { StepQuantity(+1); }
  void ReduceQuantity() { StepQuantity(-1); }
  // One more or one less, within 1 to 99.
  void StepQuantity(int32_t step);
  void QuantityTextChanged();

  // Scrolling of the size album.
  bool CanLScroll() const;
  bool CanRScroll() const;
  void RefrshScrollBar();
  void DoLScroll();
  void DoRScroll();
  void ScrollButtonEvent(qim::Element* button, int32_t code, bool left);

  // Buttons.
  void AddCartItem();
  void Update();
  void LeaveSetting();
  void LeaveOrderProduct();
  void EditBackProc();
  void OpenFrameSelection();
  void AlbumEvent(int32_t code, void* data);
  void SizeChanged(const char* name);
  void FinishChanged(const char* name);
  void UpdateBtnStatus();
  void Request(int32_t command, intptr_t wparam, intptr_t lparam);

  // The cart.
  // The picture to print (crop frame or whole picture, one reference) and the frame used.
  qim::Picture* PrintedPicture(SRect32& frame);
  // Writes the id, quantity and both specifications into the created product; false without
  // a product for the current choice.
  bool DescribeProduct(OrderProducts::ICreatedProduct* product, qim::Picture* printed, const SRect32& frame,
                       const std::u16string& orgFilePath);
  // The end of adding or updating: releases the printed picture and marks the choice saved,
  // or tells the buyer it was not with failureText. Returns result.
  int32_t SaveEnded(int32_t result, qim::Picture* printed, const std::u16string& failureText);

  // Element handlers, one an element.
  int32_t RadgFinishProc(qim::Element* element, void* data);
  int32_t RadgSizeProc(qim::Element* element, void* data);
  int32_t ButnAddToCartProc(qim::Element* element, int32_t code, void* data);
  int32_t ButnUpProc(qim::Element* element, void* data);
  int32_t ButnDownProc(qim::Element* element, void* data);
  int32_t ButnNewPanoramaProc(qim::Element* element, void* data);
  int32_t ButnUpdateProc(qim::Element* element, void* data);
  int32_t ButnCancelProc(qim::Element* element, void* data);
  int32_t ButnWendroProc(qim::Element* element, void* data);
  int32_t ViewQuantityProc(qim::Element* element, int32_t code, void* data);
  int32_t ButnChangePanoramaProc(qim::Element* element, void* data);
  int32_t ButnFramselProc(qim::Element* element, void* data);
  int32_t AlbumInfoProc(qim::Element* element, int32_t code, void* data);
  int32_t ButnPrevProc(qim::Element* element, int32_t code, void* data);
  int32_t ButnNextProc(qim::Element* element, int32_t code, void* data);

  qim::Picture* m_pPicture = nullptr;
  qim::ImageControl* m_pImageControl = nullptr;
  COprAutoPtr<OrderProducts::ICartItem> m_pCartItem;
  tagPoductInformation m_info;
  CProductSettingOwner* m_pOwner = nullptr;
  qim::Element* m_pBackground = nullptr;
  CCropPanel m_cropPanel;
  int32_t m_bCropActive = 0;
  int32_t m_bRotated = 0;
  std::vector<CQimStringW> m_finishes;
  qim::Element* m_pUp = nullptr;
  qim::Element* m_pDown = nullptr;
  qim::Element* m_pAddToCart = nullptr;
  qim::Element* m_pUpdate = nullptr;
  qim::Element* m_pQuality = nullptr;
  qim::Element* m_pRotate = nullptr;
  qim::Element* m_pWarning = nullptr;
  qim::Element* m_pPrev = nullptr;
  qim::Element* m_pNext = nullptr;
  std::vector<tagWarningPanel> m_markers;
  int32_t m_cropLeft = 0;
  std::u16string m_addedUploadCopy;
  int32_t m_cropRight = 0;
  qim::Album* m_pAlbum = nullptr;
  std::vector<CInforThumb*> m_thumbs;
  int32_t m_bUpdating = 0;
  SRect32 m_lastCrop{};
  std::vector<tagMatierRadio*> m_finishButtons;
};

}  // namespace ordrel
