// The quit's writer of the category saves: it is there for as long as its registration, its
// flush answers success with nothing kept and the summary of the kept failed saves otherwise,
// and its exit lock refuses new saves while a quit runs and accepts them again once the quit is
// given up.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "tests/support/scoped_ui_language.h"
#include "tests/uikit/ui_reply_await.h"
#include "ui/filters/category_save_worker.h"
#include "ui/history/quit_gate.h"
#include "uikit/app.h"
#include "uikit/task.h"

namespace qm {
namespace {

uikit::Task<void> await_category_saves_flush(LeaveReplyReceiver reply,
                                             std::optional<std::optional<LeaveOutcome>>* into) {
    std::optional<LeaveOutcome> outcome = co_await reply;
    *into = std::move(outcome);
}

class CategorySavesQuitWriterTest : public ::testing::Test {
protected:
    // The category-saves writer's flush, awaited.
    std::optional<LeaveOutcome> flush() {
        const auto writers = snapshot_quit_writers(app, QuitWriterKind::CategorySaves);
        EXPECT_EQ(writers.size(), 1u);
        if (writers.empty())
            return std::nullopt;
        std::optional<std::optional<LeaveOutcome>> outcome;
        app.spawn(
               [reply = writers[0].writer->flush(app), into = &outcome](uikit::AsyncApp&) mutable {
                   return await_category_saves_flush(std::move(reply), into);
               })
            .detach();
        EXPECT_TRUE(app.foreground().run_until([&] { return outcome.has_value(); }));
        return outcome ? *outcome : std::nullopt;
    }
    void set_exit_lock(bool locked) {
        const auto writers = snapshot_quit_writers(app, QuitWriterKind::CategorySaves);
        ASSERT_EQ(writers.size(), 1u);
        writers[0].writer->set_exit_lock(locked);
    }
    Expected<AcceptedCategorySave, std::string> submit(std::uint64_t key,
                                                       CategorySaveWriter writer) {
        return submit_category_save(app, *state, key, false, 0, std::move(writer),
                                    CategorySaveRequest{"[]", "[]", "/data/root"});
    }
    static CategorySaveWriter failing(std::string text) {
        return [text = std::move(text)](std::string_view) -> CategorySaveResult {
            return std::unexpected(text);
        };
    }

    test::ScopedProcessLanguage english{UiLanguageCode::English};
    uikit::App app;
    std::shared_ptr<CategorySaveState> state = CategorySaveState::create();
};

TEST_F(CategorySavesQuitWriterTest, TheFlushReportsKeptFailedSavesAndTheExitLockHoldsNewSavesBack) {
    QuitWriterRegistration registration =
        register_quit_writer(app, QuitWriterKind::CategorySaves, category_saves_quit_writer(state));
    const auto writers = snapshot_quit_writers(app, QuitWriterKind::CategorySaves);
    ASSERT_EQ(writers.size(), 1u);
    EXPECT_EQ(writers[0].writer->name, "category saves");

    // Nothing saved: the quit goes on.
    auto idle = flush();
    ASSERT_TRUE(idle.has_value()) << "the barrier closed unanswered";
    EXPECT_TRUE(idle->has_value());

    // Two sessions whose saves failed: one line each, in session order.
    for (const std::uint64_t key : {7u, 3u}) {
        auto accepted = submit(key, failing("disk full " + std::to_string(key)));
        ASSERT_TRUE(accepted.has_value()) << accepted.error();
        const auto done = test::await_ui_reply(app, std::move(accepted->completion));
        ASSERT_TRUE(done.has_value());
        EXPECT_FALSE(done->has_value());
    }
    auto failed = flush();
    ASSERT_TRUE(failed.has_value());
    ASSERT_FALSE(failed->has_value());
    EXPECT_EQ(failed->error(),
              "Category save failed #2: disk full 3\nCategory save failed #1: disk full 7");

    // The quit's exit lock refuses a new save; given up, saves are accepted again.
    set_exit_lock(true);
    EXPECT_FALSE(submit(11, failing("never written")).has_value());
    set_exit_lock(false);
    auto again = submit(11, [](std::string_view) -> CategorySaveResult { return {}; });
    ASSERT_TRUE(again.has_value()) << again.error();
    const auto done = test::await_ui_reply(app, std::move(again->completion));
    ASSERT_TRUE(done.has_value());
    EXPECT_TRUE(done->has_value());

    // The writer goes with its registration.
    registration.reset();
    EXPECT_TRUE(snapshot_quit_writers(app, QuitWriterKind::CategorySaves).empty());
}

}  // namespace
}  // namespace qm
