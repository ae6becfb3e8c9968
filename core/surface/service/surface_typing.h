#pragma once
// Typing an item into the application the user came from, shared by every surface that types:
// the text an item types, preparing the target (bring it forward, wait until the user let go of
// every modifier key) and typing with the surface's guard and the focus check before each
// character.
//
// The steps work on the host's desktop (host_input_desktop); the modifier wait also has a form
// on an InputDesktop, whose clock a test drives. They run on the caller's thread and block it while
// they wait; no lock is held while waiting or typing. Headless no key state is read, no pause is
// made and nothing is typed; the steps succeed after the guard.

#include <string>
#include <string_view>

#include "core/clipboard/write/paste_input.h"
#include "core/config/ui_language/ui_text_pair.h"
#include "core/host/host_handle.h"
#include "core/input/simulated/simulated_input.h"
#include "core/model/clip_record.h"
#include "core/surface/surface_guard.h"
#include "core/util/expected.h"

namespace qm {

// What a caller reports when the typing text is empty (callers check it themselves).
inline constexpr UiTextPair kNothingToTypeText{"没有可模拟输入的文本。",
                                               "There is no text to type."};

// The text an item types: a link item's body text when it is not blank (untrimmed), else its
// title, else empty; any other item's body text when it has one (even an empty one), else its
// display summary cut to 4000 characters.
std::string clip_text_for_typing(const ClipRecord& item);

// The guard, then activate_input_target(target); headless: the guard's result; else, polling
// every 10 ms: the guard and ensure_target_focused, then the eleven modifier keys (Shift, Ctrl,
// Alt, their left and right keys, both Win keys) through the desktop's key-state query; none
// held: the guard's result; held for 2000 ms or more:
// "修饰键仍按住，已停止本次便捷粘贴；请松开后重试。" (kModifiersStillHeldText).
Expected<void, std::string> prepare_target_for_typing(const InputDesktop& desktop,
                                                      const SurfaceGuard& guard,
                                                      const InputTarget& target);
Expected<void, std::string> prepare_target_for_typing(const HostCore& host,
                                                      const SurfaceGuard& guard,
                                                      const InputTarget& target);

// The guard; headless: success; then every CR LF pair counts as one line break, and for each
// character: the guard, ensure_target_focused, send_unicode_char (CR and LF as Return). The
// first failure ends the typing; the characters already typed stay typed. (The desktop form is
// type_text_with_guard, core/input/simulated/simulated_input.h.)
Expected<void, std::string> type_text_into_target(const HostCore& host, std::string_view text,
                                                  const SurfaceGuard& guard,
                                                  const InputTarget& target);

}  // namespace qm
