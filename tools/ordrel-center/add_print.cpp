/*
 * Puts one print of a photo into the cart by driving the product setting panel in a headless
 * window, with clicks and typed text as input. A request string is split into its fields first;
 * the panel is then opened on the photo and taken through size, finish, quantity and the cart
 * button. The path of the upload copy ties the stages together: it finds the new print in the live
 * cart, and later finds it again in the saved cart file. The global order center pointer and the
 * resources must be in place before the panel is built and stay until it is destroyed.
 */
#include "add_print.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/framework/qim_app.h"
#include "ordrel/opr_text.h"
#include "ordrel/order_folders.h"
#include "ordrel/order_images.h"
#include "ordrel/order_strings.h"
#include "ordrel/orphan_copies.h"
#include "ordrel/product_setting_panel.h"
#include "qim/album/album.h"
#include "qim/imgc/image_control.h"
#include "qim/pc/named_lock.h"
#include "qim/pc/utf.h"
#include "qim/radio.h"
#include "qim/render/window_frame.h"
#include "qim/text_controls.h"
#include "qim/window/headless_driver.h"
#include "qim/window/window.h"

namespace ordrelcenter {
namespace {

using namespace OrderProducts;

constexpr int kWidth = 1000, kHeight = 600;
constexpr char kCartFileName[] = "carthistory.xml";

// Returns 1 so that a caller can report and set its exit status in one step, as in result =
// Fail(...).
int Fail(const char* what) {
  std::fprintf(stderr, "ordrel-center: %s\n", what);
  return 1;
}

// The panel's only requests here are "show the cart"; nothing to do for them.
class Owner : public ordrel::CProductSettingOwner {
 public:
  int32_t DoCommand(int32_t, intptr_t, intptr_t, int32_t&) override { return 0; }
  int32_t GetEnterModel() const override { return 1; }
};

// The print of the cart whose upload copy is this file, with one reference for the caller; null
// when none.
ICreatedProduct* PrintWithUpload(ordrel::COrderCenter& center, const std::u16string& upload) {
  // Walks every cart item and every product in it until a bundle's resource path equals upload.
  // References are counted by hand here: whatever an out parameter hands over is released on each
  // path, except the one print that is returned.
  auto cart = center.GetCart();
  IOurList* items = nullptr;
  if (!cart || cart->GetItemList(&items) != 0 || !items) return nullptr;
  ICreatedProduct* found = nullptr;
  for (uint32_t i = 0; !found && i < items->GetItemCount(); ++i) {
    IOprUnknown* entry = nullptr;
    items->GetItem(i, &entry);
    // The smart pointer asks entry for the cart item interface, so entry's own reference can go at
    // once and the item is used through the smart pointer only.
    ordrel::COprAutoQIPtr<ICartItem, &g_ICartItem> item(entry);
    if (entry) entry->Release();
    IOurList* products = nullptr;
    if (!item || item->GetCreatedProductList(&products) != 0 || !products) continue;
    for (uint32_t j = 0; !found && j < products->GetItemCount(); ++j) {
      IOprUnknown* candidate = nullptr;
      products->GetItem(j, &candidate);
      void* product = nullptr;
      if (candidate) candidate->QueryInterface(g_ICreatedProduct, &product);
      if (candidate) candidate->Release();
      auto* print = static_cast<ICreatedProduct*>(product);
      IBundle* bundle = nullptr;
      if (print && print->GetBundle(&bundle) == 0 && bundle) {
        // On a match found takes over the reference that QueryInterface gave to print. The release
        // below skips exactly that print, and both loops end because they test found.
        if (ordrel::ReadOprText<IBundle>(bundle, &IBundle::GetResourceFilePath) == upload) found = print;
        bundle->Release();
      }
      if (print && print != found) print->Release();
    }
    products->Release();
  }
  items->Release();
  return found;
}

// Elements of that name under node, at any depth.
template <class Visit>
void ForEachElement(xmlNode* node, const char* name, Visit visit) {
  // Depth first, in document order. The node passed in is not tested itself, a null node visits
  // nothing, and the search also goes on below an element that matched.
  for (xmlNode* child = node ? node->children : nullptr; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (xmlStrEqual(child->name, BAD_CAST name)) visit(child);
    ForEachElement(child, name, visit);
  }
}

// Keeps two failures apart: read stays false when the lock or the parse failed, while read true
// with holdsPrint false means the file was readable but lacks the print.
struct SavedCart {
  bool read = false;
  bool holdsPrint = false;
  uint32_t items = 0;
};

// The saved cart as it stands, read under the lock every instance takes to change it: other
// instances add to the same cart at the same moment, so only the file says whether this print
// went in and how many items the cart holds.
SavedCart ReadSavedCart(const std::u16string& upload) {
  SavedCart saved;
  const std::string folder = ordrel::OrderDataFolder() + "/" + qim::pc::ToUtf8(ordrel::kOrderAppFolder) + "/" +
                             qim::pc::ToUtf8(ordrel::kOrderSubFolder);
  qim::pc::QimNamedLock lock(folder, kCartFileName);
  // Without the lock the file is not touched, and the caller sees read as false. The lock object
  // lives until the function returns, so it covers the whole parse.
  if (!lock.Lock()) return saved;
  const std::string path = folder + "/" + kCartFileName;
  // XML_PARSE_NONET keeps the parser off the network. The unique_ptr frees the document on every
  // way out and does nothing for a null one.
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET),
                                                          &xmlFreeDoc);
  if (!document) return saved;
  saved.read = true;
  xmlNode* root = xmlDocGetRootElement(document.get());
  // libxml2 hands out attribute values as UTF-8, so the path is converted once and compared byte
  // for byte.
  const std::string wanted = qim::pc::ToUtf8(upload);
  ForEachElement(root, "cartitem", [&](xmlNode*) { ++saved.items; });
  ForEachElement(root, "resource", [&](xmlNode* resource) {
    // xmlGetProp returns a copy that the caller must free, or null when the attribute is absent;
    // the null case must be ruled out before the comparison.
    xmlChar* value = xmlGetProp(resource, BAD_CAST "path");
    if (value && wanted == reinterpret_cast<const char*>(value)) saved.holdsPrint = true;
    xmlFree(value);
  });
  return saved;
}

// The crop mask is drawn shaded with a bright frame line, as on screen.
void SaveSnapshot(qim::Window& window, ordrel::CProductSettingPanel& panel, const std::string& path) {
  qim::render::WindowFrame frame;
  qim::render::Renderer& renderer = frame.GetRenderer();
  const qim::render::Look shade{true, qim::draw::Rgb(0x000000), false, {}, 150, qim::render::TextAlign::kLeft};
  const qim::render::Look line{true, qim::draw::Rgb(0xFFD040), false, {}, 255, qim::render::TextAlign::kLeft};
  if (qim::Panel* mask = panel.CropPanel().GetMask()) {
    // Only direct children of the mask are looked at. Comparing rfind(prefix, 0) with 0 is a
    // "starts with" test, so a name that has the prefix further in does not count.
    for (int i = 0; i < mask->ChildCount(); ++i) {
      qim::Element* child = mask->ChildAt(i);
      if (child->GetName().rfind("cata_mask_", 0) == 0) renderer.SetLook(*child, shade);
      if (child->GetName().rfind("border_", 0) == 0) renderer.SetLook(*child, line);
    }
  }
  frame.Render(window);
  // A snapshot that cannot be written is reported but does not fail the run; the print is still
  // added.
  if (frame.GetFrame().SavePng(path) != 0) std::fprintf(stderr, "ordrel-center: could not write %s\n", path.c_str());
}

}  // namespace

// For "a:b.jpg:10:Matte:2" the colons found are q=16, m=10 and h=7, which gives photo "a:b.jpg",
// height 10, material "Matte" and quantity 2. The height may already be written when false is
// returned, so request is only usable after true. The snapshot field is left alone.
bool ParseAdd(const std::string& text, AddRequest& request) {
  // From the right: the photo's path may hold ':'.
  const size_t q = text.rfind(':');
  // A colon at position 0 has to stop the search here: q - 1 would wrap to npos and the next rfind
  // would find the same colon again.
  if (q == std::string::npos || q == 0) return false;
  const size_t m = text.rfind(':', q - 1);
  if (m == std::string::npos || m == 0) return false;
  const size_t h = text.rfind(':', m - 1);
  if (h == std::string::npos || h == 0) return false;
  try {
    size_t used = 0;
    request.height = std::stoi(text.substr(h + 1, m - h - 1), &used);
    // stoi stops at the first character that is not a digit, so "10x" yields 10 with used = 2.
    // Comparing with the field's length of 3 rejects it.
    if (used != m - h - 1) return false;
    request.quantity = std::stoi(text.substr(q + 1), &used);
    if (used != text.size() - q - 1) return false;
  } catch (...) {
    return false;
  }
  request.photo = text.substr(0, h);
  request.material = text.substr(m + 1, q - m - 1);
  return request.height > 0 && !request.material.empty() && request.quantity > 0;
}

// The result starts as failure and becomes 0 only once both the layout and the photo are open.
// Each later step checks it, so the first failure is the one reported and nothing is clicked after
// it.
int AddPrint(ordrel::COrderCenter& center, const AddRequest& request) {
  qim::HeadlessDriver driver;
  QimAppEnvironment environment;
  std::snprintf(environment.uiFolder, sizeof environment.uiFolder, "Contents/Resources/UI");
  CQUVQimApp app(&environment);
  app.InitInstance();
  char16_t folder[ordrel::kPathChars] = {};
  if (ordrel::GetOrdrelUIPath(nullptr, folder)) ordrel::InitRes((std::u16string(folder) + u"/OveltRes.aui").c_str());
  // The control kinds are registered before the panel is constructed from its layout further down.
  qim::RegisterImageControlKinds();
  qim::RegisterPictureKinds();
  qim::RegisterAlbumKinds();
  // Set before the panel exists and cleared after the inner block, whose end destroys the panel,
  // the owner and the window.
  ordrel::g_pOrderCenter = &center;

  int result = 1;
  {
    auto root = qim::MakeRef<qim::Panel>();
    root->SetName("workspace");
    root->SetLocalSize({kWidth, kHeight});
    qim::Window window;
    window.Create(root.get(), {0, 0, kWidth, kHeight});
    // Declared before the panel, so it is destroyed after it and the pointer given to SetOwner
    // stays valid for the panel's whole life.
    Owner owner;
    ordrel::CProductSettingPanel panel(root.get(), u"productsetting_H.aui");
    panel.SetOwner(&owner);
    long error = 0;
    qim::Picture* picture = ordrel::OpenImgFile(qim::pc::ToUtf16(request.photo).c_str(), error);
    if (!panel.GetPanel()) {
      Fail("the product setting layout is missing from the application");
    } else if (!picture) {
      std::fprintf(stderr, "ordrel-center: cannot open %s (%ld)\n", request.photo.c_str(), error);
    } else {
      panel.ActiveSelf();
      panel.EnterProductSetting(picture, ordrel::kModeNewPrint);
      // Drops this function's reference once the panel has been given the picture; picture is not
      // used below.
      picture->Release();
      result = 0;
    }
    const std::u16string material = qim::pc::ToUtf16(request.material);
    if (result == 0) {
      // The size thumbnail, then the finish button, as the buyer clicks them.
      qim::Album* album = panel.SizeAlbum();
      // -1 means no thumbnail has this height. The loop does not stop at a match, so the last of
      // several equal heights wins.
      int32_t thumb = -1;
      for (size_t i = 0; i < panel.Thumbs().size(); ++i)
        if (panel.Thumbs()[i]->m_info.heightKey == request.height) thumb = int32_t(i);
      // The position in Thumbs() is used as the album's item index, so both must keep the same
      // order.
      qim::Panel* item = album && thumb >= 0 ? album->GetItem(thumb) : nullptr;
      if (!item) {
        result = Fail("no such print height in the catalog");
      } else {
        // Clicks the middle of the thumbnail in window coordinates: with left 100 and right 160
        // the x is 130.
        const qim::Rect at = item->GetWindowRect();
        driver.Click(window, {(at.left + at.right) / 2, (at.top + at.bottom) / 2});
      }
      auto* finishes = window.FindAs<qim::RadioGroup>("radg_finish");
      qim::Element* finish = nullptr;
      // Read after the size click. Hidden buttons are passed over, and the text must equal the
      // material exactly. A missing radio group leaves finish null and ends in the same message as
      // an unknown finish.
      for (int32_t i = 0; finishes && i < finishes->ChildCount(); ++i) {
        qim::Element* button = finishes->ChildAt(i);
        if (button->IsVisible() && button->GetText() == material) finish = button;
      }
      if (result == 0 && !finish) result = Fail("no such finish in the catalog");
      if (result == 0) driver.ClickElement(window, finish->GetName());
      // The panel's own choice is compared with the request after both clicks, since a click alone
      // does not prove that the pair was accepted.
      if (result == 0 && (panel.Choice().height != request.height || panel.Choice().finish != material))
        result = Fail("that size is not offered in that finish");
    }
    if (result == 0) {
      auto* box = window.FindAs<qim::EditBox>("view_quantity");
      driver.ClickElement(window, "view_quantity");
      // Selects the whole text so that the typed digits replace the number in the box instead of
      // being added to it.
      box->SetSelection(0, int32_t(box->GetText().size()));
      driver.Type(window, qim::pc::ToUtf16(std::to_string(request.quantity)));
      if (!request.snapshot.empty()) SaveSnapshot(window, panel, request.snapshot);
      SRect32 crop{};
      panel.CropPanel().GetCropEndRect(crop);
      driver.ClickElement(window, "butn_addtocart");
      // An empty path means the panel added nothing. Otherwise the path identifies this print,
      // even when the cart holds others of the same size and finish.
      const std::u16string added = panel.AddedUploadCopy();
      ICreatedProduct* print = added.empty() ? nullptr : PrintWithUpload(center, added);
      if (!print) {
        result = Fail("the print was not added to the cart");
      } else {
        uint32_t id = 0, quantity = 0;
        print->GetID(&id);
        print->GetQuantity(&quantity);
        const std::u16string spec = ordrel::ReadOprText<ICreatedProduct>(print, &ICreatedProduct::GetCustomViewXML);
        const std::u16string chips = ordrel::ReadOprText<ICreatedProduct>(print, &ICreatedProduct::GetCustomXML);
        IBundle* bundle = nullptr;
        std::u16string upload;
        if (print->GetBundle(&bundle) == 0 && bundle) {
          upload = ordrel::ReadOprText<IBundle>(bundle, &IBundle::GetResourceFilePath);
          bundle->Release();
        }
        // Everything needed from the print has been copied into locals by now, so its reference is
        // given up before the manager is stopped.
        print->Release();
        float width = 0, price = 0;
        int left = 0, right = 0;
        ordrel::ParseCustomXml(spec.c_str(), &price, nullptr, nullptr, &width, &left, &right);
        SIZE size{};
        if (qim::Picture* info = ordrel::OpenImgFileInfo(upload.c_str(), size)) info->Release();
        unsigned chipId = 0;
        int units = 0;
        // Reads the first page only: <spec><page productid="12" num="3" gives chipId 12 and units
        // 3. Text of another shape leaves the values that were not matched at 0.
        std::sscanf(qim::pc::ToUtf8(chips).c_str(), "<spec><page productid=\"%u\" num=\"%d\"", &chipId, &units);
        // The cart was written as the print went in; stopping writes it once more.
        const SavedCart saved = center.m_manager->Stop() == 0 ? ReadSavedCart(added) : SavedCart{};
        // A Stop that fails yields a default SavedCart, so it ends in this message just like a
        // file that could not be locked or parsed.
        if (!saved.read) {
          result = Fail("the cart could not be saved (see above)");
        } else if (!saved.holdsPrint) {
          result = Fail("the print was not added to the cart");
        } else {
          std::printf(
              "added product=%u quantity=%u upload=%dx%d paperwidth=%.2f itemprice=%.2f chips=%u:%d crop=%d-%d "
              "cart=%u\n",
              id, quantity, int(size.cx), int(size.cy), width, price, chipId, units, left, right, saved.items);
        }
      }
    }
    window.Close();
  }
  // The panel is gone by now, so the pointer can be cleared and the resources released. This runs
  // after failures too.
  ordrel::g_pOrderCenter = nullptr;
  ordrel::ReleaseRes();
  app.ExitInstance();
  return result;
}

}  // namespace ordrelcenter
