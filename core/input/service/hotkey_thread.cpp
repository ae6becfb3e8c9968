#include "core/input/service/hotkey_thread.h"

#include <spdlog/spdlog.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/host/host_threads.h"
#include "core/host/process_mode.h"
#include "platform/api/platform.h"

namespace qm {

namespace {

// The answer slot of one Apply; filled by the thread, whether or not the requester still waits.
struct ApplyReply {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<std::vector<HotkeyRegistrationResult>> results;
};

// One Apply: the registrations to be in force and the slot its answer goes to.
struct ApplyRequest {
    std::vector<HotkeyRegistration> registrations;
    std::shared_ptr<ApplyReply> reply;
};

// What the handle and the thread share. The thread id is 0 until the thread's queue exists;
// requests queued before that are taken when it starts its loop.
struct HotkeyChannel {
    std::mutex mutex;
    std::deque<ApplyRequest> requests;
    platform::ThreadId thread_id = 0;
    bool stop = false;
    bool closed = false;  // the thread is gone: requests fail at once
};

void answer(const ApplyRequest& request, std::vector<HotkeyRegistrationResult> results) {
    {
        std::lock_guard lock(request.reply->mutex);
        request.reply->results = std::move(results);
    }
    request.reply->done.notify_all();
}

// Fails every queued request and refuses later ones.
void close_channel(HotkeyChannel& channel) {
    std::deque<ApplyRequest> pending;
    {
        std::lock_guard lock(channel.mutex);
        channel.closed = true;
        pending.swap(channel.requests);
    }
    for (const ApplyRequest& request : pending) {
        answer(request, {});
    }
}

class HotkeyThread final : public HotkeyThreadHandle {
public:
    HotkeyThread(std::shared_ptr<HotkeyChannel> channel,
                 std::shared_ptr<platform::ThreadMessages> messages)
        : channel_(std::move(channel)), messages_(std::move(messages)) {}

    HotkeyThread(const HotkeyThread&) = delete;
    HotkeyThread& operator=(const HotkeyThread&) = delete;

    // Nothing waits for the thread to end: it unregisters its hotkeys on its own.
    ~HotkeyThread() override {
        platform::ThreadId thread = 0;
        {
            std::lock_guard lock(channel_->mutex);
            channel_->stop = true;
            thread = channel_->thread_id;
        }
        wake(thread);
    }

    std::vector<HotkeyRegistrationResult> send_hotkey_request(
        std::span<const HotkeyRegistration> registrations,
        std::chrono::milliseconds timeout) override {
        ApplyRequest request{{registrations.begin(), registrations.end()},
                             std::make_shared<ApplyReply>()};
        platform::ThreadId thread = 0;
        {
            std::lock_guard lock(channel_->mutex);
            if (channel_->closed || channel_->stop) {
                return {};
            }
            channel_->requests.push_back(request);
            thread = channel_->thread_id;
        }
        wake(thread);
        std::unique_lock lock(request.reply->mutex);
        if (!request.reply->done.wait_for(lock, timeout,
                                          [&] { return request.reply->results.has_value(); })) {
            return {};
        }
        return std::move(*request.reply->results);
    }

private:
    void wake(platform::ThreadId thread) const {
        if (thread != 0) {
            (void)messages_->post_thread_message(thread, {kHotkeyRequestMessage, 0, 0});
        }
    }

    std::shared_ptr<HotkeyChannel> channel_;
    std::shared_ptr<platform::ThreadMessages> messages_;
};

// The thread's registrations: the ids registered by the last Apply.
class Registrations {
public:
    Registrations(std::shared_ptr<platform::HotkeyRegistrar> registrar, platform::ThreadId owner)
        : registrar_(std::move(registrar)), owner_(owner) {}

    // Replaces the whole set: every id goes, then each listed chord is registered anew, even
    // one that was in force, so the answer always reflects the desktop as it is now.
    std::vector<HotkeyRegistrationResult> apply(std::span<const HotkeyRegistration> wanted) {
        clear();
        std::vector<HotkeyRegistrationResult> results;
        results.reserve(wanted.size());
        for (const HotkeyRegistration& registration : wanted) {
            const std::uint32_t error = registrar_->register_hotkey(
                owner_, registration.command, {registration.modifiers, registration.virtual_key});
            if (error == 0) {
                registered_.push_back(registration.command);
            }
            results.push_back({registration.command, error});
        }
        return results;
    }

    void clear() {
        for (const std::uint32_t id : registered_) {
            (void)registrar_->unregister_hotkey(owner_, id);
        }
        registered_.clear();
    }

private:
    std::shared_ptr<platform::HotkeyRegistrar> registrar_;
    platform::ThreadId owner_;
    std::vector<std::uint32_t> registered_;
};

// Handles every queued request; false once a stop was asked for.
bool drain_requests(HotkeyChannel& channel, Registrations& registrations) {
    while (true) {
        std::optional<ApplyRequest> request;
        {
            std::lock_guard lock(channel.mutex);
            if (channel.stop) {
                return false;
            }
            if (channel.requests.empty()) {
                return true;
            }
            request = std::move(channel.requests.front());
            channel.requests.pop_front();
        }
        answer(*request, registrations.apply(request->registrations));
    }
}

void run_global_hotkey_thread(const std::shared_ptr<HotkeyChannel>& channel,
                              const platform::Platform& platform, const HotkeyCallback& callback) {
    std::unique_ptr<platform::MessageQueue> queue =
        platform.thread_messages->create_message_queue();
    if (!queue) {
        close_channel(*channel);
        return;
    }
    {
        std::lock_guard lock(channel->mutex);
        channel->thread_id = queue->thread_id();
    }
    Registrations registrations(platform.hotkeys, queue->thread_id());
    // Pending requests always go before the next message; the wait ends for a press, a wake
    // for a request, or a quit.
    while (drain_requests(*channel, registrations)) {
        const std::optional<platform::ThreadMessage> message = queue->wait_message();
        if (!message) {
            break;
        }
        if (message->message == platform::kHotkeyMessage && callback) {
            callback(static_cast<std::int32_t>(static_cast<std::uint32_t>(message->wparam)));
        }
    }
    registrations.clear();
    close_channel(*channel);
}

}  // namespace

std::shared_ptr<HotkeyThreadHandle> start_global_hotkey_thread(const HostCore& host,
                                                               HotkeyCallback callback) {
    if (host.process_mode && host.process_mode->is_headless_mode()) {
        return nullptr;
    }
    auto channel = std::make_shared<HotkeyChannel>();
    auto thread = start_host_thread(kGlobalHotkeyThreadName, [channel, platform = host.platform,
                                                              callback = std::move(callback)]() {
        run_global_hotkey_thread(channel, *platform, callback);
    });
    if (!thread) {
        if (host.log) {
            host.log->warn("Could not start the global hotkey listener error={}", thread.error());
        }
        return nullptr;
    }
    thread->detach();
    return std::make_shared<HotkeyThread>(channel, host.platform->thread_messages);
}

}  // namespace qm
