#pragma once
// The program's editor windows as the history window reaches them: the slot of the editor window
// it opened last, what every editor window is built with (the host, its window states, the
// process's writer registry and editing counter), the history window's last appearance, and the
// questions the quit gate asks of all of them. Made once by the window layer's composition and
// kept for the application's life. UI thread only.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config/window_state_files.h"
#include "core/util/json.h"
#include "ui/editor/editor_host.h"
#include "ui/editor/editor_open.h"
#include "ui/editor/editor_window.h"
#include "ui/editor/model/editor_types.h"
#include "ui/editor/model/editor_write_worker.h"
#include "ui/native/window_background.h"
#include "ui/preview/design_tokens.h"
#include "ui/windows/window_module.h"
#include "uikit/app.h"
#include "uikit/ui_reply.h"
#include "uikit/window.h"

namespace qm {

class EditorWindows {
public:
    EditorWindows(uikit::App& app, std::shared_ptr<const EditorHost> host,
                  std::shared_ptr<WindowStateStore> window_states);

    // Opens `key` (open_editor_window on the slot) with the history window's tokens and dark
    // flag; a new window then takes the history window's last background picture. None, or the
    // text the history window shows.
    std::optional<std::string> open(const EditorItemKey& key, const DesignTokens& tokens,
                                    bool dark);

    // The editor windows that exist (also ones opened before the slot's), in opening order.
    std::vector<uikit::WindowHandle<EditorWindow>> windows() const;
    std::size_t open_count() const { return windows().size(); }

    // The history window's appearance after a batch: kept for new windows and, when it changed,
    // handed to the slot's window.
    void set_appearance(std::shared_ptr<const LoadedBackground> picture,
                        WindowBackgroundSettings settings, const DesignTokens& tokens, bool dark);

    // The quit gate asks every editor window to save and close: one receiver per window.
    std::vector<uikit::UiReplyReceiver<ExitAnswer>> request_exit_all();
    // Raised while a quit runs (new item loads are not started), lowered when it is given up.
    void set_quitting(bool quitting);

    // The slot's window's probe snapshot; none when it is gone or cannot be reached.
    std::optional<Json> report();

    // The process's writer registry (every editor window's write worker).
    const std::shared_ptr<EditorWriterRegistry>& writers() const { return environment_.writers; }
    const EditorEnvironment& environment() const { return environment_; }
    uikit::App& app() const { return app_; }

private:
    uikit::App& app_;
    EditorEnvironment environment_;
    std::shared_ptr<std::atomic<bool>> quitting_;
    EditorSlot slot_;
    std::shared_ptr<const LoadedBackground> background_;
    WindowBackgroundSettings background_settings_;
    // The look last handed on: a batch that changes nothing leaves the windows alone.
    struct AppliedLook {
        DesignTokens tokens;
        bool dark = false;
    };
    std::optional<AppliedLook> applied_look_;
};

// The editor windows as a window module (owner "editor"): they are the process's editor opener
// (an edit request opens or reuses an editor window); after each batch they take the history
// window's look (its tokens, or `tokens` when the batch has none); the quit asks every editor
// window to save and close, and is refused while one stays open.
std::shared_ptr<WindowModule> editor_windows_module(std::shared_ptr<EditorWindows> editors,
                                                    DesignTokens tokens);

}  // namespace qm
