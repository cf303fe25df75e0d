// The browser's view inside a host panel: the displayed folder's name over an album of
// thumbnails with a scroll bar (layout "browser.aui", root "browser"). A click on a cell toggles
// its file's selection; a second click on the same cell within half a second is a double click.
#pragma once

#include <vector>

#include "qim/album/album.h"
#include "qim/picture/picture.h"

namespace qim {
class ScrollBar;
}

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
    // Shows the model's folder, files and selection.
    void Refresh();
    void Show(bool show);

private:
    static int32_t OnAlbumEvent(qim::Element* element, int32_t code, void* data, void* user);
    static int32_t OnAlbumCall(qim::Element& element, const qim::ElementCall& call, void* user,
                               qim::ElementBaseCall base);
    static int32_t OnScroll(qim::Element* element, int32_t code, void* data, void* user);
    void UpdateScrollBar();
    int32_t ItemUnder(qim::Point local) const;
    void FillCell(int32_t index, qim::Panel& cell);

    BrowserModel& model_;
    qim::Ref<qim::Panel> root_;
    qim::Album* album_ = nullptr;  // inside root_
    qim::Element* folderText_ = nullptr;
    qim::ScrollBar* scrollBar_ = nullptr;
    std::vector<qim::Ref<qim::Picture>> thumbnails_;  // by file index, made when first shown
    int32_t lastClick_ = -1;
    int64_t lastClickTick_ = 0;
};

}  // namespace browser
