#pragma once
// The quick-paste overlay's view: it keeps no session of its own but applies each state object
// the core publishes ("quickPasteState"), one presentation per shown session. Every background
// task of a presentation captures its token and gives up once the token is dead or no longer
// current. The view draws the list of the session's rows with the active one highlighted, the
// action bar of that row and the hint line; after each frame it measures where its panels ended
// up and reports them to the core ("placementReady"), which shows the window only then.
//
// UI thread only, except the presentation token's flag, which background tasks read.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/surface/service/quick_paste_actions/overlay_state_readers.h"
#include "core/util/json.h"
#include "ui/content/row_content_cache.h"
#include "ui/native/overlay_theme.h"
#include "ui/native/overlay_window.h"
#include "ui/preview/design_tokens.h"
#include "ui/quick_paste/detail_preview_model.h"
#include "ui/quick_paste/overlay_placement.h"
#include "ui/quick_paste/quick_paste_host.h"
#include "ui/widgets/tween.h"
#include "uikit/entity.h"
#include "uikit/list.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

// Alive while its presentation is the one shown; shared with the presentation's tasks.
using PresentationToken = std::shared_ptr<std::atomic<bool>>;

// The key of an animated value: a text and a kind (1 armed, 2 hovered action button, 3 the
// preview offset; row highlights use the row's id with kind 0).
struct OverlayAnimationKey {
    std::string text;
    std::uint8_t kind = 0;
    bool operator==(const OverlayAnimationKey&) const = default;
};
struct OverlayAnimationKeyHash {
    std::size_t operator()(const OverlayAnimationKey& key) const noexcept;
};
using OverlayAnimations = KeyedTweens<OverlayAnimationKey, OverlayAnimationKeyHash>;

// The row action in flight: the active item and the revisions it was clicked under.
struct PendingRowAction {
    std::string item_id;
    std::uint64_t session_revision = 0;
    std::uint64_t state_revision = 0;
    bool operator==(const PendingRowAction&) const = default;
};

// What a painted frame records for the measurement after it: the regions, and whether the
// measurement is already scheduled. Shared between the frame's paint callbacks and the view.
struct OverlayFrameCell {
    OverlayLayoutBounds bounds;
    PresentationToken token;  // the presentation the frame was painted for
    bool scheduled = false;
};

struct QuickPasteOverlay final : QuickPasteOverlayPresenter {
    QuickPasteOverlay(std::shared_ptr<const QuickPasteHost> host, const DesignTokens& app_tokens,
                      std::string font_family, std::shared_ptr<HolderRegistry> holders);
    ~QuickPasteOverlay() override;

    // ----- QuickPasteOverlayPresenter
    void apply_overlay_theme(bool force, std::optional<bool> fallback_dark,
                             uikit::Window& window) override;
    void set_window_handle(WindowHandle window) override;
    void apply_quick_paste_state(Json state, uikit::Window& window) override;
    const Json& applied_quick_paste_state() const override;
    std::shared_ptr<const std::atomic<bool>> live_flag() const override;

    // The view's frame (the overlay's rendering).
    uikit::AnyElement render(uikit::Window& window, uikit::Context<QuickPasteOverlay>& cx);

    // ----- State (read by the rendering; written by the state application and the tasks)
    std::shared_ptr<const QuickPasteHost> host;
    std::shared_ptr<HolderRegistry> holders;  // leases the detail preview's pictures
    Json applied_state;  // null before the first state
    PresentationToken presentation_token;
    uikit::ListState list_state;
    std::set<std::uint8_t> hovered_actions;  // shortcut slots under the pointer
    OverlayAnimations animations;
    bool action_bar_shown = false;
    std::uint64_t action_bar_reveal_count = 0;
    float preview_offset = 0;
    bool animate_preview_offset = false;

    std::optional<PlacementMeasurement> acknowledged_placement;
    std::optional<OverlayLayoutBounds> pending_measurement;
    std::optional<uikit::Task<void>> placement_report_task;
    std::shared_ptr<OverlayFrameCell> frame_cell = std::make_shared<OverlayFrameCell>();

    std::optional<PendingRowAction> pending_row_action;
    std::optional<std::string> last_action_error;
    std::optional<uikit::Task<void>> row_action_task;

    // Row thumbnails and file icons: built off the UI thread by resource tasks (by serial).
    RowContentCache content_cache;
    std::map<std::uint64_t, uikit::Task<void>> resource_tasks;
    std::uint64_t resource_serial = 0;
    Json resource_descriptor;  // the last row resource descriptor (null before the first)
    std::uint64_t resource_generation = 0;

    // The detail preview of the active item (detail_preview.h): the key and row the installed
    // or loading preview belongs to, the preview on screen, the last load's failure, the
    // running load and the generation that makes superseded loads harmless.
    std::optional<OverlayActiveRow> preview_key;
    Json preview_row;  // null when none
    std::optional<DetailPreview> detail_preview;
    std::optional<std::string> detail_preview_error;
    std::optional<uikit::Task<void>> preview_task;
    std::uint64_t preview_generation = 0;

    OverlayThemeState theme_state;
    DesignTokens theme;
    bool dark_mode = false;
    std::string font_family;

    // Without a compositing manager the window is opaque: it is then shaped to the measured
    // panels, so that nothing but the panels covers the desktop; with one, only its input is
    // (`shaped_cluster`: the panels of the shape last set).
    bool shape_to_cluster = false;
    std::optional<std::vector<uikit::Bounds>> shaped_cluster;

    WindowHandle overlay_hwnd = 0;
    std::shared_ptr<std::atomic<bool>> live = std::make_shared<std::atomic<bool>>(true);
};

// The palette in use.
const ThemeTokens& overlay_palette(const QuickPasteOverlay& overlay);

// The theme swap: new tokens and mode (nothing happens when the palette of that mode is the one
// shown), then the cached row resources are checked again.
void apply_quick_paste_theme(QuickPasteOverlay& overlay, DesignTokens tokens, bool is_dark,
                             uikit::Window& window);

// The core asks to hide the overlay: unless a fresh snapshot shows it again, the presentation
// ends and the window is hidden by a native task.
void handle_quick_paste_hide_request(QuickPasteOverlay& overlay, uikit::Window& window);

// Keeps or evicts each cached row content by the rows' content revisions and the foreground.
void sync_quick_paste_resources(QuickPasteOverlay& overlay, uikit::Window& window);

}  // namespace qm
