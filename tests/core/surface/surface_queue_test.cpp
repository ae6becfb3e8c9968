#include "core/surface/surface_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace qm {
namespace {

SurfaceRequest make(SurfaceRequestKind kind, Json payload = Json()) {
    return SurfaceRequest{.kind = kind_byte(kind), .payload = std::move(payload)};
}

TEST(SurfaceRequest, EqualityComparesPayloadFieldsWhateverTheirOrder) {
    using K = SurfaceRequestKind;
    struct Case {
        SurfaceRequest a;
        SurfaceRequest b;
        bool equal;
    };
    const Case cases[] = {
        {make(K::RoutedKey, Json{{"shift", true}, {"key", "Enter"}}),
         make(K::RoutedKey, Json{{"key", "Enter"}, {"shift", true}}), true},
        {make(K::RoutedKey, Json{{"shift", true}, {"key", "Enter"}}),
         make(K::RoutedKey, Json{{"shift", false}, {"key", "Enter"}}), false},
        {make(K::RoutedDigit, Json{{"digit", 3}, {"is_repeat", false}}),
         make(K::RoutedDigit, Json{{"digit", 3}, {"is_repeat", true}}), false},
        {make(K::SurfaceRoutingActivated, Json{{"surface", "main"}}),
         make(K::SurfaceRoutingActivated, Json{{"surface", "panel"}}), false},
        // The history window's routing activation is one and the same whatever it carries.
        {make(K::ClipboardRoutingActivated, Json{{"surface", "clipboard"}}),
         make(K::ClipboardRoutingActivated), true},
        // Kinds without payload compare by kind alone.
        {make(K::RefreshHostState), make(K::RefreshHostState, Json{{"x", 1}}), true},
        {make(K::ShowMain), make(K::HideMain), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(surface_target_eq(c.a, c.b), c.equal) << int(c.a.kind) << " " << c.a.payload;
    }
}

TEST(SurfaceRequest, HideKindsNameTheSurfaceWhoseRouteTheyRelease) {
    for (std::uint8_t kind = 0; kind < kSurfaceRequestKindCount; ++kind) {
        std::optional<std::string_view> expected;
        if (kind == 0 || kind == 2 || kind == 4) {
            expected = "clipboard";
        } else if (kind == 11) {
            expected = "copy-toast";
        } else if (kind == 17) {
            expected = "main";
        } else if (kind == 19) {
            expected = "panel";
        }
        EXPECT_EQ(surface_released_by(kind), expected) << int(kind);
    }
}

TEST(SurfaceRequest, GenerationGuardingEachRoutedKind) {
    SurfaceBookkeeping book;
    book.clipboard_generation = {1, 2};
    book.panel_generation = {3, 4};
    book.main_generation = {5, 6};
    using K = SurfaceRequestKind;
    struct Case {
        SurfaceRequest request;
        std::optional<SurfaceGeneration> expected;
    };
    const Case cases[] = {
        {make(K::RoutedDigit), SurfaceGeneration{1, 2}},
        {make(K::RoutedBackspace), SurfaceGeneration{1, 2}},
        {make(K::ClipboardRoutingActivated), SurfaceGeneration{1, 2}},
        {make(K::RoutedEscape), SurfaceGeneration{1, 2}},
        {make(K::PanelRoutedKey), SurfaceGeneration{3, 4}},
        {make(K::SurfaceRoutingActivated, Json{{"surface", "main"}}), SurfaceGeneration{5, 6}},
        {make(K::SurfaceRoutingActivated, Json{{"surface", "panel"}}), SurfaceGeneration{3, 4}},
        {make(K::SurfaceRoutingActivated, Json{{"surface", "clipboard"}}), SurfaceGeneration{1, 2}},
        {make(K::SurfaceRoutingActivated, Json{{"surface", "settings"}}), std::nullopt},
        {make(K::SurfaceRoutingActivated), std::nullopt},
        {make(K::ShowClipboard), std::nullopt},
        {make(K::HidePanel), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(request_generation(book, c.request), c.expected)
            << int(c.request.kind) << " " << c.request.payload;
    }
}

TEST(SurfaceRequest, SessionIdIsBothCountersAsSixteenHexDigitsEach) {
    EXPECT_EQ(format_session_id_hex(SurfaceGeneration{1, 255}), "000000000000000100000000000000ff");
    EXPECT_EQ(format_session_id_hex(SurfaceGeneration{0xFFFFFFFFFFFFFFFFull, 0}),
              "ffffffffffffffff0000000000000000");
    EXPECT_EQ(format_session_id_hex(std::nullopt), std::nullopt);
}

TEST(SurfaceRequest, FreshBookkeepingHasARandomVersionFourToken) {
    const SurfaceBookkeeping a;
    const SurfaceBookkeeping b;
    EXPECT_NE(a.host_state_token, b.host_state_token);
    EXPECT_EQ(a.host_state_token[6] >> 4, 4);
    EXPECT_EQ(a.host_state_token[8] >> 6, 2);
    EXPECT_EQ(host_state_token_hex(a.host_state_token).size(), 32u);
}

TEST(UiWaker, AWaiterOnAnotherThreadSeesTheSignalAndTheCallbackRuns) {
    UiWaker waker;
    std::atomic<int> calls{0};
    waker.set_callback([&] { ++calls; });
    const std::uint64_t seen = waker.signals();
    std::uint64_t observed = seen;
    std::thread waiter([&] { observed = waker.wait_for_signal(seen, std::chrono::seconds(30)); });
    waker.wake();
    waiter.join();
    EXPECT_EQ(observed, seen + 1);
    EXPECT_EQ(calls.load(), 1);

    waker.set_callback({});
    waker.wake();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(waker.signals(), seen + 2);
}

// A wake that came while no callback was installed (a request pushed before the UI listened)
// reaches the callback installed next, once; one that found a callback is not delivered again.
TEST(UiWaker, AWakeBeforeAnyCallbackReachesTheNextOneInstalledOnce) {
    UiWaker waker;
    int first = 0;
    waker.set_callback([&] { ++first; });
    EXPECT_EQ(first, 0);  // nothing was missed
    waker.wake();
    EXPECT_EQ(first, 1);
    waker.set_callback({});
    waker.wake();  // nobody listens

    int second = 0;
    waker.set_callback([&] { ++second; });
    EXPECT_EQ(second, 1);
    EXPECT_EQ(first, 1);
    // Installed again with nothing missed since: not called.
    int third = 0;
    waker.set_callback([&] { ++third; });
    EXPECT_EQ(third, 0);
    waker.wake();
    EXPECT_EQ(third, 1);
    EXPECT_EQ(second, 1);
}

}  // namespace
}  // namespace qm
