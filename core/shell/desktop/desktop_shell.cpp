#include "core/shell/desktop/desktop_shell.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "core/clipboard/write/clipboard_payload.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/input/simulated/paste_chord.h"
#include "core/input/simulated/simulated_input.h"
#include "core/input/target/paste_target.h"
#include "core/shell/explorer/file_manager_windows.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr std::uint32_t kVirtualKeyA = 0x41;
constexpr std::uint32_t kVirtualKeyL = 0x4C;

// The roles and classes that only file dialogs have.
constexpr std::string_view kFileChooserRole = "GtkFileChooserDialog";
constexpr std::array<std::string_view, 3> kPortalClasses = {
    "xdg-desktop-portal-gtk", "xdg-desktop-portal-gnome", "xdg-desktop-portal-kde"};
// The titles GTK, Qt and KDE give their file dialogs unless the application names them.
constexpr std::array<std::string_view, 19> kFileDialogTitles = {
    "open file",      "open files",    "save file",     "save as",
    "select file",    "select a file", "select folder", "select directory",
    "find directory", "open folder",   "open",          "save",
    "打开文件",       "保存文件",      "另存为",        "选择文件",
    "选择文件夹",     "打开",          "保存"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view text) {
    for (const std::string_view entry : list) {
        if (entry == text) {
            return true;
        }
    }
    return false;
}

// Whether the text holds a control character: typed into a field, a line break or a tab would
// act as a key of its own (Enter, the next field) in the middle of the path.
bool has_control_character(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

// The user's clipboard as it stood before a path was pasted, every format it offered, read at
// one change of owner; none when it could not be read whole (its owner did not answer, or it
// changed while it was read). Empty when nobody owned it.
std::optional<std::vector<platform::ClipboardEntry>> clipboard_content(
    platform::Clipboard& clipboard) {
    const std::uint32_t sequence = clipboard.sequence_number_synced();
    if (!clipboard.owner()) {
        return std::vector<platform::ClipboardEntry>();
    }
    auto formats = clipboard.available_formats_at(sequence);
    if (!formats) {
        return std::nullopt;
    }
    std::vector<platform::ClipboardEntry> entries;
    for (std::string& format : *formats) {
        auto read = clipboard.read_format_at(sequence, format);
        if (!read) {
            return std::nullopt;
        }
        if (*read) {
            entries.push_back({.format = std::move(format), .bytes = std::move(**read)});
        }
    }
    return entries;
}

bool names_folder(std::string_view target) {
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::path(std::string(target)), error);
}

}  // namespace

bool is_file_dialog_description(const platform::WindowDescription& description) {
    if (description.role == kFileChooserRole) {
        return true;
    }
    if (contains(kPortalClasses, ascii_lower(description.class_name))) {
        return true;
    }
    return description.dialog &&
           contains(kFileDialogTitles, ascii_lower(trim_unicode(description.title)));
}

std::string open_failure_text(std::string_view target, std::string_view reason) {
    const bool chinese = process_ui_is_chinese();
    std::string why(reason);
    constexpr std::string_view kStatus = " ended with status ";
    constexpr std::string_view kSignal = " was stopped by a signal";
    if (reason == platform::kDefaultOpenerMissing) {
        why = chinese ? "找不到 xdg-open 程序" : "xdg-open was not found";
    } else if (const std::size_t at = reason.find(kStatus); chinese && at != reason.npos) {
        why = std::string(reason.substr(0, at)) + " 退出，状态为 " +
              std::string(reason.substr(at + kStatus.size()));
    } else if (chinese && reason.ends_with(kSignal)) {
        why = std::string(reason.substr(0, reason.size() - kSignal.size())) + " 被信号终止";
    }
    return chinese ? "无法打开“" + std::string(target) + "”：" + why
                   : "Could not open \u201c" + std::string(target) + "\u201d: " + why;
}

std::string dialog_field_text(const DialogTarget& target) {
    if (target.names_file) {
        return target.path;
    }
    std::string text = target.path;
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

std::vector<std::string> dialog_field_readings(const DialogTarget& target) {
    std::string text = dialog_field_text(target);
    if (target.names_file || text.ends_with('/')) {
        return {std::move(text)};
    }
    std::string completed = text + "/";
    return {std::move(text), std::move(completed)};
}

bool is_file_manager_description(const platform::WindowDescription& description) {
    return !description.dialog && is_file_manager_window_class(description.class_name);
}

bool file_manager_title_shows(std::string_view title, std::string_view folder) {
    const std::string shown = file_manager_location_name(title);
    if (folder.empty() || shown.empty()) {
        return false;
    }
    if (shown == folder) {
        return true;
    }
    const std::size_t slash = folder.find_last_of('/');
    const std::string_view name =
        slash == std::string_view::npos ? folder : folder.substr(slash + 1);
    return !name.empty() && shown == name;
}

DesktopShell::DesktopShell(DesktopShellParts parts) : parts_(std::move(parts)) {
    if (!parts_.clock) {
        parts_.clock = steady_input_clock();
    }
}

InputDesktop DesktopShell::input_desktop() const {
    return InputDesktop{
        .target = TargetDesktop{.windows = parts_.windows,
                                .own_process = parts_.own_process,
                                .clock = parts_.clock},
        .sender = parts_.input,
        .keys = nullptr,
        .clipboard = nullptr,
    };
}

std::optional<InputTarget> DesktopShell::open_location_field(std::uint64_t window) const {
    if (!parts_.windows || !parts_.input) {
        return std::nullopt;
    }
    const InputDesktop input = input_desktop();
    const auto captured = capture_input_target(input.target, window);
    if (!captured || !activate_input_target(input.target, *captured)) {
        return std::nullopt;
    }
    const auto focused = [&] { return ensure_target_focused(input.target, *captured); };
    if (!focused() || !send_key_chord(input, kVirtualKeyL, true, false)) {
        return std::nullopt;
    }
    if (!focused() || !send_key_chord(input, kVirtualKeyA, true, false)) {
        return std::nullopt;
    }
    return *captured;
}

std::optional<InputTarget> DesktopShell::type_location(std::uint64_t window, std::string_view text,
                                                       bool enter) const {
    if (!parts_.windows || !parts_.input || has_control_character(text)) {
        return std::nullopt;
    }
    const InputDesktop input = input_desktop();
    const std::optional<InputTarget> captured = open_location_field(window);
    if (!captured) {
        return std::nullopt;
    }
    const auto focused = [&] { return ensure_target_focused(input.target, *captured); };
    // The whole text in one batch: a location field that completes what it was given after a
    // pause in the typing (GTK's does, 100 ms after the last change) would otherwise put its
    // completion in the middle of the path.
    std::vector<platform::KeyboardInputEvent> events;
    for (const char16_t unit : to_utf16(text)) {
        const platform::KeyboardInputEvent down{.virtual_key = 0,
                                                .scan_code = static_cast<std::uint16_t>(unit),
                                                .flags = platform::kKeyEventUnicode,
                                                .extra_info = kInjectedInputMarker};
        platform::KeyboardInputEvent up = down;
        up.flags |= platform::kKeyEventKeyUp;
        events.push_back(down);
        events.push_back(up);
    }
    if (!focused() || !send_input_events(*parts_.input, events)) {
        return std::nullopt;
    }
    if (enter) {
        parts_.clock->sleep_for(parts_.typing_settle);
        if (!focused() || !send_key_chord(input, vk::kReturn, false, false)) {
            return std::nullopt;
        }
    }
    if (!ensure_target_alive(input.target, *captured)) {
        return std::nullopt;
    }
    return *captured;
}

bool DesktopShell::is_file_dialog_window(std::uint64_t window) const {
    if (window == 0 || !parts_.windows || !parts_.descriptions ||
        !parts_.windows->is_window_visible(window)) {
        return false;
    }
    const auto owner = parts_.windows->window_owner(window);
    if (owner && parts_.own_process != 0 && owner->process_id == parts_.own_process) {
        return false;
    }
    const auto description = parts_.descriptions->describe_window(window);
    return description && is_file_dialog_description(*description);
}

std::optional<std::uint64_t> DesktopShell::find_file_dialog() const {
    if (!parts_.windows) {
        return std::nullopt;
    }
    const platform::WindowId foreground = parts_.windows->foreground_window();
    if (is_file_dialog_window(foreground)) {
        return foreground;
    }
    if (!parts_.descriptions) {
        return std::nullopt;
    }
    for (const platform::WindowId window : parts_.descriptions->top_level_windows()) {
        if (is_file_dialog_window(window)) {
            return window;
        }
    }
    return std::nullopt;
}

Expected<bool, DialogStop> DesktopShell::send_path_to_dialog(std::uint64_t dialog,
                                                             const DialogTarget& target) const {
    if (!parts_.windows || !parts_.input || !parts_.clipboard_writer) {
        return false;
    }
    if (has_control_character(target.path)) {
        return std::unexpected(DialogStop::NotAccepted);
    }
    const ClipboardWriter writer = parts_.clipboard_writer();
    if (!writer.clipboard || writer.headless) {
        return false;
    }
    // The path goes in whole, as one paste: a location field completes what it holds whenever
    // its folder has been read, so a path typed key by key takes in a name the field completed
    // halfway (and a folder path ending in "/" takes in the folder's only entry, which is why a
    // folder is given without it). The user's clipboard is read first and put back once the
    // field has the path; a clipboard that cannot be read whole is never replaced.
    const std::optional<std::vector<platform::ClipboardEntry>> saved =
        clipboard_content(*writer.clipboard);
    if (!saved) {
        return std::unexpected(DialogStop::Busy);
    }
    const std::string text = dialog_field_text(target);
    const std::optional<InputTarget> typed = open_location_field(dialog);
    if (!typed) {
        return std::unexpected(DialogStop::Busy);
    }
    const auto written = std::make_shared<WrittenSequenceCell>();
    ClipboardWriteJob job{.written_sequence = written};
    job.payload.entries.push_back(
        {.format = std::string(platform::kUnicodeTextFormat), .bytes = utf16le_nul_bytes(text)});
    if (!dispatch_clipboard_write(writer, std::move(job))) {
        return std::unexpected(DialogStop::Busy);
    }
    const std::uint32_t pasted = written->sequence.load(std::memory_order_acquire);
    const TargetDesktop focus{
        .windows = parts_.windows, .own_process = parts_.own_process, .clock = parts_.clock};
    const InputDesktop paste_keys{
        .target = focus, .sender = parts_.input, .clipboard = writer.clipboard};
    const bool sent =
        verify_paste_preconditions(paste_keys, std::nullopt, *typed, pasted).has_value() &&
        send_paste_chord(paste_keys, PasteChord::CtrlV, pasted).has_value();
    const FieldReading field =
        sent ? await_location_field(*typed, dialog_field_readings(target)) : FieldReading{};
    // The field has taken the paste once it reads the path; the user's content comes back
    // unless another copy took the clipboard meanwhile.
    if (!saved->empty()) {
        (void)dispatch_clipboard_write(
            writer, ClipboardWriteJob{.payload = EncodedClipboardPayload{.entries = *saved},
                                      .sequence_guard = pasted});
    }
    if (!sent || field.check == FieldCheck::Busy) {
        return std::unexpected(DialogStop::Busy);
    }
    if (field.check == FieldCheck::Differs) {
        return std::unexpected(DialogStop::NotAccepted);
    }
    if (target.names_file) {
        if (field.check == FieldCheck::Unreadable) {
            return std::unexpected(DialogStop::Unconfirmed);
        }
        return true;
    }
    if (field.check == FieldCheck::Matches) {
        // The dialog holds the folder it was given; it reads that folder in the background and
        // only then takes Enter (no sign of it can be seen from outside).
        parts_.clock->sleep_for(parts_.typing_settle);
    }
    const InputDesktop keys{.target = focus, .sender = parts_.input};
    if (!ensure_target_focused(focus, *typed) || !send_key_chord(keys, vk::kReturn, false, false)) {
        return std::unexpected(DialogStop::Busy);
    }
    // Enter opened the folder, or the dialog took the text for something else: it closed (a
    // dialog that accepted a name) or put up a window of its own (a message about the path).
    // It opened the folder once its field let the pasted path go; a field that still holds it
    // when the wait is over ignored the Enter.
    const TargetDesktop desktop{.windows = parts_.windows, .own_process = parts_.own_process};
    if (catch_up(*typed) == Answer::Busy) {
        return std::unexpected(DialogStop::Busy);
    }
    bool taken = false;
    const auto deadline = parts_.clock->now() + parts_.folder_wait;
    std::optional<std::chrono::steady_clock::time_point> settled;
    for (;;) {
        if (!ensure_target_alive(desktop, *typed)) {
            return std::unexpected(DialogStop::Busy);
        }
        const platform::WindowId front = parts_.windows->foreground_window();
        if (front != 0 && front != typed->window) {
            const auto owner = parts_.windows->window_owner(front);
            if (owner && owner->process_id == typed->process_id) {
                return std::unexpected(DialogStop::NotAccepted);
            }
        }
        if (!taken && field.check == FieldCheck::Matches) {
            const std::optional<bool> holds = serves_text(*typed, field.text);
            taken = holds && !*holds;
        }
        const auto now = parts_.clock->now();
        if (taken || field.check == FieldCheck::Unreadable) {
            // A message about the path comes up a moment after the dialog took it.
            if (!settled) {
                settled = now + parts_.dialog_settle_wait;
            }
            if (now >= *settled) {
                if (!taken) {
                    return std::unexpected(DialogStop::Unconfirmed);
                }
                return true;
            }
        } else if (now >= deadline) {
            return std::unexpected(DialogStop::NotAccepted);
        }
        parts_.clock->sleep_for(kShellPollInterval);
    }
}

platform::WindowAnswer DesktopShell::ask_window(const InputTarget& typed) const {
    return parts_.answers ? parts_.answers->await_window_answer(typed.window, parts_.answer_wait)
                          : platform::WindowAnswer::Unsupported;
}

DesktopShell::Answer DesktopShell::catch_up(const InputTarget& typed) const {
    switch (ask_window(typed)) {
        case platform::WindowAnswer::Answered:
            return Answer::Answered;
        case platform::WindowAnswer::NoAnswer:
            return Answer::Busy;
        case platform::WindowAnswer::Unsupported:
            break;
    }
    parts_.clock->sleep_for(parts_.typing_settle);
    return Answer::Paused;
}

std::optional<bool> DesktopShell::serves_text(const InputTarget& typed,
                                              std::string_view text) const {
    auto read = parts_.clipboard->read_primary_text();
    if (!read) {
        return std::nullopt;
    }
    return *read && (*read)->owner_process == typed.process_id && (*read)->text == text;
}

DesktopShell::FieldReading DesktopShell::check_location_field(
    const InputTarget& typed, std::span<const std::string> accepted) const {
    if (!parts_.clipboard) {
        return {};
    }
    const TargetDesktop focus{
        .windows = parts_.windows, .own_process = parts_.own_process, .clock = parts_.clock};
    const InputDesktop keys{.target = focus, .sender = parts_.input};
    if (!ensure_target_focused(focus, typed) || !send_key_chord(keys, kVirtualKeyA, true, false)) {
        return {};
    }
    const platform::WindowAnswer answer = ask_window(typed);
    if (answer == platform::WindowAnswer::NoAnswer) {
        return {.check = FieldCheck::Busy};
    }
    // Once the dialog answered, it has taken the Ctrl+A and serves what its field holds: one
    // read tells. Without an answer it may be asked before it took the Ctrl+A: a read that
    // differs is read again until the wait is over.
    const bool answered = answer == platform::WindowAnswer::Answered;
    std::optional<std::string> seen;
    const auto deadline = parts_.clock->now() + parts_.field_read_wait;
    for (;;) {
        auto read = parts_.clipboard->read_primary_text();
        if (read && *read && (*read)->owner_process == typed.process_id) {
            if (std::ranges::find(accepted, (*read)->text) != accepted.end()) {
                return {.check = FieldCheck::Matches, .text = std::move((*read)->text)};
            }
            seen = std::move((*read)->text);
        }
        if (answered || parts_.clock->now() >= deadline) {
            return seen ? FieldReading{.check = FieldCheck::Differs, .text = std::move(*seen)}
                        : FieldReading{};
        }
        parts_.clock->sleep_for(kShellPollInterval);
    }
}

DesktopShell::FieldReading DesktopShell::await_location_field(
    const InputTarget& typed, std::span<const std::string> accepted) const {
    // A paste reaches the field only after the dialog has asked for the clipboard and had the
    // answer, which can come after its answer to a round trip: the field is read again until it
    // holds the path or the read wait is over.
    const auto deadline = parts_.clock->now() + parts_.field_read_wait;
    for (;;) {
        FieldReading reading = check_location_field(typed, accepted);
        if (reading.check == FieldCheck::Matches || reading.check == FieldCheck::Busy ||
            parts_.clock->now() >= deadline) {
            return reading;
        }
        parts_.clock->sleep_for(kShellPollInterval);
    }
}

bool DesktopShell::is_file_manager_window(std::uint64_t window) const {
    if (window == 0 || !parts_.windows) {
        return false;
    }
    const auto owner = parts_.windows->window_owner(window);
    if (!owner || owner->process_id == 0 || owner->process_id == parts_.own_process) {
        return false;
    }
    if (parts_.descriptions) {
        const auto description = parts_.descriptions->describe_window(window);
        if (description && is_file_manager_description(*description)) {
            return true;
        }
    }
    if (!parts_.opener) {
        return false;
    }
    const auto file_manager = parts_.opener->file_manager_process();
    return file_manager && *file_manager == owner->process_id;
}

bool DesktopShell::navigate_shell_window(std::uint64_t window, std::string_view folder) const {
    if (window == 0 || trim_unicode(folder).empty() || !parts_.descriptions) {
        return false;
    }
    if (!type_location(window, folder, true)) {
        return false;
    }
    const auto deadline = parts_.clock->now() + parts_.navigation_wait;
    for (;;) {
        const auto description = parts_.descriptions->describe_window(window);
        if (!description) {
            return false;
        }
        if (file_manager_title_shows(description->title, folder)) {
            return true;
        }
        if (parts_.clock->now() >= deadline) {
            return false;
        }
        parts_.clock->sleep_for(kShellPollInterval);
    }
}

bool DesktopShell::show_folder_in_file_manager(std::string_view folder) const {
    if (!parts_.opener) {
        return false;
    }
    const std::array<std::string, 1> folders{std::string(folder)};
    return parts_.opener->show_folders(folders).has_value();
}

Expected<void, std::string> DesktopShell::open_target(std::string_view target) const {
    if (!parts_.opener) {
        return UnavailableShellDesktop().open_target(target);
    }
    if (names_folder(target) && show_folder_in_file_manager(target)) {
        return {};
    }
    auto opened = parts_.opener->open_default(target);
    if (!opened) {
        return std::unexpected(open_failure_text(target, opened.error()));
    }
    return {};
}

Expected<void, std::string> DesktopShell::reveal_item(std::string_view path) const {
    if (!parts_.opener) {
        return UnavailableShellDesktop().reveal_item(path);
    }
    const std::array<std::string, 1> items{std::string(path)};
    auto shown = parts_.opener->show_items(items);
    if (shown) {
        return {};
    }
    // No file manager took it: its folder, without the selection, is still worth showing.
    const std::string folder = std::filesystem::path(std::string(path)).parent_path().string();
    if (folder.empty()) {
        return shown;
    }
    auto opened = parts_.opener->open_default(folder);
    if (!opened) {
        return std::unexpected(shown.error() + std::string(process_ui_text("；", "; ")) +
                               open_failure_text(folder, opened.error()));
    }
    return {};
}

Expected<void, std::string> DesktopShell::move_to_trash(std::string_view path) const {
    if (!parts_.opener) {
        return UnavailableShellDesktop().move_to_trash(path);
    }
    return parts_.opener->move_to_trash(path);
}

Expected<void, std::string> DesktopShell::show_item_properties(std::string_view path) const {
    if (!parts_.opener) {
        return UnavailableShellDesktop().show_item_properties(path);
    }
    const std::array<std::string, 1> items{std::string(path)};
    return parts_.opener->show_item_properties(items);
}

Expected<void, std::string> DesktopShell::choose_application(std::string_view path) const {
    if (!parts_.opener) {
        return UnavailableShellDesktop().choose_application(path);
    }
    if (!parts_.opener->has_application_chooser()) {
        return std::unexpected(process_ui_string(
            "会话总线上没有桌面门户（org.freedesktop.portal.Desktop）应答，无法选择打开它的程序。",
            "No desktop portal (org.freedesktop.portal.Desktop) answers on the session bus to "
            "choose the application that opens it."));
    }
    return parts_.opener->choose_application(path);
}

DesktopFileVerbs DesktopShell::offered_file_verbs() const {
    if (!parts_.opener) {
        return UnavailableShellDesktop().offered_file_verbs();
    }
    return DesktopFileVerbs{.item_properties = parts_.opener->has_file_manager(),
                            .application_chooser = parts_.opener->has_application_chooser()};
}

}  // namespace qm
