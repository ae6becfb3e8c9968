/*
 * Holds the host's table of surface request kinds and answers lookups and staleness checks against
 * it. The position of a row is its kind byte, so a lookup is a bounds check and an index, and the
 * compile-time assertions stop a build in which a row is absent or misplaced. A gate compares a
 * request with the host state of the moment: the request applies while the state still shows the
 * outcome it asks for, and is stale once the state has moved on. The table is constant and shared,
 * so the references, spans and row pointers handed out stay valid for the whole run.
 */
#include "core/surface/surface_request_kinds.h"

#include <array>

namespace qm {

namespace {

using K = SurfaceRequestKind;
using G = SurfaceGateState;

// The history window is shown, neither folded nor tucked against the screen edge.
bool clipboard_untucked(const G& s) {
    // Serves both ExpandClipboard and UntuckClipboard, which aim at the same end state. With a
    // visible, uncollapsed window hidden at the edge this is false, and the TuckClipboardToEdge
    // gate is true instead.
    return s.history_window_visible() && !s.clipboard_collapsed() && !s.clipboard_edge_hidden();
}

// The gates read the state that a request is to bring about, not the one before it: HideClipboard
// applies while the history window is marked not visible, and is stale if it has been marked
// visible again since. A row that leaves out `applies` keeps the null default and has no gate.
constexpr std::array kKinds{
    SurfaceKindInfo{.kind = K::HideClipboard,
                    .releases = "clipboard",
                    .applies = [](const G& s) { return !s.history_window_visible(); }},
    SurfaceKindInfo{.kind = K::ShowClipboard,
                    .applies = [](const G& s) { return s.history_window_visible(); }},
    SurfaceKindInfo{.kind = K::CollapseClipboard,
                    .releases = "clipboard",
                    .applies =
                        [](const G& s) {
                            // Collapsed wins over edge-hidden: with both flags set this gate still
                            // holds and the one of TuckClipboardToEdge does not.
                            return s.history_window_visible() && s.clipboard_collapsed();
                        }},
    SurfaceKindInfo{.kind = K::ExpandClipboard, .applies = clipboard_untucked},
    SurfaceKindInfo{.kind = K::TuckClipboardToEdge,
                    .releases = "clipboard",
                    .applies =
                        [](const G& s) {
                            return s.history_window_visible() && !s.clipboard_collapsed() &&
                                   s.clipboard_edge_hidden();
                        }},
    SurfaceKindInfo{.kind = K::UntuckClipboard, .applies = clipboard_untucked},
    SurfaceKindInfo{.kind = K::BeginWindowDrag, .carries_payload = true},
    SurfaceKindInfo{.kind = K::RefreshHostState},
    SurfaceKindInfo{.kind = K::ShowQuickPaste,
                    .asks_window = "The quick-paste overlay",
                    .applies = [](const G& s) { return s.quick_paste_visible(); }},
    SurfaceKindInfo{.kind = K::HideQuickPaste,
                    .applies = [](const G& s) { return !s.quick_paste_visible(); }},
    SurfaceKindInfo{.kind = K::ShowCopyToast,
                    .applies = [](const G& s) { return s.copy_toast_visible(); }},
    SurfaceKindInfo{.kind = K::HideCopyToast,
                    .releases = "copy-toast",
                    .applies = [](const G& s) { return !s.copy_toast_visible(); }},
    SurfaceKindInfo{.kind = K::OpenCopyToastEditor, .asks_window = "The item editor"},
    SurfaceKindInfo{.kind = K::ShowSuperMenu,
                    .asks_window = "The super menu",
                    .applies = [](const G& s) { return s.super_menu_shown(); }},
    SurfaceKindInfo{.kind = K::HideSuperMenu,
                    .applies = [](const G& s) { return !s.super_menu_shown(); }},
    SurfaceKindInfo{.kind = K::RouteOwnerReleased, .carries_payload = true},
    SurfaceKindInfo{.kind = K::ShowMain,
                    .applies = [](const G& s) { return s.management_window_visible(); }},
    SurfaceKindInfo{.kind = K::HideMain,
                    .releases = "main",
                    .applies = [](const G& s) { return !s.management_window_visible(); }},
    SurfaceKindInfo{.kind = K::ShowPanel,
                    .asks_window = "The favorite panel",
                    .applies = [](const G& s) { return s.panel_window_visible(); }},
    SurfaceKindInfo{.kind = K::HidePanel,
                    .releases = "panel",
                    .applies = [](const G& s) { return !s.panel_window_visible(); }},
    SurfaceKindInfo{.kind = K::PanelNavigateBack},
    SurfaceKindInfo{.kind = K::PanelRefresh},
    SurfaceKindInfo{.kind = K::PanelOpenSettings},
    SurfaceKindInfo{.kind = K::OpenLog},
    SurfaceKindInfo{.kind = K::QuitUi},
    SurfaceKindInfo{.kind = K::RoutedDigit, .carries_payload = true},
    SurfaceKindInfo{.kind = K::RoutedKey, .carries_payload = true},
    SurfaceKindInfo{.kind = K::RoutedTab, .carries_payload = true},
    SurfaceKindInfo{.kind = K::RoutedBackspace},
    SurfaceKindInfo{.kind = K::ClipboardRoutingActivated},
    SurfaceKindInfo{.kind = K::SurfaceRoutingActivated, .carries_payload = true},
    SurfaceKindInfo{.kind = K::RoutedFocusSearch},
    SurfaceKindInfo{.kind = K::RoutedChar, .carries_payload = true},
    SurfaceKindInfo{.kind = K::RoutedEscape},
    SurfaceKindInfo{.kind = K::PanelRoutedKey, .carries_payload = true},
    SurfaceKindInfo{.kind = K::RoutedKeystroke, .carries_payload = true},
};

// The size check catches a kind added to the enum without a row; the order check below catches
// rows that were swapped or inserted at the wrong place.
static_assert(kKinds.size() == kSurfaceRequestKindCount, "every kind has its row");
static_assert(rows_in_byte_order(kKinds), "the rows follow the kind bytes");

// A view over kKinds, not a copy; both have static storage, so the span cannot dangle.
constexpr SurfaceKindTable kHostKinds{kKinds};

}  // namespace

bool SurfaceKindTable::applies(const SurfaceGateState& state, std::uint8_t kind) const {
    const SurfaceKindInfo* info = row(kind);
    // Bytes beyond the host's rows may still be a window's own kind, which has no gate here, so
    // the state is not consulted for them.
    if (info == nullptr)
        return is_window_request_kind(kind);
    // The null test must come first, since ungated rows hold no function to call.
    return info->applies == nullptr || info->applies(state);
}

const SurfaceKindTable& host_surface_kinds() {
    return kHostKinds;
}

std::span<const SurfaceKindInfo> host_surface_kind_rows() {
    return kKinds;
}

const SurfaceKindInfo* surface_kind_info(std::uint8_t kind) {
    return kHostKinds.row(kind);
}

}  // namespace qm
