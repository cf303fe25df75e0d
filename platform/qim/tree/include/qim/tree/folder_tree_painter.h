// How the renderer draws folder-tree rows: a triangle for folders with sub-folders (pointing
// down when open), then the name; the selected row highlighted.
#pragma once

namespace qim::render {

// Main thread, before the first window is drawn. A second call changes nothing.
void RegisterFolderTreePainter();

}  // namespace qim::render
