/*
 * Loads one item for an editor window under a host edit session, and keeps the host informed while
 * editing runs. A load creates the session, reads and checks the detail, then adds the image or
 * the folder children, and passes the session on in its result; a failure on the way gives the
 * session back first. Separately, each guard stands for one counted editing start in a counter
 * shared by all guards, and the guard that takes the count back to zero sends the ended notices.
 */
#include "ui/editor/model/editor_session.h"

#include <span>
#include <utility>

#include <spdlog/spdlog.h>

#include "core/commands/service/surface/host_commands.h"
#include "core/commands/service/window_state/window_state_commands.h"
#include "core/favorites/service/favorite_item_methods.h"
#include "core/history/service/item_detail.h"
#include "core/host/host_favorites_context.h"
#include "core/host/process_mode.h"
#include "core/host/service/item_images.h"
#include "core/util/image/image_header.h"

namespace qm {
namespace {

constexpr std::string_view kEditingSurface = "clipboard";

Expected<Json, std::string> session_read_detail(const HostCore& host, const EditorItemKey& key) {
    Json params = Json::object();
    params["id"] = key.id;
    // Favorites and history items are read by different host calls, so the key's is_favorite flag
    // must belong to its id.
    return with_error_text(key.is_favorite ? get_favor_item(favorites_context(host), params)
                                           : get_clip_item_detail(host, params));
}

bool session_member_is(const Json& detail, std::string_view key, std::string_view value) {
    const auto found = detail.find(key);
    return found != detail.end() && found->is_string() &&
           found->get_ref<const std::string&>() == value;
}

bool session_member_true(const Json& detail, std::string_view key) {
    const auto found = detail.find(key);
    // Only a JSON true counts; the string "true" or the number 1 reads as false.
    return found != detail.end() && found->is_boolean() && found->get<bool>();
}

// The image of an image item: the bytes when they can be read, the size when their header
// tells it. Neither failure fails the load.
void session_read_image(const HostCore& host, const EditorItemKey& key, LoadedEditItem& loaded) {
    auto image =
        key.is_favorite ? load_favorite_image(host, key.id) : load_clip_image(host, key.id);
    // All three image fields then stay unset and the load goes on.
    if (!image) {
        return;
    }
    std::vector<std::uint8_t> bytes(image->bytes.begin(), image->bytes.end());
    const std::span<const std::uint8_t> view(bytes);
    loaded.image_format = uikit::detect_image_format(view);
    if (auto size = read_image_header_size(view, {})) {
        loaded.image_size = EditorImageSize{size->width, size->height};
    }
    // The bytes are kept even when the header gave no size, so image_bytes can be set while
    // image_size is not.
    loaded.image_bytes = std::move(bytes);
}

}  // namespace

bool edit_detail_names_item(const Json& detail, std::string_view id) {
    if (!detail.is_object()) {
        return false;
    }
    const auto found = detail.find("id");
    return found != detail.end() && found->is_string() &&
           found->get_ref<const std::string&>() == id;
}

std::vector<Json> read_folder_children(const HostCore& host, const Json& detail) {
    Json params = Json::object();
    // A detail that is no object yields its own end(), so the one comparison below covers that
    // case and a missing member alike.
    const auto children = detail.is_object() ? detail.find("children") : detail.end();
    params["ids"] = children != detail.end() ? *children : Json(nullptr);
    auto reply = get_favor_items_by_ids(favorites_context(host), params);
    std::vector<Json> rows;
    // An error and a reply of the wrong type both give an empty list, so the caller cannot tell
    // them from a folder without children.
    if (!reply || !reply->is_array()) {
        return rows;
    }
    rows.reserve(reply->size());
    for (Json& row : *reply) {
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

// The results are dropped on purpose of the flow: a failed first notice does not stop the second,
// and neither reaches the caller. Without a window state store only the chrome command is sent.
void send_editing_notices(const HostCore& host, WindowStateStore* window_states, bool editing) {
    (void)handle_host_command(host, editing_chrome_command(editing));
    if (window_states != nullptr) {
        (void)handle_window_state_command(host, *window_states, "setSpaModalOpen", editing,
                                          kEditingSurface);
    }
}

}  // namespace

Expected<LoadedEditItem, std::string> load_edit_item(const HostCore& host,
                                                     const EditorItemKey& key) {
    const Json created = create_web_session(host);
    std::string session_id;
    if (created.is_object()) {
        const auto found = created.find("sessionId");
        if (found != created.end() && found->is_string()) {
            session_id = found->get<std::string>();
        }
    }
    if (session_id.empty()) {
        return std::unexpected(std::string(kNoEditSessionText));
    }
    // From here on the host holds a session that dropping the lease does not give back. Every
    // early return below has to call release_edit_session, and so must a new one.
    auto lease = std::make_shared<EditSessionLease>(std::move(session_id), host);

    auto detail = session_read_detail(host, key);
    if (!detail) {
        release_edit_session(*lease);
        return std::unexpected(std::move(detail.error()));
    }
    // The check comes before any other use of the detail, so the steps below work on an object
    // with the requested id.
    if (!edit_detail_names_item(*detail, key.id)) {
        release_edit_session(*lease);
        return std::unexpected(std::string(kDifferentEditItemText));
    }

    LoadedEditItem loaded;
    loaded.detail = std::move(*detail);
    if (session_member_is(loaded.detail, "kind", "ImageClipItem")) {
        session_read_image(host, key, loaded);
    }
    if (key.is_favorite && session_member_true(loaded.detail, "isFolder")) {
        loaded.folder_children = read_folder_children(host, loaded.detail);
    }
    // With this the duty to release passes to the caller.
    loaded.session = std::move(lease);
    return loaded;
}

void release_edit_session(EditSessionLease& lease) {
    // exchange returns the earlier value: the first caller gets false and goes on, later ones get
    // true and leave. The flag is set before the delete is tried, so a failed delete is logged and
    // not repeated.
    if (lease.released.exchange(true)) {
        return;
    }
    auto deleted = delete_web_session(lease.host, lease.session_id);
    if (!deleted) {
        spdlog::warn("{}{}", kSessionReleaseFailedLog, display_operation_error(deleted.error()));
    }
}

EditingCounter make_editing_counter() {
    return std::make_shared<std::atomic<std::uint64_t>>(0);
}

Json editing_chrome_command(bool editing) {
    Json command = Json::object();
    command["kind"] = "clipboardHostChrome";
    command["sourceHostWindow"] = "clipboard";
    command["route"] = "/clipboard";
    command["isClipboardEditing"] = editing;
    return command;
}

// The constructor neither counts nor notifies. It takes over a start already counted, as
// begin_editing_chrome does; without one, end() would subtract a start that never happened, and an
// unsigned count of 0 would wrap round.
EditingChromeGuard::EditingChromeGuard(HostCore host,
                                       std::shared_ptr<WindowStateStore> window_states,
                                       EditingCounter counter)
    : host_(std::move(host)),
      window_states_(std::move(window_states)),
      counter_(std::move(counter)) {}

EditingChromeGuard& EditingChromeGuard::operator=(EditingChromeGuard&& other) noexcept {
    if (this != &other) {
        // The guard's own start must be ended before its members are overwritten, or the count
        // would never come back to zero. The moved-from guard is left with a null counter, so its
        // destructor does nothing.
        end();
        host_ = std::move(other.host_);
        window_states_ = std::move(other.window_states_);
        counter_ = std::move(other.counter_);
    }
    return *this;
}

EditingChromeGuard::~EditingChromeGuard() {
    end();
}

void EditingChromeGuard::end() {
    if (!counter_) {
        return;
    }
    // The counter leaves the member before anything is sent, so the guard already reads as ended
    // if end() is entered again during the notices.
    const EditingCounter counter = std::move(counter_);
    counter_.reset();
    // fetch_sub returns the count before the subtraction. With two windows open the first to end
    // sees 2 and stays silent; the second sees 1 and sends the notices.
    if (counter->fetch_sub(1) == 1) {
        send_editing_notices(host_, window_states_.get(), false);
    }
    // Sending needs both members, so they are let go only now; an ended guard that lives on does
    // not hold on to the store.
    host_ = HostCore{};
    window_states_.reset();
}

EditingChromeGuard begin_editing_chrome(const HostCore& host,
                                        std::shared_ptr<WindowStateStore> window_states,
                                        EditingCounter counter) {
    // The counter must not be null here, unlike in end(). Each start counted is paid back by the
    // one guard returned below.
    counter->fetch_add(1);
    send_editing_notices(host, window_states.get(), true);
    return EditingChromeGuard(host, std::move(window_states), std::move(counter));
}

void end_editing_chrome(EditingChromeGuard& guard) {
    guard.end();
}

}  // namespace qm
