#pragma once
// The global hotkey bindings: the hotkey settings turned into five bindings (one per setting,
// each with its state and a one-line notice for the settings form), the registrations handed
// to the hotkey thread, the folding of the thread's answers back into the bindings, and the
// notices shown after a settings change. Pure; no operation fails: every problem becomes a
// binding in the warning state with its notice. A binding words its notice in both languages:
// the log keeps the Chinese one, the settings form shows the one of the UI language at the
// moment the notice is handed to it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/records/global_hotkeys.h"
#include "core/util/json.h"
#include "platform/api/hotkey_registrar.h"

namespace qm {

// Off: no hotkey configured; Active: in force; Warning: configured but not in force.
enum class HotkeyBindingState : std::uint8_t { Off = 0, Active = 1, Warning = 2 };

// The command a registered hotkey runs when it fires.
enum class HotkeyCommand : std::uint32_t {
    ClipToggle = 1,
    FavorToggle = 2,
    WinV = 3,
    SuperMenu = 4
};

// Modifier bits of a registration: the platform's hotkey vocabulary.
inline constexpr std::uint32_t kHotkeyModAlt = platform::kModAlt;
inline constexpr std::uint32_t kHotkeyModControl = platform::kModControl;
inline constexpr std::uint32_t kHotkeyModShift = platform::kModShift;
inline constexpr std::uint32_t kHotkeyModWin = platform::kModWin;
// Holding the keys down does not repeat the command (super menu only).
inline constexpr std::uint32_t kHotkeyModNoRepeat = platform::kModNoRepeat;

// The error a registration answers when another program already holds the hotkey.
inline constexpr std::uint32_t kHotkeyAlreadyRegisteredError = platform::kHotkeyAlreadyRegistered;
// The error a registration answers when the keyboard cannot type the chord: no key of the
// current layout produces its key, or a modifier sits on no modifier of the layout (the
// invalid-parameter code of the registrars).
inline constexpr std::uint32_t kHotkeyKeyNotOnKeyboardError = 87;

// One hotkey setting after an apply, kept in the host state until the next one.
struct HotkeyBinding {
    std::string setting_name;  // "HotkeyClipToggle", ...; also the notice's fieldKey
    std::string label;         // the name shown in notices
    std::string hotkey;        // canonical hotkey text; empty when switched off
    std::string notice;        // the settings form's notice
    HotkeyBindingState state = HotkeyBindingState::Off;
    std::string label_english;   // the name shown in English notices
    std::string notice_english;  // the notice in the English UI

    bool operator==(const HotkeyBinding&) const = default;
};

// What the hotkey thread registers for one binding.
struct HotkeyRegistration {
    std::uint32_t command = 0;
    std::uint32_t modifiers = 0;
    std::uint32_t virtual_key = 0;

    bool operator==(const HotkeyRegistration&) const = default;
};

// The hotkey thread's answer for one registration; error 0 means registered.
struct HotkeyRegistrationResult {
    std::uint32_t command = 0;
    std::uint32_t error = 0;

    bool operator==(const HotkeyRegistrationResult&) const = default;
};

// The command id of a binding's setting name; none for the quick-paste binding (watched by the
// keyboard hook, never registered) and unknown names.
std::optional<HotkeyCommand> hotkey_command_for(std::string_view setting_name);

// One registered binding from its hotkey text; `used` is the running list of canonical texts
// already taken (compared ignoring ASCII case), extended when this binding takes its hotkey.
HotkeyBinding describe_hotkey_binding(std::string_view setting_name, std::string_view label,
                                      std::string_view hotkey_text, std::vector<std::string>& used,
                                      bool listener_running);

// The five bindings in their fixed order: clipboard toggle, favorites toggle, quick paste,
// Win+V, super menu. The first binding in this order wins a hotkey collision.
std::vector<HotkeyBinding> build_hotkey_bindings(const GlobalHotkeys& hotkeys,
                                                 bool use_win_v_shortcut, bool listener_running);

// The registration of an active binding that has a command and a hotkey that parses.
std::optional<HotkeyRegistration> next_hotkey_registration(const HotkeyBinding& binding);

// The registrations of the bindings, in binding order.
std::vector<HotkeyRegistration> parse_hotkey_list(std::span<const HotkeyBinding> bindings);

// Folds the thread's answers into the active registered bindings: a missing answer or a
// non-zero error turns the binding into a warning with its notice.
void apply_hotkey_registration_results(std::vector<HotkeyBinding>& bindings,
                                       std::span<const HotkeyRegistrationResult> results);

// The setting names whose hotkey changed between two versions of a settings form: form
// "trigger" or "hotkeys" compares the clipboard, favorites and super-menu hotkeys and the
// Win+V switch, form "quickPaste" the quick-paste hotkey; other forms give none. Texts are
// compared in canonical form.
std::vector<std::string> hotkey_settings_changed(const GlobalHotkeys& old_hotkeys,
                                                 const GlobalHotkeys& new_hotkeys,
                                                 bool old_use_win_v, bool new_use_win_v,
                                                 std::string_view form_id);

// {"level", "text", "fieldKey"}: "warning" for a binding in the warning state, else "info";
// the text in the UI language.
Json hotkey_notice_json(const HotkeyBinding& binding);

// The notices after a settings change: the changed bindings and every warning, changed
// warnings first, then the other changed bindings, then the unchanged warnings; none when
// nothing changed.
std::vector<Json> hotkey_change_notices(std::span<const HotkeyBinding> bindings,
                                        std::span<const std::string> changed_settings);

}  // namespace qm
