#pragma once
//
// The two editors are panels drawn over the history list: the window asks the pages for their
// element while one is open, and the pages hand the editors' outcomes back through the callback
// of the open request. While an editor is open it owns the window's keys: a key reaches the
// editor or the list, never both.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <cstdint>
#include <optional>

#include "core/host/host_core.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/screen_point.h"
#include "ui/history/quit_gate.h"
#include "ui/lists/effective_theme.h"
#include "ui/lists/history_query.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/window.h"

namespace uikit {
class Image;
}

namespace qm {

// How the category-tab editor ended: saved (the stored list changed) or cancelled.
enum class CategoryEditorOutcome : std::uint8_t { Saved = 0, Cancelled = 1 };

// The history window's request to open its category-tab editor: the host whose categories it
// edits, the window's look, and where the editor's end goes (called on the UI thread after the
// pages dropped the editor; the window then takes its focus back and, on Saved, refreshes its
// category bar, reloads its list and shows its notice).
struct CategoryEditorRequest {
    HostCore host;
    DesignTokens tokens;
    bool dark = false;
    std::function<void(CategoryEditorOutcome, uikit::App&)> on_end;
};

// An opened category-tab editor: what the quit asks of it (its name composition, its lock) and
// the text of a kept failed save that could not be loaded into it (the window shows it).
struct OpenedCategoryEditor {
    std::shared_ptr<QuitCategoryEditor> quit_view;
    std::optional<std::string> message;
};

// What the process filter editor reports to the window: a save went through (the stored presets
// and the preset to enable), an add finished with nothing typed since, or the user dismissed it
// (the pages dropped the editor before the call).
struct ProcessFilterEditorOutcome {
    enum class Kind : std::uint8_t { Saved = 0, Finished = 1, Dismissed = 2 };
    Kind kind = Kind::Dismissed;
    std::vector<ProcessPreset> presets;  // Saved only
    std::optional<std::string> enabled_id;
};

// Stores a preset list (the window's preset store writer: its queue and revision baseline);
// success or the error text.
using ProcessPresetListWriter =
    std::function<Expected<void, std::string>(const std::vector<ProcessPreset>&)>;

// The history window's request to open its process filter editor: the host, the presets as
// the window has them and the enabled one, the writer the editor saves through, the window's
// look, and where the editor's outcomes go (UI thread).
struct ProcessFilterEditorRequest {
    HostCore host;
    std::vector<ProcessPreset> presets;
    std::optional<std::string> enabled_id;
    ProcessPresetListWriter writer;
    DesignTokens tokens;
    bool dark = false;
    std::function<void(const ProcessFilterEditorOutcome&, uikit::App&)> on_event;
};

};

class HistoryWindowPages {
public:
    virtual ~HistoryWindowPages() = default;


    // --- The category-tab editor
    // Opens the category-tab editor over the window (one at a time: an open one is dropped
    // first) and moves the keyboard focus into it; the error is the text the window shows.
    virtual Expected<OpenedCategoryEditor, std::string> open_category_tab_editor(
        const CategoryEditorRequest& request, uikit::Window& window, uikit::App& app) = 0;
    // The open editor's panel, drawn over the history list; none while none is open.
    virtual std::optional<uikit::AnyElement> render_category_editor(const EffectiveTheme& theme,
                                                                    uikit::Window& window,
                                                                    uikit::App& app);
    // The window's theme changed.
    virtual void category_editor_theme_changed(bool dark, uikit::Window& window, uikit::App& app);
    // Drops the open editor without an outcome (the window leaves the list, hides or quits);
    // its draft goes with it, a save it submitted finishes in the background.
    virtual void close_category_editor(uikit::App& app);

    // --- The process filter editor
    // Opens the process filter editor over the list (an open one is dropped first) and moves
    // the keyboard focus into it. The value is the text of a kept failed preset save that
    // could not be loaded into it (the window shows it); the error is the text the window shows
    // when no editor opened.
    virtual Expected<std::optional<std::string>, std::string> open_process_filter_editor(
        const ProcessFilterEditorRequest& request, uikit::Window& window, uikit::App& app);
    // The open editor's panel; none while none is open.
    virtual std::optional<uikit::AnyElement> render_process_filter_editor(
        const EffectiveTheme& theme, uikit::Window& window, uikit::App& app);
    // Escape reached the window while the editor is open: the editor leaves its rename, or is
    // dismissed. False when no editor is open.
    virtual bool escape_process_filter_editor(uikit::App& app);
    // A process icon became available (`recolor`: a mostly dark icon, drawn in the text colour
    // on the dark theme).
    virtual void set_process_filter_icon(std::string_view exe_name,
                                         std::shared_ptr<const uikit::Image> icon, bool recolor,
                                         uikit::App& app);
    // The window's theme changed.
    virtual void process_filter_editor_theme_changed(bool dark, uikit::Window& window,
                                                     uikit::App& app);
    // Drops the open editor without an outcome; a save it submitted finishes in the background
    // and a failure stays kept for the next editor.
    virtual void close_process_filter_editor(uikit::App& app);
};

// Pages that hand every request to `inner`: the base of pages that serve some of the requests
// themselves and leave the others to the pages they wrap.
class ForwardingWindowPages : public HistoryWindowPages {
public:
    explicit ForwardingWindowPages(std::shared_ptr<HistoryWindowPages> inner);

    Expected<OpenedCategoryEditor, std::string> open_category_tab_editor(
        const CategoryEditorRequest& request, uikit::Window& window, uikit::App& app) override;
    std::optional<uikit::AnyElement> render_category_editor(const EffectiveTheme& theme,
                                                            uikit::Window& window,
                                                            uikit::App& app) override;
    void category_editor_theme_changed(bool dark, uikit::Window& window, uikit::App& app) override;
    void close_category_editor(uikit::App& app) override;
    Expected<std::optional<std::string>, std::string> open_process_filter_editor(
        const ProcessFilterEditorRequest& request, uikit::Window& window, uikit::App& app) override;
    std::optional<uikit::AnyElement> render_process_filter_editor(const EffectiveTheme& theme,
                                                                  uikit::Window& window,
                                                                  uikit::App& app) override;
    bool escape_process_filter_editor(uikit::App& app) override;
    void set_process_filter_icon(std::string_view exe_name,
                                 std::shared_ptr<const uikit::Image> icon, bool recolor,
                                 uikit::App& app) override;
    void process_filter_editor_theme_changed(bool dark, uikit::Window& window,
                                             uikit::App& app) override;
    void close_process_filter_editor(uikit::App& app) override;

protected:
    HistoryWindowPages& inner() { return *inner_; }
    const HistoryWindowPages& inner() const { return *inner_; }

private:
    std::shared_ptr<HistoryWindowPages> inner_;
};

// The pages of a process that has none of them: every opener fails with its "not available yet"
std::shared_ptr<HistoryWindowPages> unavailable_history_window_pages();

}  // namespace qm
