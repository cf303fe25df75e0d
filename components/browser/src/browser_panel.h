// The browser's view inside a host panel: a path line with Up over an album of the displayed
// folder's subfolders and then its files, with a scroll bar (layout "browser.aui", root
// "browser"). A click on a file's cell toggles its selection; a second click on the same cell
// within half a second is a double click, which opens a folder. Keys reach the album through
// the host's window: Space and Select All report like clicks, and the album's activation
// (kEventAlbumClick) opens a current folder cell.
#pragma once

#include <string>
#include <vector>

#include "qim/album/album.h"
#include "qim/picture/picture.h"

namespace browser {

class BrowserModel;

class BrowserPanel {
public:
    explicit BrowserPanel(BrowserModel& model) : model_(model) {}
    // Takes the view out of the host panel.
    ~BrowserPanel();
    BrowserPanel(const BrowserPanel&) = delete;
    BrowserPanel& operator=(const BrowserPanel&) = delete;

    // Builds the view inside `host`, filling its client area; false when the layout is missing.
    bool Build(qim::Panel& host);
    // Shows the model's folder, its subfolders, files and selection.
    void Refresh();
    void Show(bool show);

private:
    static int32_t OnAlbumEvent(qim::Element* element, int32_t code, void* data, void* user);
    static int32_t OnAlbumCall(qim::Element& element, const qim::ElementCall& call, void* user,
                               qim::ElementBaseCall base);
    static int32_t OnUp(qim::Element* element, int32_t code, void* data, void* user);
    int32_t ItemUnder(qim::Point local) const;
    void FillCell(int32_t index, qim::Panel& cell);
    // Cells before the files are folders.
    size_t FolderCells() const;
    bool IsFolderCell(int32_t index) const { return index >= 0 && size_t(index) < FolderCells(); }
    size_t FileOfCell(int32_t index) const { return size_t(index) - FolderCells(); }
    void OpenFolderCell(int32_t index);

    BrowserModel& model_;
    qim::Ref<qim::Panel> root_;
    qim::Album* album_ = nullptr;  // inside root_
    qim::Element* folderText_ = nullptr;
    qim::Element* upButton_ = nullptr;
    qim::Element* emptyText_ = nullptr;
    std::string shownFolder_;
    std::vector<qim::Ref<qim::Picture>> thumbnails_;  // by file index, made when first shown
    qim::Ref<qim::Picture> folderIcon_;
    int32_t lastClick_ = -1;
    int64_t lastClickTick_ = 0;
};

}  // namespace browser
