// The hover previews speak one language at a time: the previews of list and favorite rows (a
// text clip, a file list, a link, a step list, a text and an action favorite), made from the
// store's details as the request task makes them and painted by the popup window, lay out only
// texts in the UI language, in English and in Chinese; a preview whose item is gone tells its
// window so in the UI language.

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/clip_record.h"
#include "core/model/favor_record.h"
#include "core/model/tables/clip_table.h"
#include "core/model/tables/favor_table.h"
#include "tests/support/favorites_test_context.h"
#include "tests/support/image_store_host.h"
#include "tests/support/one_language.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/hover/hover_test_popup_window.h"
#include "tests/ui/hover/hover_request_runner.h"
#include "tests/ui/hover/hover_test_services.h"
#include "ui/app/window_hosts/core_hover_host.h"
#include "ui/hover/hover_execution.h"
#include "ui/native_popup/hover_popup_window.h"

namespace qm::hover_one_language {
namespace {

using namespace std::chrono_literals;

// The rows' texts and paths: the user's, shown as they are.
const std::vector<std::string> kContent = {"first line",
                                           "second line",
                                           "/home/u/a.txt",
                                           "/home/u/b.png",
                                           "https://example.org/x",
                                           "Docs",
                                           "Hello from a favorite",
                                           "Greeting",
                                           "Run",
                                           "--fast",
                                           "Open",
                                           "report.pdf",
                                           "Mail",
                                           "team"};

using test::Accepted;
using test::run_into;

// Joins a real registry and request execution to a recording popup service and a test popup
// window. A test calls run() to make a preview, then paint_last_show() to draw what the popup
// service recorded. The parameter is the UI language for the whole test.
class OneLanguageHover : public ::testing::TestWithParam<UiLanguageCode> {
protected:
    // The language is stored before anything that may produce text is built. Checks here are
    // EXPECT, since the ASSERT macros return from the function and cannot be used in a
    // constructor.
    OneLanguageHover() {
        (void)store_process_ui_language(GetParam(), nullptr);
        auto started = runtime::AsyncRuntime::start(
            runtime::RuntimeOptions{.workers = 1, .worker_name = "hover-language"});
        EXPECT_TRUE(started) << started.error();
        runtime = std::move(*started);
        (void)test::install_favorites_test_context(store.host);
        // Held by shared_ptr so that a spawned task can keep its own reference. That also keeps
        // the wait_until closure alive, which its coroutine needs: the captured this is read from
        // the closure, not from the coroutine frame.
        execution = std::make_shared<HoverExecution>(HoverExecution{
            .runtime = runtime.get(),
            .host = core_hover_host(store.host),
            .log = store.host.log,
            .wait_until = [this](HoverClock::time_point deadline) -> boost::asio::awaitable<void> {
                // A wait moves the test clock straight to the deadline and ends, so hover delays
                // pass in order without taking real time.
                clock.advance_to(deadline);
                co_return;
            }});
        auto made = create_hover_registry(
            HoverRegistryParts{.windows = windows,
                               .clock = [this] { return clock.now(); },
                               .start_request =
                                   [this](HoverOwner task_owner, HoverPendingRequest task) {
                                       // The registry's request is only queued here; run() takes
                                       // it from the list and starts it, which lets a test wait
                                       // for its end.
                                       accepted.push_back({std::move(task_owner), std::move(task)});
                                   }},
            [this]() -> Expected<std::shared_ptr<HoverPopupService>, std::string> {
                // The same recording service is handed out on each call, so paint_last_show() can
                // read what the requests showed.
                return popup;
            });
        EXPECT_TRUE(made);
        registry = *made;
        owner.emplace(*registry->register_hover_owner(test::kHoverWindow, test::kHoverPage));
        // The popup window reads its commands from this shared state, so it must know the window
        // id and port before the first command is applied.
        std::lock_guard lock(service->mutex);
        service->fields.window = test::kPopupId;
        service->fields.port = popup_window.port();
    }
    // Stops the worker before the members go: tasks use the clock through the captured this, and
    // members are destroyed only after this body has run.
    ~OneLanguageHover() override { runtime->shutdown(); }

    // The preview of `target` as the request task makes it.
    HoverRequestEnd run(HoverTarget target) {
        // Goes through the registry as a real hover would, so the request belongs to the
        // registered owner. Position, size and scale are arbitrary fixed values, as only the text
        // matters here.
        auto ticket = registry->request_hover(*owner, HoverRequest{.target = std::move(target),
                                                                   .x = 10,
                                                                   .y = 20,
                                                                   .width = 100,
                                                                   .height = 30,
                                                                   .scale = 1.0});
        EXPECT_TRUE(ticket && *ticket);
        // Relies on request_hover having called start_request before it returned, so the last
        // entry is the request just made. It is copied because the task runs on the worker thread.
        const Accepted task = accepted.back();
        // The promise is shared between this function and the task, and the task's copies keep it
        // and the execution alive for as long as it runs.
        auto end = std::make_shared<std::promise<HoverRequestEnd>>();
        auto future = end->get_future();
        runtime->spawn([end, execution = execution, task] {
            return run_into(end, execution, task.owner, task.request);
        });
        // This wait is in real time, unlike the hover delays, and reports a failure after 20
        // seconds.
        EXPECT_EQ(future.wait_for(20s), std::future_status::ready);
        return future.get();
    }
    // Paints the last preview shown in the popup window, as its thread does.
    void paint_last_show() {
        const auto shows = popup->shows();
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but goes
        // on.
        ASSERT_FALSE(shows.empty());
        const NativeHoverRequest& shown = shows.back();
        ASSERT_TRUE(shown.text.has_value());
        auto content = std::make_shared<const HoverPopupContent>(
            HoverPopupContent{.text = hover_popup_text(*shown.text).text});
        {
            // The inner block ends the lock before apply_hover_command works on the same state; a
            // command taken under a lock still held here could block forever.
            std::lock_guard lock(service->mutex);
            // The generation is raised with each show, so a later preview is told apart from the
            // one painted before it.
            service->fields.pending =
                HoverShowCommand{content, test::kOwnerId, HoverScreenRect{100, 100, 400, 124}, 1.0,
                                 ++service->fields.popup_generation};
        }
        // Runs on the test's own thread, so the painting is done in step with the check that
        // follows it.
        apply_hover_command(popup_window, popup_state);
    }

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
    // The order of these members matters: the window is built from the record, and the popup state
    // below from the service, so each must be declared after what it uses.
    std::shared_ptr<test::PopupRecord> record = std::make_shared<test::PopupRecord>();
    test::TestPopupWindow popup_window{record};
    std::shared_ptr<NativeHoverState> service = std::make_shared<NativeHoverState>();
    // The popup state has a clock of its own that stands still at 100 seconds, so painting does
    // not depend on how far the request clock has moved.
    HoverPopupWindowState popup_state{
        service, [] { return HoverClock::time_point(std::chrono::seconds(100)); }, nullptr};
    // As a member it is constructed before the constructor body stores the tested language, and
    // destroyed after the destructor body has shut down the runtime.
    test::ScopedProcessLanguage language_;
};

TEST_P(OneLanguageHover, ThePreviewsOfListAndFavoriteRowsAreInTheUiLanguage) {
    ClipRecord text = new_text_clip("first line\nsecond line", "editor");
    // The ids are set by hand so that the targets below can name the rows.
    text.id = "clip-text";
    ClipRecord files;
    files.id = "clip-files";
    files.kind = ClipKind::FileClipItem;
    files.file_paths = {"/home/u/a.txt", "/home/u/b.png"};
    // The hash is taken from the paths, so they must be filled in first.
    files.content_hash = file_list_content_hash(files.file_paths);
    ClipRecord link = new_text_clip("https://example.org/x", "browser");
    link.id = "clip-link";
    link.kind = ClipKind::LinkClipItem;
    link.title = "Docs";
    FavorRecord favorite = new_favor_record(ClipKind::TextClipItem, std::nullopt);
    favorite.id = "fav-text";
    favorite.name = "Greeting";
    favorite.body_text = "Hello from a favorite";
    FavorRecord action = new_favor_record(ClipKind::ActionClipItem, std::nullopt);
    action.id = "fav-action";
    action.name = "Run";
    action.body_text = R"({"Id":"abc","Title":"Run"})";
    action.execute_param = "--fast";
    {
        // The connection is held only for this block. The requests read the rows from the worker
        // thread, so the store has to be free again before the first run().
        auto connection = store.host.store->lock();
        for (const ClipRecord& clip : {text, files, link})
            ASSERT_TRUE(insert_clip_item_row(*connection, clip, true));
        ASSERT_TRUE(insert_favor_item_row(*connection, favorite, -1));
        ASSERT_TRUE(insert_favor_item_row(*connection, action, -1));
    }

    test::DrawnTexts drawn;
    // Five targets are looked up in the store by id; the last carries its text itself and needs no
    // row. Words used here must also stand in kContent, or they would count as text in the wrong
    // language.
    const struct {
        const char* where;
        HoverTarget target;
    } cases[] = {
        {"text clip", HoverTarget::history_item("clip-text")},
        {"file list", HoverTarget::history_item("clip-files")},
        {"link", HoverTarget::history_item("clip-link")},
        {"text favorite", HoverTarget::favorite_item("fav-text")},
        {"action favorite", HoverTarget::favorite_item("fav-action")},
        {"plain text of a row", HoverTarget::text("Open report.pdf\nMail team")},
    };
    for (const auto& c : cases) {
        // Painting only makes sense after a shown preview; a failed one would leave the previous
        // case's preview as the last show, and that would be checked again.
        ASSERT_EQ(run(c.target), HoverRequestEnd::shown) << c.where;
        paint_last_show();
        drawn.expect_one_language(std::string("hover preview: ") + c.where, kContent);
    }

    // An item deleted meanwhile: the window is told so in its language.
    ASSERT_EQ(run(HoverTarget::history_item("missing")), HoverRequestEnd::failed);
    const std::optional<HoverNotice> notice = registry->take_hover_notice(*owner);
    ASSERT_TRUE(notice.has_value());
    // No user text is excepted here, unlike in the loop above, so the complete message must be in
    // the UI language.
    const std::vector<std::string> shown = {notice->message};
    EXPECT_TRUE(test::texts_outside_language(shown, GetParam()).empty()) << notice->message;
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, OneLanguageHover,
                         ::testing::Values(UiLanguageCode::English, UiLanguageCode::Chinese),
                         [](const ::testing::TestParamInfo<UiLanguageCode>& p) {
                             // The names become part of the test names, so they must be unique and
                             // made of plain letters, digits or underscores.
                             return p.param == UiLanguageCode::English ? "English" : "Chinese";
                         });

}  // namespace
}  // namespace qm::hover_one_language
