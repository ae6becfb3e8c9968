#pragma once
// The category-tab editor as a window draws it over its list: the window asks the page for the
// editor's element while one is open, and the page hands the editor's end back through the
// callback of the open request. While the editor is open it owns the window's keys: a key
// reaches the editor or the list, never both.
//
// The live page (live_category_editor_page) makes a new editor on each open request (one at a
// time), loads into it the newest kept failed save of the current data root, focuses it, and
// hands its outcome back once the editor is dropped; the quit asks the open editor whether a
// name is being composed. A window opened without the editor (the design preview) has
// unavailable_category_editor_page(), which refuses every open.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/util/expected.h"
#include "ui/filters/category_save_worker.h"
#include "ui/filters/category_tabs_host.h"
#include "ui/filters/quit_category_editor.h"
#include "ui/lists/effective_theme.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/window.h"

namespace qm {

// How the category-tab editor ended: saved (the stored list changed) or cancelled.
enum class CategoryEditorOutcome : std::uint8_t { Saved = 0, Cancelled = 1 };

// The history window's request to open its category-tab editor: the window's look, and where the
// editor's end goes (called on the UI thread after the page dropped the editor; the window then
// takes its focus back and, on Saved, refreshes its category bar, reloads its list and shows its
// notice).
struct CategoryEditorRequest {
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

class CategoryEditorPage {
public:
    virtual ~CategoryEditorPage() = default;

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
};

// The page of a window that has no category-tab editor (the design preview): every open fails
// with "分类编辑器在设计预览中不可用。" / "The category editor is not available in the design
// preview." (in the UI language) and logs the refusal as a warning; none is ever open.
std::shared_ptr<CategoryEditorPage> unavailable_category_editor_page();

// The live page over `host`, whose categories its editors edit. Its saves go to `save_state` (the
// process's one unless a test gives its own); the quit gate waits for them through the writer of
// the category saves (QuitWriterKind:: CategorySaves), which the composition registers beside the
// page.
std::shared_ptr<CategoryEditorPage> live_category_editor_page(
    std::shared_ptr<const CategoryTabsHost> host,
    std::shared_ptr<CategorySaveState> save_state = category_save_state());

}  // namespace qm
