// The popup service: its start (readiness, time-out, open failure), owner linking, the ticket
// filter and the popup generations of show and hide decisions, posting and closing, shutdown and
// dropping the handle, the hand-off of show requests to a blocking worker, and the image cache.
// The popup thread runs for real over a window of the test's own.
#include "ui/native_popup/hover_popup.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/host/host_core.h"
#include "tests/ui/hover/hover_test_popup_window.h"
#include "ui/app/window_hosts/core_hover_host.h"

namespace qm {
namespace {

using test::kOtherOwnerId;
using test::kOwnerId;
using test::kPopupId;
using test::PopupRecord;
using test::TestPopupWindow;

const std::shared_ptr<const HoverPopupHost> kHost =
    core_hover_popup_host(assemble_host_core(HostState{}, 0));

// A running service over a test window; `destroyed` resolves when the popup thread lets its
// window go.
// A blocking runner that starts each job on a thread of its own and joins them all when it
// goes: a thread that drew text must have ended before the program does, or the font caches it
// frees on its way out are still in hand when the leak check runs.
class ThreadPerJob {
public:
    ThreadPerJob() = default;
    ThreadPerJob(const ThreadPerJob&) = delete;
    ThreadPerJob& operator=(const ThreadPerJob&) = delete;
    ~ThreadPerJob() {
        const std::lock_guard lock(mutex_);
        for (std::thread& thread : threads_)
            thread.join();
    }
    HoverBlockingRunner runner() {
        return [this](std::move_only_function<void()> job) {
            const std::lock_guard lock(mutex_);
            threads_.emplace_back(std::move(job));
            return true;
        };
    }

private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

struct RunningService {
    std::shared_ptr<PopupRecord> record = std::make_shared<PopupRecord>();
    std::shared_ptr<std::promise<void>> destroyed = std::make_shared<std::promise<void>>();
    std::future<void> window_gone = destroyed->get_future();
    std::shared_ptr<NativeHoverService> service;

    explicit RunningService(HoverBlockingRunner runner = nullptr) {
        auto started = start_native_hover_service(NativeHoverServiceParts{
            .open_window = [this](const platform::PopupWindowSpec& spec)
                -> Expected<std::unique_ptr<platform::PopupWindow>, std::string> {
                EXPECT_EQ(spec.class_name, "StowLarkHoverPopup");
                EXPECT_EQ(spec.title, "Quillmarsh hover preview");
                return std::make_unique<TestPopupWindow>(record, destroyed);
            },
            .host = kHost,
            .run_blocking = std::move(runner),
        });
        if (started)
            service = std::move(*started);
        else
            ADD_FAILURE() << started.error();
    }
    ~RunningService() {
        if (!service)
            return;
        service.reset();
        window_gone.wait();
    }
    NativeHoverFields fields() {
        std::lock_guard lock(service->state()->mutex);
        return service->state()->fields;
    }
};

std::shared_ptr<HoverImage> image_of(std::uint64_t bytes) {
    auto image = std::make_shared<HoverImage>();
    image->byte_size = bytes;
    return image;
}

// --- Start --------------------------------------------------------------------------------

TEST(HoverPopupService, StartsWithALiveWindowThatAcceptsOwners) {
    RunningService running;
    ASSERT_TRUE(running.service);
    EXPECT_EQ(running.service->window(), kPopupId);
    EXPECT_TRUE(running.service->is_native_hover_window_live());

    struct Case {
        WindowHandle owner;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {0, std::string(kHoverLinkOwnerText)},
        {kPopupId, std::string(kHoverLinkOwnerText)},
        {kOwnerId, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        const auto linked = running.service->link_owner_window(c.owner);
        if (c.error)
            EXPECT_EQ(linked.error(), *c.error);
        else
            EXPECT_TRUE(linked);
    }
    EXPECT_EQ(running.fields().bound_owners, std::set<WindowHandle>{kOwnerId});
}

TEST(HoverPopupService, StartFailsWithTheOpenersText) {
    auto started = start_native_hover_service(NativeHoverServiceParts{
        .open_window = [](const platform::PopupWindowSpec&)
            -> Expected<std::unique_ptr<platform::PopupWindow>, std::string> {
            return std::unexpected(std::string("Cannot open display"));
        },
        .host = kHost,
    });
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "Cannot open display");

    // Without an opener the process has no popup windows.
    auto without = start_native_hover_service(NativeHoverServiceParts{.host = kHost});
    ASSERT_FALSE(without);
    EXPECT_EQ(without.error(), "Popup windows are not available in this process.");
}

TEST(HoverPopupService, ALateWindowFindsNobodyWaitingAndGoes) {
    auto record = std::make_shared<PopupRecord>();
    auto destroyed = std::make_shared<std::promise<void>>();
    std::future<void> window_gone = destroyed->get_future();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();

    auto started = start_native_hover_service(NativeHoverServiceParts{
        .open_window = [&, released](const platform::PopupWindowSpec&)
            -> Expected<std::unique_ptr<platform::PopupWindow>, std::string> {
            released.wait();  // the window takes longer than the starter waits
            return std::make_unique<TestPopupWindow>(record, destroyed);
        },
        .host = kHost,
        .ready_timeout = std::chrono::milliseconds(1),
    });
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), kHoverUiTimeoutText);

    release.set_value();
    window_gone.wait();  // the popup thread closed itself and let its window go
    std::lock_guard lock(record->mutex);
    EXPECT_TRUE(record->posted.empty());
}

// --- Shutdown ----------------------------------------------------------------------------

TEST(HoverPopupService, ShutdownEndsTheLoopAndRefusesLaterWork) {
    RunningService running;
    ASSERT_TRUE(running.service);
    ASSERT_TRUE(running.service->shutdown_native_hover());
    running.window_gone.wait();

    NativeHoverService& service = *running.service;
    const std::string closed(kHoverServiceClosedText);
    EXPECT_EQ(service.link_owner_window(kOwnerId).error(), closed);
    EXPECT_EQ(hide_native_hover_for_owner(*service.state(), kOwnerId).error(), closed);
    EXPECT_EQ(post_hover_message(*service.state(), kHoverApplyMessage, false).error(), closed);
    EXPECT_EQ(service.submit_hide({kOwnerId, 1, HoverHideReason::owner_cleared}).error(), closed);
    EXPECT_FALSE(service.is_native_hover_window_live());
    const NativeHoverFields fields = running.fields();
    EXPECT_TRUE(fields.closed);
    EXPECT_TRUE(fields.finalized);
    EXPECT_EQ(fields.window, 0u);
    EXPECT_EQ(fields.popup_generation, 1u);  // the close took one generation, once
    // A second shut-down finds the window finalized.
    EXPECT_EQ(service.shutdown_native_hover().error(), closed);
}

TEST(HoverPopupService, DroppingTheLastHandleShutsThePopupDown) {
    auto record = std::make_shared<PopupRecord>();
    auto destroyed = std::make_shared<std::promise<void>>();
    std::future<void> window_gone = destroyed->get_future();
    auto started = start_native_hover_service(NativeHoverServiceParts{
        .open_window = [&](const platform::PopupWindowSpec&)
            -> Expected<std::unique_ptr<platform::PopupWindow>, std::string> {
            return std::make_unique<TestPopupWindow>(record, destroyed);
        },
        .host = kHost,
    });
    ASSERT_TRUE(started);
    std::shared_ptr<NativeHoverState> state = (*started)->state();
    started->reset();
    window_gone.wait();
    std::lock_guard lock(state->mutex);
    EXPECT_TRUE(state->fields.closed);
    EXPECT_FALSE(state->fields.close_error);
}

TEST(HoverPopupService, ARefusedPostClosesTheServiceWithItsText) {
    RunningService running;
    ASSERT_TRUE(running.service);
    NativeHoverState& state = *running.service->state();
    {
        std::lock_guard lock(running.record->mutex);
        running.record->refuse_posts = "connection lost";
    }
    const std::string error = std::string(kHoverDispatchFailedText) + "connection lost";
    EXPECT_EQ(post_hover_message(state, kHoverApplyMessage, false).error(), error);
    // Every later operation reports the stored error, and no generation is current.
    EXPECT_EQ(post_hover_message(state, kHoverApplyMessage, false).error(), error);
    EXPECT_EQ(running.service->link_owner_window(kOwnerId).error(), error);
    EXPECT_EQ(check_popup_generation(state, 1).error(), error);
    EXPECT_FALSE(is_popup_generation_current(state, 1));
    {
        std::lock_guard lock(running.record->mutex);
        running.record->refuse_posts.reset();
    }
    // The popup's next event ends its loop.
    running.record->inject(platform::PopupEvent{.kind = platform::PopupEvent::Kind::expose});
    running.window_gone.wait();
    EXPECT_EQ(running.fields().close_error, error);
}

// --- Tickets and generations -------------------------------------------------------------

TEST(HoverPopupService, TicketsOfAnOwnerOnlyGrow) {
    RunningService running;
    ASSERT_TRUE(running.service);
    NativeHoverRequests& requests = running.service->requests();

    EXPECT_EQ(requests.begin_show(kOwnerId, 7).value(), std::optional<std::uint64_t>(1));
    EXPECT_EQ(requests.begin_show(kOwnerId, 5).value(), std::nullopt);
    EXPECT_EQ(requests.begin_show(kOwnerId, 7).value(), std::nullopt);
    // Another owner has tickets of its own.
    EXPECT_EQ(requests.begin_show(kOtherOwnerId, 5).value(), std::optional<std::uint64_t>(2));

    // A hidden owner's ticket is stored, but nothing else changes.
    {
        std::lock_guard lock(running.record->mutex);
        running.record->visible_windows.erase(kOwnerId);
    }
    EXPECT_EQ(requests.begin_show(kOwnerId, 9).value(), std::nullopt);
    NativeHoverFields fields = running.fields();
    EXPECT_EQ(fields.owner_tickets.at(kOwnerId), 9u);
    EXPECT_EQ(fields.popup_generation, 2u);
    EXPECT_EQ(fields.current_owner, kOtherOwnerId);

    // A hide for an owner that is not the current one changes nothing.
    EXPECT_TRUE(requests.submit_hide(kOwnerId, 10, HoverHideReason::owner_cleared));
    EXPECT_EQ(running.fields().popup_generation, 2u);
    // A hide for the current owner takes the next generation.
    EXPECT_TRUE(requests.submit_hide(kOtherOwnerId, 6, HoverHideReason::owner_cleared));
    EXPECT_EQ(running.fields().popup_generation, 3u);
    EXPECT_FALSE(is_popup_generation_current(*running.service->state(), 2));
}

TEST(HoverPopupService, RepeatedSoftHidesKeepTheOldestPreviousGeneration) {
    // The state alone, with nobody applying the commands.
    auto record = std::make_shared<PopupRecord>();
    auto state = std::make_shared<NativeHoverState>();
    {
        std::lock_guard lock(state->mutex);
        state->fields.window = kPopupId;
        state->fields.port = std::make_shared<test::TestPopupPort>(record);
        state->fields.current_owner = kOwnerId;
        state->fields.popup_generation = 4;
        state->fields.owner_tickets[kOwnerId] = 1;
    }
    NativeHoverRequests requests(state);
    ASSERT_TRUE(requests.submit_hide(kOwnerId, 2, HoverHideReason::ticket_cancelled));
    ASSERT_TRUE(requests.submit_hide(kOwnerId, 3, HoverHideReason::ticket_cancelled));
    std::lock_guard lock(state->mutex);
    const auto* rekey = std::get_if<HoverRekeyCommand>(&state->fields.pending);
    ASSERT_NE(rekey, nullptr);
    EXPECT_EQ(rekey->generation, 6u);
    EXPECT_EQ(rekey->previous_generation, 4u);
    EXPECT_EQ(rekey->owner, kOwnerId);
    EXPECT_EQ(record->posted, (std::vector<std::uint32_t>{kHoverApplyMessage, kHoverApplyMessage}));
}

TEST(HoverPopupService, AShowOfASupersededGenerationIsNeverStored) {
    RunningService running;
    ASSERT_TRUE(running.service);
    NativeHoverRequests& requests = running.service->requests();
    const std::uint64_t first = requests.begin_show(kOwnerId, 1).value().value();
    const std::uint64_t second = requests.begin_show(kOwnerId, 2).value().value();
    ASSERT_GT(second, first);
    auto content = std::make_shared<const HoverPopupContent>(HoverPopupContent{.text = u"old"});
    EXPECT_EQ(requests.show(HoverShowCommand{content, kOwnerId, {10, 10, 200, 30}, 1, first}),
              false);
    EXPECT_FALSE(std::holds_alternative<HoverShowCommand>(running.fields().pending));
    std::lock_guard lock(running.record->mutex);
    EXPECT_EQ(running.record->show_count, 0);
}

TEST(HoverPopupService, ATextRequestIsShownByThePopupThread) {
    ThreadPerJob jobs;
    RunningService running(jobs.runner());
    ASSERT_TRUE(running.service);
    std::promise<Expected<void, std::string>> answered;
    NativeHoverRequest request{.kind = NativeHoverKind::text,
                               .owner = kOwnerId,
                               .ticket = 1,
                               .anchor = {10, 20, 300, 44},
                               .text = std::string("Hello from the clipboard")};
    running.service->submit_show(request, [&](Expected<void, std::string> result) {
        answered.set_value(std::move(result));
    });
    EXPECT_TRUE(answered.get_future().get());
    ASSERT_TRUE(running.record->wait_for([&] { return running.record->shown; }));
    std::lock_guard lock(running.record->mutex);
    EXPECT_EQ(running.record->owner, kOwnerId);
    ASSERT_TRUE(running.record->bounds);
    EXPECT_EQ(running.record->bounds->left, 300 + 8);  // right of the row, one gap away
    EXPECT_GE(running.record->present_count, 1);
}

TEST(HoverPopupService, AHideWhileTheImageIsFetchedEndsTheRequestQuietly) {
    ThreadPerJob jobs;
    RunningService running(jobs.runner());
    ASSERT_TRUE(running.service);
    // The test holds the fetch gate, so the request waits at it after its first half.
    auto permit = running.service->requests().acquire_gate(HoverGate::fetch);
    ASSERT_TRUE(permit);

    std::promise<Expected<void, std::string>> answered;
    NativeHoverRequest request{.kind = NativeHoverKind::image,
                               .owner = kOwnerId,
                               .ticket = 1,
                               .anchor = {10, 20, 300, 44},
                               .image_path = std::string("/api/clip/items/1/image")};
    running.service->submit_show(request, [&](Expected<void, std::string> result) {
        answered.set_value(std::move(result));
    });
    // The first half hides the previous preview on the popup thread.
    ASSERT_TRUE(running.record->wait_for([&] { return running.record->hide_count >= 1; }));
    ASSERT_TRUE(running.service->submit_hide({kOwnerId, 2, HoverHideReason::owner_cleared}));
    *permit = HoverGatePermit();

    EXPECT_TRUE(answered.get_future().get());
    std::lock_guard lock(running.record->mutex);
    EXPECT_EQ(running.record->show_count, 0);
}

TEST(HoverPopupService, AShowThatNoWorkerRunsIsAnsweredWithAFailure) {
    struct Case {
        const char* name;
        HoverBlockingRunner runner;
        std::string_view error;
    };
    const Case cases[] = {
        {"refused", [](std::move_only_function<void()>) { return false; }, kHoverWorkerRefusedText},
        {"dropped unrun",
         [](std::move_only_function<void()> job) {
             std::move_only_function<void()> dropped = std::move(job);
             return true;
         },
         kHoverWorkerDroppedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningService running(c.runner);
        ASSERT_TRUE(running.service);
        int calls = 0;
        std::string error;
        running.service->submit_show(NativeHoverRequest{.owner = kOwnerId, .ticket = 1},
                                     [&](Expected<void, std::string> result) {
                                         ++calls;
                                         if (!result)
                                             error = result.error();
                                     });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(error, c.error);
    }
}

TEST(HoverPopupService, OwnerQueriesAreAnsweredByThePopupThread) {
    RunningService running;
    ASSERT_TRUE(running.service);
    NativeHoverRequests& requests = running.service->requests();
    {
        std::lock_guard lock(running.record->mutex);
        running.record->rects[kOwnerId] = {150, 250, 550, 550};
    }
    EXPECT_EQ(requests.client_origin(kOwnerId), (ScreenPoint{150, 250}));
    EXPECT_EQ(requests.client_origin(0x999), std::nullopt);
}

// --- Image cache -------------------------------------------------------------------------

TEST(HoverImageCache, KeepsTheMostRecentWithinItsBudget) {
    HoverImageCache cache(100);
    cache.store("a", image_of(40));
    cache.store("b", image_of(40));
    ASSERT_TRUE(cache.lookup("a"));  // a is now the most recent
    cache.store("c", image_of(40));  // b, the least recent, goes
    EXPECT_EQ(cache.keys(), (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(cache.total_bytes(), 80u);
    EXPECT_FALSE(cache.lookup("b"));

    // The same key twice: one entry, at the front, counted once.
    cache.store("a", image_of(30));
    EXPECT_EQ(cache.keys(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(cache.total_bytes(), 70u);

    // An image over the whole budget empties the cache and is still kept.
    cache.store("huge", image_of(500));
    EXPECT_EQ(cache.keys(), (std::vector<std::string>{"huge"}));
    EXPECT_EQ(cache.total_bytes(), 500u);
    cache.store("d", image_of(10));
    EXPECT_EQ(cache.keys(), (std::vector<std::string>{"d"}));
}

TEST(HoverImageCache, StoresOnlyForTheCurrentGeneration) {
    auto state = std::make_shared<NativeHoverState>();
    {
        std::lock_guard lock(state->mutex);
        state->fields.popup_generation = 3;
    }
    EXPECT_EQ(store_hover_image(*state, "old", image_of(10), 2).value(), false);
    EXPECT_FALSE(lookup_hover_image(*state, "old"));
    EXPECT_EQ(store_hover_image(*state, "new", image_of(10), 3).value(), true);
    EXPECT_TRUE(lookup_hover_image(*state, "new"));

    // The close empties the cache, and a closed service stores nothing.
    close_native_hover_service(*state, std::string("gone"));
    EXPECT_FALSE(lookup_hover_image(*state, "new"));
    EXPECT_EQ(store_hover_image(*state, "late", image_of(10), 4).error(), "gone");
    NativeHoverRequests(state).store_image("late", image_of(10));
    EXPECT_FALSE(lookup_hover_image(*state, "late"));
}

TEST(HoverPopupService, TheFirstCloseErrorStaysAndTheGenerationMovesOnce) {
    NativeHoverFields fields;
    fields.popup_generation = 5;
    fields.current_owner = kOwnerId;
    fields.owner_tickets[kOwnerId] = 3;
    fields.pending = HoverHideCommand{};
    close_native_hover_state(fields, std::string("first"));
    close_native_hover_state(fields, std::string("second"));
    EXPECT_EQ(fields.popup_generation, 6u);
    EXPECT_EQ(fields.close_error, "first");
    EXPECT_EQ(fields.current_owner, 0u);
    EXPECT_TRUE(fields.owner_tickets.empty());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(fields.pending));
    EXPECT_EQ(hover_close_error(NativeHoverFields{}), kHoverServiceClosedText);
}

}  // namespace
}  // namespace qm
