/*
 * Everything runs through one shared PopupRecord, guarded by its mutex and signalled by its single
 * condition variable. Messages accepted by the port and events injected by the test join the same
 * queue, which the window's wait() empties in arrival order. Calls on the window that change
 * something write to the record and wake whoever is waiting, so a test can block in wait_for until
 * the popup has reacted. Queries are answered from fields the test fills in beforehand. The window
 * and its port share ownership of the record, so it can still be read, and posts are still
 * answered, after the window is destroyed.
 */
#pragma once
// A popup window of the tests' own: its loop takes the messages posted through its port and the
// events the test injects, and it records what the popup does with it (bounds, presented pixels,
// shown or hidden, owner, cursor). The desktop it answers for (pointer, windows, their areas and
// visibility, monitors) is set by the test. Safe to use from the popup thread and the test's
// thread at once; `destroyed` is fulfilled when the window goes.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/api/popup_window.h"

namespace qm::test {

inline constexpr platform::WindowId kPopupId = 0x7000001;
inline constexpr platform::WindowId kOwnerId = 0x5000001;
inline constexpr platform::WindowId kOtherOwnerId = 0x5000002;
inline constexpr platform::WindowId kOwnerChildId = 0x5000003;

// What the window did and what the desktop looks like; shared with the port.
struct PopupRecord {
    // Guards all the fields below; a test that reads or sets them directly, outside wait_for, must
    // hold it while the popup thread is running.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<platform::PopupEvent> events;
    // Keeps each accepted message even after wait() has taken its event from the queue, so a test
    // can check it later.
    std::vector<std::uint32_t> posted;
    std::optional<std::string> refuse_posts;  // the port's failure text while set
    // Set by the window's destructor and not reset, so a record serves one window only.
    bool gone = false;

    // The desktop.
    std::optional<ScreenPoint> pointer;
    platform::WindowId under_pointer = 0;
    // Maps a child to its parent; a window with no entry ends the walk in is_within.
    std::map<platform::WindowId, platform::WindowId> parents{{kOwnerChildId, kOwnerId}};
    std::map<platform::WindowId, platform::PixelRect> rects{{kOwnerId, {0, 0, 400, 300}},
                                                            {kOtherOwnerId, {0, 0, 400, 300}}};
    std::set<platform::WindowId> visible_windows{kOwnerId, kOtherOwnerId};
    std::vector<platform::PopupMonitor> monitors{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}};
    bool translucent = true;

    // What the popup did.
    bool shown = false;
    int show_count = 0;
    int hide_count = 0;
    int present_count = 0;
    std::optional<platform::PixelRect> bounds;
    platform::WindowId owner = 0;
    platform::WindowId watched = 0;  // what watch_pointer watches (0: nothing)
    // Grows with each set_cursor call, repeats included, so both order and redundant calls can be
    // checked.
    std::vector<platform::PopupCursor> cursors;
    std::int32_t presented_width = 0;
    std::int32_t presented_height = 0;
    std::size_t presented_stride = 0;
    std::vector<std::uint8_t> presented;

    // Waits until `done` holds (checked under the lock, after every change); false after 20 s.
    bool wait_for(const std::function<bool()>& done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), done);
    }
    void inject(platform::PopupEvent event) {
        {
            std::lock_guard lock(mutex);
            events.push_back(std::move(event));
        }
        // The popup thread in wait() and the test in wait_for share this condition variable, so
        // waking just one waiter could pick the wrong one and leave the other asleep.
        changed.notify_all();
    }
};

class TestPopupPort final : public platform::PopupMessagePort {
public:
    explicit TestPopupPort(std::shared_ptr<PopupRecord> record) : record_(std::move(record)) {}
    // A closed window is reported ahead of refuse_posts. Either failure returns before anything is
    // stored, so a refused message appears neither in `posted` nor in the queue.
    Expected<void, std::string> post(std::uint32_t message) override {
        {
            std::lock_guard lock(record_->mutex);
            if (record_->gone)
                return std::unexpected(std::string("the popup window is closed"));
            if (record_->refuse_posts)
                return std::unexpected(*record_->refuse_posts);
            record_->posted.push_back(message);
            platform::PopupEvent event;
            event.kind = platform::PopupEvent::Kind::posted;
            event.message = message;
            record_->events.push_back(event);
        }
        record_->changed.notify_all();
        return {};
    }

private:
    std::shared_ptr<PopupRecord> record_;
};

class TestPopupWindow final : public platform::PopupWindow {
public:
    explicit TestPopupWindow(std::shared_ptr<PopupRecord> record,
                             std::shared_ptr<std::promise<void>> destroyed = nullptr)
        : record_(std::move(record)),
          port_(std::make_shared<TestPopupPort>(record_)),
          destroyed_(std::move(destroyed)) {}
    ~TestPopupWindow() override {
        {
            std::lock_guard lock(record_->mutex);
            // Set under the lock, so a post from another thread either queues its message before
            // this point or gets the closed error.
            record_->gone = true;
        }
        record_->changed.notify_all();
        if (destroyed_)
            destroyed_->set_value();
    }

    platform::WindowId id() const override { return kPopupId; }
    std::shared_ptr<platform::PopupMessagePort> port() const override { return port_; }
    bool translucent() const override {
        std::lock_guard lock(record_->mutex);
        return record_->translucent;
    }
    // Without a deadline this blocks until an event arrives. With one, a timeout returns a
    // default-constructed event, but an event already queued is returned even if the deadline has
    // passed, since the queue is checked before sleeping.
    platform::PopupEvent wait(
        std::optional<std::chrono::steady_clock::time_point> deadline) override {
        std::unique_lock lock(record_->mutex);
        const auto ready = [&] { return !record_->events.empty(); };
        if (deadline) {
            if (!record_->changed.wait_until(lock, *deadline, ready))
                return platform::PopupEvent{};
        } else {
            record_->changed.wait(lock, ready);
        }
        platform::PopupEvent event = record_->events.front();
        record_->events.pop_front();
        return event;
    }
    Expected<void, std::string> set_bounds(const platform::PixelRect& bounds) override {
        change([&] { record_->bounds = bounds; });
        return {};
    }
    Expected<void, std::string> present(std::int32_t width, std::int32_t height,
                                        std::span<const std::uint8_t> bytes,
                                        std::size_t stride) override {
        change([&] {
            ++record_->present_count;
            record_->presented_width = width;
            record_->presented_height = height;
            record_->presented_stride = stride;
            // Copies the pixels, because the span does not own them and the caller may reuse its
            // buffer after the call.
            record_->presented.assign(bytes.begin(), bytes.end());
        });
        return {};
    }
    Expected<void, std::string> show() override {
        change([&] {
            record_->shown = true;
            ++record_->show_count;
        });
        return {};
    }
    void hide() override {
        change([&] {
            record_->shown = false;
            ++record_->hide_count;
        });
    }
    bool visible() const override {
        std::lock_guard lock(record_->mutex);
        return record_->shown;
    }
    void set_owner(platform::WindowId owner) override {
        change([&] { record_->owner = owner; });
    }
    void set_cursor(platform::PopupCursor cursor) override {
        change([&] { record_->cursors.push_back(cursor); });
    }
    void watch_pointer(platform::WindowId window) override {
        change([&] { record_->watched = window; });
    }
    std::optional<ScreenPoint> pointer() const override {
        std::lock_guard lock(record_->mutex);
        return record_->pointer;
    }
    platform::WindowId window_under_pointer() const override {
        std::lock_guard lock(record_->mutex);
        return record_->under_pointer;
    }
    // Walks up through `parents`, and a window counts as within itself. For kOwnerChildId and
    // kOwnerId, the first pass finds no match and moves to the parent, and the second returns
    // true. The limit of 16 steps ends the walk even if a test sets up a cycle, and window 0 is
    // within nothing.
    bool is_within(platform::WindowId window, platform::WindowId ancestor) const override {
        std::lock_guard lock(record_->mutex);
        for (int depth = 0; window != 0 && depth < 16; ++depth) {
            if (window == ancestor)
                return true;
            const auto parent = record_->parents.find(window);
            window = parent == record_->parents.end() ? 0 : parent->second;
        }
        return false;
    }
    std::optional<platform::PixelRect> window_rect(platform::WindowId window) const override {
        std::lock_guard lock(record_->mutex);
        // The popup's own area is whatever set_bounds last stored, so it is empty until the first
        // call; an entry for kPopupId in `rects` would be ignored.
        if (window == kPopupId)
            return record_->bounds;
        const auto found = record_->rects.find(window);
        if (found == record_->rects.end())
            return std::nullopt;
        return found->second;
    }
    bool window_visible(platform::WindowId window) const override {
        std::lock_guard lock(record_->mutex);
        // By default only the two owners are in the set, so kOwnerChildId counts as not visible
        // until a test adds it.
        return record_->visible_windows.contains(window);
    }
    std::vector<platform::PopupMonitor> monitors() const override {
        std::lock_guard lock(record_->mutex);
        return record_->monitors;
    }

private:
    template <typename F>
    void change(F&& f) {
        {
            std::lock_guard lock(record_->mutex);
            f();
        }
        record_->changed.notify_all();
    }

    std::shared_ptr<PopupRecord> record_;
    std::shared_ptr<TestPopupPort> port_;
    std::shared_ptr<std::promise<void>> destroyed_;
};

}  // namespace qm::test
