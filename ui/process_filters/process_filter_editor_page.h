#pragma once
// The process filter editor as a window draws it over its list: the window asks the page for the
// editor's element while one is open, and the page hands the editor's outcomes back through the
// callback of the open request. While the editor is open it owns the window's keys: a key
// reaches the editor or the list, never both.
//
// The live page (live_process_filter_editor_page) makes a new editor on each open request (one
// at a time), loads into it the newest failed preset write it may take, focuses it, and hands
// its outcomes on. A window opened without the editor (the design preview) has
// unavailable_process_filter_editor_page(), which refuses every open.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "ui/lists/effective_theme.h"
#include "ui/lists/history_query.h"
#include "ui/lists/process_preset_writes.h"
#include "ui/preview/design_tokens.h"
#include "ui/process_filters/process_filter_host.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/image.h"
#include "uikit/window.h"

namespace qm {

// What the process filter editor reports to the window: a save went through (the stored presets
// and the preset to enable), an add finished with nothing typed since, or the user dismissed it
// (the page dropped the editor before the call).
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

// The history window's request to open its process filter editor: the presets as the window
// has them and the enabled one, the writer the editor saves through, the window's
// look, and where the editor's outcomes go (UI thread).
struct ProcessFilterEditorRequest {
    std::vector<ProcessPreset> presets;
    std::optional<std::string> enabled_id;
    ProcessPresetListWriter writer;
    DesignTokens tokens;
    bool dark = false;
    std::function<void(const ProcessFilterEditorOutcome&, uikit::App&)> on_event;
};

class ProcessFilterEditorPage {
public:
    virtual ~ProcessFilterEditorPage() = default;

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

// The page of a window that has no process filter editor: every open fails with
// "进程筛选编辑器在此进程中不可用。" / "The process filter editor is not available in this
// process." (in the UI language); none is ever open.
std::shared_ptr<ProcessFilterEditorPage> unavailable_process_filter_editor_page();

// The registry the editors' preset writes go to, asked when an editor opens (the history
// window's process_preset_write_registry, which registers the quit gate's writer of the preset
// saves on first use).
using ProcessPresetRegistrySource =
    std::function<std::shared_ptr<ProcessPresetWriteRegistry>(uikit::App& app)>;

// The live page; its editors read the catalogue from `host` and write through the registry
// `registry` gives.
std::shared_ptr<ProcessFilterEditorPage> live_process_filter_editor_page(
    std::shared_ptr<const ProcessFilterHost> host, ProcessPresetRegistrySource registry);

}  // namespace qm
