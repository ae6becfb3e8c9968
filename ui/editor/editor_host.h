#pragma once
// What the editor windows ask of the host: the item work of EditorItemHost, and for the windows
// themselves the history window they dock beside, whether it must keep its place, the
// clipboard's reads (the rich editor's paste, the file-paths page's import) and the desktop's
// file picker. Declared here, with the windows; ui/app implements it over the host's own
// operations (core_editor_host) and the composition hands it to EditorWindows. Every call may
// take the host lock itself: call it without locks held.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/input/routing/input_routing_state.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/editor/model/editor_item_host.h"

namespace qm {

class EditorHost : public EditorItemHost {
public:
    // The registered history window's handle; none while there is none.
    virtual std::optional<WindowHandle> history_window() const = 0;
    // Whether the history window with the handle `window` must keep its place: it is tucked at a
    // screen edge, sliding there or back, or the user is moving it. False for another window.
    virtual bool history_window_must_stay(WindowHandle window) const = 0;

    // The clipboard's Unicode text and HTML data, read without the capture services; none while
    // the process is headless or when the clipboard cannot be opened or read. Blocking.
    virtual std::optional<ClipboardSnapshot> read_clipboard_snapshot() const = 0;
    // The clipboard's text or file list as text, none when it holds neither, or the error text.
    // Blocking.
    virtual Expected<std::optional<std::string>, std::string> read_clipboard_text_or_files()
        const = 0;
    // The desktop's file picker owned by the X window `owner_window`, while `alive` holds: its
    // result object ("paths"), or the error text. Blocking.
    virtual Expected<Json, std::string> pick_files(std::shared_ptr<const std::atomic<bool>> alive,
                                                   std::uint32_t owner_window) const = 0;
};

}  // namespace qm
