#pragma once
// The LAN page of the management window: the page's state (LanManagementPage, an entity the
// management window makes once per window and keeps as long as itself) and its operations.
//
// The page mirrors the host's LAN state (status, peers, conversations, the messages of one
// conversation), keeps the composer's attachments and the settings form's texts, and turns
// every user action into one LanAction run on the host's LAN operation worker
// (lan_action_worker.h). All page state is read and written on the UI thread; loads run on the
// App's background executor and actions on the worker's thread, and their results come back to
// UI tasks that apply them only while `epoch` and the generation they started with still match.
//
// Where things live:
//   lan_page.cpp            creation, loads, actions and their replies, the failure poll,
//                           host events, activation and suspension, the conversation choice
//   lan_loaded_messages.cpp the conversation load's result, the message list, read marks
//   render_lan_page         the page's element tree (the layout file of this folder)
//
// Element ids of the page begin with "lan-"; the ids of one item are a prefix ending in ":"
// followed by the item's key ("lan-forget:" + device id).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell/service/pick_sessions.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/management/lan/lan_action_worker.h"
#include "ui/management/lan/lan_code_input.h"
#include "ui/management/lan/lan_page_host.h"
#include "ui/management/lan/lan_page_window_host.h"
#include "ui/management/lan_composer/lan_image_cache.h"
#include "ui/preview/design_tokens.h"
#include "ui/widgets/multiline_input.h"
#include "ui/widgets/search_input.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/list.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

// The page's message list holds at most this many messages (also the load's limit).
inline constexpr std::size_t kLanMessageLimit = 200;
// The default port the settings form shows when the status names none.
inline constexpr std::string_view kLanDefaultPortText = "29766";

// ----- Window lease: the file picker's claim on the window that shows the page

// The lease state is the host's page pick session state (its `active` flag is the lease's alive
// flag), shared with the picker's job: the UI thread bumps the generation and rewrites the flag
// (alive = active and not suspended) on every activation, deactivation, suspension and
// resumption, which voids the leases taken before.
using LanLeaseState = PageSessionState;
using WindowLease = PagePickSession;

// Holds while the alive flag is set, the generation is unchanged and the host names the lease's
// window as its registered main window and marks it shown.
bool window_lease_valid(const WindowLease& lease,
                        const std::shared_ptr<const LanPageWindowHost>& host);

// The page's own event: an error it showed (show_lan_error), for whoever listens.
struct LanPageError {
    std::string message;
};

// ----- The page

struct LanManagementPage {
    // What the page asks of the host about itself: its worker's owner, the picker and its lease.
    std::shared_ptr<const LanPageWindowHost> host;
    // The host's LAN operations, which every load and action of the page calls.
    std::shared_ptr<const LanPageHost> lan = unavailable_lan_page_host();
    LanActionWorker worker;
    std::shared_ptr<LanLeaseState> lease_state = std::make_shared<LanLeaseState>();
    // The native (X) handle of the window that shows the page, for the picker's lease; 0 until
    // the window has one.
    platform::WindowId window_handle = 0;

    // The look: the management window's tokens and dark flag (push_lan_page_theme).
    DesignTokens theme;
    bool dark_mode = false;

    // The host's LAN state as last applied.
    Json status;  // null until the first status reply
    std::vector<Json> peers;
    std::vector<Json> conversations;
    std::vector<Json> messages;  // of selected_conversation_id
    std::string selected_conversation_id = "all";

    // The composer's attachments (no duplicates) and its revision, bumped by every change the
    // page makes to the composer.
    std::vector<std::string> composer_files;
    std::uint64_t composer_revision = 0;
    // The composer's text as the page last took it (the send's snapshot).
    std::string composer_snapshot;

    // The settings form's texts as last captured or filled; edited since the last fill; bumped
    // whenever a capture finds them changed.
    std::string form_alias_text;
    std::string form_port_text;
    bool form_edited = false;
    std::uint64_t form_generation = 0;

    // The page's one message (errors).
    std::optional<std::string> notice;
    // The worker's failed SendMessage the next send retries.
    std::optional<std::uint64_t> failed_send;
    // Worker failures this page has shown already.
    std::set<std::uint64_t> seen_failures;

    // Bumped on every activation and deactivation.
    std::uint64_t epoch = 1;
    std::uint64_t status_generation = 0;
    std::uint64_t conversation_generation = 0;
    std::uint64_t action_generation = 0;

    bool active = false;
    bool suspended = false;
    bool busy = false;
    bool status_loading = false;
    bool conversations_loading = false;
    bool status_reload_pending = false;
    bool conversations_reload_pending = false;
    bool refresh_scheduled = false;
    bool attach_menu_open = false;
    bool devices_drawer_open = false;
    bool scroll_to_latest = true;

    // The inputs: device name and port of the settings form, the composer. Made with the page.
    std::optional<uikit::Entity<widgets::SearchInput>> alias_input;
    std::optional<uikit::Entity<widgets::SearchInput>> port_input;
    std::optional<uikit::Entity<widgets::MultilineInput>> composer_input;
    // The pairing-code fields of the devices drawer, by device id (the drawer's own code).
    std::map<std::string, LanCodeInput> pairing_code_inputs;
    // Whether the inputs' placeholders are the Chinese ones (as refresh_page_inputs last set
    // them); a render in the other language sets them again.
    bool inputs_in_chinese = false;

    // Openings of the devices drawer and the attach menu seen by the page render (the keys of
    // their opening animations), and whether each was open in the previous frame.
    std::uint64_t drawer_animation_key = 0;
    bool drawer_was_open = false;
    std::uint64_t attach_menu_animation_key = 0;
    bool attach_menu_was_open = false;

    // The message list, anchored at its end.
    uikit::ListState message_list{0, uikit::ListAlignment::Bottom};

    // Decoded local pictures: composer chips, attachment previews, the preview overlay.
    LanImageCache image_cache;

    // The image preview shown (an attachment's message and attachment id); none: closed.
    std::optional<Json> preview;

    // Tasks living as long as the page: the failure poll; subscriptions (inputs, window).
    uikit::Task<void> failure_poll;
    std::vector<uikit::Subscription> subscriptions;

    uikit::AnyElement render(uikit::Window& window, uikit::Context<LanManagementPage>& cx);
};

// ----- Creation (by the management window)

// The page for `window` of `host`, reaching the host's LAN through `lan`, current or not: the
// failure poll started, the lease made, the worker of the host's owner taken, the inputs made and
// coloured, a send that failed while no page existed restored into the composer, the window's
// activation followed, and when current the first status and conversation loads (with reporting).
uikit::Entity<LanManagementPage> create_lan_management_page(
    std::shared_ptr<const LanPageWindowHost> host, std::shared_ptr<const LanPageHost> lan,
    uikit::Window& window, bool active, const DesignTokens& theme, bool dark, uikit::App& app);

// ----- Operations (UI thread; each asks for a redraw)

// Loads the status and the peers in the background; report: a failed load shows its notice.
void load_lan_status(LanManagementPage& page, bool report, uikit::Context<LanManagementPage>& cx);
// Loads the conversations and the selected conversation's messages in the background.
void load_lan_conversations(LanManagementPage& page, bool report,
                            uikit::Context<LanManagementPage>& cx);
// Starts one action unless the page is not active, busy or suspended.
void run_action(LanManagementPage& page, LanAction action, bool retry, std::uint64_t request_id,
                uikit::Context<LanManagementPage>& cx);
// Applies the reply of the action run_action started (sequence: the worker's request; epoch and
// the generations: as they were when it started; lease: the picker's window lease).
void apply_action_reply(LanManagementPage& page, const LanAction& action, std::uint64_t sequence,
                        std::optional<LanReply> received, std::uint64_t epoch,
                        std::uint64_t action_generation, std::uint64_t form_generation,
                        const std::optional<WindowLease>& lease,
                        uikit::Context<LanManagementPage>& cx);
// The management window's page switch: whether "lan" is now the current page.
void set_lan_page_active(LanManagementPage& page, bool active,
                         uikit::Context<LanManagementPage>& cx);
// The main window's suspension: blocks actions, conversation loads and automatic read marks.
void set_lan_page_suspended(LanManagementPage& page, bool suspended,
                            uikit::Context<LanManagementPage>& cx);
// notice := message, and LanPageError emitted.
void show_lan_error(LanManagementPage& page, std::string message,
                    uikit::Context<LanManagementPage>& cx);
// Brings the newest failed send of the worker back into the composer.
void restore_failed_send(LanManagementPage& page, uikit::Context<LanManagementPage>& cx);
// A host event while the page is active ("lan.peers.changed", "lan.share.changed"; any other
// name does nothing).
void handle_lan_host_event(LanManagementPage& page, std::string_view name, const Json& payload,
                           uikit::Context<LanManagementPage>& cx);
// "lan-conversation:" + id.
void select_lan_conversation(LanManagementPage& page, std::string id,
                             uikit::Context<LanManagementPage>& cx);
// An emptied composer (no text, no files, no composition) gives up the failed send it would
// retry: the worker's record is discarded and failed_send cleared.
void give_up_failed_send_when_empty(LanManagementPage& page, const uikit::App& app);
// "lan-file-remove:" + path.
void remove_composer_file(LanManagementPage& page, const std::string& path,
                          uikit::Context<LanManagementPage>& cx);
// "lan-history-discard:" + sequence.
void discard_history_failure(LanManagementPage& page, std::uint64_t sequence,
                             uikit::Context<LanManagementPage>& cx);

// A click of an element of the page, by its id: the action it builds (or the page operation it
// runs) when its condition holds; the header, the failed sends, the rail, the message rows, the
// chips and the attach menu route their clicks here, and the drawer's own handlers are the ones
// used for its ids. False for an id this does not know ("lan-send", the preview's buttons and
// the composer keys are the composer's own).
bool handle_lan_trigger(LanManagementPage& page, std::string_view id,
                        uikit::Context<LanManagementPage>& cx);

// The management window's look: tokens and dark flag copied; the inputs recoloured unless
// nothing that they show changed.
void push_lan_page_theme(LanManagementPage& page, const DesignTokens& theme, bool dark,
                         uikit::Context<LanManagementPage>& cx);
// The palette of the page's look.
const ThemeTokens& lan_page_palette(const LanManagementPage& page);

// Whether the status says LAN sharing is on ("enabled" is the boolean true).
bool lan_sharing_enabled(const LanManagementPage& page);

// Merges `message` into `list`: the first element with an equal "id" replaced in place, else
// appended; then only the last kLanMessageLimit kept.
void merge_lan_message(std::vector<Json>& list, const Json& message);

// ----- The conversation load's result and the message list (lan_loaded_messages.cpp)

struct LanConversationLoad {
    std::vector<Json> conversations;
    Expected<Json, std::string> messages = Json();
    std::uint64_t epoch = 0;
    std::uint64_t generation = 0;
    std::string conversation_id;
    bool report = false;
};

void apply_lan_conversations(LanManagementPage& page, LanConversationLoad load,
                             uikit::Context<LanManagementPage>& cx);
// Replaces the messages keeping the reader's place (an equal list changes nothing).
void set_lan_messages(LanManagementPage& page, std::vector<Json> messages);
void apply_conversation_read(LanManagementPage& page, const std::optional<LanReply>& reply,
                             std::uint64_t epoch, std::uint64_t generation,
                             const std::string& conversation_id);
// Whether `messages` hold an incoming message whose "isRead" is not true.
bool lan_messages_unread(const std::vector<Json>& messages);

// ----- Hooks of the neighbouring files (settings form, devices drawer, composer, image cache)

// The page's inputs (device name, port, composer) made and their events followed.
void make_lan_page_inputs(LanManagementPage& page, uikit::Context<LanManagementPage>& cx);

// The settings form: takes the inputs' texts (form_edited and form_generation follow); fills
// them from a status reply; recolours the page's single-line inputs.
void capture_form_values(LanManagementPage& page, uikit::App& app);
void fill_form_from_status(LanManagementPage& page, const Json& status, uikit::App& app);
// refresh_page_inputs also labels the inputs in the UI language.
void refresh_page_inputs(LanManagementPage& page, uikit::App& app);
// The settings form's object for lan.config.update, with "enabled" as given.
Json lan_settings_form_object(const LanManagementPage& page, bool enabled, uikit::App& app);
// Whether the device-name or the port input holds an input-method composition.
bool lan_form_composing(const LanManagementPage& page, const uikit::App& app);
// Whether the composer holds a composition; its text.
bool lan_composer_composing(const LanManagementPage& page, const uikit::App& app);
std::string lan_composer_text(const LanManagementPage& page, const uikit::App& app);
void set_lan_composer_text(LanManagementPage& page, std::string text, uikit::App& app);
// The devices drawer's pairing-code fields follow the peer list.
void sync_pairing_code_inputs(LanManagementPage& page, uikit::Context<LanManagementPage>& cx);
// The image cache forgets what it holds for a composer file; forgets its pending loads (its
// entries stay).
void forget_attachment_previews(LanManagementPage& page, const std::string& path);
void forget_pending_image_loads(LanManagementPage& page);
// Whether the composer still holds exactly what `sent` took from it: the same revision, text
// and files, and no composition.
bool composer_matches_sent(const LanManagementPage& page, const lan_actions::SendMessage& sent,
                           const uikit::App& app);
// A picker's successful reply: the attach menu closes; unless cancelled, every new non-empty
// path ("path" for a single pick, the texts of "paths" otherwise) is appended once.
void add_picked_attachments(LanManagementPage& page, bool single, const Json& reply,
                            uikit::App& app);

// The page's texts: `chinese` or `english` by the process's UI language.
std::string lan_text(std::string_view chinese, std::string_view english);

// The element tree of the page (the layout file of this folder).
uikit::AnyElement render_lan_page(LanManagementPage& page, uikit::Window& window,
                                  uikit::Context<LanManagementPage>& cx);

}  // namespace qm
