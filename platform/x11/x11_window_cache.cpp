#include "platform/x11/x11_window_cache.h"
#include "platform/x11/xcb_reply.h"

#include <xcb/res.h>
#include <xcb/xinput.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace qm::platform::x11 {

namespace {

// Structure and stacking of the window and of its children, and its properties: everything a
// kept answer about it depends on.
constexpr std::uint32_t kWatchMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                     XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                     XCB_EVENT_MASK_PROPERTY_CHANGE;
// The pointer wanders over many points between two window changes; beyond this many the kept
// points start over.
constexpr std::size_t kMaxPoints = 256;

}  // namespace

X11WindowCache::X11WindowCache(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)) {
    auto link = connect_to_display(connection_->display_name());
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!link || wake_fd_ < 0) {
        if (link) {
            xcb_disconnect(link->connection);
        }
        broken_ = true;
        return;
    }
    events_ = link->connection;
    // Raw events come only to a client that announced XInput 2.1 or later.
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(events_, &xcb_input_id);
    if (xinput != nullptr && xinput->present != 0) {
        ReplyPtr<xcb_input_xi_query_version_reply_t> version(
            xcb_input_xi_query_version_reply(events_, xcb_input_xi_query_version(events_, 2, 2),
                                             nullptr),
            &std::free);
        if (version && (version->major_version > 2 ||
                        (version->major_version == 2 && version->minor_version >= 1))) {
            xinput_opcode_ = xinput->major_opcode;
        }
    }
    // The root's properties (the active window, the window list) and its children (the
    // top-level windows and frames: mapped, moved, restacked, gone).
    xcb_change_window_attributes(events_, connection_->root(), XCB_CW_EVENT_MASK, &kWatchMask);
    selections_sent_ = 1;
    xcb_flush(events_);
    listener_ = std::thread([this] { listen(); });
}

X11WindowCache::~X11WindowCache() {
    if (listener_.joinable()) {
        {
            const std::scoped_lock lock(lock_);
            stopping_ = true;
        }
        wake_listener();
        listener_.join();
    }
    if (events_ != nullptr) {
        xcb_disconnect(events_);
    }
    if (wake_fd_ >= 0) {
        ::close(wake_fd_);
    }
}

void X11WindowCache::wake_listener() {
    const std::uint64_t one = 1;
    // A full counter already wakes the thread.
    (void)!::write(wake_fd_, &one, sizeof one);
}

void X11WindowCache::listen() {
    pthread_setname_np(pthread_self(), "stowlark-x11wc");
    pollfd waits[2] = {{xcb_get_file_descriptor(events_), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    while (true) {
        if (::poll(waits, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if ((waits[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            (void)!::read(wake_fd_, &count, sizeof count);
        }
        bool stop = false;
        std::vector<std::shared_ptr<const std::function<void()>>> report;
        {
            const std::scoped_lock lock(lock_);
            take_events();
            stop = stopping_ || broken_;
            if (motion_unreported_ && !stop) {
                motion_unreported_ = false;
                if (pointer_moved_ && *pointer_moved_) {
                    report.push_back(pointer_moved_);
                }
                for (const auto& [id, listener] : pointer_listeners_) {
                    report.push_back(listener);
                }
            }
        }
        for (const auto& moved : report) {
            (*moved)();
        }
        if (stop) {
            return;
        }
    }
}

bool X11WindowCache::is_raw_motion(const xcb_generic_event_t& event) const {
    if ((event.response_type & 0x7f) != XCB_GE_GENERIC || xinput_opcode_ == 0) {
        return false;
    }
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    return generic.extension == xinput_opcode_ && generic.event_type == XCB_INPUT_RAW_MOTION;
}

void X11WindowCache::select_raw_motion(bool motion) {
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask = {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
              motion ? static_cast<std::uint32_t>(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION) : 0U};
    xcb_input_xi_select_events(events_, connection_->root(), 1, &mask.head);
    xcb_flush(events_);
}

void X11WindowCache::take_events() {
    if (events_ == nullptr) {
        return;
    }
    bool moved = false;
    while (true) {
        ReplyPtr<xcb_generic_event_t> event(xcb_poll_for_event(events_), &std::free);
        if (!event) {
            break;
        }
        moved = is_raw_motion(*event) || moved;
        forget(*event);
    }
    if (xcb_connection_has_error(events_) != 0) {
        broken_ = true;
        known_ = Known{};
        pointer_.reset();
    }
    if (moved) {
        motion_unreported_ = true;
        wake_listener();
    }
}

void X11WindowCache::forget(const xcb_generic_event_t& event) {
    ++pointer_generation_;
    pointer_.reset();
    if (is_raw_motion(event)) {
        // A move changes no window: only the pointer's answer goes. A pointer nobody asked
        // about since the last move is not followed any further.
        const bool drop_motion = motion_selected_ && !pointer_asked_;
        pointer_asked_ = false;
        if (drop_motion) {
            motion_selected_ = false;
            select_raw_motion(false);
        }
        return;
    }
    ++generation_;
    known_ = Known{};
    if ((event.response_type & 0x7f) == XCB_DESTROY_NOTIFY) {
        watched_.erase(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window);
    }
}

bool X11WindowCache::on_pointer_moved(std::function<void()> moved) {
    const std::scoped_lock lock(lock_);
    pointer_moved_ = std::make_shared<const std::function<void()>>(std::move(moved));
    return xinput_opcode_ != 0;
}

std::uint64_t X11WindowCache::add_pointer_move_listener(std::function<void()> moved) {
    const std::scoped_lock lock(lock_);
    if (xinput_opcode_ == 0 || !moved) {
        return 0;
    }
    const std::uint64_t id = next_pointer_listener_++;
    pointer_listeners_.emplace(id, std::make_shared<const std::function<void()>>(std::move(moved)));
    return id;
}

void X11WindowCache::remove_pointer_move_listener(std::uint64_t id) {
    const std::scoped_lock lock(lock_);
    pointer_listeners_.erase(id);
}

std::uint64_t X11WindowCache::generation() const {
    const std::scoped_lock lock(lock_);
    return generation_;
}

template <class Map, class Key>
std::optional<typename Map::mapped_type> X11WindowCache::kept(Map Known::*map, const Key& key) {
    const std::scoped_lock lock(lock_);
    take_events();
    if (broken_) {
        return std::nullopt;
    }
    const Map& answers = known_.*map;
    if (auto found = answers.find(key); found != answers.end()) {
        return found->second;
    }
    return std::nullopt;
}

template <class Map, class Key, class Value>
void X11WindowCache::keep(Map Known::*map, const Key& key, const Value& value,
                          std::uint64_t asked) {
    const std::scoped_lock lock(lock_);
    if (generation_ == asked) {
        (known_.*map).insert_or_assign(key, value);
    }
}

void X11WindowCache::forget_gone_window(xcb_window_t window) {
    watched_.erase(window);
    known_.attributes.erase(window);
    known_.trees.erase(window);
    known_.rects.erase(window);
    known_.pids.erase(window);
    std::erase_if(known_.properties,
                  [window](const auto& entry) { return entry.first.first == window; });
    std::erase_if(known_.points,
                  [window](const auto& entry) { return std::get<0>(entry.first) == window; });
}

void X11WindowCache::count_answer() {
    const std::scoped_lock lock(lock_);
    ++server_answers_;
}

std::uint64_t X11WindowCache::server_answers() const {
    const std::scoped_lock lock(lock_);
    return server_answers_;
}

void X11WindowCache::watch(xcb_window_t window) {
    if (window == connection_->root() || events_ == nullptr) {
        return;  // the root is watched from the start
    }
    const std::scoped_lock lock(lock_);
    if (!watched_.insert(window).second) {
        return;
    }
    // Sent and counted at once, so that a confirmation never counts a selection not yet sent.
    // A window gone meanwhile answers with an error event, which only forgets what was kept.
    ++selections_sent_;
    xcb_change_window_attributes(events_, window, XCB_CW_EVENT_MASK, &kWatchMask);
}

void X11WindowCache::confirm_selections() {
    std::uint64_t sent = 0;
    {
        const std::scoped_lock lock(lock_);
        if (events_ == nullptr || broken_ || selections_confirmed_ == selections_sent_) {
            return;
        }
        sent = selections_sent_;
    }
    // Requests of one connection are done in order: once this is answered, so are they.
    ReplyPtr<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(events_, xcb_get_input_focus(events_), nullptr), &std::free);
    const std::scoped_lock lock(lock_);
    // The reply may have brought events along that no thread is waiting to read.
    take_events();
    if (reply) {
        selections_confirmed_ = std::max(selections_confirmed_, sent);
    }
}

std::optional<xcb_get_window_attributes_reply_t> X11WindowCache::attributes(xcb_window_t window) {
    if (auto found = kept(&Known::attributes, window)) {
        return *found;
    }
    const std::uint64_t asked = generation();
    // The selection is in place before the question: a change after the answer is reported.
    watch(window);
    confirm_selections();
    xcb_connection_t* c = connection_->raw();
    ReplyPtr<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr),
        &std::free);
    count_answer();
    if (!reply) {
        const std::scoped_lock lock(lock_);
        forget_gone_window(window);
        return std::nullopt;
    }
    keep(&Known::attributes, window, *reply, asked);
    return *reply;
}

bool X11WindowCache::exists(xcb_window_t window) {
    if (window == connection_->root()) {
        confirm_selections();
        return true;
    }
    return attributes(window).has_value();
}

std::optional<WindowTree> X11WindowCache::tree(xcb_window_t window) {
    if (auto found = kept(&Known::trees, window)) {
        return *found;
    }
    const std::uint64_t asked = generation();
    if (!exists(window)) {
        return std::nullopt;
    }
    xcb_connection_t* c = connection_->raw();
    ReplyPtr<xcb_query_tree_reply_t> reply(
        xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
    count_answer();
    if (!reply) {
        return std::nullopt;
    }
    WindowTree tree;
    tree.parent = reply->parent;
    const xcb_window_t* children = xcb_query_tree_children(reply.get());
    tree.children.assign(children, children + xcb_query_tree_children_length(reply.get()));
    keep(&Known::trees, window, tree, asked);
    return tree;
}

std::optional<PropertyValue> X11WindowCache::property(xcb_window_t window, xcb_atom_t property) {
    const auto key = std::make_pair(window, property);
    if (auto found = kept(&Known::properties, key)) {
        return *found;
    }
    const std::uint64_t asked = generation();
    if (!exists(window)) {
        return std::nullopt;
    }
    std::optional<PropertyValue> value = connection_->property(window, property);
    count_answer();
    keep(&Known::properties, key, value, asked);
    return value;
}

bool X11WindowCache::watch_ancestors(xcb_window_t window) {
    xcb_window_t current = window;
    while (current != connection_->root() && current != XCB_WINDOW_NONE) {
        const std::optional<WindowTree> tree = this->tree(current);
        if (!tree) {
            return false;
        }
        current = tree->parent;
    }
    return true;
}

std::optional<PixelRect> X11WindowCache::root_rect(xcb_window_t window) {
    if (auto found = kept(&Known::rects, window)) {
        return *found;
    }
    const std::uint64_t asked = generation();
    const bool watched = watch_ancestors(window);
    xcb_connection_t* c = connection_->raw();
    ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    count_answer();
    if (!geometry) {
        return std::nullopt;
    }
    ReplyPtr<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, window, connection_->root(), 0, 0), nullptr),
        &std::free);
    count_answer();
    if (!origin) {
        return std::nullopt;
    }
    const PixelRect rect{origin->dst_x, origin->dst_y, origin->dst_x + geometry->width,
                         origin->dst_y + geometry->height};
    if (watched) {
        keep(&Known::rects, window, rect, asked);
    }
    return rect;
}

std::optional<xcb_window_t> X11WindowCache::child_at(xcb_window_t window, std::int32_t x,
                                                     std::int32_t y) {
    const auto key = std::make_tuple(window, x, y);
    if (auto found = kept(&Known::points, key)) {
        return *found;
    }
    const std::uint64_t asked = generation();
    const bool watched = watch_ancestors(window);
    xcb_connection_t* c = connection_->raw();
    ReplyPtr<xcb_translate_coordinates_reply_t> hit(
        xcb_translate_coordinates_reply(
            c,
            xcb_translate_coordinates(c, connection_->root(), window, static_cast<std::int16_t>(x),
                                      static_cast<std::int16_t>(y)),
            nullptr),
        &std::free);
    count_answer();
    if (!hit) {
        return std::nullopt;
    }
    const xcb_window_t child = hit->child;
    const std::scoped_lock lock(lock_);
    if (watched && generation_ == asked) {
        if (known_.points.size() >= kMaxPoints) {
            known_.points.clear();
        }
        known_.points.insert_or_assign(key, child);
    }
    return child;
}

std::optional<ProcessId> X11WindowCache::resource_pid(xcb_window_t window) {
    if (auto found = kept(&Known::pids, window)) {
        return *found;
    }
    const std::uint64_t asked = generation();
    if (!exists(window)) {
        return std::nullopt;
    }
    xcb_connection_t* c = connection_->raw();
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    ReplyPtr<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr),
        &std::free);
    count_answer();
    std::optional<ProcessId> pid;
    if (reply) {
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0 && !pid;
             xcb_res_client_id_value_next(&it)) {
            if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
                xcb_res_client_id_value_value_length(it.data) >= 1) {
                if (const std::uint32_t value = *xcb_res_client_id_value_value(it.data);
                    value != 0) {
                    pid = value;
                }
            }
        }
    }
    if (reply) {
        keep(&Known::pids, window, pid, asked);
    }
    return pid;
}

std::optional<ScreenPoint> X11WindowCache::pointer() {
    const std::optional<CursorSample> sample = pointer_sample();
    if (!sample) {
        return std::nullopt;
    }
    return sample->position;
}

std::optional<CursorSample> X11WindowCache::pointer_sample() {
    const auto sample_of = [](const PointerAnswer& answer) -> std::optional<CursorSample> {
        if (!answer.position) {
            return std::nullopt;
        }
        return CursorSample{.position = *answer.position, .asked = answer.asked};
    };
    std::uint64_t asked = 0;
    bool select = false;
    {
        const std::scoped_lock lock(lock_);
        take_events();
        pointer_asked_ = true;
        if (pointer_ && !broken_ &&
            std::chrono::steady_clock::now() - pointer_->asked < kPointerKeptFor) {
            return sample_of(*pointer_);
        }
        asked = pointer_generation_;
        select = xinput_opcode_ != 0 && !motion_selected_ && !broken_;
        if (select) {
            motion_selected_ = true;
            ++selections_sent_;
            select_raw_motion(true);
        }
    }
    // The selection is in place before the question: a move after the answer is reported.
    if (select) {
        confirm_selections();
    }
    xcb_connection_t* c = connection_->raw();
    const auto sent = std::chrono::steady_clock::now();
    ReplyPtr<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_->root()), nullptr), &std::free);
    count_answer();
    if (!reply) {
        return std::nullopt;
    }
    PointerAnswer answer{.position = std::nullopt, .asked = sent};
    // On another screen of the display the position is not one on ours.
    if (reply->same_screen != 0) {
        answer.position = ScreenPoint{reply->root_x, reply->root_y};
    }
    const std::scoped_lock lock(lock_);
    if (motion_selected_ && pointer_generation_ == asked) {
        pointer_ = answer;
    }
    return sample_of(answer);
}

}  // namespace qm::platform::x11
