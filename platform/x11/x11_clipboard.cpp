#include "platform/x11/x11_clipboard.h"

#include <pthread.h>
#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/x11/x11_client_processes.h"
#include "platform/x11/x11_clipboard_formats.h"
#include "platform/x11/xcb_reply.h"

namespace qm::platform {
namespace {

using x11::ReplyPtr;

using x11::TargetBytes;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long an owner may stay silent (before the first answer and between INCR chunks) before
// the read counts as busy; a clipboard manager taking our content over at exit gets as long
// between two of its requests.
constexpr auto kOwnerAnswerTimeout = std::chrono::seconds(2);
// When a conversion is asked for, counted from its first request. An owner that serves one
// requestor at a time drops, unanswered, the requests that come while it sends another client a
// transfer in INCR chunks (xclip does, and another clipboard reader asks for each new copy too):
// an owner still silent is asked again, every 50 ms while such a transfer of a few MB is likely
// to be ending, then less often, so that a slow owner that answers every request is asked a
// few times only.
constexpr std::array kAskedAt = {0ms,   50ms,  100ms, 150ms, 200ms,
                                 300ms, 400ms, 600ms, 900ms, 1400ms};
// How many times an answer that arrived incomplete is asked for.
constexpr int kBrokenTransferAttempts = 3;
// Served data above this size goes out in INCR chunks of this size.
constexpr std::size_t kIncrChunkBytes = 256 * 1024;
// A requestor that has not asked for the next chunk for this long has given the transfer up.
constexpr auto kIncrAbandonedAfter = std::chrono::seconds(30);

using XcbEvent = ReplyPtr<xcb_generic_event_t>;

template <typename T>
ReplyPtr<T> reply_of(T* reply) {
    return ReplyPtr<T>(reply, &std::free);
}

ClipboardError error_of(ClipboardFailure failure, std::string message) {
    return ClipboardError{failure, std::move(message)};
}

xcb_window_t create_hidden_window(xcb_connection_t* connection, const xcb_screen_t& screen) {
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen.root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen.root_visual, XCB_CW_EVENT_MASK, &events);
    return window;
}

// One conversion this process asked another owner for. Its answer is recognised by all four of
// requestor, target, property and time, so that the late answer of a conversion given up as busy
// is never taken for a later one's. Each request of it (all with its time) names a property of
// its own, and only the first answer is taken: a late answer to an earlier request of the same
// conversion writes where nothing is read.
//
// A conversion of the content of one owner change tells which owner each request reached: the
// server hands a request to the owner of the moment it takes it, and the owner answers what it
// was asked while it held the selection, also when it hears of the next owner before it answers.
// Each request is followed by a zero-length append to our window (a fence): the server takes our
// requests in order and reports events to us in the order it makes them, so the owner changes
// heard before the fence's PropertyNotify are all the changes made before the request was taken.
struct Transfer {
    bool active = false;
    xcb_window_t requestor = XCB_NONE;
    xcb_atom_t selection = XCB_NONE;
    xcb_atom_t target = XCB_NONE;
    // The sequence number of the content asked for; none for whatever the selection holds.
    std::optional<std::uint32_t> content;
    // The properties the requests named, in the order they were sent.
    std::vector<xcb_atom_t> asked;
    // Each request's fence (its clock ticket), and the sequence number at each fence heard so far.
    std::vector<std::uint64_t> fences;
    std::vector<std::uint32_t> reached;
    // The content asked for was replaced while the conversion ran; by nobody: its owner ended (or
    // gave the selection up).
    bool replaced = false;
    bool owner_gone = false;
    // The property of the request the owner answered (None until it did, or when it refused).
    xcb_atom_t property = XCB_NONE;
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    bool answered = false;
    bool incr = false;
    bool done = false;
    bool over_cap = false;
    bool absent = false;
    // The owner wrote the property again before we had read it (a chunk, or the INCR marker,
    // was lost), ended INCR short of the size it announced, or the property could not be read:
    // the bytes are not the whole answer.
    bool broken = false;
    // The least size the owner's INCR marker announced.
    std::size_t announced = 0;
    // Our request sequence number of the last read of the property: a PropertyNotify the
    // server made before it reports a write that read already took.
    std::uint32_t read_sequence = 0;
    bool read_once = false;
    std::string bytes;
    // The type the owner gave its answer (of the chunks, for INCR).
    xcb_atom_t type = XCB_NONE;
    Clock::time_point last_progress;
};

// What a finished conversion brought.
struct Converted {
    std::string bytes;
    xcb_atom_t type = XCB_NONE;
};

// The request that asked a clipboard manager to take our content over.
struct HandOff {
    bool active = false;
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    bool answered = false;
    bool saved = false;
};

// One INCR transfer this process serves to a requestor.
struct OutgoingIncr {
    xcb_window_t requestor = XCB_NONE;
    xcb_atom_t property = XCB_NONE;
    xcb_atom_t type = XCB_NONE;
    std::shared_ptr<const std::string> bytes;
    std::size_t offset = 0;
    bool finished = false;
    Clock::time_point last_progress;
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

// Threads: the event thread ("stowlark-x11cli") handles every event of the connection: owner
// changes, answers to our conversions, requests for what we own. Callers' threads send requests
// and wait on condition variables for what the event thread records under `lock_`. Reads share
// one reader window and go one at a time; writes go one at a time.
class X11Clipboard final : public Clipboard {
public:
    X11Clipboard(xcb_connection_t* connection, const xcb_screen_t& screen, ProcessId own_process,
                 std::string display)
        : connection_(connection),
          screen_(screen),
          window_(create_hidden_window(connection, screen)),
          reader_(create_hidden_window(connection, screen)),
          own_process_(own_process),
          display_(std::move(display)) {
        clipboard_ = intern("CLIPBOARD");
        primary_ = XCB_ATOM_PRIMARY;
        targets_ = intern("TARGETS");
        timestamp_ = intern("TIMESTAMP");
        multiple_ = intern("MULTIPLE");
        incr_ = intern("INCR");
        atom_pair_ = intern("ATOM_PAIR");
        manager_ = intern("CLIPBOARD_MANAGER");
        save_targets_ = intern("SAVE_TARGETS");
        for (std::size_t i = 0; i < properties_.size(); ++i) {
            properties_[i] =
                intern(i == 0 ? "STOWLARK_SELECTION" : "STOWLARK_SELECTION_" + std::to_string(i));
        }
        save_property_ = intern("STOWLARK_SAVE_TARGETS");
        clock_ = intern("STOWLARK_CLOCK");
        wake_ = intern("STOWLARK_WAKE");
        net_wm_pid_ = intern("_NET_WM_PID");
        utf8_string_ = intern("UTF8_STRING");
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
        xcb_disconnect(connection_);
    }

    std::uint32_t sequence_number() const override {
        std::lock_guard guard(lock_);
        return sequence_;
    }

    // The fence's PropertyNotify comes after the owner events the server made before it took
    // the fence, and this thread handles the events in order.
    std::uint32_t sequence_number_synced() override {
        (void)server_time();
        return sequence_number();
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
        // Any window of this process is its own, as a window of the process is on Windows (a
        // copy from one of the program's text fields, for one).
        const ProcessId process = process_of_window(owner_window);
        return ClipboardOwner{process, process != 0 && process == own_process_};
    }

    std::expected<std::optional<SelectionText>, ClipboardError> read_primary_text() override {
        const auto owner = reply_of(xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, primary_), nullptr));
        if (!owner || owner->owner == XCB_NONE) {
            return std::nullopt;
        }
        const ProcessId process = process_of_window(owner->owner);
        auto converted = convert(utf8_string_, primary_);
        if (!converted) {
            return std::unexpected(converted.error());
        }
        if (!converted->has_value() || (*converted)->type != utf8_string_) {
            return std::nullopt;
        }
        return SelectionText{.owner_process = process, .text = std::move((*converted)->bytes)};
    }

    std::expected<std::vector<std::string>, ClipboardError> available_formats() override {
        return formats_of(std::nullopt);
    }

    ClipboardRead read_format(std::string_view format) override {
        return read_format_of(format, std::nullopt);
    }

    std::expected<std::vector<std::string>, ClipboardError> available_formats_at(
        std::uint32_t sequence) override {
        return formats_of(sequence);
    }

    ClipboardRead read_format_at(std::uint32_t sequence, std::string_view format) override {
        return read_format_of(format, sequence);
    }

    std::expected<std::uint32_t, ClipboardError> write(
        const std::vector<ClipboardEntry>& entries,
        std::optional<std::uint32_t> expected_sequence) override {
        if (entries.empty()) {
            return std::unexpected(error_of(ClipboardFailure::kFailed, "no formats to write"));
        }
        Offered offered = offered_of(entries);
        std::lock_guard one_write(write_lock_);
        std::unique_lock guard(lock_);
        if (expected_sequence && *expected_sequence != sequence_) {
            return std::unexpected(
                error_of(ClipboardFailure::kChanged, "clipboard changed before the write"));
        }
        const std::uint64_t own_changes_before =
            ask_for_ownership(std::move(offered), XCB_CURRENT_TIME);
        return wait_for_ownership(guard, own_changes_before);
    }

    // The ownership is asked for with the time the clipboard was last given an owner, as the
    // event that left it without one tells: the server refuses a request whose time is earlier
    // than that of the last change, so a client that took the clipboard after that event (one
    // this thread may not have heard of yet) keeps it. Then the server is asked who owns it.
    std::expected<std::uint32_t, ClipboardError> take_when_ownerless(
        const std::vector<ClipboardEntry>& entries, std::uint32_t ownerless_sequence) override {
        if (entries.empty()) {
            return std::unexpected(error_of(ClipboardFailure::kFailed, "no formats to write"));
        }
        Offered offered = offered_of(entries);
        std::lock_guard one_write(write_lock_);
        std::unique_lock guard(lock_);
        if (stopping_ || ownerless_sequence != sequence_ || owner_window_ != XCB_NONE ||
            last_change_time_ == XCB_CURRENT_TIME) {
            return std::unexpected(
                error_of(ClipboardFailure::kChanged, "the clipboard has an owner again"));
        }
        const std::uint64_t own_changes_before =
            ask_for_ownership(std::move(offered), last_change_time_);
        guard.unlock();
        const auto owner = reply_of(xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr));
        guard.lock();
        if (!owner || owner->owner != window_) {
            // Refused, or taken from us already: nothing of ours is served.
            if (own_changes_ == own_changes_before) {
                write_pending_ = false;
            }
            if (owner_window_ != window_) {
                offered_.clear();
            }
            return std::unexpected(
                error_of(ClipboardFailure::kChanged, "another program took the clipboard"));
        }
        return wait_for_ownership(guard, own_changes_before);
    }

    // PRIMARY is given the targets we serve on CLIPBOARD (the same shared bytes) and kept apart
    // from them: a later write replaces CLIPBOARD's targets only, and another client's
    // selection (the SelectionClear it makes us hear) ends PRIMARY's.
    std::expected<void, ClipboardError> offer_as_primary(
        std::optional<std::uint32_t> expected_sequence) override {
        std::lock_guard one_write(write_lock_);
        const xcb_timestamp_t time = server_time();
        {
            std::lock_guard guard(lock_);
            if (owner_window_ != window_ || offered_.empty() ||
                (expected_sequence && *expected_sequence != sequence_)) {
                return std::unexpected(error_of(ClipboardFailure::kChanged,
                                                "the clipboard no longer holds our write"));
            }
            primary_offered_ = offered_;
            primary_since_ = time;
            ++primary_generation_;
            // Sent under the lock, so that a SelectionClear handled meanwhile either sees the
            // new generation or asks the server for the owner after this request.
            xcb_set_selection_owner(connection_, window_, primary_, time);
            xcb_flush(connection_);
        }
        const auto owner = reply_of(xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, primary_), nullptr));
        if (!owner || owner->owner != window_) {
            // Another client selected something after the time we asked with.
            return std::unexpected(
                error_of(ClipboardFailure::kBusy, "the X server did not give us PRIMARY"));
        }
        return {};
    }

    std::unique_ptr<ClipboardSubscription> subscribe(ClipboardChangeCallback callback) override {
        std::lock_guard guard(callbacks_lock_);
        const std::uint64_t id = next_callback_id_++;
        callbacks_.emplace(id, std::move(callback));
        return std::make_unique<X11Subscription>(*this, id);
    }

    // The clipboard manager protocol: a ConvertSelection of CLIPBOARD_MANAGER to SAVE_TARGETS
    // whose property lists the targets to keep; the manager then converts CLIPBOARD to each of
    // them (our event thread serves it as any requestor) and answers the SAVE_TARGETS request
    // when it has them.
    bool hand_over_at_exit() override {
        std::lock_guard one_write(write_lock_);
        std::vector<xcb_atom_t> targets;
        {
            std::lock_guard guard(lock_);
            if (stopping_ || owner_window_ != window_ || offered_.empty()) {
                return false;
            }
            for (const auto& [atom, bytes] : offered_) {
                targets.push_back(atom);
            }
        }
        const auto manager = reply_of(xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, manager_), nullptr));
        if (!manager || manager->owner == XCB_NONE) {
            return false;
        }
        const xcb_timestamp_t time = server_time();
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, save_property_,
                            XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(targets.size()),
                            targets.data());
        std::unique_lock guard(lock_);
        hand_off_ = HandOff{true, time, false, false};
        last_served_ = Clock::now();
        xcb_convert_selection(connection_, window_, manager_, save_targets_, save_property_, time);
        xcb_flush(connection_);
        while (!hand_off_.answered && !stopping_) {
            const auto deadline = last_served_ + kOwnerAnswerTimeout;
            if (hand_off_changed_.wait_until(guard, deadline) == std::cv_status::timeout &&
                Clock::now() >= last_served_ + kOwnerAnswerTimeout) {
                break;
            }
        }
        const bool saved = hand_off_.answered && hand_off_.saved;
        hand_off_ = HandOff{};
        xcb_delete_property(connection_, window_, save_property_);
        xcb_flush(connection_);
        return saved;
    }

    void unsubscribe(std::uint64_t id) {
        std::lock_guard guard(callbacks_lock_);
        callbacks_.erase(id);
    }

private:
    using Offered = std::map<xcb_atom_t, std::shared_ptr<const std::string>>;

    std::expected<std::vector<std::string>, ClipboardError> formats_of(
        std::optional<std::uint32_t> content) {
        auto targets = offered_targets(content);
        if (!targets) {
            return std::unexpected(targets.error());
        }
        return x11::formats_of_targets(*targets);
    }

    // The offered targets that give the format are tried best first; the first one whose bytes
    // convert is the answer. Text whose every target held malformed bytes is not lost: the best
    // of them is read with U+FFFD for each malformed sequence. With `content`, of the content
    // that sequence number stands for only (kChanged once the clipboard holds another).
    ClipboardRead read_format_of(std::string_view format, std::optional<std::uint32_t> content) {
        auto targets = offered_targets(content);
        if (!targets) {
            return std::unexpected(targets.error());
        }
        const auto within_cap = [](std::optional<std::string> bytes) -> ClipboardRead {
            if (bytes && bytes->size() > kMaxClipboardFormatBytes) {
                return std::nullopt;
            }
            return bytes;
        };
        struct Malformed {
            std::string target;
            std::string reply_type;
            std::string bytes;
        };
        std::optional<Malformed> first_malformed;
        for (const std::string& target : x11::offered_targets_for_format(format, *targets)) {
            auto answer = convert(intern(target), XCB_NONE, content);
            if (!answer) {
                return std::unexpected(answer.error());
            }
            if (!answer->has_value()) {
                continue;
            }
            Converted& got = **answer;
            const std::string reply_type =
                got.type == XCB_NONE ? std::string() : atom_name(got.type);
            if (auto converted =
                    x11::format_bytes_from_target(format, target, got.bytes, reply_type)) {
                return within_cap(std::move(converted));
            }
            if (!first_malformed && x11::is_plain_text_target(target)) {
                first_malformed = Malformed{target, reply_type, std::move(got.bytes)};
            }
        }
        if (first_malformed) {
            return within_cap(x11::format_bytes_from_target(
                format, first_malformed->target, first_malformed->bytes,
                first_malformed->reply_type, x11::TextDecoding::kReplace));
        }
        return std::nullopt;
    }

    // The targets (and their bytes) that offer the entries.
    Offered offered_of(const std::vector<ClipboardEntry>& entries) const {
        Offered offered;
        for (const ClipboardEntry& entry : entries) {
            for (TargetBytes& target : x11::targets_for_entry(entry)) {
                offered.try_emplace(intern(target.target),
                                    std::make_shared<const std::string>(std::move(target.bytes)));
            }
        }
        return offered;
    }

    // Asks the server for CLIPBOARD with `offered` to serve; answers the count of our owner
    // events before the request. Called with write_lock_ and lock_ held.
    std::uint64_t ask_for_ownership(Offered offered, xcb_timestamp_t time) {
        offered_ = std::move(offered);
        write_pending_ = true;
        xcb_set_selection_owner(connection_, window_, clipboard_, time);
        xcb_flush(connection_);
        return own_changes_;
    }

    // The number of a write is the one its own owner event gives; a failure when it does not
    // come. Called with write_lock_ held and `guard` holding lock_.
    std::expected<std::uint32_t, ClipboardError> wait_for_ownership(
        std::unique_lock<std::mutex>& guard, std::uint64_t own_changes_before) {
        const bool confirmed = written_.wait_for(guard, kOwnerAnswerTimeout, [&] {
            return own_changes_ != own_changes_before || stopping_;
        });
        if (!confirmed || own_changes_ == own_changes_before) {
            write_pending_ = false;
            return std::unexpected(
                error_of(ClipboardFailure::kFailed, "the X server did not confirm the ownership"));
        }
        return last_own_sequence_;
    }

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
    // programs that set no _NET_WM_PID; when that process has ended, even if its parent has not
    // collected it yet, the child it forked with the connection), else _NET_WM_PID; 0 when
    // neither tells.
    ProcessId process_of_window(xcb_window_t window) const {
        const ProcessId client = client_process_of_window(window);
        if (client != 0 && client != own_process_ && !x11::is_running_process(client)) {
            return x11::forked_successor(client, display_, client_processes());
        }
        return client;
    }

    // The processes the server names for its clients now.
    std::vector<ProcessId> client_processes() const {
        std::vector<ProcessId> processes;
        const auto clients = reply_of(
            xcb_res_query_clients_reply(connection_, xcb_res_query_clients(connection_), nullptr));
        if (!clients) {
            return processes;
        }
        std::vector<xcb_res_client_id_spec_t> specs;
        for (auto it = xcb_res_query_clients_clients_iterator(clients.get()); it.rem;
             xcb_res_client_next(&it)) {
            specs.push_back({it.data->resource_base, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID});
        }
        const auto ids = reply_of(xcb_res_query_client_ids_reply(
            connection_,
            xcb_res_query_client_ids(connection_, static_cast<std::uint32_t>(specs.size()),
                                     specs.data()),
            nullptr));
        if (!ids) {
            return processes;
        }
        for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem;
             xcb_res_client_id_value_next(&it)) {
            if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                xcb_res_client_id_value_value_length(it.data) >= 1) {
                processes.push_back(*xcb_res_client_id_value_value(it.data));
            }
        }
        return processes;
    }

    ProcessId client_process_of_window(xcb_window_t window) const {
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

    // The server's time now: a zero-length append to a property of our window makes the server
    // report a PropertyNotify with its time. CurrentTime when the event thread has stopped.
    xcb_timestamp_t server_time() {
        std::unique_lock guard(lock_);
        const std::uint64_t ticket = ++clock_asked_;
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, window_, clock_, XCB_ATOM_INTEGER,
                            32, 0, nullptr);
        xcb_flush(connection_);
        clock_changed_.wait_for(guard, kOwnerAnswerTimeout,
                                [&] { return clock_answered_ >= ticket || stopping_; });
        return clock_answered_ >= ticket ? clock_time_ : XCB_CURRENT_TIME;
    }

    // The owner's targets, asked for once per owner change: one capture reads several formats,
    // and each read would otherwise cost a TARGETS round trip through the owner. A list is kept
    // only for the content it is known to be of: the one asked for (the fences tell), else the
    // one no owner change came in while it was asked for (the server reports the change before
    // the new owner's answer). A refusal is not kept, so that an owner not yet ready is asked
    // again.
    std::expected<std::vector<std::string>, ClipboardError> offered_targets(
        std::optional<std::uint32_t> content) {
        std::uint32_t asked_at = 0;
        {
            std::lock_guard guard(lock_);
            if (known_targets_ && known_targets_->sequence == content.value_or(sequence_)) {
                return known_targets_->names;
            }
            asked_at = sequence_;
        }
        auto names = read_targets(content);
        if (names && !names->empty()) {
            std::lock_guard guard(lock_);
            if (content || sequence_ == asked_at) {
                known_targets_ = KnownTargets{content.value_or(asked_at), *names};
            }
        }
        return names;
    }

    std::expected<std::vector<std::string>, ClipboardError> read_targets(
        std::optional<std::uint32_t> content) {
        auto bytes = convert(targets_, XCB_NONE, content);
        if (!bytes) {
            return std::unexpected(bytes.error());
        }
        std::vector<std::string> names;
        if (!bytes->has_value()) {
            return names;
        }
        const std::string& raw = (*bytes)->bytes;
        for (std::size_t i = 0; i + 4 <= raw.size(); i += 4) {
            xcb_atom_t atom = 0;
            std::memcpy(&atom, raw.data() + i, 4);
            names.push_back(atom_name(atom));
        }
        return names;
    }

    // One conversion of the clipboard (or of `selection`) to `target`: the bytes and their type,
    // none when the owner refuses or sends more than the cap, busy when it stays silent (after
    // asking it again at kAskedAt) or stops sending INCR chunks. With `content`, a conversion of
    // the content that sequence number stands for: kChanged when another owner change came
    // before the request the answer is to was taken (an answer with no property, to any of
    // them). Once another change is heard of, none is asked again (the next owner would answer),
    // and the answer is waited for only from an owner that is still there and has listed its
    // targets for this content: it answers what it was asked while it held the clipboard.
    std::expected<std::optional<Converted>, ClipboardError> convert(
        xcb_atom_t target, xcb_atom_t selection = XCB_NONE,
        std::optional<std::uint32_t> content = std::nullopt) {
        if (selection == XCB_NONE) {
            selection = clipboard_;
        }
        // An owner that takes any property deleted on our window (another client's too) as our
        // ask for its next chunk writes a chunk over the one we have not read yet: that answer
        // is read to its end, so that the owner is free again, and asked for anew.
        for (int attempt = 0;; ++attempt) {
            bool broken = false;
            auto converted = convert_once(target, selection, content, broken);
            if (!broken) {
                return converted;
            }
            if (attempt + 1 >= kBrokenTransferAttempts) {
                return std::unexpected(error_of(
                    ClipboardFailure::kBusy, "the clipboard owner's answer arrived incomplete"));
            }
        }
    }

    std::expected<std::optional<Converted>, ClipboardError> convert_once(
        xcb_atom_t target, xcb_atom_t selection, std::optional<std::uint32_t> content,
        bool& broken) {
        std::lock_guard one_read(read_lock_);
        const xcb_timestamp_t time = server_time();
        std::unique_lock guard(lock_);
        if (stopping_) {
            return std::unexpected(error_of(ClipboardFailure::kFailed, "the clipboard is closed"));
        }
        const auto moved_on = [&] { return content && sequence_ != *content; };
        if (moved_on()) {
            return std::unexpected(changed_before_asked());
        }
        transfer_ = Transfer{};
        transfer_.active = true;
        transfer_.requestor = reader_;
        transfer_.selection = selection;
        transfer_.target = target;
        transfer_.content = content;
        transfer_.time = time;
        const auto first_asked = Clock::now();
        transfer_.last_progress = first_asked;
        ask_owner();
        while (!transfer_.done) {
            if (!transfer_.answered && transfer_.replaced &&
                (transfer_.owner_gone || !known_targets_ || known_targets_->sequence != *content)) {
                // No answer is on its way: an owner's answer reaches us before its end, and an
                // owner that has not even listed its targets for this content (a hung program
                // that held the clipboard) would hold the read while the next copies go.
                transfer_ = Transfer{};
                retire_reader();
                return std::unexpected(
                    error_of(ClipboardFailure::kChanged, "the clipboard changed before an answer"));
            }
            const auto silent_until = transfer_.last_progress + kOwnerAnswerTimeout;
            const std::size_t asked = transfer_.asked.size();
            const bool may_ask_again =
                !transfer_.answered && asked < kAskedAt.size() && !moved_on();
            const auto deadline = may_ask_again
                                      ? std::min(silent_until, first_asked + kAskedAt[asked])
                                      : silent_until;
            if (transfer_changed_.wait_until(guard, deadline) != std::cv_status::timeout ||
                transfer_.done) {
                continue;
            }
            const auto now = Clock::now();
            if (now >= transfer_.last_progress + kOwnerAnswerTimeout) {
                transfer_ = Transfer{};
                retire_reader();
                return std::unexpected(
                    error_of(ClipboardFailure::kBusy, "the clipboard owner did not answer"));
            }
            if (may_ask_again && !moved_on() && now >= first_asked + kAskedAt[asked]) {
                ask_owner();
            }
        }
        // The fences come back at once (the server answers them itself), often before the owner
        // answers, never much after.
        const std::size_t fences_needed = fences_answer_depends_on(transfer_);
        const bool fenced = transfer_changed_.wait_for(guard, kOwnerAnswerTimeout, [&] {
            return transfer_.reached.size() >= fences_needed || stopping_;
        });
        Transfer finished = std::move(transfer_);
        transfer_ = Transfer{};
        if (!fenced || finished.reached.size() < fences_needed) {
            return std::unexpected(
                error_of(ClipboardFailure::kBusy, "the X server did not answer the fence"));
        }
        if (content &&
            !std::all_of(finished.reached.begin(),
                         finished.reached.begin() + static_cast<std::ptrdiff_t>(fences_needed),
                         [&](std::uint32_t reached) { return reached == *content; })) {
            return std::unexpected(changed_before_asked());
        }
        if (finished.broken || (finished.incr && finished.bytes.size() < finished.announced &&
                                !finished.over_cap)) {
            broken = true;
            return std::unexpected(error_of(ClipboardFailure::kBusy,
                                            "the clipboard owner's answer arrived incomplete"));
        }
        if (finished.absent || finished.over_cap) {
            return std::nullopt;
        }
        return Converted{std::move(finished.bytes), finished.type};
    }

    static ClipboardError changed_before_asked() {
        return error_of(ClipboardFailure::kChanged,
                        "the clipboard changed before its owner was asked");
    }

    // How many of the conversion's first fences tell which owners its answer came from: those up
    // to the request answered, or every one for an answer that named no property (a refusal, or
    // the server's own when nobody owned the selection). None without a content to check.
    static std::size_t fences_answer_depends_on(const Transfer& transfer) {
        if (!transfer.content) {
            return 0;
        }
        const auto answered =
            std::ranges::find(transfer.asked, transfer.property) - transfer.asked.begin();
        if (transfer.property == XCB_NONE ||
            static_cast<std::size_t>(answered) >= transfer.asked.size()) {
            return transfer.fences.size();
        }
        return static_cast<std::size_t>(answered) + 1;
    }

    // Sends the conversion in progress's next request, naming the next property, emptied first
    // (an answer to an earlier conversion may have been left in it), and its fence. Called with
    // lock_ held.
    void ask_owner() {
        const xcb_atom_t property = properties_[transfer_.asked.size()];
        transfer_.asked.push_back(property);
        xcb_delete_property(connection_, reader_, property);
        xcb_convert_selection(connection_, reader_, transfer_.selection, transfer_.target, property,
                              transfer_.time);
        transfer_.fences.push_back(++clock_asked_);
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, window_, clock_, XCB_ATOM_INTEGER,
                            32, 0, nullptr);
        xcb_flush(connection_);
    }

    // After a conversion was given up, its owner may still answer (and write INCR chunks) at
    // any time; the next reads use a new window, so that nothing it writes can land in theirs.
    void retire_reader() {
        xcb_destroy_window(connection_, reader_);
        reader_ = create_hidden_window(connection_, screen_);
        xcb_flush(connection_);
    }

    // Reads (and deletes) the transfer property; answers its type and whether it held a
    // zero-length value (the end of an INCR transfer). A property that could not be read, or
    // that the owner wrote again before this read took it, breaks the transfer.
    std::pair<xcb_atom_t, bool> take_property_chunk(Transfer& transfer) {
        const auto cookie = xcb_get_property(connection_, 1, transfer.requestor, transfer.property,
                                             XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4);
        const auto reply = reply_of(xcb_get_property_reply(connection_, cookie, nullptr));
        transfer.read_sequence = cookie.sequence;
        transfer.read_once = true;
        // Every event the server made before this read is queued by now (it sends them ahead
        // of the reply); a PropertyNotify of the property among them is a write this read took
        // in place of the one it was to take.
        take_queued_events();
        if (std::ranges::any_of(backlog_, [&](const XcbEvent& queued) {
                return reports_write_read(transfer, *queued);
            })) {
            transfer.broken = true;
        }
        if (!reply || reply->type == XCB_NONE) {
            // Gone between chunks: the chunks before and after it no longer join up.
            if (transfer.incr) {
                transfer.broken = true;
            }
            return {XCB_NONE, false};
        }
        const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
        if (reply->type == incr_ && reply->format == 32 && length >= 4) {
            std::uint32_t size = 0;
            std::memcpy(&size, xcb_get_property_value(reply.get()), 4);
            transfer.announced = size;
        }
        if (reply->type != incr_) {
            if (reply->type != XCB_NONE) {
                transfer.type = reply->type;
            }
            if (transfer.bytes.size() + length > kMaxClipboardFormatBytes) {
                transfer.over_cap = true;
                transfer.bytes.clear();
            } else if (!transfer.over_cap) {
                transfer.bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                      length);
            }
        }
        return {reply->type, length == 0};
    }

    // Whether an event is a PropertyNotify of a write to the transfer's property that the
    // transfer's last read already took (the server made it before it took the read).
    bool reports_write_read(const Transfer& transfer, const xcb_generic_event_t& event) const {
        if ((event.response_type & 0x7F) != XCB_PROPERTY_NOTIFY || !transfer.read_once) {
            return false;
        }
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        return notify.state == XCB_PROPERTY_NEW_VALUE && notify.window == transfer.requestor &&
               notify.atom == transfer.property &&
               static_cast<std::int32_t>(event.full_sequence - transfer.read_sequence) < 0;
    }

    // Moves the events xcb has already read off the connection to the backlog the event loop
    // handles first.
    void take_queued_events() {
        while (xcb_generic_event_t* raw = xcb_poll_for_queued_event(connection_)) {
            backlog_.emplace_back(raw, &std::free);
        }
    }

    // Whether a SelectionNotify is the first answer to the conversion in progress. Owners echo
    // the request's time; one that answers with CurrentTime is taken at its word, the requestor
    // and property still have to match.
    bool answers_transfer(const xcb_selection_notify_event_t& event) const {
        return transfer_.active && !transfer_.answered && !transfer_.done &&
               event.requestor == transfer_.requestor && event.selection == transfer_.selection &&
               event.target == transfer_.target &&
               (event.time == transfer_.time || event.time == XCB_CURRENT_TIME) &&
               (event.property == XCB_NONE ||
                std::ranges::find(transfer_.asked, event.property) != transfer_.asked.end());
    }

    void on_selection_notify(const xcb_selection_notify_event_t& event) {
        std::lock_guard guard(lock_);
        if (hand_off_.active && event.requestor == window_ && event.selection == manager_ &&
            event.target == save_targets_ &&
            (event.time == hand_off_.time || event.time == XCB_CURRENT_TIME)) {
            hand_off_.answered = true;
            hand_off_.saved = event.property != XCB_NONE;
            hand_off_changed_.notify_all();
            return;
        }
        if (!answers_transfer(event)) {
            return;
        }
        transfer_.last_progress = Clock::now();
        transfer_.answered = true;
        transfer_.property = event.property;
        if (event.property == XCB_NONE) {
            transfer_.absent = true;
            transfer_.done = true;
        } else {
            const auto [type, empty] = take_property_chunk(transfer_);
            if (type == incr_ || (transfer_.broken && type != XCB_NONE)) {
                // The owner now sends chunks, each after we deleted the one before. One that
                // wrote its first chunk over its INCR marker before we read it is still sending:
                // its chunks are taken to their end (and the answer then asked for again).
                transfer_.incr = true;
            } else {
                transfer_.done = true;
                transfer_.absent = type == XCB_NONE;
            }
        }
        transfer_changed_.notify_all();
    }

    void on_property_notify(const xcb_property_notify_event_t& event) {
        std::lock_guard guard(lock_);
        if (event.window == window_ && event.atom == clock_) {
            ++clock_answered_;
            clock_time_ = event.time;
            clock_changed_.notify_all();
            const std::size_t heard = transfer_.reached.size();
            if (transfer_.active && heard < transfer_.fences.size() &&
                transfer_.fences[heard] == clock_answered_) {
                transfer_.reached.push_back(sequence_);
                transfer_changed_.notify_all();
            }
            return;
        }
        if (event.state == XCB_PROPERTY_NEW_VALUE) {
            if (transfer_.active && transfer_.incr && !transfer_.done &&
                event.window == transfer_.requestor && event.atom == transfer_.property) {
                transfer_.last_progress = Clock::now();
                if (reports_write_read(transfer_,
                                       reinterpret_cast<const xcb_generic_event_t&>(event))) {
                    return;  // its write was taken (and the transfer marked broken) already
                }
                const auto [type, empty] = take_property_chunk(transfer_);
                if (empty || type == XCB_NONE) {
                    transfer_.done = true;
                }
                transfer_changed_.notify_all();
            }
            return;
        }
        for (auto it = outgoing_.begin(); it != outgoing_.end(); ++it) {
            if (it->requestor == event.window && it->property == event.atom) {
                last_served_ = Clock::now();
                hand_off_changed_.notify_all();
                send_next_chunk(*it);
                if (it->finished) {
                    outgoing_.erase(it);
                }
                return;
            }
        }
    }

    void send_next_chunk(OutgoingIncr& transfer) {
        const std::string& bytes = *transfer.bytes;
        const std::size_t size = std::min(kIncrChunkBytes, bytes.size() - transfer.offset);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, transfer.requestor,
                            transfer.property, transfer.type, 8, static_cast<std::uint32_t>(size),
                            bytes.data() + transfer.offset);
        transfer.offset += size;
        transfer.finished = size == 0;
        transfer.last_progress = Clock::now();
        xcb_flush(connection_);
    }

    // Puts one target of what we serve on `selection` on the requestor's property; false when
    // we cannot give it. Called on the event thread with `lock_` held.
    bool answer_target(xcb_atom_t selection, xcb_window_t requestor, xcb_atom_t target,
                       xcb_atom_t property) {
        const bool primary = selection == primary_;
        const Offered& offered_targets = primary ? primary_offered_ : offered_;
        if (offered_targets.empty()) {
            return false;
        }
        if (target == targets_) {
            std::vector<xcb_atom_t> atoms = {targets_, timestamp_, multiple_};
            for (const auto& [atom, bytes] : offered_targets) {
                atoms.push_back(atom);
            }
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property,
                                XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(atoms.size()),
                                atoms.data());
            return true;
        }
        if (target == timestamp_) {
            const xcb_timestamp_t since = primary ? primary_since_ : owned_since_;
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property,
                                XCB_ATOM_INTEGER, 32, 1, &since);
            return true;
        }
        const auto offered = offered_targets.find(target);
        if (offered == offered_targets.end()) {
            return false;
        }
        const std::string& bytes = *offered->second;
        if (bytes.size() <= kIncrChunkBytes) {
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, target, 8,
                                static_cast<std::uint32_t>(bytes.size()), bytes.data());
            return true;
        }
        // Large data goes in chunks: the requestor deletes the property to ask for the next. A
        // destroyed requestor ends its transfers; one that stopped asking long ago is dropped.
        const auto now = Clock::now();
        std::erase_if(outgoing_, [&](const OutgoingIncr& transfer) {
            return (transfer.requestor == requestor && transfer.property == property) ||
                   now - transfer.last_progress > kIncrAbandonedAfter;
        });
        const std::uint32_t events =
            XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, requestor, XCB_CW_EVENT_MASK, &events);
        const auto size = static_cast<std::uint32_t>(bytes.size());
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, incr_, 32, 1,
                            &size);
        outgoing_.push_back(
            OutgoingIncr{requestor, property, target, offered->second, 0, false, now});
        return true;
    }

    void on_selection_request(const xcb_selection_request_event_t& request) {
        const xcb_atom_t property =
            request.property == XCB_NONE ? request.target : request.property;
        bool answered = false;
        {
            std::lock_guard guard(lock_);
            last_served_ = Clock::now();
            hand_off_changed_.notify_all();
            const bool served = request.selection == clipboard_ || request.selection == primary_;
            if (served && request.target == multiple_ && request.property != XCB_NONE) {
                answered = answer_multiple(request.selection, request.requestor, property);
            } else if (served) {
                answered =
                    answer_target(request.selection, request.requestor, request.target, property);
            }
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
    bool answer_multiple(xcb_atom_t selection, xcb_window_t requestor, xcb_atom_t property) {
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
            if (pairs[i] == multiple_ ||
                !answer_target(selection, requestor, pairs[i], pairs[i + 1])) {
                pairs[i + 1] = XCB_NONE;
            }
        }
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, atom_pair_, 32,
                            static_cast<std::uint32_t>(pairs.size()), pairs.data());
        return true;
    }

    // Another client took PRIMARY: stop serving it, unless we took it again meanwhile (the
    // generation moved, or the server names us as its owner).
    void on_selection_clear(const xcb_selection_clear_event_t& event) {
        if (event.selection != primary_) {
            return;
        }
        std::uint64_t generation = 0;
        {
            std::lock_guard guard(lock_);
            generation = primary_generation_;
        }
        const auto owner = reply_of(xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, primary_), nullptr));
        std::lock_guard guard(lock_);
        if (generation == primary_generation_ && (!owner || owner->owner != window_)) {
            primary_offered_.clear();
        }
    }

    void on_destroy_notify(const xcb_destroy_notify_event_t& event) {
        std::lock_guard guard(lock_);
        std::erase_if(outgoing_, [&](const OutgoingIncr& transfer) {
            return transfer.requestor == event.window;
        });
    }

    void on_owner_change(const xcb_xfixes_selection_notify_event_t& event) {
        std::uint32_t sequence = 0;
        {
            std::lock_guard guard(lock_);
            // 0 is the number of a clipboard that cannot be read: the count skips it when it
            // wraps.
            sequence = ++sequence_;
            if (sequence == 0) {
                sequence = ++sequence_;
            }
            owner_window_ = event.owner;
            last_change_time_ = event.selection_timestamp;
            if (transfer_.active && transfer_.content && !transfer_.replaced) {
                // A conversion of the content before decides whether it still waits for the
                // answer of the owner that held it.
                transfer_.replaced = true;
                transfer_.owner_gone = event.owner == XCB_NONE;
                transfer_changed_.notify_all();
            }
            if (event.owner == window_ && write_pending_) {
                write_pending_ = false;
                owned_since_ = event.selection_timestamp;
                last_own_sequence_ = sequence;
                ++own_changes_;
                written_.notify_all();
            } else if (event.owner != window_ && !write_pending_) {
                // Another client owns the clipboard now: stop serving what we wrote. While one of
                // our writes waits for its event, an earlier change (the server orders the events)
                // must not take the new content away.
                offered_.clear();
            }
        }
        std::lock_guard guard(callbacks_lock_);
        for (const auto& [id, callback] : callbacks_) {
            callback(sequence);
        }
    }

    void run() {
        // "stowlark-x11clip" cut to the 15 bytes a Linux thread name keeps (a longer one is
        // refused).
        pthread_setname_np(pthread_self(), "stowlark-x11cli");
        for (;;) {
            xcb_generic_event_t* raw = nullptr;
            {
                std::lock_guard guard(lock_);
                if (!backlog_.empty()) {
                    raw = backlog_.front().release();
                    backlog_.pop_front();
                }
            }
            if (raw == nullptr) {
                raw = xcb_wait_for_event(connection_);
            }
            if (raw == nullptr) {
                break;
            }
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
            } else if (type == XCB_SELECTION_CLEAR) {
                on_selection_clear(*reinterpret_cast<xcb_selection_clear_event_t*>(raw));
            } else if (type == XCB_DESTROY_NOTIFY) {
                on_destroy_notify(*reinterpret_cast<xcb_destroy_notify_event_t*>(raw));
            } else if (type == XCB_CLIENT_MESSAGE &&
                       reinterpret_cast<xcb_client_message_event_t*>(raw)->type == wake_) {
                break;
            }
        }
        std::lock_guard guard(lock_);
        stopping_ = true;
        written_.notify_all();
        transfer_changed_.notify_all();
        clock_changed_.notify_all();
        hand_off_changed_.notify_all();
    }

    xcb_connection_t* const connection_;
    const xcb_screen_t screen_;
    // Owns CLIPBOARD, hears owner changes, serves requests and asks the clipboard manager.
    const xcb_window_t window_;
    // The requestor of our conversions; replaced after a conversion is given up (under lock_).
    xcb_window_t reader_;
    const ProcessId own_process_;
    // The display the connection was opened on, as a client's DISPLAY names it.
    const std::string display_;
    xcb_atom_t clipboard_ = XCB_NONE;
    xcb_atom_t primary_ = XCB_NONE;
    xcb_atom_t utf8_string_ = XCB_NONE;
    xcb_atom_t targets_ = XCB_NONE;
    xcb_atom_t timestamp_ = XCB_NONE;
    xcb_atom_t multiple_ = XCB_NONE;
    xcb_atom_t incr_ = XCB_NONE;
    xcb_atom_t atom_pair_ = XCB_NONE;
    xcb_atom_t manager_ = XCB_NONE;
    xcb_atom_t save_targets_ = XCB_NONE;
    // The properties a conversion's requests name, the first request's first.
    std::array<xcb_atom_t, kAskedAt.size()> properties_ = {};
    xcb_atom_t save_property_ = XCB_NONE;
    xcb_atom_t clock_ = XCB_NONE;
    xcb_atom_t wake_ = XCB_NONE;
    xcb_atom_t net_wm_pid_ = XCB_NONE;
    std::uint8_t xfixes_first_event_ = 0;

    mutable std::mutex lock_;
    // Starts at 1: a session in which nothing was copied yet has a readable clipboard too (its
    // callers take 0 for one they cannot read).
    std::uint32_t sequence_ = 1;
    // The target list the owner gave at `sequence`.
    struct KnownTargets {
        std::uint32_t sequence = 0;
        std::vector<std::string> names;
    };
    std::optional<KnownTargets> known_targets_;
    xcb_window_t owner_window_ = XCB_NONE;
    xcb_timestamp_t owned_since_ = XCB_CURRENT_TIME;
    bool write_pending_ = false;
    std::uint64_t own_changes_ = 0;
    std::uint32_t last_own_sequence_ = 0;
    bool stopping_ = false;
    std::condition_variable written_;
    // The time of the selection's last change of owner, as the last owner event gave it: for an
    // owner that went away, the time it had taken the selection at.
    xcb_timestamp_t last_change_time_ = XCB_CURRENT_TIME;
    Offered offered_;
    // What we serve on PRIMARY, since when, and a count of our takings of it.
    Offered primary_offered_;
    xcb_timestamp_t primary_since_ = XCB_CURRENT_TIME;
    std::uint64_t primary_generation_ = 0;
    Transfer transfer_;
    std::condition_variable transfer_changed_;
    std::uint64_t clock_asked_ = 0;
    std::uint64_t clock_answered_ = 0;
    xcb_timestamp_t clock_time_ = XCB_CURRENT_TIME;
    std::condition_variable clock_changed_;
    HandOff hand_off_;
    // When anyone last asked us for data (a request or the next INCR chunk).
    Clock::time_point last_served_;
    std::condition_variable hand_off_changed_;
    std::vector<OutgoingIncr> outgoing_;
    // One conversion at a time: they share the reader window and its property.
    std::mutex read_lock_;
    // Events taken off the connection while reading a transfer's property, in the order the
    // server sent them, handled before the next ones (under lock_).
    std::deque<XcbEvent> backlog_;
    // One write (or hand-over) at a time: a write waits for its own owner event.
    std::mutex write_lock_;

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
    const char* environment_display = std::getenv("DISPLAY");
    std::string display = !display_name.empty()            ? display_name
                          : environment_display != nullptr ? std::string(environment_display)
                                                           : std::string();
    return std::make_unique<X11Clipboard>(connection, *screen, own_process, std::move(display));
}

}  // namespace qm::platform
