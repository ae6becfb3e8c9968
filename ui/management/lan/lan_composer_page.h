#pragma once
// The page side of the composer and of the picture cache (lan_composer_page.cpp).

#include <optional>
#include <string_view>

#include "ui/management/lan/lan_page_state.h"
#include "ui/management/lan_composer/lan_image_cache.h"
#include "ui/widgets/multiline_input.h"

namespace qm {

// The cached picture of `path` for the kind, or none; starts its background load when it is
// missing or due (at most four at once). UI thread, while rows and chips are built.
std::optional<LanImage> lan_image_for(LanManagementPage& page, LanImageKind kind,
                                      std::string_view path, std::string_view signature,
                                      uikit::Context<LanManagementPage>& cx);

// A finished load: applied only for the page's epoch while active and for the load still
// pending; then the message rows showing the path are measured again and the page redrawn.
void apply_lan_image_result(LanManagementPage& page, const LanImageLoadRequest& load,
                            LanImageOutcome outcome, uikit::Context<LanManagementPage>& cx);

// Send: nothing while sharing is off, an action runs, the page is suspended or the composer
// composes; the text captured; nothing for blank text without files; else one SendMessage of
// the selected conversation with the text as typed and the files in order, as a retry of the
// failed send when there is one.
void send_composer_message(LanManagementPage& page, uikit::Context<LanManagementPage>& cx);

// The composer's events: a change takes the text (the revision follows) and, when the composer
// is now empty, gives up the failed send; Escape (never while composing: the field keeps that
// press) closes the page's overlays.
void on_lan_composer_event(LanManagementPage& page, const widgets::MultilineInputEvent& event,
                           uikit::Context<LanManagementPage>& cx);

}  // namespace qm
