#include "core/surface/surface_request_kinds.h"

#include <array>

namespace qm {

namespace {

using K = SurfaceRequestKind;

constexpr std::array kKinds{
    SurfaceKindInfo{.kind = K::HideClipboard, .releases = "clipboard"},
    SurfaceKindInfo{.kind = K::ShowClipboard},
    SurfaceKindInfo{.kind = K::CollapseClipboard, .releases = "clipboard"},
    SurfaceKindInfo{.kind = K::ExpandClipboard},
    SurfaceKindInfo{.kind = K::TuckClipboardToEdge, .releases = "clipboard"},
    SurfaceKindInfo{.kind = K::UntuckClipboard},
    SurfaceKindInfo{.kind = K::BeginWindowDrag, .carries_payload = true},
    SurfaceKindInfo{.kind = K::RefreshHostState},
    SurfaceKindInfo{.kind = K::ShowQuickPaste, .asks_window = "The quick-paste overlay"},
    SurfaceKindInfo{.kind = K::HideQuickPaste},
    SurfaceKindInfo{.kind = K::ShowCopyToast},
    SurfaceKindInfo{.kind = K::HideCopyToast, .releases = "copy-toast"},
    SurfaceKindInfo{.kind = K::OpenCopyToastEditor, .asks_window = "The item editor"},
    SurfaceKindInfo{.kind = K::ShowSuperMenu, .asks_window = "The super menu"},
    SurfaceKindInfo{.kind = K::HideSuperMenu},
    SurfaceKindInfo{.kind = K::RouteOwnerReleased, .carries_payload = true},
    SurfaceKindInfo{.kind = K::ShowMain},
    SurfaceKindInfo{.kind = K::HideMain, .releases = "main"},
    SurfaceKindInfo{.kind = K::ShowPanel, .asks_window = "The favorite panel"},
    SurfaceKindInfo{.kind = K::HidePanel, .releases = "panel"},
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

static_assert(kKinds.size() == kSurfaceRequestKindCount, "every kind has its row");

constexpr bool rows_in_byte_order() {
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        if (kind_byte(kKinds[i].kind) != i)
            return false;
    }
    return true;
}
static_assert(rows_in_byte_order(), "the rows follow the kind bytes");

}  // namespace

const SurfaceKindInfo* surface_kind_info(std::uint8_t kind) {
    return kind < kKinds.size() ? &kKinds[kind] : nullptr;
}

}  // namespace qm
