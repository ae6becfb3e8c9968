#include "core/input/hotkeys/hotkey_bindings.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/input/hotkeys/hotkey_text.h"
#include "core/util/text.h"

namespace qm {

namespace {

constexpr std::string_view kClipToggleName = "HotkeyClipToggle";
constexpr std::string_view kFavorToggleName = "HotkeyFavorToggle";
constexpr std::string_view kQuickPasteName = "HotkeyQuickPaste";
constexpr std::string_view kWinVName = "UseWinVShortcut";
constexpr std::string_view kSuperMenuName = "HotkeySuperMenu";

// A binding's name in the notices, in both languages.
struct BindingLabel {
    std::string_view chinese;
    std::string_view english;
};

constexpr BindingLabel kClipToggleLabel{"显示/隐藏剪贴板窗口", "Show/hide clipboard window"};
constexpr BindingLabel kFavorToggleLabel{"收藏面板", "Favorites panel"};
constexpr BindingLabel kQuickPasteLabel{"便捷粘贴", "Quick paste"};
constexpr BindingLabel kWinVLabel{"Super+V 打开剪贴板", "Super+V opens the clipboard"};
constexpr BindingLabel kSuperMenuLabel{"超级菜单", "Super menu"};

// The label a caller passes by name: the English one of a known binding, else the name itself.
BindingLabel label_named(std::string_view chinese) {
    for (const BindingLabel& known :
         {kClipToggleLabel, kFavorToggleLabel, kQuickPasteLabel, kWinVLabel, kSuperMenuLabel}) {
        if (known.chinese == chinese)
            return known;
    }
    return {chinese, chinese};
}

void set_notice(HotkeyBinding& binding, std::string chinese, std::string english) {
    binding.notice = std::move(chinese);
    binding.notice_english = std::move(english);
}

bool is_used(const std::vector<std::string>& used, std::string_view hotkey) {
    return std::ranges::any_of(
        used, [hotkey](const std::string& taken) { return equals_ascii_ci(taken, hotkey); });
}

// A binding before its notice is worded: Off for a text that does not parse, Warning when an
// earlier binding holds the hotkey, else Active with the hotkey added to `used`.
HotkeyBinding claim_hotkey(std::string_view setting_name, BindingLabel label,
                           std::string_view hotkey_text, std::vector<std::string>& used) {
    HotkeyBinding binding{std::string(setting_name),
                          std::string(label.chinese),
                          canonical_hotkey_text(hotkey_text),
                          {},
                          HotkeyBindingState::Off,
                          std::string(label.english),
                          {}};
    if (binding.hotkey.empty()) {
        return binding;
    }
    if (is_used(used, binding.hotkey)) {
        binding.state = HotkeyBindingState::Warning;
        return binding;
    }
    used.push_back(binding.hotkey);
    binding.state = HotkeyBindingState::Active;
    return binding;
}

// The quick-paste binding: watched by the keyboard hook, never registered.
HotkeyBinding quick_paste_binding(std::string_view hotkey_text, std::vector<std::string>& used) {
    HotkeyBinding binding = claim_hotkey(kQuickPasteName, kQuickPasteLabel, hotkey_text, used);
    switch (binding.state) {
        case HotkeyBindingState::Off:
            set_notice(binding, "便捷粘贴全局快捷键已禁用。", "The quick paste shortcut is off.");
            break;
        case HotkeyBindingState::Warning: {
            const std::string shown = hotkey_display_label(binding.hotkey);
            set_notice(binding, fmt::format("便捷粘贴快捷键 {} 与其他命令重复，未启用。", shown),
                       fmt::format("The quick paste shortcut {} is taken by another command and "
                                   "is not in use.",
                                   shown));
            break;
        }
        case HotkeyBindingState::Active:
            set_notice(binding,
                       "便捷粘贴已启用（按住 Alt 连按 ` 切换，按 1/2 选操作，D 删除，E 粘贴并回车，"
                       "Q 连续粘贴，松开 Alt 粘贴）。",
                       "Quick paste is on (hold Alt and press ` to move, 1/2 to pick an action, D "
                       "to delete, E to paste with Enter, Q for sequential paste; release Alt to "
                       "paste).");
            break;
    }
    return binding;
}

// Ranks of the change notices: changed warnings, other changed bindings, unchanged warnings.
int notice_rank(const HotkeyBinding& binding, bool changed) {
    if (!changed) {
        return 2;
    }
    return binding.state == HotkeyBindingState::Warning ? 0 : 1;
}

}  // namespace

std::optional<HotkeyCommand> hotkey_command_for(std::string_view setting_name) {
    if (setting_name == kClipToggleName) {
        return HotkeyCommand::ClipToggle;
    }
    if (setting_name == kFavorToggleName) {
        return HotkeyCommand::FavorToggle;
    }
    if (setting_name == kWinVName) {
        return HotkeyCommand::WinV;
    }
    if (setting_name == kSuperMenuName) {
        return HotkeyCommand::SuperMenu;
    }
    return std::nullopt;
}

HotkeyBinding describe_hotkey_binding(std::string_view setting_name, std::string_view label,
                                      std::string_view hotkey_text, std::vector<std::string>& used,
                                      bool listener_running) {
    const BindingLabel names = label_named(label);
    HotkeyBinding binding = claim_hotkey(setting_name, names, hotkey_text, used);
    const std::string shown = hotkey_display_label(binding.hotkey);
    switch (binding.state) {
        case HotkeyBindingState::Off:
            set_notice(binding, fmt::format("{} 全局快捷键已禁用。", names.chinese),
                       fmt::format("{}: the global shortcut is off.", names.english));
            break;
        case HotkeyBindingState::Warning:
            set_notice(binding,
                       fmt::format("{} 快捷键 {} 与其他命令重复，未注册。", names.chinese, shown),
                       fmt::format("{}: the shortcut {} is taken by another command and was not "
                                   "registered.",
                                   names.english, shown));
            break;
        case HotkeyBindingState::Active:
            if (listener_running) {
                set_notice(binding, fmt::format("{} 快捷键已注册为 {}。", names.chinese, shown),
                           fmt::format("{}: the shortcut is {}.", names.english, shown));
            } else {
                binding.state = HotkeyBindingState::Warning;
                set_notice(
                    binding,
                    fmt::format("{} 快捷键 {} 注册失败：监听器未初始化。", names.chinese, shown),
                    fmt::format("{}: the shortcut {} could not be registered: the "
                                "shortcut listener is not running.",
                                names.english, shown));
            }
            break;
    }
    return binding;
}

std::vector<HotkeyBinding> build_hotkey_bindings(const GlobalHotkeys& hotkeys,
                                                 bool use_win_v_shortcut, bool listener_running) {
    std::vector<std::string> used;
    std::vector<HotkeyBinding> bindings;
    bindings.reserve(5);
    bindings.push_back(describe_hotkey_binding(kClipToggleName, kClipToggleLabel.chinese,
                                               hotkeys.hotkey_show_clipboard, used,
                                               listener_running));
    bindings.push_back(describe_hotkey_binding(kFavorToggleName, kFavorToggleLabel.chinese,
                                               hotkeys.hotkey_favor_toggle, used,
                                               listener_running));
    bindings.push_back(quick_paste_binding(hotkeys.hotkey_quick_paste, used));
    if (use_win_v_shortcut) {
        bindings.push_back(describe_hotkey_binding(kWinVName, kWinVLabel.chinese, "Win+V", used,
                                                   listener_running));
    } else {
        HotkeyBinding off{std::string(kWinVName),  std::string(kWinVLabel.chinese), {}, {},
                          HotkeyBindingState::Off, std::string(kWinVLabel.english), {}};
        set_notice(off, "Super+V 打开剪贴板已关闭。", "Super+V no longer opens the clipboard.");
        bindings.push_back(std::move(off));
    }
    bindings.push_back(describe_hotkey_binding(kSuperMenuName, kSuperMenuLabel.chinese,
                                               hotkeys.hotkey_super_menu, used, listener_running));
    return bindings;
}

std::optional<HotkeyRegistration> next_hotkey_registration(const HotkeyBinding& binding) {
    if (binding.state != HotkeyBindingState::Active) {
        return std::nullopt;
    }
    const auto command = hotkey_command_for(binding.setting_name);
    if (!command) {
        return std::nullopt;
    }
    const auto hotkey = parse_hotkey(binding.hotkey);
    if (!hotkey) {
        return std::nullopt;
    }
    std::uint32_t modifiers = 0;
    modifiers |= hotkey->alt ? kHotkeyModAlt : 0;
    modifiers |= hotkey->ctrl ? kHotkeyModControl : 0;
    modifiers |= hotkey->shift ? kHotkeyModShift : 0;
    modifiers |= hotkey->win ? kHotkeyModWin : 0;
    if (*command == HotkeyCommand::SuperMenu) {
        modifiers |= kHotkeyModNoRepeat;
    }
    return HotkeyRegistration{static_cast<std::uint32_t>(*command), modifiers, hotkey->virtual_key};
}

std::vector<HotkeyRegistration> parse_hotkey_list(std::span<const HotkeyBinding> bindings) {
    std::vector<HotkeyRegistration> registrations;
    for (const HotkeyBinding& binding : bindings) {
        if (const auto registration = next_hotkey_registration(binding)) {
            registrations.push_back(*registration);
        }
    }
    return registrations;
}

void apply_hotkey_registration_results(std::vector<HotkeyBinding>& bindings,
                                       std::span<const HotkeyRegistrationResult> results) {
    for (HotkeyBinding& binding : bindings) {
        if (binding.state != HotkeyBindingState::Active) {
            continue;
        }
        const auto command = hotkey_command_for(binding.setting_name);
        if (!command) {
            continue;
        }
        const auto id = static_cast<std::uint32_t>(*command);
        const auto result = std::ranges::find_if(
            results, [id](const HotkeyRegistrationResult& r) { return r.command == id; });
        const std::string shown = hotkey_display_label(binding.hotkey);
        if (result != results.end() && result->error == 0) {
            continue;
        }
        binding.state = HotkeyBindingState::Warning;
        const std::string_view english =
            binding.label_english.empty() ? binding.label : binding.label_english;
        if (result == results.end()) {
            set_notice(
                binding,
                fmt::format("{} 快捷键 {} 注册未确认：未收到注册结果。", binding.label, shown),
                fmt::format("{}: the shortcut {} is unconfirmed: no registration answer "
                            "came back.",
                            english, shown));
        } else if (result->error == kHotkeyAlreadyRegisteredError) {
            set_notice(
                binding,
                fmt::format("{} 快捷键 {} 已被其他程序占用，注册失败。", binding.label, shown),
                fmt::format("{}: the shortcut {} is held by another program and could not "
                            "be registered.",
                            english, shown));
        } else if (result->error == kHotkeyKeyNotOnKeyboardError) {
            // The bare code would leave the user guessing; this failure has a plain cause.
            set_notice(binding,
                       fmt::format("{} 快捷键 {} 注册失败：当前键盘布局没有这个按键。",
                                   binding.label, shown),
                       fmt::format("{}: the shortcut {} could not be registered: the current "
                                   "keyboard layout has no such key.",
                                   english, shown));
        } else {
            set_notice(binding,
                       fmt::format("{} 快捷键 {} 注册失败（Win32={}）。", binding.label, shown,
                                   result->error),
                       fmt::format("{}: the shortcut {} could not be registered (error {}).",
                                   english, shown, result->error));
        }
    }
}

std::vector<std::string> hotkey_settings_changed(const GlobalHotkeys& old_hotkeys,
                                                 const GlobalHotkeys& new_hotkeys,
                                                 bool old_use_win_v, bool new_use_win_v,
                                                 std::string_view form_id) {
    const auto differs = [](std::string_view before, std::string_view after) {
        return canonical_hotkey_text(before) != canonical_hotkey_text(after);
    };
    std::vector<std::string> changed;
    if (form_id == "trigger" || form_id == "hotkeys") {
        if (differs(old_hotkeys.hotkey_show_clipboard, new_hotkeys.hotkey_show_clipboard)) {
            changed.emplace_back(kClipToggleName);
        }
        if (differs(old_hotkeys.hotkey_favor_toggle, new_hotkeys.hotkey_favor_toggle)) {
            changed.emplace_back(kFavorToggleName);
        }
        if (differs(old_hotkeys.hotkey_super_menu, new_hotkeys.hotkey_super_menu)) {
            changed.emplace_back(kSuperMenuName);
        }
        if (old_use_win_v != new_use_win_v) {
            changed.emplace_back(kWinVName);
        }
    } else if (form_id == "quickPaste") {
        if (differs(old_hotkeys.hotkey_quick_paste, new_hotkeys.hotkey_quick_paste)) {
            changed.emplace_back(kQuickPasteName);
        }
    }
    return changed;
}

Json hotkey_notice_json(const HotkeyBinding& binding) {
    Json notice = Json::object();
    notice["level"] = binding.state == HotkeyBindingState::Warning ? "warning" : "info";
    notice["text"] = process_ui_string(
        binding.notice, binding.notice_english.empty() ? binding.notice : binding.notice_english);
    notice["fieldKey"] = binding.setting_name;
    return notice;
}

std::vector<Json> hotkey_change_notices(std::span<const HotkeyBinding> bindings,
                                        std::span<const std::string> changed_settings) {
    if (bindings.empty() || changed_settings.empty()) {
        return {};
    }
    std::vector<std::pair<int, const HotkeyBinding*>> selected;
    for (const HotkeyBinding& binding : bindings) {
        const bool changed =
            std::ranges::any_of(changed_settings, [&binding](const std::string& name) {
                return equals_ascii_ci(name, binding.setting_name);
            });
        if (changed || binding.state == HotkeyBindingState::Warning) {
            selected.emplace_back(notice_rank(binding, changed), &binding);
        }
    }
    std::ranges::stable_sort(selected, {}, &std::pair<int, const HotkeyBinding*>::first);
    std::vector<Json> notices;
    notices.reserve(selected.size());
    for (const auto& [rank, binding] : selected) {
        notices.push_back(hotkey_notice_json(*binding));
    }
    return notices;
}

}  // namespace qm
