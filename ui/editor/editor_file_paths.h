#pragma once
// The Content page of a file item: the item's ordered list of paths, one row per path with its
// file name, a drag handle, the buttons up, down and remove and a single-line input holding the
// path; the header with the path count and the actions Sort, Bulk input and Add; the import row
// (clipboard and file picker: editor_path_import.h); and a note that the page changes only the
// record, never a file. The list is the draft's file paths and is saved as "filePaths".
//
// Every action that changes the list or moves the focus (the header and row buttons, Alt+Up and
// Alt+Down on a row, a drop, Enter in a path input) does nothing at all while any input of the
// window composes; typing into a path input, the drop marker and starting a drag are not held
// back. After each change of the list the edit version moves, the notice goes, the window
// re-renders and the path inputs are rebuilt as a whole (never patched row by row).
//
// A row is dragged by its handle; the drag carries a FilePathDrag made at render time, and a
// drop is taken only when the favorite flag, item id, load generation and edit version it
// carries are still the window's (a row of another editor window, or of a list that changed
// meanwhile, is ignored). UI thread only.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/editor/editor_window.h"
#include "uikit/color.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/window.h"

namespace qm {

// The element ids of the page.
inline constexpr std::string_view kFilePathListId = "editor-file-path-list";

// A dragged file-path row: the drag's payload, and while the row is dragged the entity that
// draws its preview (a chip with the row's file name under the pointer).
struct FilePathDrag {
    bool favorite = false;
    std::string item_id;
    // The file name of the row's path, or "新路径" / "New path" when it has none.
    std::string label;
    std::uint64_t load_generation = 0;
    std::uint64_t edit_version = 0;
    std::size_t source_index = 0;
    // Where in the handle the drag began; zero until it starts.
    float grab_x = 0;
    float grab_y = 0;
    uikit::Hsla preview_background;
    uikit::Hsla preview_text;

    uikit::AnyElement render(uikit::Window& window, uikit::Context<FilePathDrag>& cx);
};

// The page, for every frame of a file item.
uikit::AnyElement render_file_paths_page(EditorWindow& editor, uikit::Window& window,
                                         uikit::Context<EditorWindow>& cx);

// Drops every path input and its subscription and makes one input per path, in order (clears
// the stale flag). After a load, a save reply that changed the paths, every change of the list,
// and the first render after a composition that held a rebuild back.
void rebuild_file_path_inputs(EditorWindow& editor, uikit::Window& window,
                              uikit::Context<EditorWindow>& cx);

// The bookkeeping after a change of the list: the edit version moves, the notice goes, the
// window re-renders; the inputs are rebuilt at once, or (while an input composes) marked stale
// for the frame to rebuild once the composition ended.
void file_paths_changed(EditorWindow& editor, uikit::Window& window,
                        uikit::Context<EditorWindow>& cx);

// The header's Sort: the list in the order of its file names (full lower case, stable).
void sort_file_paths_clicked(EditorWindow& editor, uikit::Window& window,
                             uikit::Context<EditorWindow>& cx);

// The header's Add: an empty row at the end, focused.
void add_file_path_clicked(EditorWindow& editor, uikit::Window& window,
                           uikit::Context<EditorWindow>& cx);

// A row's up (-1), down (+1) or remove (0) button.
void file_path_row_button_clicked(EditorWindow& editor, std::size_t index, int delta,
                                  uikit::Window& window, uikit::Context<EditorWindow>& cx);

// A key-down on row `index`: Alt+Up / Alt+Down move the row (and its focus); true when taken.
bool file_path_row_key_down(EditorWindow& editor, std::size_t index,
                            const uikit::KeyDownEvent& event, uikit::Window& window,
                            uikit::Context<EditorWindow>& cx);

// A pointer move of a row drag over row `index` (bounds in window coordinates): the drop marker
// follows the half of the row under the pointer; re-renders only when it changed.
void file_path_drag_moved(EditorWindow& editor, std::size_t index, uikit::Point pointer,
                          uikit::Bounds row_bounds, uikit::Context<EditorWindow>& cx);

// A row drag released over row `index`.
void file_path_dropped(EditorWindow& editor, const FilePathDrag& drag, std::size_t index,
                       uikit::Window& window, uikit::Context<EditorWindow>& cx);

// The drag payload of row `index` as the current frame shows it.
FilePathDrag file_path_drag_for_row(const EditorWindow& editor, std::size_t index);

}  // namespace qm
