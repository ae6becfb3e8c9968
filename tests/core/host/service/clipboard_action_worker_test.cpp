#include "core/host/service/clipboard_action_worker.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/host_threads.h"
#include "tests/core/host/service/scoped_ui_language.h"
#include "tests/core/host/service/status_test_host.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
constexpr auto kDeadline = 10s;

// A launcher that records each call (input, thread id and name) and, while held, blocks every
// call until released.
class RecordingLauncher final : public LauncherActions {
public:
    struct Call {
        std::string action_id;
        std::string input;
        std::thread::id thread;
        std::string thread_name;
    };

    std::string error;  // when set, every call fails with it

    Expected<void, std::string> invoke_launcher_action(const Opener&, std::string_view action_id,
                                                       std::string_view input) const override {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::unique_lock guard(lock_);
        calls_.push_back(
            {std::string(action_id), std::string(input), std::this_thread::get_id(), name});
        changed_.notify_all();
        changed_.wait(guard, [this] { return !held_; });
        if (!error.empty()) {
            return std::unexpected(error);
        }
        return {};
    }

    void hold() {
        const std::scoped_lock guard(lock_);
        held_ = true;
    }
    void release() {
        {
            const std::scoped_lock guard(lock_);
            held_ = false;
        }
        changed_.notify_all();
    }
    // Waits until `count` calls were made; the calls so far.
    std::vector<Call> wait_for_calls(std::size_t count) const {
        std::unique_lock guard(lock_);
        EXPECT_TRUE(changed_.wait_for(guard, kDeadline, [&] { return calls_.size() >= count; }))
            << "launcher calls: " << calls_.size();
        return calls_;
    }

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    mutable std::vector<Call> calls_;
    bool held_ = false;
};

struct ActionHost {
    test::StatusHost status;
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    struct ToastCount {
        std::mutex lock;
        std::condition_variable changed;
        std::size_t shown = 0;
    };
    std::shared_ptr<ToastCount> toast_count = std::make_shared<ToastCount>();
    std::vector<HostEvent> toasts;

    ActionHost(bool show_copy_message, std::string action_id) {
        {
            auto state = status.host.state->lock();
            state->clip_config.show_copy_message = show_copy_message;
            state->clip_config.clip_changed_action_id = std::move(action_id);
            state->clip_config.copy_toast_placement = "top_right";
        }
        auto services = std::make_shared<HostServices>(*status.host.services);
        services->launcher_actions = launcher;
        services->clipboard_change_actions = std::make_shared<const WorkerClipboardChangeActions>();
        status.host.services = services;
        // Every toast wakes the copy-toast window under the HostState lock, just before its
        // event is queued in the same hold: counted here so the test can wait for it.
        status.fakes.surfaces->on_push_surface_request = [count = toast_count](
                                                             HostState&, std::uint8_t, Json, bool) {
            {
                const std::scoped_lock guard(count->lock);
                ++count->shown;
            }
            count->changed.notify_all();
        };
    }

    ~ActionHost() { launcher->release(); }

    // Hands a new text clip to the follow-ups; its id.
    std::string copy(const std::string& text) const {
        ClipRecord clip = new_text_clip(text, "editor");
        std::string id = clip.id;
        status.host.services->clipboard_change_actions->queue_clipboard_change_action(
            status.host, std::move(clip));
        return id;
    }

    // Waits until `count` toasts were shown; the "toast" events so far, in order.
    std::vector<HostEvent> wait_for_toasts(std::size_t count) {
        {
            std::unique_lock guard(toast_count->lock);
            EXPECT_TRUE(toast_count->changed.wait_for(guard, kDeadline,
                                                      [&] { return toast_count->shown >= count; }))
                << "toasts: " << toast_count->shown;
        }
        for (HostEvent& event : status.events()) {
            if (event.name == "toast") {
                toasts.push_back(std::move(event));
            }
        }
        return toasts;
    }
};

std::string text_of(const HostEvent& toast, const char* key) {
    return toast.payload.contains(key) ? toast.payload[key].get<std::string>() : std::string();
}

TEST(ClipboardChangeActions, NothingHappensWithoutCopyMessageOrAction) {
    for (const char* id : {"", "  \t "}) {
        SCOPED_TRACE(id);
        ActionHost host(false, id);
        host.copy("hello");
        // A later clip with an action proves the first one queued nothing.
        host.status.host.state->lock()->clip_config.clip_changed_action_id = "act";
        host.copy("second");
        const auto calls = host.launcher->wait_for_calls(1);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].input, "second");
        EXPECT_TRUE(host.wait_for_toasts(0).empty());
    }
}

TEST(ClipboardChangeActions, CopyToastComesFirstAndStaysWhenTheActionFails) {
    test::ScopedUiLanguage english(UiLanguageCode::English);
    ActionHost host(true, " act-1 ");
    host.launcher->error = "launcher refused";
    const std::string id = host.copy("new clip");

    const auto toasts = host.wait_for_toasts(2);
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(text_of(toasts[0], "kind"), "success");
    EXPECT_EQ(text_of(toasts[0], "placement"), "top-right");
    EXPECT_EQ(toasts[0].payload["durationMs"], 3200);
    EXPECT_EQ(toasts[0].payload["clipItem"]["id"], id);
    EXPECT_EQ(text_of(toasts[1], "kind"), "warning");
    EXPECT_EQ(text_of(toasts[1], "title"), "Warning");
    EXPECT_EQ(text_of(toasts[1], "message"),
              "Clipboard content saved; Ulvoran action could not start: launcher refused");
    EXPECT_EQ(text_of(toasts[1], "placement"), "top-right");
    // The id goes to the launcher calls as configured; they trim it.
    EXPECT_EQ(host.launcher->wait_for_calls(1)[0].action_id, " act-1 ");
    EXPECT_NE(
        host.status.log().find("Clipboard change action failed; clipboard item remains saved"),
        std::string::npos);
}

TEST(ClipboardChangeActions, FailuresSpeakTheUiLanguage) {
    test::ScopedUiLanguage chinese(UiLanguageCode::Chinese);
    ActionHost host(false, "act");
    host.status.host.services = [&] {
        auto services = std::make_shared<HostServices>(*host.status.host.services);
        services->launcher_actions = std::make_shared<const UnavailableLauncherActions>();
        return services;
    }();
    host.copy("x");
    const auto toasts = host.wait_for_toasts(1);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(text_of(toasts[0], "title"), "警告");
    EXPECT_EQ(text_of(toasts[0], "message"),
              "剪贴内容已保存，Ulvoran 动作未启动：invoke_launcher_action is not available in this "
              "process.");
}

TEST(ClipboardChangeActions, OneNamedWorkerRunsTheClipsInOrder) {
    ActionHost host(false, "act");
    for (const char* text : {"one", "two", "three"}) {
        host.copy(text);
    }
    const auto calls = host.launcher->wait_for_calls(3);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_NE(calls[0].thread, std::this_thread::get_id());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].input, (std::vector<std::string>{"one", "two", "three"})[i]);
        EXPECT_EQ(calls[i].thread, calls[0].thread);
        EXPECT_EQ(calls[i].thread_name, system_thread_name("clipboard-actions"));
    }
}

TEST(ClipboardChangeActions, AFullQueueDropsTheClipWithAWarning) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    test::ScopedUiLanguage english(UiLanguageCode::English);
    ActionHost host(false, "act");
    host.launcher->hold();
    host.copy("running");
    host.launcher->wait_for_calls(1);  // the worker hangs in the launcher with it
    for (int i = 0; i < 64; ++i) {
        host.copy("waiting " + std::to_string(i));
    }
    host.copy("dropped");  // the 65th clip behind the hanging one
    const auto toasts = host.wait_for_toasts(1);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(text_of(toasts[0], "message"),
              "Clipboard content saved; Ulvoran action could not start: 剪贴板动作队列已满。");

    host.launcher->release();
    host.launcher->wait_for_calls(65);  // the queue has room again
    host.copy("after");
    const auto calls = host.launcher->wait_for_calls(66);
    ASSERT_EQ(calls.size(), 66u);
    EXPECT_EQ(calls[64].input, "waiting 63");
    EXPECT_EQ(calls[65].input, "after");
}

}  // namespace
}  // namespace qm
