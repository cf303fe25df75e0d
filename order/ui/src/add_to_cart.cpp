// The product setting's writes to the cart: adding a print, rewriting the edited item,
// loading an item back, and the Wendro copy.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shared/rect32.h"
#include "app/shell/framework/progress_dialog.h"
#include "app/shell/pictures/picture_ops.h"
#include "app/shell/settings/profile_shims.h"
#include "app/shell/framework/string_res.h"
#include "order/common/xml_wrapper.h"
#include "ordrel/cart_item_parts.h"
#include "ordrel/file_routines.h"
#include "ordrel/globals.h"
#include "ordrel/opr_text.h"
#include "ordrel/order_folders.h"
#include "ordrel/order_images.h"
#include "ordrel/order_strings.h"
#include "ordrel/print_item_xml.h"
#include "ordrel/product_setting_panel.h"
#include "ordrel/time_numbers.h"
#include "platform/mac/bundle.h"
#include "platform/mac/folders.h"
#include "platform/mac/launch.h"
#include "platform/mac/write_errors.h"
#include "qim/codecs/error_codes.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"
#include "qim/window/application.h"
#include "qim/window/cursor.h"

namespace ordrel {

using namespace OrderProducts;
namespace fs = std::filesystem;

namespace {

constexpr int32_t kStringSavingWendro = 51;
constexpr int32_t kStringWendroSaved = 52;
constexpr uint32_t kInformationOkCancel = 0x41;
constexpr const char* kWendroDefaultUrl = "https://www.wendro.com/";

void BusyCursor(bool busy) {
  qim::Application::Get().SetThemeCursor(busy ? qim::kCursorWatch : 0);
}

// "%d-%d-%d-%d-%d-%d.JPG" of the local time, in folder.
std::u16string TimeNamedPath(const char16_t* folder) {
  // Names carry the time to the second, without padding: 5 March 2024, 09:07:02 gives
  // "/2024-3-5-9-7-2.JPG". Two calls within one second give the same path, so the caller passes it
  // through CreateUniqueFile before writing. The name brings its own slash, so folder comes
  // without one at its end.
  SYSTEMTIME now{};
  GetSystemTime(&now);
  char name[64];
  std::snprintf(name, sizeof name, "/%d-%d-%d-%d-%d-%d.JPG", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                now.wSecond);
  return std::u16string(folder) + qim::pc::ToUtf16(name);
}

// The text of a child element of a print specification; empty when it has none.
std::u16string SpecElementText(const std::u16string& spec, const char16_t* name) {
  const std::string utf8 = qim::pc::ToUtf8(spec);
  xmlDocPtr document = XMLWrapper_LoadXMLEx(utf8.c_str());
  if (!document) return {};
  std::u16string text;
  if (xmlNodePtr root = XMLWrapper_GetRootNode(document)) {
    // Looks only at the root's direct children, and the first element with that name wins.
    // Comments and white space between elements are passed over by the node type test.
    for (xmlNodePtr child = root->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE || !XMLWrapper_CompareNodeName(child, name)) continue;
      CPubAutoReleaseXMLChar content = XMLWrapper_GetContentValue(child);
      const unsigned char* raw = content;
      // The text is copied into a string of its own here, because content lasts only to the end of
      // this loop pass and the document is freed before the return.
      if (raw) text = qim::pc::ToUtf16(reinterpret_cast<const char*>(raw));
      break;
    }
  }
  XMLWrapper_FreeDocument(document);
  return text;
}

// Turns an image writer's code into a reason the buyer can be told. The error argument counts only
// when code is kErrIo; with any other code a leftover errno cannot change the answer.
SaveFailure WriteFailure(int32_t code, int error) {
  if (code == qim::codecs::kErrOutOfMemory) return SaveFailure::kNoMemory;
  // The image writer names the reasons a person can act on; other failures leave it to errno.
  if (code == platform::mac::kWriteDiskFull) return SaveFailure::kDiskFull;
  if (code == platform::mac::kWriteNoPermission || code == platform::mac::kWriteReadOnlyDisk)
    return SaveFailure::kNotWritable;
  if (code != qim::codecs::kErrIo) return SaveFailure::kOther;
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    // A used-up quota and a file over the size limit are told as a full disk, since freeing space
    // is what the buyer can do.
    case EFBIG:
      return SaveFailure::kDiskFull;
    case ENOMEM:
      return SaveFailure::kNoMemory;
    case EACCES:
    case EPERM:
    case EROFS:
      return SaveFailure::kNotWritable;
    default:
      return SaveFailure::kOther;
  }
}

// A failure's text, and why when that is known.
std::u16string FailureText(int32_t textId, SaveFailure why) {
  std::u16string text = ResString(StringTable(), textId);
  // 0 means that no reason is known: the text then stays a single sentence.
  const int32_t cause = why == SaveFailure::kDiskFull      ? kStringDiskFull
                        : why == SaveFailure::kNoMemory    ? kStringNoMemory
                        : why == SaveFailure::kNotWritable ? kStringFolderNotWritable
                                                           : 0;
  if (cause) text.append(u" ").append(ResString(StringTable(), cause));
  return text;
}

// "Your changes ... could not be saved", and why when that is known.
std::u16string ChangesNotSavedText(SaveFailure why) {
  return FailureText(kStringChangesNotSaved, why);
}

}  // namespace

std::u16string ChangesNotSavedText(int error) {
  // A caller that has only an errno passes it as an input/output failure, the one code for which
  // WriteFailure looks at errno.
  return ChangesNotSavedText(WriteFailure(qim::codecs::kErrIo, error));
}

const char16_t* CProductSettingPanel::GetUplaodPath(char16_t* buffer) {
  return GetUploadPath(buffer);
}

// Answers 1 when the JPEG was written and 0 otherwise. The reason goes to why, which may be null
// and is set to kNone on success; a null picture or path counts as kOther.
int32_t CProductSettingPanel::SaveUpdateFile(qim::Picture* picture, const char16_t* path, SaveFailure* why) {
  SaveFailure failure = SaveFailure::kOther;
  std::error_code ec;
  if (picture && path) {
    // A missing folder is caught before the image writer runs and is told as a folder that cannot
    // be written.
    if (!fs::is_directory(fs::path(qim::pc::ToUtf8(path)).parent_path(), ec)) {
      failure = SaveFailure::kNotWritable;
    } else {
      // errno is read straight after this call, before anything else can change it.
      const int32_t code = SaveImgFile(picture, path, kSaveJpeg);
      if (code == 0)
        failure = SaveFailure::kNone;
      else
        failure = WriteFailure(code, errno);
    }
  }
  if (why) *why = failure;
  return failure == SaveFailure::kNone ? 1 : 0;
}

// Null when cropping is off, there is no picture or the frame is empty. Otherwise the caller owns
// the cropped picture and must release it.
qim::Picture* CProductSettingPanel::DoCrop() {
  if (!m_bCropActive || !m_pPicture) return nullptr;
  SRect32 frame{};
  m_cropPanel.GetCropEndRect(frame);
  if (Zov_IsRectEmpty(&frame)) return nullptr;
  return CropPictureByRect(m_pPicture, frame);
}

// Gives the picture to print: the cropped part while cropping is on, else the whole picture.
// Either way the caller holds one reference, which SaveEnded gives back; the Retain below keeps
// that true for the uncropped picture. An active crop with an empty frame gives null, and the save
// then fails. Without a crop, frame stays all zero.
qim::Picture* CProductSettingPanel::PrintedPicture(SRect32& frame) {
  frame = {};
  if (m_bCropActive) {
    m_cropPanel.GetCropEndRect(frame);
    return DoCrop();
  }
  if (m_pPicture) m_pPicture->Retain();
  return m_pPicture;
}

// Fills in the product's number, quantity, print specification and chip page for both AddtoCart
// and UpdateProduct. False when the height and finish match no product or the picture or print
// height is not positive; the caller then counts the save as failed.
bool CProductSettingPanel::DescribeProduct(ICreatedProduct* product, qim::Picture* printed, const SRect32& frame,
                                           const std::u16string& orgFilePath) {
  product->SetID(uint32_t(GetProductId(m_info)));
  product->SetQuantity(uint32_t(m_info.quantity));
  const int32_t W = printed->Width(), H = printed->Height();
  const _tagProductInfo* info = g_pOrderCenter->GetProductInfo(m_info.height, m_info.finish);
  if (!info || H <= 0 || m_info.height <= 0) return false;
  // The print length follows from the picture's proportions, up to the product's longest: 6000 x
  // 1500 pixels at height 8 give 6000 x 8 / 1500 = 32, but a maxWidth of 24 gives 24.
  const float length = std::min(float(info->maxWidth), float(W) * float(m_info.height) / float(H));
  int units = 0;
  // The length is turned back into pixels so that a shortened print is priced at its shortened
  // length: in the example 1500 x 24 / 8 = 4500 pixels instead of 6000. The call also fills units,
  // which the chip page below needs.
  const float unit =
      g_pOrderCenter->CalcPrice(int(float(H) * length / float(m_info.height)), H, m_info.height, m_info.finish, &units);
  // Only the left and right crop edges are stored, zero without a crop. UpdateInfoByCartItem reads
  // them back, with the path of the uncropped copy, when the item is opened again.
  const std::u16string spec = FormatPrintItemSpec(
      {length, unit, m_bRotated, orgFilePath, m_bCropActive ? frame.left : 0, m_bCropActive ? frame.right : 0});
  product->SetCustomViewXML(spec.c_str());
  // A product without chip information is still complete: its custom XML is just not set here.
  if (const _tagChipInfo* chip = g_pOrderCenter->GetChipInfo(m_info.height, m_info.finish))
    product->SetCustomXML(FormatChipPageSpec(chip->id, units).c_str());
  return true;
}

// The common end of AddtoCart and UpdateProduct. It releases the reference PrintedPicture gave and
// restores the cursor before a message can come up. Only a success clears the modified and
// new-print marks and the stored crop edges.
int32_t CProductSettingPanel::SaveEnded(int32_t result, qim::Picture* printed, const std::u16string& failureText) {
  if (printed) printed->Release();
  BusyCursor(false);
  if (result) {
    m_bModified = 0;
    m_bNewPrint = 0;
    m_cropLeft = m_cropRight = 0;
  } else {
    // Nothing was saved: the buyer is told and the choice stays unsaved.
    QMessageBox(g_hFrameWnd, failureText.c_str(), kFailureStyle, 0);
  }
  return result;
}

// Builds the item from the inside out: picture files, bundle, product, item, cart. The files come
// first because the bundle and the specification name them, and they are deleted again if a later
// step fails.
int32_t CProductSettingPanel::AddtoCart() {
  BusyCursor(true);
  int32_t result = 0;
  SaveFailure why = SaveFailure::kOther;
  // Cleared at the start, so that after a failed call it does not name an earlier item's copy.
  m_addedUploadCopy.clear();
  auto cart = g_pOrderCenter ? g_pOrderCenter->GetCart() : COrderCenter::CartPtr();
  auto item = g_pOrderCenter ? g_pOrderCenter->GetOrderItem<ICartItem>(g_ICartItem) : COprAutoPtr<ICartItem>();
  SRect32 frame{};
  qim::Picture* printed = PrintedPicture(frame);
  const char16_t* uploadFolder = GetUplaodPath(nullptr);
  const char16_t* orgFolder = GetOrgStorePath(nullptr);
  std::u16string uploadPath = uploadFolder ? TimeNamedPath(uploadFolder) : std::u16string();
  std::u16string orgPath = orgFolder ? TimeNamedPath(orgFolder) : std::u16string();
  // Each copy gets a name of its own, so no print replaces another's picture.
  const bool haveUpload = cart && item && printed && uploadFolder && CreateUniqueFile(uploadPath);
  // errno belongs to CreateUniqueFile only when all the other conditions held, so they are tested
  // again before it is used.
  if (!haveUpload && cart && item && printed && uploadFolder) why = WriteFailure(qim::codecs::kErrIo, errno);
  if (haveUpload) {
    // The second copy holds the whole picture, so that the crop can be changed later. If it cannot
    // be made, the item goes on without it: its path becomes the upload copy's, and adding does
    // not fail for this reason.
    const bool haveOrg = orgFolder && CreateUniqueFile(orgPath);
    if (!haveOrg || !SaveUpdateFile(m_pPicture, orgPath.c_str())) {
      if (haveOrg) DeleteFile(orgPath.c_str());
      orgPath = uploadPath;
    }
    // The upload copy is the larger picture: on a nearly full disk it is the write that fails.
    if (SaveUpdateFile(printed, uploadPath.c_str(), &why)) {
      // The successful write set why to kNone, so it goes back to kOther for the steps that
      // follow, which may fail without a reason of their own.
      why = SaveFailure::kOther;
      auto bundle = g_pOrderCenter->GetOrderItem<IBundle>(g_IBundle);
      auto product = g_pOrderCenter->GetOrderItem<ICreatedProduct>(g_ICreatedProduct);
      if (bundle && product) {
        bundle->AddResource(eResJpg, MyPathFindFileName(uploadPath.c_str()), uploadPath.c_str(), 0, 1);
        product->SetBundle(bundle);
        if (DescribeProduct(product, printed, frame, orgPath)) {
          item->AddProduct(product);
          // The cart is written as the item goes in; a cart that cannot be written keeps none.
          result = cart->AddItem(item) == 0 ? 1 : 0;
          if (!result) why = WriteFailure(qim::codecs::kErrIo, errno);
        }
      }
    }
    // Deleting comes after errno was read for the message. With the fallback both paths are the
    // same, and the comparison keeps that file from being deleted twice.
    if (!result) {
      DeleteFile(uploadPath.c_str());
      if (orgPath != uploadPath) DeleteFile(orgPath.c_str());
    } else {
      m_addedUploadCopy = uploadPath;
    }
  }
  return SaveEnded(result, printed, FailureText(kStringNotAdded, why));
}

// Rewrites the edited item in place: the new print goes over the existing upload file, the product
// is described anew and the cart is saved. No files are created or deleted here, unlike in
// AddtoCart.
int32_t CProductSettingPanel::UpdateProduct() {
  BusyCursor(true);
  int32_t result = 0;
  SaveFailure why = SaveFailure::kOther;
  SRect32 frame{};
  qim::Picture* printed = PrintedPicture(frame);
  COprAutoPtr<IOurList> list;
  CreatedProductPtr product = FirstCreatedProduct(m_pCartItem, list);
  BundlePtr bundle = BundleOf(product);
  if (printed && product && bundle && g_pOrderCenter) {
    // The uncropped copy and the upload file's name stay as they were.
    const std::u16string orgPath =
        SpecElementText(ReadOprText<ICreatedProduct>(product, &ICreatedProduct::GetCustomViewXML), u"OrgFilePath");
    const std::u16string uploadPath = ReadOprText<IBundle>(bundle, &IBundle::GetResourceFilePath);
    // A failed write keeps the item's upload copy, so the item stays in the cart as it was.
    if (!uploadPath.empty() && SaveUpdateFile(printed, uploadPath.c_str(), &why)) {
      why = SaveFailure::kOther;
      result = DescribeProduct(product, printed, frame, orgPath) ? 1 : 0;
      // The changed item is written to the saved cart now.
      if (result) {
        auto cart = g_pOrderCenter->GetCart();
        result = cart.get() && cart->ModifyItem(0) == 0 ? 1 : 0;
        if (!result) why = WriteFailure(qim::codecs::kErrIo, errno);
      }
    }
  }
  // Cropping ends whether or not the save worked. This has to come after the frame and the printed
  // picture were taken, and the reason in why is already settled, so a changed errno does no harm.
  EndCrop();
  return SaveEnded(result, printed, ChangesNotSavedText(why));
}

// The way back from DescribeProduct: takes quantity, size, finish, crop edges and picture from a
// cart item into the panel. An item without a product changes nothing.
void CProductSettingPanel::UpdateInfoByCartItem(ICartItem* item) {
  COprAutoPtr<IOurList> list;
  CreatedProductPtr product = FirstCreatedProduct(item, list);
  if (!product) return;
  BundlePtr bundle = BundleOf(product);
  uint32_t quantity = 0, id = 0;
  // Keeps the quantity in the panel's range: a stored 0 becomes 1, and one above kMaxQuantity
  // becomes kMaxQuantity.
  if (product->GetQuantity(&quantity) == 0) m_info.quantity = std::clamp<int32_t>(int32_t(quantity), 1, kMaxQuantity);
  product->GetID(&id);
  if (!g_pOrderCenter || g_pOrderCenter->m_products.empty()) return;
  // The stored number picks the height and finish. If no product has it, both stay as they were
  // and the picture is still loaded.
  for (const _tagProductInfo* info : g_pOrderCenter->m_products) {
    if (info->id != id) continue;
    qim_wcscpy(m_info.finish, kFinishChars, info->material);
    m_info.height = info->height;
    break;
  }
  const std::u16string spec = ReadOprText<ICreatedProduct>(product, &ICreatedProduct::GetCustomViewXML);
  std::u16string path = SpecElementText(spec, u"OrgFilePath");
  m_cropLeft = qim_wtoi(SpecElementText(spec, u"CropLeft").c_str());
  m_cropRight = qim_wtoi(SpecElementText(spec, u"CropRight").c_str());
  std::error_code ec;
  // The uncropped copy is preferred; when its path is empty or the file is gone, the upload copy
  // is opened instead.
  if (path.empty() || !fs::is_regular_file(qim::pc::ToUtf8(path), ec))
    path = ReadOprText<IBundle>(bundle, &IBundle::GetResourceFilePath);
  long error = 0;
  // A picture that cannot be found or opened reaches UpdatePicture as null. The reference gained
  // here is released after the call.
  qim::Picture* picture = path.empty() ? nullptr : OpenImgFile(path.c_str(), error);
  UpdatePicture(picture);
  if (picture) picture->Release();
}

// An address under "Wendro" in the application bundle's information takes the place of the
// built-in one.
std::u16string CProductSettingPanel::GetWendroURL() {
  const auto bundle = platform::mac::MainBundle();
  const std::string address = bundle ? bundle->infoString("Wendro") : std::string();
  return qim::pc::ToUtf16(address.empty() ? kWendroDefaultUrl : address);
}

// Saves the whole picture, not the cropped part, in the Documents folder and then offers to open
// the web page. The cart is not touched.
void CProductSettingPanel::GotoWendro() {
  if (!m_pPicture) return;
  ShowProgress(ResString(StringTable(), kStringSavingWendro).c_str(), g_hFrameWnd, 0);
  SetProgress(nullptr, 0);
  std::string folder = platform::mac::FindFolder(platform::mac::FolderKind::Documents, true);
  std::error_code ec;
  bool saved = false;
  std::u16string path;
  if (!folder.empty()) {
    folder += "/My Panoramic images";
    // The error code is not looked at here: without the folder, creating the file fails and saved
    // stays false.
    fs::create_directories(folder, ec);
    SYSTEMTIME now{};
    GetSystemTime(&now);
    char name[64];
    // Padded, unlike the cart's names, so that the files sort by time: "/Pan
    // 2024-03-05-09-07-02.JPG".
    std::snprintf(name, sizeof name, "/Pan %4d-%02d-%02d-%02d-%02d-%02d.JPG", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    path = qim::pc::ToUtf16(folder + name);
    // A second save within the same second gets a name of its own.
    saved = CreateUniqueFile(path) &&
            SaveImgFile(
                m_pPicture, path.c_str(), kSaveJpeg, nullptr, 0, 100,
                [](long percent, void*) { SetProgress(nullptr, int32_t(percent)); }, nullptr) == 0;
    if (!saved) fs::remove(qim::pc::ToUtf8(path), ec);
  }
  SetProgress(nullptr, 100);
  HideProgress();
  if (!saved) return;
  // Only OK (1) opens the page and shows the file in its folder; after Cancel the saved picture
  // stays.
  if (QMessageBox(g_hFrameWnd, ResString(StringTable(), kStringWendroSaved).c_str(), kInformationOkCancel, 1) == 1) {
    platform::mac::OpenURL(qim::pc::ToUtf8(GetWendroURL()));
    platform::mac::RevealFile(qim::pc::ToUtf8(path));
  }
}

}  // namespace ordrel
