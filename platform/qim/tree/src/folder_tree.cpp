/*
 * Shows the folders below a root as rows and keeps one of them selected. Clicks, keys, scrolling
 * and resizing change a few fields (the open folders, the selection, the first row in view), and
 * Rebuild then lists the open folders depth first and makes new row elements for the part in view.
 * What was read from disk is kept by path with the time of the reading; a timer calls Refresh,
 * which reads folders again when those times say they may have changed. A field must be set before
 * the Rebuild that is to show it.
 */
#include "qim/tree/folder_tree.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "qim/timer.h"
#include "qim/window/tip_tracker.h"
#include "qim/window/window_events.h"

namespace qim {

namespace fs = std::filesystem;

namespace {

// How wide the painter draws a name; null until it is set.
double (*g_folderNameWidth)(std::u16string_view) = nullptr;

bool IsHidden(const fs::path& p) {
  const std::string name = p.filename().string();
  return name.empty() || name[0] == '.';
}

bool IsFolder(const fs::directory_entry& entry) {
  std::error_code ec;
  return entry.is_directory(ec) && !IsHidden(entry.path());
}

bool HasSubfolders(const std::string& path) {
  std::error_code ec;
  for (fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (IsFolder(*it)) return true;
  }
  return false;
}

// Absolute, without "." and ".." and without a trailing separator (except the root "/").
std::string Normal(const std::string& path) {
  std::string s = fs::path(path).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// `path` itself or a folder below `root`.
bool IsWithin(const std::string& path, const std::string& root) {
  if (path == root) return true;
  // The separator at the end keeps "/a/bc" out of "/a/b"; the root "/" already ends in one.
  const std::string prefix = root == "/" ? root : root + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

std::string NameOf(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  return name.empty() ? path : name;
}

}  // namespace

std::vector<std::string> ListSubfolders(const std::string& path) {
  std::vector<std::string> folders;
  std::error_code ec;
  for (fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (IsFolder(*it)) folders.push_back(it->path().string());
  }
  std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
    const int order = strcasecmp(NameOf(a).c_str(), NameOf(b).c_str());
    // Names that differ only in case, such as "Docs" and "docs", go by path, so the order does not
    // hang on how the disk lists them and Refresh can compare two readings as they are.
    return order != 0 ? order < 0 : a < b;
  });
  return folders;
}

FolderRow::FolderRow(FolderTree* tree, std::string path, int32_t depth, bool expanded, bool hasChildren, bool selected)
    : Element(kKindFolderRow),
      tree_(tree),
      path_(std::move(path)),
      depth_(depth),
      expanded_(expanded),
      hasChildren_(hasChildren),
      selected_(selected) {
  SetName(NameOf(path_));
  SetTextA(NameOf(path_));
}

Rect FolderRow::TriangleRect() const {
  const int32_t left = 2 + depth_ * FolderTree::kIndent;
  return {left, 0, left + 12, GetSize().height};
}

// Leaves room for the triangle even when none is drawn, so names of one depth line up. At depth 0
// in a row 200 wide the triangle takes 2 to 14 and the name 17 to 198; a very narrow row gives a
// width of zero, not a negative one.
Rect FolderRow::NameRect() const {
  const Size size = GetSize();
  return {TriangleRect().right + 3, 0, std::max(size.width - 2, TriangleRect().right + 3), size.height};
}

void FolderRow::SetNameWidth(double (*width)(std::u16string_view name)) {
  g_folderNameWidth = width;
}

void FolderRow::OnGeometryChanged() {
  Element::OnGeometryChanged();
  const Rect name = NameRect();
  // Until a width function is set no name counts as cut. The empty tip takes away an earlier one
  // when the name fits again.
  const bool cut = g_folderNameWidth && g_folderNameWidth(GetText()) > name.right - name.left;
  SetTip(cut ? GetText() : std::u16string());
}

int32_t FolderRow::OnInput(int32_t kind, Point local) {
  if (!CanTakeInput()) return 0;
  if (kind == kInputPress) {
    // The tree rebuilds its rows: keep this one alive until the press is handled.
    Ref<Element> self = Ref<Element>::Retained(this);
    NotifyMouse(kind, local);
    tree_->RowPressed(*this, local);
    return 1;
  }
  return NotifyMouse(kind, local);
}

FolderTree::FolderTree() : Panel(kKindFolderTree), scroll_(MakeRef<ScrollBar>()) {
  scroll_->SetName("scrl_tree");
  scroll_->SetVertical(true);
  scroll_->OnChange([this](int32_t position) { ScrollTo(position); });
  // Must be in place before the first Rebuild, which inserts rows ahead of the last child and
  // takes that to be the scroll bar.
  scroll_->InsertInto(this);
  Rebuild();
  refreshTimer_ = Timers().InstallLoopTimer(kRefreshSeconds, kRefreshSeconds, [this] {
    if (IsShownInTree()) Refresh();
  });
}

FolderTree::~FolderTree() {
  // The timer's function holds a plain pointer to this tree.
  Timers().RemoveLoopTimer(refreshTimer_);
}

void FolderTree::SetRoot(const std::string& root) {
  root_ = Normal(root.empty() ? "/" : root);
  selected_.clear();
  expanded_.clear();
  children_.clear();
  hasChildren_.clear();
  stamps_.clear();
  firstRow_ = 0;
  Rebuild();
}

bool FolderTree::IsExpanded(const std::string& path) const {
  return std::find(expanded_.begin(), expanded_.end(), path) != expanded_.end();
}

void FolderTree::Expand(const std::string& path, bool expand) {
  const std::string p = Normal(path);
  if (expand == IsExpanded(p)) return;
  if (expand) {
    expanded_.push_back(p);
  } else {
    expanded_.erase(std::find(expanded_.begin(), expanded_.end(), p));
    children_.erase(p);  // read afresh when it opens again
  }
  Rebuild();
}

bool FolderTree::SelectPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  const std::string p = Normal(path);
  std::error_code ec;
  if (!IsWithin(p, root_) || !fs::is_directory(p, ec)) return false;
  // Open every folder from the root down to the one above the path.
  for (fs::path above = fs::path(p).parent_path(); IsWithin(above.string(), root_); above = above.parent_path()) {
    // With root "/r" and path "/r/a/b" this adds "/r/a", then "/r", and stops; the path itself is
    // not opened.
    if (!IsExpanded(above.string())) expanded_.push_back(above.string());
    if (above.string() == root_ || above == above.parent_path()) break;
  }
  Select(p);
  return true;
}

void FolderTree::Select(const std::string& path) {
  const bool changed = path != selected_;
  // A key move passes a path that lies inside shown_, which Rebuild empties, so it is copied first
  // and not read again.
  selected_ = path;
  Rebuild();
  // Bring the selected row into view.
  for (int32_t i = 0; i < static_cast<int32_t>(shown_.size()); ++i) {
    if (shown_[i].path != selected_) continue;
    // Row 6 with three rows visible scrolls to 6 - 3 + 1 = 4, which puts it at the bottom; a tree
    // too low for one row counts as having one.
    const int32_t visible = std::max(VisibleRows(), 1);
    if (i < firstRow_)
      ScrollTo(i);
    else if (i >= firstRow_ + visible)
      ScrollTo(i - visible + 1);
    break;
  }
  if (changed && changed_) changed_();
}

void FolderTree::RowPressed(const FolderRow& row, Point local) {
  retired_.clear();
  // While this is set, Rebuild keeps the rows it replaces in retired_, among them the one passed
  // in here; they stay until the next press or a Rebuild outside one.
  pressing_ = true;
  const std::string path = row.GetPath();
  // Only a drawn triangle opens or closes: on a folder without subfolders the press selects.
  if (row.HasChildren() && row.TriangleRect().Contains(local)) {
    Expand(path, !IsExpanded(path));
  } else {
    // Added directly, since Select rebuilds anyway. A press on the name of an open folder does not
    // close it.
    if (!IsExpanded(path)) expanded_.push_back(path);
    Select(path);
  }
  pressing_ = false;
}

// Reads a folder once and then answers from children_, an empty list included. The reference holds
// until Expand, Refresh or SetRoot erases the entry.
const std::vector<std::string>& FolderTree::Children(const std::string& path) {
  auto it = children_.find(path);
  if (it == children_.end()) {
    TakeStamp(path);
    it = children_.emplace(path, ListSubfolders(path)).first;
    hasChildren_[path] = !it->second.empty();
  }
  return it->second;
}

// Answers without a full listing, which is enough for a closed row. Children fills the same map,
// so Refresh finds each folder it has to look at by walking this one alone.
bool FolderTree::HasChildren(const std::string& path) {
  auto it = hasChildren_.find(path);
  if (it == hasChildren_.end()) {
    TakeStamp(path);
    it = hasChildren_.emplace(path, HasSubfolders(path)).first;
  }
  return it->second;
}

// Taken before the folder is read, so a change made while reading shows at the next look.
void FolderTree::TakeStamp(const std::string& path) {
  std::error_code ec;
  const fs::file_time_type changed = fs::last_write_time(path, ec);
  stamps_[path] = {ec ? fs::file_time_type::min() : changed, fs::file_time_type::clock::now()};
}

bool FolderTree::MayHaveChanged(const std::string& path) const {
  // File times are coarse: a change in the same moment as the one before it leaves the time
  // as it was, so a folder that changed shortly before it was read is read again.
  constexpr std::chrono::seconds kCoarse{2};
  const auto it = stamps_.find(path);
  if (it == stamps_.end()) return true;
  std::error_code ec;
  const fs::file_time_type changed = fs::last_write_time(path, ec);
  // Tells only of a time that could be read before and now cannot, so a folder that stays
  // unreadable is not read again at each look.
  if (ec) return it->second.changed != fs::file_time_type::min();
  // A folder changed at second 10 and read at second 11 is read again, as 1 is below 2; once read
  // at second 13 it rests until its time moves.
  return changed != it->second.changed || it->second.read - changed < kCoarse;
}

bool FolderTree::Refresh() {
  // Gathered first, because the loop below erases from hasChildren_ and adds to it.
  std::vector<std::string> stale;
  for (const auto& [path, known] : hasChildren_) {
    if (MayHaveChanged(path)) stale.push_back(path);
  }
  bool changed = false;
  for (const std::string& path : stale) {
    const bool hadChildren = hasChildren_[path];
    const auto read = children_.find(path);
    const bool wasRead = read != children_.end();
    const std::vector<std::string> before = wasRead ? read->second : std::vector<std::string>{};
    children_.erase(path);
    hasChildren_.erase(path);
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
      stamps_.erase(path);
      // A folder that is gone is also closed, so one made later under the same path starts closed.
      auto open = std::find(expanded_.begin(), expanded_.end(), path);
      if (open != expanded_.end()) expanded_.erase(open);
      changed = true;
    } else if (wasRead) {
      // After the first difference the other folders are not read here; Rebuild reads those it
      // needs.
      changed = changed || Children(path) != before;
    } else {
      changed = changed || HasChildren(path) != hadChildren;
    }
  }
  if (!changed) return false;
  // The person's place: the selected row stays where it is on screen, or, when it is out of
  // view, the top row does; a selected folder that went gives way to the nearest one above it.
  int32_t anchorRow = firstRow_;
  for (int32_t i = firstRow_; i < firstRow_ + VisibleRows() && i < static_cast<int32_t>(shown_.size()); ++i) {
    if (shown_[i].path == selected_) anchorRow = i;
  }
  const std::string anchor = anchorRow < static_cast<int32_t>(shown_.size()) ? shown_[anchorRow].path : std::string();
  // With rows 4 to 6 in view and row 6 selected the offset is 2; if a folder added above makes it
  // row 7, the tree scrolls to 5 and the row stays third.
  const int32_t anchorOffset = anchorRow - firstRow_;
  std::string selected = selected_;
  std::error_code ec;
  while (!selected.empty() && selected != root_ && !fs::is_directory(selected, ec)) {
    selected = fs::path(selected).parent_path().string();
  }
  if (selected != selected_)
    Select(selected);
  else
    Rebuild();
  for (int32_t i = 0; i < static_cast<int32_t>(shown_.size()); ++i) {
    if (shown_[i].path == anchor) {
      ScrollTo(i - anchorOffset);
      break;
    }
  }
  Tips().ElementsReplaced();  // once the rows are in place: a resting pointer keeps its row's tip
  return true;
}

int32_t FolderTree::SelectedRow() const {
  for (int32_t i = 0; i < static_cast<int32_t>(shown_.size()); ++i) {
    if (shown_[i].path == selected_) return i;
  }
  return -1;
}

// True means the key was one of the four arrows, even if nothing moved; false leaves the key to
// the caller. `to` may step outside the rows and is clamped at the end.
bool FolderTree::MoveSelectionByKey(uint8_t character) {
  const int32_t last = static_cast<int32_t>(shown_.size()) - 1;
  const int32_t row = SelectedRow();
  int32_t to = row;
  switch (character) {
    case kCharUpArrow:
      to = row < 0 ? 0 : row - 1;
      break;
    case kCharDownArrow:
      to = row + 1;
      break;
    case kCharRightArrow:
      if (row < 0) return true;
      if (!IsExpanded(selected_) && HasChildren(selected_)) {
        Expand(selected_, true);
        return true;
      }
      to = row + 1 <= last && shown_[row + 1].depth > shown_[row].depth ? row + 1 : row;
      break;
    case kCharLeftArrow:
      if (row < 0) return true;
      // A folder can be in expanded_ without having subfolders; there is nothing to close then,
      // and the key goes up a level.
      if (IsExpanded(selected_) && HasChildren(selected_)) {
        Expand(selected_, false);
        return true;
      }
      while (to > 0 && shown_[to].depth >= shown_[row].depth) --to;
      break;
    default:
      return false;
  }
  if (last >= 0) Select(shown_[std::clamp(to, 0, last)].path);
  return true;
}

std::vector<std::string> FolderTree::ShownPaths() const {
  std::vector<std::string> paths;
  for (const Node& node : shown_) paths.push_back(node.path);
  return paths;
}

int32_t FolderTree::VisibleRows() const {
  return GetSize().height / kRowHeight;
}

void FolderTree::OnGeometryChanged() {
  Panel::OnGeometryChanged();
  Rebuild();
}

void FolderTree::ScrollByWheel(int32_t delta) {
  ScrollTo(firstRow_ - delta * kWheelRows);
}

void FolderTree::ScrollTo(int32_t firstRow) {
  const int32_t most = std::max(static_cast<int32_t>(shown_.size()) - VisibleRows(), 0);
  firstRow = std::clamp(firstRow, 0, most);
  // Rebuild sets the scroll bar, and the scroll bar's change function comes here; a row that is
  // already the first ends that round.
  if (firstRow == firstRow_) return;
  firstRow_ = firstRow;
  Rebuild();
}

void FolderTree::Rebuild() {
  shown_.clear();
  // Depth-first over the open folders.
  std::vector<Node> pending{{root_, 0}};
  while (!pending.empty()) {
    Node node = pending.back();
    pending.pop_back();
    shown_.push_back(node);
    if (!IsExpanded(node.path)) continue;
    const std::vector<std::string>& children = Children(node.path);
    // Pushed last to first, so that the first subfolder is taken off next and its own subfolders
    // come before its siblings.
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back({*it, node.depth + 1});
  }

  if (!pressing_) retired_.clear();
  for (int32_t i = ChildCount() - 1; i >= 0; --i) {
    Element* child = ChildAt(i);
    if (child == scroll_.get()) continue;
    retired_.push_back(Ref<Element>::Retained(child));
    child->Detach();
  }
  const Size size = GetSize();
  const int32_t visible = VisibleRows();
  const int32_t total = static_cast<int32_t>(shown_.size());
  firstRow_ = std::clamp(firstRow_, 0, std::max(total - visible, 0));
  const bool scrolls = total > visible;
  const int32_t rowWidth = std::max(size.width - (scrolls ? kScrollWidth : 0), 0);
  for (int32_t i = firstRow_; i < total && i < firstRow_ + visible; ++i) {
    const Node& node = shown_[i];
    auto row = MakeRef<FolderRow>(this, node.path, node.depth, IsExpanded(node.path), HasChildren(node.path),
                                  node.path == selected_);
    row->SetLocalPos({0, (i - firstRow_) * kRowHeight});
    row->SetLocalSize({rowWidth, kRowHeight});
    row->EnableTips(AreTipsEnabled());
    // Ahead of the scroll bar, which stays the last child.
    row->InsertInto(this, ChildCount() - 1);
  }
  scroll_->Show(scrolls);
  scroll_->SetLocalPos({size.width - kScrollWidth, 0});
  scroll_->SetLocalSize({kScrollWidth, size.height});
  ScrollInfo info;
  info.mask = kScrollAll;
  info.min = 0;
  info.max = total;
  info.page = std::max(visible, 1);
  info.pos = firstRow_;
  info.step1 = 1;
  info.step2 = std::max(visible - 1, 1);
  scroll_->SetInfo(info);
  Redraw();
}

}  // namespace qim
