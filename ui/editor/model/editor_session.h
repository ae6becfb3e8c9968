#pragma once
// The host side of an editor window's work on one item: the edit session the host registers for
// each item load (a web session, given back once when the window lets the item go), the load
// itself (detail, stored image, a folder's children), and the notices that tell the host's
// history window that editing runs while any editor window exists.
//
// The session id is used for nothing but its release: no read or save carries it. A lease is
// shared by the window, a pending load result and the write worker's commands; dropping the last
// reference does not give the session back, only release_edit_session does, and at most once
// (an atomic exchange, so the UI thread and the worker never both send the delete).
//
// The editing counter counts editing starts minus ends over all editor windows of the process;
// the started notices go out with every window built, the ended ones only when the last window
// ends. The notices are sent on the UI thread; the load runs on a background thread and touches
// no window state.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/window_state_files.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/editor/model/editor_item_host.h"
#include "ui/editor/model/editor_types.h"
#include "uikit/image.h"

namespace qm {

// The host's edit session of one item.
struct EditSessionLease {
    std::string session_id;  // never empty
    std::shared_ptr<const EditorItemHost> host;
    std::atomic<bool> released{false};

    EditSessionLease(std::string id, std::shared_ptr<const EditorItemHost> item_host)
        : session_id(std::move(id)), host(std::move(item_host)) {}
};

using SharedEditSession = std::shared_ptr<EditSessionLease>;

// A finished load.
struct LoadedEditItem {
    Json detail;                        // the item's detail object as the host returned it
    std::vector<Json> folder_children;  // a favorite folder's child rows, in the host's order
    std::optional<std::vector<std::uint8_t>> image_bytes;  // an image item's stored file
    std::optional<uikit::ImageFormat> image_format;        // recognised from those bytes
    std::optional<EditorImageSize> image_size;             // read from their header
    SharedEditSession session;
};

// Texts of a failed load.
inline constexpr std::string_view kNoEditSessionText = "Core did not create an edit session.";
inline constexpr std::string_view kDifferentEditItemText = "Editor received a different item.";
// The prefix of the warning logged when a release fails.
inline constexpr std::string_view kSessionReleaseFailedLog =
    "Native editor session release failed: ";

// Creates an edit session and reads the item: its detail (whose "id" must be the key's id as a
// string, byte for byte), an image item's stored file and size, a favorite folder's children.
// A missing image or size, or children that cannot be read, do not fail the load. On failure the
// session it created is released first and the text returned. Blocking: background thread only.
Expected<LoadedEditItem, std::string> load_edit_item(
    const std::shared_ptr<const EditorItemHost>& host, const EditorItemKey& key);

// Whether a detail object is the one asked for: its "id" is a string equal, byte for byte, to
// `id` (a number of equal value is another item).
bool edit_detail_names_item(const Json& detail, std::string_view id);

// A favorite folder's children as the load reads them: the rows the host answers for the
// detail's "children" (asked for with null when the detail has none), in its order; none when
// the answer is an error or no array.
std::vector<Json> read_folder_children(const EditorItemHost& host, const Json& detail);

// Gives the session back to its host once; a second call does nothing. A failure is logged and
// goes nowhere else.
void release_edit_session(EditSessionLease& lease);

// The process's count of editor windows that are editing; made once by whoever owns the editor
// windows and handed to every guard.
using EditingCounter = std::shared_ptr<std::atomic<std::uint64_t>>;
EditingCounter make_editing_counter();

// Held by an editor window while it exists; ending it (end_editing_chrome, or dropping it) counts
// the window's editing end and, for the last window, sends the editing-ended notices.
class EditingChromeGuard {
public:
    EditingChromeGuard(std::shared_ptr<const EditorItemHost> host,
                       std::shared_ptr<WindowStateStore> window_states, EditingCounter counter);
    EditingChromeGuard(EditingChromeGuard&& other) noexcept = default;
    EditingChromeGuard& operator=(EditingChromeGuard&& other) noexcept;
    EditingChromeGuard(const EditingChromeGuard&) = delete;
    EditingChromeGuard& operator=(const EditingChromeGuard&) = delete;
    ~EditingChromeGuard();

    // Ends the guard now; later calls do nothing.
    void end();
    bool active() const { return counter_ != nullptr; }

private:
    std::shared_ptr<const EditorItemHost> host_;
    std::shared_ptr<WindowStateStore> window_states_;
    EditingCounter counter_;
};

// Counts an editing start and tells the host's history window that editing runs (the chrome
// command with "isClipboardEditing" true, then its modal state true). Called once per window.
EditingChromeGuard begin_editing_chrome(std::shared_ptr<const EditorItemHost> host,
                                        std::shared_ptr<WindowStateStore> window_states,
                                        EditingCounter counter);
// Ends the guard (the same as dropping it).
void end_editing_chrome(EditingChromeGuard& guard);

// The editing notice sent to the host, with the flag.
Json editing_chrome_command(bool editing);

}  // namespace qm
