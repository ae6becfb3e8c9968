#include "platform/x11/x11_clipboard.h"

#include <pthread.h>
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/x11/x11_clipboard_formats.h"

namespace qm::platform {
namespace {

using x11::TargetBytes;

// How long an owner may stay silent (before the first answer and between INCR chunks) before
// the read counts as busy.
constexpr auto kOwnerAnswerTimeout = std::chrono::seconds(2);
// Served data above this size goes out in INCR chunks of this size.
constexpr std::size_t kIncrChunkBytes = 256 * 1024;

template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
XcbReply<T> reply_of(T* reply) {
    return XcbReply<T>(reply, &std::free);
}

ClipboardError error_of(ClipboardFailure failure, std::string message) {
    return ClipboardError{failure, std::move(message)};
}

// One conversion this process asked another owner for.
struct Transfer {
    xcb_atom_t target = XCB_NONE;
    bool active = false;
    bool incr = false;
    bool done = false;
    bool over_cap = false;
    bool absent = false;
    std::string bytes;
    std::chrono::steady_clock::time_point last_progress;
};

// One INCR transfer this process serves to a requestor.
struct OutgoingIncr {
    xcb_window_t requestor = XCB_NONE;
    xcb_atom_t property = XCB_NONE;
    xcb_atom_t type = XCB_NONE;
    std::string bytes;
    std::size_t offset = 0;
    bool finished = false;
};

class X11Clipboard;

class X11Subscription final : public ClipboardSubscription {
public:
    X11Subscription(X11Clipboard& clipboard, std::uint64_t id) : clipboard_(clipboard), id_(id) {}
    ~X11Subscription() override;

private:
    X11Clipboard& clipboard_;
    std::uint64_t id_;
};

class X11Clipboard final : public Clipboard {
public:
    X11Clipboard(xcb_connection_t* connection, xcb_window_t window, ProcessId own_process)
        : connection_(connection), window_(window), own_process_(own_process) {
        clipboard_ = intern("CLIPBOARD");
        targets_ = intern("TARGETS");
        timestamp_ = intern("TIMESTAMP");
        multiple_ = intern("MULTIPLE");
        incr_ = intern("INCR");
        atom_pair_ = intern("ATOM_PAIR");
        property_ = intern("STOWLARK_SELECTION");
        wake_ = intern("STOWLARK_WAKE");
        net_wm_pid_ = intern("_NET_WM_PID");
        xcb_xfixes_select_selection_input(
            connection_, window_, clipboard_,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        const auto owner = reply_of(xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr));
        owner_window_ = owner ? owner->owner : XCB_NONE;
        xcb_flush(connection_);
        const auto* extension = xcb_get_extension_data(connection_, &xcb_xfixes_id);
        xfixes_first_event_ = extension->first_event;
        thread_ = std::thread([this] { run(); });
    }

    ~X11Clipboard() override {
        xcb_client_message_event_t wake = {};
        wake.response_type = XCB_CLIENT_MESSAGE;
        wake.format = 32;
        wake.window = window_;
        wake.type = wake_;
        xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&wake));
        xcb_flush(connection_);
        thread_.join();
        xcb_destroy_window(connection_, window_);
        xcb_disconnect(connection_);
    }

    std::uint32_t sequence_number() const override {
        std::lock_guard guard(lock_);
        return sequence_;
    }

    std::optional<ClipboardOwner> owner() const override {
        xcb_window_t owner_window = XCB_NONE;
        {
            std::lock_guard guard(lock_);
            owner_window = owner_window_;
        }
        if (owner_window == XCB_NONE) {
            return std::nullopt;
        }
        if (owner_window == window_) {
            return ClipboardOwner{own_process_, true};
        }
        return ClipboardOwner{process_of_window(owner_window), false};
    }

    std::expected<std::vector<std::string>, ClipboardError> available_formats() override {
        auto targets = read_targets();
        if (!targets) {
            return std::unexpected(targets.error());
        }
        std::vector<std::string> formats;
        for (const std::string& target : *targets) {
            std::string format = x11::format_for_target(target);
            if (!format.empty() &&
                std::find(formats.begin(), formats.end(), format) == formats.end()) {
                formats.push_back(std::move(format));
            }
        }
        return formats;
    }

    ClipboardRead read_format(std::string_view format) override {
        auto targets = read_targets();
        if (!targets) {
            return std::unexpected(targets.error());
        }
        for (const std::string& target : x11::targets_for_format(format)) {
            if (std::find(targets->begin(), targets->end(), target) == targets->end()) {
                continue;
            }
            auto bytes = convert(intern(target));
            if (!bytes) {
                return std::unexpected(bytes.error());
            }
            if (!bytes->has_value()) {
                continue;
            }
            if (auto converted = x11::format_bytes_from_target(format, target, **bytes)) {
                if (converted->size() > kMaxClipboardFormatBytes) {
                    return std::nullopt;
                }
                return converted;
            }
        }
        return std::nullopt;
    }

    std::expected<std::uint32_t, ClipboardError> write(
        const std::vector<ClipboardEntry>& entries,
        std::optional<std::uint32_t> expected_sequence) override {
        if (entries.empty()) {
            return std::unexpected(error_of(ClipboardFailure::kFailed, "no formats to write"));
        }
        std::map<xcb_atom_t, std::string> offered;
        for (const ClipboardEntry& entry : entries) {
            for (TargetBytes& target : x11::targets_for_entry(entry)) {
                offered.try_emplace(intern(target.target), std::move(target.bytes));
            }
        }
        std::unique_lock guard(lock_);
        if (expected_sequence && *expected_sequence != sequence_) {
            return std::unexpected(
                error_of(ClipboardFailure::kChanged, "clipboard changed before the write"));
        }
        offered_ = std::move(offered);
        const std::uint64_t own_changes_before = own_changes_;
        xcb_set_selection_owner(connection_, window_, clipboard_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        // The number of this write is the one its own owner event gives.
        written_.wait(guard, [&] { return own_changes_ != own_changes_before || stopping_; });
        return last_own_sequence_;
    }

    std::unique_ptr<ClipboardSubscription> subscribe(ClipboardChangeCallback callback) override {
        std::lock_guard guard(callbacks_lock_);
        const std::uint64_t id = next_callback_id_++;
        callbacks_.emplace(id, std::move(callback));
        return std::make_unique<X11Subscription>(*this, id);
    }

    void unsubscribe(std::uint64_t id) {
        std::lock_guard guard(callbacks_lock_);
        callbacks_.erase(id);
    }

private:
    xcb_atom_t intern(std::string_view name) const {
        const auto reply = reply_of(xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
            nullptr));
        return reply ? reply->atom : XCB_NONE;
    }

    std::string atom_name(xcb_atom_t atom) const {
        const auto reply = reply_of(
            xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr));
        if (!reply) {
            return {};
        }
        return std::string(xcb_get_atom_name_name(reply.get()),
                           static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
    }

    // The owner's process: the X-Resource client id of the window's client (it works for
    // programs that set no _NET_WM_PID), else _NET_WM_PID; 0 when neither tells.
    ProcessId process_of_window(xcb_window_t window) const {
        xcb_res_client_id_spec_t spec = {window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        const auto ids = reply_of(xcb_res_query_client_ids_reply(
            connection_, xcb_res_query_client_ids(connection_, 1, &spec), nullptr));
        if (ids) {
            for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem;
                 xcb_res_client_id_value_next(&it)) {
                if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                    xcb_res_client_id_value_value_length(it.data) >= 1) {
                    return *xcb_res_client_id_value_value(it.data);
                }
            }
        }
        const auto pid = reply_of(xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, net_wm_pid_, XCB_ATOM_CARDINAL, 0, 1),
            nullptr));
        if (pid && xcb_get_property_value_length(pid.get()) == 4) {
            return *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get()));
        }
        return 0;
    }

    std::expected<std::vector<std::string>, ClipboardError> read_targets() {
        auto bytes = convert(targets_);
        if (!bytes) {
            return std::unexpected(bytes.error());
        }
        std::vector<std::string> names;
        if (!bytes->has_value()) {
            return names;
        }
        const std::string& raw = **bytes;
        for (std::size_t i = 0; i + 4 <= raw.size(); i += 4) {
            xcb_atom_t atom = 0;
            std::memcpy(&atom, raw.data() + i, 4);
            names.push_back(atom_name(atom));
        }
        return names;
    }

    // One ConvertSelection of the clipboard to `target`: the bytes, none when the owner refuses
    // or sends more than the cap, busy when it goes silent.
    std::expected<std::optional<std::string>, ClipboardError> convert(xcb_atom_t target) {
        std::lock_guard one_read(read_lock_);
        std::unique_lock guard(lock_);
        transfer_ = Transfer{};
        transfer_.target = target;
        transfer_.active = true;
        transfer_.last_progress = std::chrono::steady_clock::now();
        xcb_delete_property(connection_, window_, property_);
        xcb_convert_selection(connection_, window_, clipboard_, target, property_,
                              XCB_CURRENT_TIME);
        xcb_flush(connection_);
        while (!transfer_.done) {
            const auto deadline = transfer_.last_progress + kOwnerAnswerTimeout;
            if (transfer_changed_.wait_until(guard, deadline) == std::cv_status::timeout &&
                !transfer_.done &&
                std::chrono::steady_clock::now() >= transfer_.last_progress + kOwnerAnswerTimeout) {
                transfer_ = Transfer{};
                return std::unexpected(
                    error_of(ClipboardFailure::kBusy, "the clipboard owner did not answer"));
            }
        }
        Transfer finished = std::move(transfer_);
        transfer_ = Transfer{};
        if (finished.absent || finished.over_cap) {
            return std::nullopt;
        }
        return std::move(finished.bytes);
    }

    // Reads (and deletes) the transfer property; answers its type and whether it was empty.
    std::pair<xcb_atom_t, bool> take_property_chunk(std::string& into, bool& over_cap) {
        const auto reply = reply_of(
            xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 1, window_, property_,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
                                   nullptr));
        if (!reply) {
            return {XCB_NONE, true};
        }
        const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
        if (reply->type != incr_) {
            if (into.size() + length > kMaxClipboardFormatBytes) {
                over_cap = true;
                into.clear();
            } else if (!over_cap) {
                into.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
            }
        }
        return {reply->type, length == 0};
    }

    void on_selection_notify(const xcb_selection_notify_event_t& event) {
        std::lock_guard guard(lock_);
        if (!transfer_.active || transfer_.done || event.requestor != window_ ||
            event.target != transfer_.target) {
            return;
        }
        transfer_.last_progress = std::chrono::steady_clock::now();
        if (event.property == XCB_NONE) {
            transfer_.absent = true;
            transfer_.done = true;
        } else {
            const auto [type, empty] = take_property_chunk(transfer_.bytes, transfer_.over_cap);
            if (type == incr_) {
                // The owner now sends chunks, each after we deleted the one before.
                transfer_.incr = true;
            } else {
                transfer_.done = true;
                transfer_.absent = type == XCB_NONE;
            }
        }
        transfer_changed_.notify_all();
    }

    void on_property_notify(const xcb_property_notify_event_t& event) {
        if (event.window == window_) {
            std::lock_guard guard(lock_);
            if (event.atom != property_ || event.state != XCB_PROPERTY_NEW_VALUE ||
                !transfer_.active || !transfer_.incr || transfer_.done) {
                return;
            }
            transfer_.last_progress = std::chrono::steady_clock::now();
            const auto [type, empty] = take_property_chunk(transfer_.bytes, transfer_.over_cap);
            if (empty) {
                transfer_.done = true;
            }
            transfer_changed_.notify_all();
            return;
        }
        if (event.state != XCB_PROPERTY_DELETE) {
            return;
        }
        for (auto it = outgoing_.begin(); it != outgoing_.end(); ++it) {
            if (it->requestor == event.window && it->property == event.atom) {
                send_next_chunk(*it);
                if (it->finished) {
                    outgoing_.erase(it);
                }
                return;
            }
        }
    }

    void send_next_chunk(OutgoingIncr& transfer) {
        const std::size_t size = std::min(kIncrChunkBytes, transfer.bytes.size() - transfer.offset);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, transfer.requestor,
                            transfer.property, transfer.type, 8, static_cast<std::uint32_t>(size),
                            transfer.bytes.data() + transfer.offset);
        transfer.offset += size;
        transfer.finished = size == 0;
        xcb_flush(connection_);
    }

    // Puts one target's answer on the requestor's property; false when we cannot give it.
    bool answer_target(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property) {
        std::lock_guard guard(lock_);
        if (target == targets_) {
            std::vector<xcb_atom_t> atoms = {targets_, timestamp_, multiple_};
            for (const auto& [atom, bytes] : offered_) {
                atoms.push_back(atom);
            }
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property,
                                XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(atoms.size()),
                                atoms.data());
            return true;
        }
        if (target == timestamp_) {
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property,
                                XCB_ATOM_INTEGER, 32, 1, &owned_since_);
            return true;
        }
        const auto offered = offered_.find(target);
        if (offered == offered_.end()) {
            return false;
        }
        const std::string& bytes = offered->second;
        if (bytes.size() <= kIncrChunkBytes) {
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, target, 8,
                                static_cast<std::uint32_t>(bytes.size()), bytes.data());
            return true;
        }
        // Large data goes in chunks: the requestor deletes the property to ask for the next.
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, requestor, XCB_CW_EVENT_MASK, &events);
        const auto size = static_cast<std::uint32_t>(bytes.size());
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, incr_, 32, 1,
                            &size);
        outgoing_.push_back(OutgoingIncr{requestor, property, target, bytes, 0, false});
        return true;
    }

    void on_selection_request(const xcb_selection_request_event_t& request) {
        xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
        bool answered = false;
        if (request.selection == clipboard_ && request.target == multiple_ &&
            request.property != XCB_NONE) {
            answered = answer_multiple(request.requestor, property);
        } else if (request.selection == clipboard_) {
            answered = answer_target(request.requestor, request.target, property);
        }
        xcb_selection_notify_event_t notify = {};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = answered ? property : XCB_NONE;
        xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(connection_);
    }

    // MULTIPLE: the property holds (target, property) pairs; a pair we cannot give gets None.
    bool answer_multiple(xcb_window_t requestor, xcb_atom_t property) {
        const auto reply = reply_of(
            xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 0, requestor, property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
                                   nullptr));
        if (!reply || reply->format != 32) {
            return false;
        }
        const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
        std::vector<xcb_atom_t> pairs(count);
        std::memcpy(pairs.data(), xcb_get_property_value(reply.get()), count * 4);
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
            if (pairs[i] == multiple_ || !answer_target(requestor, pairs[i], pairs[i + 1])) {
                pairs[i + 1] = XCB_NONE;
            }
        }
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, atom_pair_, 32,
                            static_cast<std::uint32_t>(pairs.size()), pairs.data());
        return true;
    }

    void on_owner_change(const xcb_xfixes_selection_notify_event_t& event) {
        std::uint32_t sequence = 0;
        {
            std::lock_guard guard(lock_);
            sequence = ++sequence_;
            owner_window_ = event.owner;
            if (event.owner == window_) {
                owned_since_ = event.selection_timestamp;
                last_own_sequence_ = sequence;
                ++own_changes_;
                written_.notify_all();
            } else {
                // Another client owns the clipboard now: stop serving what we wrote.
                offered_.clear();
            }
        }
        std::lock_guard guard(callbacks_lock_);
        for (const auto& [id, callback] : callbacks_) {
            callback(sequence);
        }
    }

    void run() {
        pthread_setname_np(pthread_self(), "stowlark-x11clip");
        while (xcb_generic_event_t* raw = xcb_wait_for_event(connection_)) {
            const auto event = reply_of(raw);
            const std::uint8_t type = event->response_type & 0x7F;
            if (type == xfixes_first_event_ + XCB_XFIXES_SELECTION_NOTIFY) {
                on_owner_change(*reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(raw));
            } else if (type == XCB_SELECTION_NOTIFY) {
                on_selection_notify(*reinterpret_cast<xcb_selection_notify_event_t*>(raw));
            } else if (type == XCB_SELECTION_REQUEST) {
                on_selection_request(*reinterpret_cast<xcb_selection_request_event_t*>(raw));
            } else if (type == XCB_PROPERTY_NOTIFY) {
                on_property_notify(*reinterpret_cast<xcb_property_notify_event_t*>(raw));
            } else if (type == XCB_CLIENT_MESSAGE &&
                       reinterpret_cast<xcb_client_message_event_t*>(raw)->type == wake_) {
                break;
            }
        }
        std::lock_guard guard(lock_);
        stopping_ = true;
        written_.notify_all();
    }

    xcb_connection_t* const connection_;
    const xcb_window_t window_;
    const ProcessId own_process_;
    xcb_atom_t clipboard_ = XCB_NONE;
    xcb_atom_t targets_ = XCB_NONE;
    xcb_atom_t timestamp_ = XCB_NONE;
    xcb_atom_t multiple_ = XCB_NONE;
    xcb_atom_t incr_ = XCB_NONE;
    xcb_atom_t atom_pair_ = XCB_NONE;
    xcb_atom_t property_ = XCB_NONE;
    xcb_atom_t wake_ = XCB_NONE;
    xcb_atom_t net_wm_pid_ = XCB_NONE;
    std::uint8_t xfixes_first_event_ = 0;

    mutable std::mutex lock_;
    std::uint32_t sequence_ = 0;
    xcb_window_t owner_window_ = XCB_NONE;
    xcb_timestamp_t owned_since_ = XCB_CURRENT_TIME;
    std::uint64_t own_changes_ = 0;
    std::uint32_t last_own_sequence_ = 0;
    bool stopping_ = false;
    std::condition_variable written_;
    std::map<xcb_atom_t, std::string> offered_;
    Transfer transfer_;
    std::condition_variable transfer_changed_;
    // Touched by the event thread only.
    std::vector<OutgoingIncr> outgoing_;
    // One conversion at a time: they share the transfer property.
    std::mutex read_lock_;

    std::mutex callbacks_lock_;
    std::map<std::uint64_t, ClipboardChangeCallback> callbacks_;
    std::uint64_t next_callback_id_ = 1;

    std::thread thread_;
};

X11Subscription::~X11Subscription() {
    clipboard_.unsubscribe(id_);
}

}  // namespace

std::expected<std::unique_ptr<Clipboard>, ClipboardError> open_x11_clipboard(
    const std::string& display_name, ProcessId own_process) {
    xcb_connection_t* connection =
        xcb_connect(display_name.empty() ? nullptr : display_name.c_str(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return std::unexpected(
            error_of(ClipboardFailure::kFailed, "cannot connect to the X display"));
    }
    const auto* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    const auto* res = xcb_get_extension_data(connection, &xcb_res_id);
    if (!xfixes || !xfixes->present) {
        xcb_disconnect(connection);
        return std::unexpected(
            error_of(ClipboardFailure::kFailed, "the X server has no XFixes extension"));
    }
    // Selection owner events need XFixes 1.0 or later, asked for once per connection.
    reply_of(xcb_xfixes_query_version_reply(
        connection,
        xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
        nullptr));
    if (res && res->present) {
        reply_of(xcb_res_query_version_reply(
            connection,
            xcb_res_query_version(connection, XCB_RES_MAJOR_VERSION, XCB_RES_MINOR_VERSION),
            nullptr));
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    return std::make_unique<X11Clipboard>(connection, window, own_process);
}

}  // namespace qm::platform
