/*
 * Runs accepted hover requests to their end and checks what the popup, the notices and the
 * returned outcome say. The registry passes an accepted request to a start callback; the fixture's
 * callback just stores it, so a test can cancel or replace the request before running it on the
 * runtime. The task waits for the deadline, drops out if the request is no longer current, and
 * otherwise submits a text or an image path to the popup. Time comes from a test clock that the
 * wait itself moves forward, so no test sits through the real delay. The first tests cover the
 * encoding and the image paths alone.
 */
#include "ui/hover/hover_execution.h"

#include <fstream>
#include <future>

#include <boost/asio/awaitable.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/model/clip_record.h"
#include "core/model/favor_record.h"
#include "core/model/tables/clip_table.h"
#include "core/model/tables/favor_table.h"
#include "core/util/text.h"
#include "tests/support/favorites_test_context.h"
#include "tests/support/image_store_host.h"
#include "tests/ui/hover/hover_request_runner.h"
#include "tests/ui/hover/hover_test_services.h"
#include "ui/app/window_hosts/core_hover_host.h"
#include "ui/native_popup/hover_image_source.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::kHoverPage;
using test::kHoverWindow;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Works byte by byte: é is two bytes in UTF-8 and becomes %C3%A9, with upper-case hex digits. The
// slash is encoded as well, so a value cannot split into two path segments.
TEST(HoverPercentEncoding, KeepsUnreservedBytesAndEncodesTheRest) {
    struct Case {
        std::string_view text;
        std::string_view encoded;
    };
    // The raw-byte case states its length of 3 because its first byte is NUL; built from the
    // pointer alone, the view would end there and be empty.
    for (const Case& c : {
             Case{"a b/c~d.e_f-g", "a%20b%2Fc~d.e_f-g"},
             Case{"\xC3\xA9", "%C3%A9"},
             Case{"AZaz09-._~", "AZaz09-._~"},
             Case{"C:\\x y.png", "C%3A%5Cx%20y.png"},
             Case{"a+b&c=d?e#f%", "a%2Bb%26c%3Dd%3Fe%23f%25"},
             Case{std::string_view("\0\x7F\xFF", 3), "%00%7F%FF"},
             Case{"", ""},
         }) {
        EXPECT_EQ(percent_encode_component(c.text), c.encoded) << c.text;
    }
}

// The caption is no part of the path. Targets that are previewed as text have no image route and
// give nullopt.
TEST(HoverImagePaths, EachImageTargetHasItsRouteAndOtherTargetsNone) {
    EXPECT_EQ(hover_image_path(HoverTarget::history_image("a b/\xC3\xA9", "caption")),
              "/api/clip/items/a%20b%2F%C3%A9/image");
    EXPECT_EQ(hover_image_path(HoverTarget::favorite_image("fav 1")),
              "/api/clip/favorites/fav%201/image");
    EXPECT_EQ(hover_image_path(HoverTarget::local_image("C:\\x y.png")),
              "/api/clip/local-image?path=C%3A%5Cx%20y.png");
    EXPECT_EQ(hover_image_path(HoverTarget::text("x")), std::nullopt);
    EXPECT_EQ(hover_image_path(HoverTarget::history_item("i")), std::nullopt);
    EXPECT_EQ(hover_image_path(HoverTarget::favorite_item("f")), std::nullopt);
}

// The popup must get back exactly the file or id that went in, so encoding and decoding are
// checked against each other rather than against fixed strings.
TEST(HoverImagePaths, ThePopupResolvesThemBackToWhatTheyName) {
    test::ImageStoreHost store;
    // A local file whose path needs encoding (a space, a plus, non-ASCII).
    const std::filesystem::path file = store.folder / "pic ture+\xC3\xA9.png";
    // The content is no picture, and resolving succeeds all the same: it works out the path
    // without decoding the file.
    std::ofstream(file, std::ios::binary) << "not decoded here";
    const auto path = hover_image_path(HoverTarget::local_image(file.string()));
    ASSERT_TRUE(path);
    const auto resolved = resolve_hover_image_path(*core_hover_popup_host(store.host), 1, *path);
    ASSERT_TRUE(resolved) << resolved.error();
    EXPECT_EQ(*resolved, file.string());

    // An id segment decodes to the id it was made from.
    const std::string id = "id +/%\xC3\xA9";
    // The id contains the characters that would break an unencoded path: a slash would start a new
    // segment, and a bare percent sign would be read as the start of an escape.
    const std::string item_path = *hover_image_path(HoverTarget::history_image(id));
    const std::string_view prefix = "/api/clip/items/";
    // Cuts off the fixed prefix and the 6 characters of "/image", leaving just the encoded id.
    const std::string segment =
        item_path.substr(prefix.size(), item_path.size() - prefix.size() - std::strlen("/image"));
    EXPECT_EQ(decode_hover_image_id(segment), id);
}

using test::Accepted;
using test::run_into;

// Joins a real runtime, store and registry with a recording popup and a movable clock. Requests
// are made and run in two separate steps, request() and run().
class HoverExecutionTest : public ::testing::Test {
protected:
    HoverExecutionTest() {
        auto started = runtime::AsyncRuntime::start(
            runtime::RuntimeOptions{.workers = 1, .worker_name = "hover-test"});
        EXPECT_TRUE(started) << started.error();
        runtime = std::move(*started);
        // The favorites are read through their context, as the start installs it.
        (void)test::install_favorites_test_context(store.host);
        // Built after the runtime, whose raw pointer it keeps; the fixture must therefore hold the
        // runtime for as long as tasks can run.
        execution = std::make_shared<HoverExecution>(HoverExecution{
            .runtime = runtime.get(),
            .host = core_hover_host(store.host),
            .log = store.host.log,
            // The deadline comes at once: the clock is moved to it.
            .wait_until = [this](HoverClock::time_point deadline) -> boost::asio::awaitable<void> {
                // Moves the clock the registry reads too, so when the task goes on, the registry
                // also sees the deadline as reached.
                clock.advance_to(deadline);
                co_return;
            }});
        // Nothing is run here. The owner and request are kept together, because a task needs both.
        registry = make_registry([this](HoverOwner task_owner, HoverPendingRequest task) {
            accepted.push_back({std::move(task_owner), std::move(task)});
        });
        // Comes last, since registering an owner needs the registry.
        owner.emplace(*registry->register_hover_owner(kHoverWindow, kHoverPage));
    }

    // Stops the worker before any member goes. Members are destroyed in reverse order, so the
    // registry, the popup and the execution would otherwise be released while the runtime was
    // still alive.
    ~HoverExecutionTest() override { runtime->shutdown(); }

    // The start callback is a parameter so that the last test can plug in the real one. Every
    // registry made here shares the fixture's popup, windows and clock.
    std::shared_ptr<HoverRegistry> make_registry(HoverRequestStart start) {
        auto made = create_hover_registry(
            HoverRegistryParts{.windows = windows,
                               .clock = [this] { return clock.now(); },
                               .start_request = std::move(start)},
            [this]() -> Expected<std::shared_ptr<HoverPopupService>, std::string> {
                return popup;
            });
        EXPECT_TRUE(made);
        return *made;
    }

    // Requests a preview of the target; the accepted request, as its task would get it.
    Accepted request(HoverTarget target, bool dark = false) {
        // The count shows that each accepted request starts exactly one task, and that the
        // callback has run by the time request_hover returns.
        const std::size_t before = accepted.size();
        auto ticket = registry->request_hover(*owner, HoverRequest{.target = std::move(target),
                                                                   .x = 10,
                                                                   .y = 20,
                                                                   .width = 100,
                                                                   .height = 30,
                                                                   .scale = 1.5,
                                                                   .dark = dark});
        // Two levels are checked: the outer value is empty on an error, the inner one when the
        // request was quietly refused.
        EXPECT_TRUE(ticket && *ticket);
        EXPECT_EQ(accepted.size(), before + 1);
        return accepted.back();
    }

    HoverRequestEnd run(const Accepted& task) {
        // Shared because the spawned function holds the promise while this method waits on its
        // future.
        auto end = std::make_shared<std::promise<HoverRequestEnd>>();
        auto future = end->get_future();
        // Captures copies of the execution and the task, so the coroutine does not depend on
        // references to this method's arguments.
        runtime->spawn([end, execution = execution, task] {
            return run_into(end, execution, task.owner, task.request);
        });
        EXPECT_EQ(future.wait_for(20s), std::future_status::ready);
        // Blocks until the task has ended, so consecutive run() calls execute one after another
        // and the shows are recorded in that order.
        return future.get();
    }

    void add_text_clip(const std::string& id, std::string text) {
        ClipRecord record = new_text_clip(std::move(text), "editor");
        // Replaces the id of the new record so that a hover target can name the clip.
        record.id = id;
        // The result of lock() is a temporary that is gone at the end of this statement, before a
        // task comes to read the store.
        ASSERT_TRUE(insert_clip_item_row(*store.host.store->lock(), record, true));
    }

    // The store and clock are declared before the runtime and so are destroyed after it.
    test::ImageStoreHost store;
    test::HoverTestClock clock;
    std::unique_ptr<runtime::AsyncRuntime> runtime;
    std::shared_ptr<HoverExecution> execution;
    std::shared_ptr<test::HoverTestWindows> windows = std::make_shared<test::HoverTestWindows>();
    std::shared_ptr<test::RecordingHoverPopup> popup =
        std::make_shared<test::RecordingHoverPopup>();
    std::vector<Accepted> accepted;
    std::shared_ptr<HoverRegistry> registry;
    std::optional<HoverOwner> owner;
};

TEST_F(HoverExecutionTest, ATextTargetIsShownWithItsTextAtItsAnchor) {
    const Accepted task = request(HoverTarget::text("  plain text, untrimmed "), true);
    EXPECT_EQ(run(task), HoverRequestEnd::shown);
    // The anchor is the window's origin (100, 200) plus the scaled rectangle: left 100 + 10 * 1.5
    // = 115, top 200 + 20 * 1.5 = 230, right 100 + 110 * 1.5 = 265, bottom 200 + 50 * 1.5 = 275.
    // The text keeps its outer spaces.
    EXPECT_THAT(popup->shows(),
                ElementsAre(NativeHoverRequest{.kind = NativeHoverKind::text,
                                               .owner = kHoverWindow,
                                               .ticket = task.request.ticket,
                                               .anchor = {115, 230, 265, 275},
                                               .scale = 1.5,
                                               .dark = true,
                                               .text = "  plain text, untrimmed "}));
    EXPECT_FALSE(registry->take_hover_notice(*owner));
    EXPECT_THAT(popup->hides(), IsEmpty());
}

TEST_F(HoverExecutionTest, AnImageTargetIsShownByItsPathWithItsCaption) {
    // The test adds no clip with this id: the popup is given a path, and the picture's bytes play
    // no part in the task.
    const Accepted task = request(HoverTarget::history_image("item 1", "Screenshot"));
    EXPECT_EQ(run(task), HoverRequestEnd::shown);
    const auto shows = popup->shows();
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows[0].kind, NativeHoverKind::image);
    EXPECT_EQ(shows[0].image_path, "/api/clip/items/item%201/image");
    EXPECT_EQ(shows[0].caption, "Screenshot");
    // An image request carries no text, just as the text request above names no image path or
    // caption.
    EXPECT_EQ(shows[0].text, std::nullopt);
}

TEST_F(HoverExecutionTest, ItemAndFavoriteDetailsAreReadFromTheStoreAndMadeIntoText) {
    add_text_clip("clip-1", "first line\nsecond line");
    ClipRecord files;
    files.id = "clip-2";
    files.kind = ClipKind::FileClipItem;
    files.file_paths = {"/home/u/a.txt", "/home/u/b.png"};
    // The record is put together by hand here, so its hash has to be derived from the same list of
    // paths.
    files.content_hash = file_list_content_hash(files.file_paths);
    ASSERT_TRUE(insert_clip_item_row(*store.host.store->lock(), files, true));
    FavorRecord favorite = new_favor_record(ClipKind::TextClipItem, std::nullopt);
    favorite.id = "fav-1";
    favorite.name = "Greeting";
    favorite.body_text = "Hello from a favorite";
    ASSERT_TRUE(insert_favor_item_row(*store.host.store->lock(), favorite, -1));

    EXPECT_EQ(run(request(HoverTarget::history_item("clip-1"))), HoverRequestEnd::shown);
    EXPECT_EQ(run(request(HoverTarget::history_item("clip-2"))), HoverRequestEnd::shown);
    EXPECT_EQ(run(request(HoverTarget::favorite_item("fav-1"))), HoverRequestEnd::shown);
    const auto shows = popup->shows();
    ASSERT_EQ(shows.size(), 3u);
    EXPECT_EQ(shows[0].text, "first line\nsecond line");
    // The paths are joined with line breaks, as build_hover_detail_text does for a file list.
    EXPECT_EQ(shows[1].text, "/home/u/a.txt\n/home/u/b.png");
    // The body is shown, not the favorite's name.
    EXPECT_EQ(shows[2].text, "Hello from a favorite");
    for (const auto& show : shows)
        EXPECT_EQ(show.kind, NativeHoverKind::text);
    EXPECT_FALSE(registry->take_hover_notice(*owner));
}

TEST_F(HoverExecutionTest, AnUnknownItemOrFavoritePostsTheHostsMessageAndTakesThePreviewDown) {
    struct Case {
        HoverTarget target;
        std::string message;
    };
    for (const Case& c : {Case{HoverTarget::history_item("missing"), "Item not found."},
                          Case{HoverTarget::favorite_item("missing"), "Favorite not found."}}) {
        // Both cases share one popup, so the hides of the earlier case are counted first and left
        // out of the check.
        const std::size_t hides = popup->hides().size();
        const Accepted task = request(c.target);
        EXPECT_EQ(run(task), HoverRequestEnd::failed);
        // The notice carries the ticket of the failed request, while the hide below uses the one
        // after it.
        EXPECT_EQ(registry->take_hover_notice(*owner),
                  (HoverNotice{c.message, task.request.ticket}));
        // Taking a notice removes it, so the same failure is not handed out twice.
        EXPECT_FALSE(registry->take_hover_notice(*owner));
        // One hide for the failure, with the next ticket, at once.
        const auto after = popup->hides();
        ASSERT_EQ(after.size(), hides + 1);
        EXPECT_EQ(after.back(), (HoverHideRequest{kHoverWindow, task.request.ticket + 1,
                                                  HoverHideReason::owner_cleared}));
    }
    EXPECT_THAT(popup->shows(), IsEmpty());
}

TEST_F(HoverExecutionTest, ARequestWithdrawnBeforeItsDeadlineShowsNothing) {
    add_text_clip("clip-1", "text");
    // The missing item is included on purpose: a withdrawn request must end as stale, without a
    // "not found" notice for a preview nobody is waiting for.
    for (HoverTarget target : {HoverTarget::text("t"), HoverTarget::history_item("clip-1"),
                               HoverTarget::history_item("missing")}) {
        const Accepted task = request(target);
        clock.advance(300ms);
        // The ticket is cancelled after the task was accepted but before it runs, so it is the
        // check inside the task that has to catch it.
        registry->cancel_hover_ticket(*owner, task.request.ticket);
        EXPECT_EQ(run(task), HoverRequestEnd::stale);
    }
    // A suppressed owner withdraws its image request.
    const Accepted image = request(HoverTarget::local_image("/x.png"));
    // Suppression also reaches a request that was accepted earlier, not just later ones.
    ASSERT_TRUE(registry->set_hover_owner_suppressed(*owner, true));
    EXPECT_EQ(run(image), HoverRequestEnd::stale);
    // A refused request (an image while suppressed) and a failed one start no task.
    const std::size_t started = accepted.size();
    // A refusal is a success with an empty ticket, so the caller has no error to show.
    const auto refused = registry->request_hover(
        *owner,
        HoverRequest{.target = HoverTarget::local_image("/y.png"), .width = 5, .height = 5});
    ASSERT_TRUE(refused);
    EXPECT_FALSE(*refused);
    // Fails with an error instead: this request gives no width or height.
    EXPECT_FALSE(registry->request_hover(*owner, HoverRequest{.target = HoverTarget::text("t")}));
    EXPECT_EQ(accepted.size(), started);

    EXPECT_THAT(popup->shows(), IsEmpty());
    // Neither withdrawn nor refused requests leave a notice behind.
    EXPECT_FALSE(registry->take_hover_notice(*owner));
}

// All three requests are made before the first task runs. Each new request replaces the one before
// it, so the first two tasks find themselves outdated when they wake.
TEST_F(HoverExecutionTest, FastMovesAcrossRowsShowOnlyTheLastRequest) {
    add_text_clip("clip-1", "one");
    add_text_clip("clip-2", "two");
    add_text_clip("clip-3", "three");
    const Accepted first = request(HoverTarget::history_item("clip-1"));
    clock.advance(100ms);
    const Accepted second = request(HoverTarget::history_item("clip-2"));
    clock.advance(100ms);
    const Accepted third = request(HoverTarget::history_item("clip-3"));
    // Each task wakes at its own deadline, the earlier ones first.
    EXPECT_EQ(run(first), HoverRequestEnd::stale);
    EXPECT_EQ(run(second), HoverRequestEnd::stale);
    EXPECT_EQ(run(third), HoverRequestEnd::shown);
    const auto shows = popup->shows();
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows[0].text, "three");
    // The show must carry the last ticket, not merely the right text.
    EXPECT_EQ(shows[0].ticket, third.request.ticket);
    EXPECT_FALSE(registry->take_hover_notice(*owner));
}

TEST_F(HoverExecutionTest, ARefusedOrDroppedShowBecomesANotice) {
    // The popup's own message is to reach the notice word for word.
    popup->answer_shows(test::RecordingHoverPopup::ShowAnswer::error, "Hover owner is unavailable");
    const Accepted refused = request(HoverTarget::text("a"));
    EXPECT_EQ(run(refused), HoverRequestEnd::failed);
    EXPECT_EQ(registry->take_hover_notice(*owner),
              (HoverNotice{"Hover owner is unavailable", refused.request.ticket}));

    // A service that lets go of the completion unanswered does not leave the task waiting.
    popup->answer_shows(test::RecordingHoverPopup::ShowAnswer::drop);
    const Accepted dropped = request(HoverTarget::text("b"));
    EXPECT_EQ(run(dropped), HoverRequestEnd::failed);
    EXPECT_EQ(registry->take_hover_notice(*owner),
              (HoverNotice{"The hover popup dropped the show request", dropped.request.ticket}));
    // Both requests did get as far as the popup, so the failures come from its answers and not
    // from an earlier check.
    EXPECT_EQ(popup->shows().size(), 2u);
}

TEST_F(HoverExecutionTest, TheRegistrysStartRunsTheTaskOnTheRuntime) {
    // Uses the real start function, so accepting a request spawns its task without run().
    const std::shared_ptr<HoverRegistry> started = make_registry(hover_request_start(execution));
    // The new owner needs a window that counts as the program's own and has an origin, from which
    // the anchor is computed.
    windows->own.insert(0x4000002);
    windows->origins[0x4000002] = {0, 0};
    const HoverOwner other = *started->register_hover_owner(0x4000002, kHoverPage);
    add_text_clip("clip-1", "from the store");
    auto ticket =
        started->request_hover(other, HoverRequest{.target = HoverTarget::history_item("clip-1"),
                                                   .x = 1,
                                                   .y = 2,
                                                   .width = 3,
                                                   .height = 4,
                                                   .scale = 1,
                                                   .dark = false});
    ASSERT_TRUE(ticket && *ticket);
    // There is no future to wait on here, and the task runs on the worker, so reading the shows
    // without this wait would race with it.
    ASSERT_TRUE(popup->wait_for_shows(1));
    const auto shows = popup->shows();
    EXPECT_EQ(shows[0].owner, 0x4000002u);
    EXPECT_EQ(shows[0].ticket, **ticket);
    EXPECT_EQ(shows[0].text, "from the store");
    // With the origin at (0, 0) and scale 1 the anchor is the plain rectangle: right 1 + 3 = 4 and
    // bottom 2 + 4 = 6.
    EXPECT_EQ(shows[0].anchor, (HoverScreenRect{1, 2, 4, 6}));
}

}  // namespace
}  // namespace qm
