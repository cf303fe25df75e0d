// A tree of the file system's folders (no files): one row per shown folder, children listed
// when a folder is expanded, one selected folder. Each row is a child element named by its
// folder's name, so it can be found and clicked like any element; a press on the row's
// triangle opens or closes it, a press elsewhere selects the folder and opens it.
//
// Rules:
// - Main thread only. A folder's sub-folders are read when its row opens (again at each
//   opening), never in the background; a folder that cannot be read shows no children.
// - Folders whose names start with "." are left out; children are sorted by name without
//   regard to case.
// - Rows that do not fit are reached with the tree's own vertical scroll bar or the wheel;
//   selecting a folder scrolls its row into view.
// - While shown, the tree looks every second at the folders it has read and reads again those
//   whose contents changed, so folders made or removed elsewhere appear and vanish. The
//   selected folder stays selected and its row stays where it is on screen (the top row does
//   when it is out of view); a selected folder that vanished gives way to the nearest folder
//   above it that is left.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "qim/panel.h"
#include "qim/scroll_bar.h"

namespace qim {

inline constexpr Kind kKindFolderTree = FourCC("ftre");
inline constexpr Kind kKindFolderRow = FourCC("ftrw");

class FolderTree;

// One shown folder.
class FolderRow : public Element {
 public:
  FolderRow(FolderTree* tree, std::string path, int32_t depth, bool expanded, bool hasChildren, bool selected);
  FolderRow* Copy() const override { return nullptr; }  // rows belong to their tree

  const std::string& GetPath() const { return path_; }
  int32_t GetDepth() const { return depth_; }
  bool IsExpanded() const { return expanded_; }
  bool HasChildren() const { return hasChildren_; }
  bool IsSelected() const { return selected_; }
  // Where the triangle lies, in row coordinates.
  Rect TriangleRect() const;
  // Where the name is drawn, in row coordinates.
  Rect NameRect() const;
  // How wide names are drawn, in pixels; set by the painter. A name cut to fit its row gets
  // itself whole as the row's tip.
  static void SetNameWidth(double (*width)(std::u16string_view name));

 protected:
  int32_t OnInput(int32_t kind, Point local) override;
  void OnGeometryChanged() override;

 private:
  FolderTree* tree_;
  std::string path_;
  int32_t depth_;
  bool expanded_, hasChildren_, selected_;
};

class FolderTree : public Panel {
 public:
  static constexpr int32_t kRowHeight = 18;
  static constexpr int32_t kIndent = 14;
  static constexpr int32_t kScrollWidth = 15;

  static constexpr int32_t kWheelRows = 3;  // rows a notch of the wheel scrolls
  static constexpr double kRefreshSeconds = 1.0;

  FolderTree();
  ~FolderTree() override;
  FolderTree* Copy() const override { return nullptr; }

  // The top row; "/" unless set. Clears the selection and closes every folder.
  void SetRoot(const std::string& root);
  const std::string& GetRoot() const { return root_; }
  // Opens the folders above `path` and selects it; the callback runs when the selection
  // changed. False (nothing changed) for a path that is not a folder below the root.
  bool SelectPath(const std::string& path);
  // The selected folder, or empty.
  const std::string& GetSelectedPath() const { return selected_; }
  void Expand(const std::string& path, bool expand);
  bool IsExpanded(const std::string& path) const;
  // Runs after the user or SelectPath changed the selection.
  void OnSelectionChanged(std::function<void()> handler) { changed_ = std::move(handler); }

  // Every row the open folders give, top to bottom; only those that fit are child elements.
  std::vector<std::string> ShownPaths() const;
  int32_t GetFirstShownRow() const { return firstRow_; }
  // A positive delta (rolled away from the user) scrolls towards the top.
  void ScrollByWheel(int32_t delta);
  // Reads again the folders that changed since they were read; true when the rows changed.
  bool Refresh();
  // The arrows, as its owner passes them: Up and Down select the row above or below; Right
  // opens the selected folder, or when open goes to its first sub-folder; Left closes it, or
  // when closed goes to the folder above. Moving selects without opening. False for any other
  // key (the Page keys, Home and End are left to the owner).
  bool MoveSelectionByKey(uint8_t character);

  // Called by the rows.
  void RowPressed(const FolderRow& row, Point local);

 protected:
  void OnGeometryChanged() override;

 private:
  struct Node {
    std::string path;
    int32_t depth;
  };
  void Rebuild();
  const std::vector<std::string>& Children(const std::string& path);
  bool HasChildren(const std::string& path);
  void ScrollTo(int32_t firstRow);
  void Select(const std::string& path);
  void TakeStamp(const std::string& path);
  bool MayHaveChanged(const std::string& path) const;
  int32_t VisibleRows() const;
  int32_t SelectedRow() const;

  std::string root_ = "/";
  std::string selected_;
  std::vector<std::string> expanded_;
  std::vector<Node> shown_;
  // What was read of the folders, so scrolling and selecting read nothing again.
  std::map<std::string, std::vector<std::string>> children_;
  std::map<std::string, bool> hasChildren_;
  // When each folder read above last changed, and when it was read.
  struct Stamp {
    std::filesystem::file_time_type changed, read;
  };
  std::map<std::string, Stamp> stamps_;
  uint64_t refreshTimer_ = 0;
  int32_t firstRow_ = 0;
  Ref<ScrollBar> scroll_;
  // Rows replaced while a press was being handled: the release still reaches them.
  std::vector<Ref<Element>> retired_;
  bool pressing_ = false;
  std::function<void()> changed_;
};

// The sub-folders of `path` in the tree's order.
std::vector<std::string> ListSubfolders(const std::string& path);

}  // namespace qim
