#include "ui/copy_toast/copy_toast_overlay.h"

#include <utility>

#include "uikit/div.h"

namespace qm {

CopyToastOverlay::CopyToastOverlay(HostCore host_core, DesignTokens tokens, bool is_dark,
                                   std::uint8_t language, std::shared_ptr<HolderRegistry> registry)
    : appearance(std::move(tokens)),
      theme_state(load_overlay_theme_tokens(appearance)),
      host(std::move(host_core)),
      dark(is_dark),
      ui_language(language),
      holders(std::move(registry)) {}

uikit::AnyElement CopyToastOverlay::render(uikit::Window&, uikit::Context<CopyToastOverlay>&) {
    return uikit::div();
}

}  // namespace qm
