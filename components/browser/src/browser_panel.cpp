/*
 * Shows a BrowserModel's folder as an album of cells and turns presses and keys on it into model
 * calls. Build loads the layout and registers the static callbacks with the panel as their user
 * pointer. Refresh then copies the model's state into the controls, and the album asks for the
 * content of a cell through OnAlbumEvent, which calls FillCell. Cell indices run through the
 * subfolders first and the files after them, so going from a cell to its file means subtracting
 * FolderCells(). Refresh does nothing before Build has found the album.
 */
#include "browser_panel.h"

#include <filesystem>

#include "browser_model.h"
#include "platform/mac/bundle.h"
#include "qim/aui.h"
#include "qim/imgc/image_control.h"
#include "qim/input.h"
#include "qim/events.h"
#include "qim/scroll_bar.h"
#include "qim/timer.h"
#include "thumbnails.h"

namespace browser {

namespace {

constexpr int32_t kThumbnailSide = 120;
constexpr int64_t kDoubleClickTicks = 30;  // half a second

// browser.aui in this bundle's resources.
std::string LayoutPath() {
    // An address inside this code finds the bundle it was loaded from; the process's main bundle
    // would be the host's, which need not hold the layout.
    const auto bundle = platform::mac::BundleForAddress(reinterpret_cast<const void*>(&LayoutPath));
    return bundle ? bundle->findResource("browser", "aui") : std::string();
}

}  // namespace

// The album and the Up button carry this object as their user pointer, so the hook and callbacks
// are cleared before the view leaves the host.
BrowserPanel::~BrowserPanel() {
    if (album_) {
        album_->SetHook(nullptr, nullptr);
        album_->SetCallback(nullptr, nullptr);
        album_->SetScrollBar(nullptr);
    }
    if (upButton_) upButton_->SetCallback(nullptr, nullptr);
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
    upButton_ = root->Find("butn_up", true);
    emptyText_ = root->Find("text_empty", true);
    auto* scrollBar = dynamic_cast<qim::ScrollBar*>(root->Find("scrl_files", true));
    auto* cell = dynamic_cast<qim::Panel*>(root->Find("cell_template", true));
    if (!album_ || !folderText_ || !upButton_ || !emptyText_ || !scrollBar || !cell) return false;
    upButton_->SetCallback(&BrowserPanel::OnUp, this);
    // `keep` holds a reference while the cell is out of the layout and not yet the album's
    // template; without it Detach could drop the last one.
    qim::Ref<qim::Panel> keep = qim::Ref<qim::Panel>::Retained(cell);
    cell->Detach();
    cell->Show(true);
    album_->SetTemplate(cell);
    album_->SetCallback(&BrowserPanel::OnAlbumEvent, this);
    album_->SetHook(&BrowserPanel::OnAlbumCall, this);
    album_->SetScrollBar(scrollBar);
    // A cell's selection and ring reach 2 px beyond it: the gap keeps neighbours' from overlapping.
    album_->SetItemMargins({2, 2, 2, 2});

    const qim::Rect client = host.GetClientRect();
    root->SetLocalPos({client.left, client.top});
    root->SetLocalSize({client.right - client.left, client.bottom - client.top});
    if (!root->InsertInto(&host)) return false;
    root->SetAnchor(qim::kAnchorStretch);
    root->SetAnchor2(qim::kAnchorStretch);
    // Stored only once the view is inside the host, so a set root_ means there is an inserted view
    // to show or detach.
    root_ = std::move(root);
    return true;
}

void BrowserPanel::Show(bool show) {
    if (root_) root_->Show(show);
}

size_t BrowserPanel::FolderCells() const {
    return model_.Subfolders().size();
}

void BrowserPanel::Refresh() {
    if (!album_) return;
    const auto& files = model_.Files();
    const size_t cells = FolderCells() + files.size();
    // The cell count alone would miss some changes: when 3 subfolders and 5 files become 4 and 4
    // there are still 8 cells, but thumbnails_ has 5 entries for 4 files. A mere selection change
    // skips the rebuild and so keeps the thumbnails and the scroll position.
    if (shownFolder_ != model_.Folder() || thumbnails_.size() != files.size() ||
        album_->GetCount() != int32_t(cells)) {
        shownFolder_ = model_.Folder();
        folderText_->SetTextA(shownFolder_);
        upButton_->Enable(model_.CanGoUp());
        emptyText_->Show(cells == 0);
        while (album_->GetCount() > 0) album_->Remove(album_->GetCount() - 1);
        // Sized before the cells are inserted, because FillCell indexes it by file without
        // checking its length.
        thumbnails_.assign(files.size(), nullptr);
        for (size_t i = 0; i < cells; ++i) album_->Insert(-1, reinterpret_cast<void*>(i));
        album_->ScrollTo(0);
        // The keys start from the first cell, so Return opens the first folder at once.
        if (cells > 0) album_->SetItemState({0, 1});
        // Otherwise a press in the new folder could pair up with one on the same index in the old.
        lastClick_ = -1;
    }
    for (size_t i = 0; i < files.size(); ++i)
        album_->Select({int32_t(FolderCells() + i), model_.IsSelected(i) ? 1 : 0});
    album_->Redraw();
}

void BrowserPanel::FillCell(int32_t index, qim::Panel& cell) {
    const auto& files = model_.Files();
    if (index < 0 || size_t(index) >= FolderCells() + files.size()) return;
    qim::Picture* picture = nullptr;
    std::string name;
    if (IsFolderCell(index)) {
        if (!folderIcon_) folderIcon_ = FolderIcon(kThumbnailSide);
        picture = folderIcon_.get();
        name = model_.Subfolders()[size_t(index)];
    } else {
        const size_t file = FileOfCell(index);
        // Made on the first fill and kept in thumbnails_, whose reference also holds the picture
        // passed to the cell below.
        if (!thumbnails_[file]) thumbnails_[file] = MakeThumbnail(files[file], kThumbnailSide);
        picture = thumbnails_[file].get();
        name = std::filesystem::path(files[file].path).filename().string();
    }
    if (auto* image = dynamic_cast<qim::ImageControl*>(cell.Find("imgc_thumb", true))) {
        image->SetPicture(picture);
        image->Fit(true);
    }
    if (qim::Element* text = cell.Find("text_name", true)) text->SetTextA(name);
}

void BrowserPanel::OpenFolderCell(int32_t index) {
    if (!IsFolderCell(index)) return;
    model_.OpenFolder(
        (std::filesystem::path(model_.Folder()) / model_.Subfolders()[size_t(index)]).string());
}

int32_t BrowserPanel::OnAlbumEvent(qim::Element*, int32_t code, void* data, void* user) {
    auto* self = static_cast<BrowserPanel*>(user);
    if (code == qim::kEventAlbumItemPanel && data) {
        const auto* record = static_cast<const qim::AlbumItemPanelRecord*>(data);
        if (record->panel) self->FillCell(record->index, *record->panel);
    } else if (code == qim::kEventAlbumSelect && data) {
        // Space and Select All: a folder takes no tick, a file's reaches the host.
        const auto* flag = static_cast<const qim::AlbumItemFlag*>(data);
        if (self->IsFolderCell(flag->index))
            self->album_->Select({flag->index, 0});
        else if (flag->index >= 0)
            self->model_.SetSelected(self->FileOfCell(flag->index), flag->value != 0);
    } else if (code == qim::kEventAlbumClick) {
        // Activation of the current cell (Return): a folder opens; 0 leaves a file to the host.
        const int32_t current = self->album_->GetCur();
        if (!self->IsFolderCell(current)) return 0;
        self->OpenFolderCell(current);
        return 1;
    }
    return 0;
}

int32_t BrowserPanel::OnUp(qim::Element*, int32_t code, void*, void* user) {
    if (code == qim::kEventClick) static_cast<BrowserPanel*>(user)->model_.GoUp();
    return 0;
}

int32_t BrowserPanel::ItemUnder(qim::Point local) const {
    const qim::Rect client = album_->GetClientRect();
    // Album lookups use scrolled content coordinates: with client.top at 10 and a scroll offset of
    // 200, a press at y 50 is at content y 240.
    const qim::Point content{local.x - client.left, local.y - client.top + album_->GetScrollLeft()};
    const int32_t index = album_->ItemAt(content);
    qim::Rect cell;
    // A hit counts only inside the rectangle the album gives for the cell; otherwise the press is
    // treated as beside the cells.
    if (index < 0 || !album_->GetItemRect(index, cell) || !cell.Contains(content)) return -1;
    return index;
}

// Presses are the browser's own: a file's cell toggles its file rather than select it alone,
// and a press beside the cells draws no rubber band, so the selection only changes by clicks
// and keys. The pressed cell becomes the current one the keys go on from.
int32_t BrowserPanel::OnAlbumCall(qim::Element& element, const qim::ElementCall& call, void* user,
                                  qim::ElementBaseCall base) {
    auto* self = static_cast<BrowserPanel*>(user);
    // Calls other than input keep the album's own behaviour, while input is answered with 1 and
    // never reaches `base`.
    if (call.id != qim::ElementCallId::kInput) return base(element, call);
    if (call.inputKind == qim::kInputPress) {
        const int32_t index = self->ItemUnder(call.point);
        if (index < 0) return 1;
        self->album_->SetItemState({index, 1});
        const int64_t now = qim::Timers().GetClock().NowTicks();
        // Presses on cell 4 at ticks 100 and 125 make a pair, as 25 is within 30. The stored index
        // then goes back to -1, so a third press at 140 starts a new pair instead of counting as
        // another double click.
        const bool second =
            index == self->lastClick_ && now - self->lastClickTick_ <= kDoubleClickTicks;
        self->lastClick_ = second ? -1 : index;
        self->lastClickTick_ = now;
        if (self->IsFolderCell(index)) {
            if (second) self->OpenFolderCell(index);
        } else if (second) {
            // The first press of the pair has already gone to Click and this one does not, so a
            // double click toggles the file once.
            self->model_.DoubleClick();
        } else {
            self->model_.Click(self->FileOfCell(index));
        }
    }
    return 1;
}

}  // namespace browser
