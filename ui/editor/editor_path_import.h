#pragma once
// The three ways the file-paths page adds many paths at once, and the merge they share: the bulk
// panel (the content canvas as a text box, then "Add to list"), the clipboard ("Import
// clipboard": its text, else the file list it holds, one path a line) and the desktop's file
// picker ("Choose files", owned by the editor window). The two texts go through one parser
// (parse_path_list_text); every source ends in merge_file_paths, which appends only paths whose
// trimmed, lower-cased key the list does not hold yet.
//
// The button actions do nothing while an input composes. The clipboard is read and the picker
// runs on the background executor; their results are applied on the UI thread only while the
// window still shows the same load of the same item and is neither closing nor loading (a file
// pick also needs its token: cancelling the pick clears the token's flag, and a result whose
// flag was cleared is dropped). UI thread only, except the background jobs, which touch no state
// of the window.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/editor/editor_window.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/window.h"

namespace qm {

// Appends the new paths of `paths` (none at all: nothing happens, not even bookkeeping), then
// the edit version moves, the notice goes, the window re-renders and the inputs are rebuilt
// (or marked stale while an input composes). Paths already listed keep their order.
void merge_file_paths(EditorWindow& editor, const std::vector<std::string>& paths,
                      uikit::Window& window, uikit::Context<EditorWindow>& cx);

// "paths-bulk": opens or closes the bulk panel and reloads the content canvas with the bulk
// text (or the list's body).
void toggle_bulk_panel(EditorWindow& editor, uikit::Window& window,
                       uikit::Context<EditorWindow>& cx);

// "paths-apply-bulk": parses the bulk text and merges it; the text stays and the panel stays
// open.
void apply_bulk_paths(EditorWindow& editor, uikit::Window& window,
                      uikit::Context<EditorWindow>& cx);

// The bulk panel's body (in place of the list while the panel is open).
uikit::AnyElement render_bulk_panel(EditorWindow& editor, uikit::Window& window,
                                    uikit::Context<EditorWindow>& cx);

// "paths-clipboard": reads the clipboard off the UI thread and merges the paths of its text.
// A clipboard without text or files changes nothing; a clipboard that cannot be read shows the
// reading's error text as the notice.
void import_clipboard_paths(EditorWindow& editor, uikit::Window& window,
                            uikit::Context<EditorWindow>& cx);

// What a clipboard read started with, to tell whether its answer still applies.
struct ClipboardImportJob {
    EditorItemKey key;
    std::uint64_t load_generation = 0;
};

// Applies a clipboard read's answer (the text, none, or the error text) to the window.
void complete_clipboard_import(EditorWindow& editor, const ClipboardImportJob& job,
                               const Expected<std::optional<std::string>, std::string>& answer,
                               uikit::Window& window, uikit::Context<EditorWindow>& cx);

// Whether "paths-pick" may start a pick now: no pick runs, no input composes, the window is not
// closing, loading or saving, no post-save action waits, and a file item is loaded.
bool file_pick_allowed(const EditorWindow& editor, const uikit::App& app);

// "paths-pick": takes the window's X window, makes the pick token and runs the desktop's file
// picker on the background executor; the button reads "选择中…" / "Choosing…" until the result
// is collected.
void start_file_pick(EditorWindow& editor, uikit::Window& window, uikit::Context<EditorWindow>& cx);

// What a pick started with.
struct FilePickJob {
    std::shared_ptr<std::atomic<bool>> token;
    EditorItemKey key;
    std::uint64_t load_generation = 0;
    std::uint32_t owner_window = 0;
};

// Collects a pick's result (on the UI thread): the window's token is taken out and its flag
// cleared; the result is applied only when the pick was not cancelled and the window still
// shows the same load of the same file item from the same native window (`owner_now`: the
// window's X window as owned_x11_window finds it now). An error result becomes the notice; the
// string paths of a success are merged.
void complete_file_pick(EditorWindow& editor, const FilePickJob& job,
                        const Expected<Json, std::string>& result,
                        const Expected<std::uint32_t, std::string>& owner_now,
                        uikit::Window& window, uikit::Context<EditorWindow>& cx);

}  // namespace qm
