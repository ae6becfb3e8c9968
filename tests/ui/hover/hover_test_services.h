#pragma once
// The windows and the popup service of the binding and delayed-showing tests: windows the test
// owns (with their client origins), and a popup service that records the hides and shows that
// reach it, from any thread, and answers shows as the test says.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/hover/hover_registry.h"

namespace qm::test {

inline constexpr WindowHandle kHoverWindow = 0x4000001;
inline constexpr std::uintptr_t kHoverPage = 7;

// The windows of a test: the ones it owns, their client origins and their cleanup hooks (kept,
// or refused when the test says so).
class HoverTestWindows final : public HoverOwnerWindows {
public:
    Expected<void, std::string> check_own_window(WindowHandle window) const override {
        if (!own.contains(window))
            return std::unexpected(std::string(kHoverOwnerNotOwnWindow));
        return {};
    }
    std::optional<ScreenPoint> client_origin(WindowHandle window) const override {
        const auto found = origins.find(window);
        if (found == origins.end())
            return std::nullopt;
        return found->second;
    }
    std::optional<std::weak_ptr<HoverRegistry>> cleanup_hook(WindowHandle window) const override {
        const auto found = hooks.find(window);
        if (found == hooks.end())
            return std::nullopt;
        return found->second;
    }
    bool remove_cleanup_hook(WindowHandle window) override {
        if (refuse_removal)
            return false;
        return hooks.erase(window) == 1;
    }
    bool install_cleanup_hook(WindowHandle window, std::weak_ptr<HoverRegistry> registry) override {
        if (refuse_install)
            return false;
        ++installs;
        hooks[window] = std::move(registry);
        return true;
    }

    std::set<WindowHandle> own{kHoverWindow};
    std::map<WindowHandle, ScreenPoint> origins{{kHoverWindow, {100, 200}}};
    std::map<WindowHandle, std::weak_ptr<HoverRegistry>> hooks;
    bool refuse_removal = false;
    bool refuse_install = false;
    int installs = 0;
};

class RecordingHoverPopup final : public HoverPopupService {
public:
    // How a show is answered: done, the error text, or the completion dropped unanswered.
    enum class ShowAnswer { done, error, drop };

    Expected<void, std::string> link_owner_window(WindowHandle) override { return {}; }
    Expected<HoverSubmitState, std::string> submit_hide(const HoverHideRequest& request) override {
        std::lock_guard lock(mutex_);
        hides_.push_back(request);
        return HoverSubmitState::done;
    }
    void submit_show(NativeHoverRequest request, HoverShowDone done) override {
        ShowAnswer answer;
        std::string error;
        {
            std::lock_guard lock(mutex_);
            shows_.push_back(std::move(request));
            answer = answer_;
            error = show_error_;
        }
        changed_.notify_all();
        if (answer == ShowAnswer::done)
            done({});
        else if (answer == ShowAnswer::error)
            done(std::unexpected(error));
        // drop: `done` goes out of scope uncalled
    }
    void hide_for_owner_quietly(WindowHandle) override {}
    void request_shutdown() override {}

    void answer_shows(ShowAnswer answer, std::string error = {}) {
        std::lock_guard lock(mutex_);
        answer_ = answer;
        show_error_ = std::move(error);
    }
    std::vector<HoverHideRequest> hides() const {
        std::lock_guard lock(mutex_);
        return hides_;
    }
    std::vector<NativeHoverRequest> shows() const {
        std::lock_guard lock(mutex_);
        return shows_;
    }
    // Waits for the count of shows to reach `count`; false when that does not happen in time.
    bool wait_for_shows(std::size_t count) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return shows_.size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<HoverHideRequest> hides_;
    std::vector<NativeHoverRequest> shows_;
    ShowAnswer answer_ = ShowAnswer::done;
    std::string show_error_;
};

// The registry's clock, set by the test and read from the runtime's threads.
class HoverTestClock {
public:
    HoverClock::time_point now() const { return now_.load(); }
    void advance_to(HoverClock::time_point at) {
        HoverClock::time_point current = now_.load();
        while (current < at && !now_.compare_exchange_weak(current, at)) {
        }
    }
    void advance(HoverClock::duration by) { now_.store(now_.load() + by); }

private:
    std::atomic<HoverClock::time_point> now_{HoverClock::time_point(std::chrono::seconds(1000))};
};

}  // namespace qm::test
