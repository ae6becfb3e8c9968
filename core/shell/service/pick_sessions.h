#pragma once
// Pickers bound to the window that asked for them: the editor window's file pick (window
// session), the management window's LAN page pick (page session) and the settings window's
// field pick (field session). The window may close or change page while the dialog is open, so
// the pick tests its session before and after every step and stops with the stale-session
// message once the window no longer wants the answer (a page pick answers as cancelled at its
// first and last step instead). Each pick blocks its thread while the dialog is open; the host
// state is read only in short sections under the HostState lock.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell/file_dialogs/file_dialogs.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct ShellContext;

// The main window's surface-request identity and surface counter captured when a page or field
// pick starts; the checks compare them with the host's current ones.
struct CapturedManagementWindow {
    std::uint64_t surface_request_id = 0;
    std::uint64_t surface_counter = 0;

    bool operator==(const CapturedManagementWindow&) const = default;
};

// The editor window's session: valid while `alive` is set and the window is still the one
// recorded when the pick started (root window, process and thread).
struct WindowPickSession {
    std::shared_ptr<const std::atomic<bool>> alive;
    platform::WindowId window = 0;
    WindowRootProcess recorded;
};

// What the LAN page owns for its picks: an active flag and a generation counter.
struct PageSessionState {
    std::atomic<bool> active{true};
    std::atomic<std::uint64_t> generation{0};
};

// The LAN page's session: valid while the page's state is active with the generation captured
// when the pick was queued, and the owner is still the host's shown main window.
struct PagePickSession {
    std::shared_ptr<const PageSessionState> state;
    std::uint64_t generation = 0;
    platform::WindowId owner = 0;  // the management window
    CapturedManagementWindow captured;   // filled when the pick starts
};

// What a LAN page pick asks for.
enum class PagePickKind : std::uint8_t {
    Image,  // one background image, staged
    Files,  // several files
};

// The settings window's session: valid while `alive` is set and the owner is still the host's
// shown main window.
struct FieldPickSession {
    std::shared_ptr<const std::atomic<bool>> alive;
    platform::WindowId owner = 0;  // the settings window
    CapturedManagementWindow captured;   // filled when the pick starts
};

// The picker a settings field uses.
enum class FieldPickerKind : std::uint8_t {
    BackgroundImage,  // a background image, staged
    Folder,           // every other picker kind: the host's folder browser
};

// The cancelled reply: {"path": null, "cancelled": true} when `single`, else
// {"cancelled": true, "paths": []}.
Json cancelled_pick_reply(bool single);

// --- Session checks: none while the session holds, else the stale-session message ---

// The window session: alive, the handle a live window whose root, process and thread equal the
// recorded ones (still live after the queries), and still alive.
Expected<void, std::string> check_window_pick_session(const ShellContext& shell,
                                                      const WindowPickSession& session);
// The page session: active with its generation; under the HostState lock the owner is the
// host's shown main window; under the lock again it is also not the history window, the
// history window is active and the captured identity and counter are current; then active with
// its generation and the owner the shown main window once more (a third lock period).
Expected<void, std::string> check_pick_session_owner(const ShellContext& shell,
                                                     const PagePickSession& session);
// check_pick_session_owner for a field session (its `alive` flag in place of active and
// generation).
Expected<void, std::string> check_pick_session_flag(const ShellContext& shell,
                                                    const FieldPickSession& session);

// --- Reading the chosen items under a session check (trimmed, blank ones skipped) ---

Expected<std::vector<std::string>, std::string> read_pick_results_for_page(
    std::span<const platform::DialogItem> items, const ShellContext& shell,
    const PagePickSession& session);
Expected<std::vector<std::string>, std::string> read_pick_results_for_field(
    std::span<const platform::DialogItem> items, const ShellContext& shell,
    const FieldPickSession& session);
Expected<std::vector<std::string>, std::string> read_pick_results_for_window(
    std::span<const platform::DialogItem> items, const ShellContext& shell,
    const WindowPickSession& session);

// --- Staging under a session check (the texts of the unguarded staging) ---

Expected<std::string, std::string> stage_background_image_file_for_page(
    const std::filesystem::path& data_root, std::string_view path, const ShellContext& shell,
    const PagePickSession& session);
Expected<std::string, std::string> stage_background_image_bytes_for_page(
    const std::filesystem::path& data_root, std::string_view bytes, std::string_view suffix,
    const ShellContext& shell, const PagePickSession& session);
Expected<std::string, std::string> stage_background_image_file_for_field(
    const std::filesystem::path& data_root, std::string_view path, const ShellContext& shell,
    const FieldPickSession& session);
Expected<std::string, std::string> stage_background_image_bytes_for_field(
    const std::filesystem::path& data_root, std::string_view bytes, std::string_view suffix,
    const ShellContext& shell, const FieldPickSession& session);

// --- The picks ---

// The editor window's file pick for `window` (a live top-level window of this process) while
// `alive` is set: {"cancelled", "paths"}, or the stale-session message.
Expected<Json, std::string> pick_files_for_window(const ShellContext& shell,
                                                  std::shared_ptr<const std::atomic<bool>> alive,
                                                  platform::WindowId window);

// The LAN page's pick, run on the page's action worker: the single-path reply (Image, the
// staged copy) or {"cancelled", "paths"} (Files), or an error text; the cancelled reply of the
// kind when the session is gone at the first or the last step.
Expected<Json, std::string> pick_for_page_session(const ShellContext& shell,
                                                  PagePickSession& session, PagePickKind kind);

// The settings window's pick for a field holding `field_value` (the initial folder): nothing
// when the session is already dead; the host's folder picker for a folder field; else the
// background-image pick bound to the session (single-path reply or an error text).
std::optional<Expected<Json, std::string>> pick_for_settings_field(const ShellContext& shell,
                                                                   FieldPickSession& session,
                                                                   std::string_view field_value,
                                                                   FieldPickerKind field_kind);

}  // namespace qm
