#include "browser_panel.h"

#include <algorithm>
#include <filesystem>

#include "browser_model.h"
#include "platform/mac/bundle.h"
#include "qim/aui.h"
#include "qim/imgc/image_control.h"
#include "qim/input.h"
#include "qim/scroll_bar.h"
#include "qim/timer.h"
#include "thumbnails.h"

namespace browser {

namespace {

constexpr int32_t kThumbnailSide = 120;
constexpr int64_t kDoubleClickTicks = 30;  // half a second

// browser.aui in this bundle's resources.
std::string LayoutPath() {
    const auto bundle = platform::mac::BundleForAddress(reinterpret_cast<const void*>(&LayoutPath));
    return bundle ? bundle->findResource("browser", "aui") : std::string();
}

}  // namespace

BrowserPanel::~BrowserPanel() {
    if (album_) {
        album_->SetHook(nullptr, nullptr);
        album_->SetCallback(nullptr, nullptr);
    }
    if (scrollBar_) scrollBar_->SetCallback(nullptr, nullptr);
    if (root_) root_->Detach();
}

bool BrowserPanel::Build(qim::Panel& host) {
    qim::RegisterImageControlKinds();
    qim::RegisterAlbumKinds();
    const std::string path = LayoutPath();
    if (path.empty()) return false;
    const qim::Ref<qim::AuiResource> aui = qim::AuiResource::LoadFile(path);
    if (!aui) return false;
    qim::Ref<qim::Panel> root = aui->CreateLayout();
    if (!root) return false;
    album_ = dynamic_cast<qim::Album*>(root->Find("albm_files", true));
    folderText_ = root->Find("text_folder", true);
    scrollBar_ = dynamic_cast<qim::ScrollBar*>(root->Find("scrl_files", true));
    auto* cell = dynamic_cast<qim::Panel*>(root->Find("cell_template", true));
    if (!album_ || !folderText_ || !scrollBar_ || !cell) return false;
    scrollBar_->SetCallback(&BrowserPanel::OnScroll, this);
    qim::Ref<qim::Panel> keep = qim::Ref<qim::Panel>::Retained(cell);
    cell->Detach();
    cell->Show(true);
    album_->SetTemplate(cell);
    album_->SetCallback(&BrowserPanel::OnAlbumEvent, this);
    album_->SetHook(&BrowserPanel::OnAlbumCall, this);

    const qim::Rect client = host.GetClientRect();
    root->SetLocalPos({client.left, client.top});
    root->SetLocalSize({client.right - client.left, client.bottom - client.top});
    if (!root->InsertInto(&host)) return false;
    root->SetAnchor(qim::kAnchorStretch);
    root->SetAnchor2(qim::kAnchorStretch);
    root_ = std::move(root);
    return true;
}

void BrowserPanel::Show(bool show) {
    if (root_) root_->Show(show);
}

void BrowserPanel::Refresh() {
    if (!album_) return;
    const auto& files = model_.Files();
    folderText_->SetTextA(model_.Folder());
    if (thumbnails_.size() != files.size() || album_->GetCount() != int32_t(files.size())) {
        while (album_->GetCount() > 0) album_->Remove(album_->GetCount() - 1);
        thumbnails_.assign(files.size(), nullptr);
        for (size_t i = 0; i < files.size(); ++i) album_->Insert(-1, reinterpret_cast<void*>(i));
        lastClick_ = -1;
    }
    for (size_t i = 0; i < files.size(); ++i)
        album_->Select({int32_t(i), model_.IsSelected(i) ? 1 : 0});
    UpdateScrollBar();
    album_->Redraw();
}

void BrowserPanel::UpdateScrollBar() {
    if (!album_ || !scrollBar_) return;
    const int32_t view = album_->GetViewRect().height;
    qim::Rect last{};
    const int32_t content =
        album_->GetCount() > 0 && album_->GetItemRect(album_->GetCount() - 1, last)
            ? last.bottom + album_->GetItemMargins().bottom
            : 0;
    qim::ScrollInfo info;
    info.mask = qim::kScrollAll;
    info.min = 0;
    info.page = std::max(view, 1);
    info.max = std::max(content, info.page);
    info.pos = album_->GetScrollLeft();
    info.step1 = std::max(album_->GetItemHeight() / 4, 1);
    info.step2 = info.page;
    scrollBar_->SetInfo(info);
    scrollBar_->Enable(content > view);
}

int32_t BrowserPanel::OnScroll(qim::Element*, int32_t code, void* data, void* user) {
    auto* self = static_cast<BrowserPanel*>(user);
    if ((code == qim::kEventScrollStep || code == qim::kEventScrollSet ||
         code == qim::kEventScrollTrack) &&
        data) {
        self->album_->ScrollTo(*static_cast<const int32_t*>(data));
    }
    return 0;
}

void BrowserPanel::FillCell(int32_t index, qim::Panel& cell) {
    const auto& files = model_.Files();
    if (index < 0 || size_t(index) >= files.size()) return;
    if (!thumbnails_[size_t(index)])
        thumbnails_[size_t(index)] = MakeThumbnail(files[size_t(index)], kThumbnailSide);
    if (auto* image = dynamic_cast<qim::ImageControl*>(cell.Find("imgc_thumb", true))) {
        image->SetPicture(thumbnails_[size_t(index)].get());
        image->Fit(true);
    }
    if (qim::Element* name = cell.Find("text_name", true)) {
        name->SetTextA(std::filesystem::path(files[size_t(index)].path).filename().string());
    }
}

int32_t BrowserPanel::OnAlbumEvent(qim::Element*, int32_t code, void* data, void* user) {
    auto* self = static_cast<BrowserPanel*>(user);
    if (code == qim::kEventAlbumItemPanel && data) {
        const auto* record = static_cast<const qim::AlbumItemPanelRecord*>(data);
        if (record->panel) self->FillCell(record->index, *record->panel);
    }
    return 0;
}

int32_t BrowserPanel::ItemUnder(qim::Point local) const {
    const qim::Rect client = album_->GetClientRect();
    const qim::Point content{local.x - client.left, local.y - client.top + album_->GetScrollLeft()};
    const int32_t index = album_->ItemAt(content);
    qim::Rect cell;
    if (index < 0 || !album_->GetItemRect(index, cell) || !cell.Contains(content)) return -1;
    return index;
}

// Presses are the browser's own: a cell's toggles its file rather than select it alone, and a
// press beside the cells draws no rubber band, so the selection only changes by clicks.
int32_t BrowserPanel::OnAlbumCall(qim::Element& element, const qim::ElementCall& call, void* user,
                                  qim::ElementBaseCall base) {
    auto* self = static_cast<BrowserPanel*>(user);
    if (call.id == qim::ElementCallId::kGeometryChanged) {
        const int32_t result = base(element, call);
        self->UpdateScrollBar();
        return result;
    }
    if (call.id != qim::ElementCallId::kInput) return base(element, call);
    if (call.inputKind == qim::kInputPress) {
        const int32_t index = self->ItemUnder(call.point);
        if (index < 0) return 1;
        const int64_t now = qim::Timers().GetClock().NowTicks();
        if (index == self->lastClick_ && now - self->lastClickTick_ <= kDoubleClickTicks) {
            self->lastClick_ = -1;
            self->model_.DoubleClick();
        } else {
            self->lastClick_ = index;
            self->lastClickTick_ = now;
            self->model_.Click(size_t(index));
        }
    }
    return 1;
}

}  // namespace browser
