// Quick paste driven by real input on a private X server (scripts/with-xvfb): the hook thread
// routes the chord over the X11 platform, the quick-paste tick takes what it queues, and an
// xterm running `cat > FILE` (its Ctrl+V pastes the CLIPBOARD) is the application in front;
// xdotool plays the user and the file is the witness of what the paste typed.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/commands/service/quick_paste/quick_paste_tick.h"
#include "core/input/service/focus_loss.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/swallow_scope.h"
#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"
#include "core/util/time.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_platform.h"
#include "tests/core/input/service/x11_desktop_host.h"
#include "tests/support/host_fakes.h"
#include "tests/support/test_root.h"
#include "tests/support/x11_witness_checks.h"

namespace qm {
namespace {

class QuickPasteDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(test::open_x11_host(sim_, desktop_, host_));
        fakes_.install(host_);
        host_.low_level_hooks = std::make_shared<LowLevelHooks>();

        folder_ = std::filesystem::path(test::test_root()) / "quick-paste-desktop";
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        auto store = open_store_connection(folder_ / "userdata.db");
        ASSERT_TRUE(store.has_value()) << display_core_error(store.error());
        host_.store = std::make_shared<Guarded<StoreConnection>>(std::move(*store));

        ASSERT_NO_FATAL_FAILURE(hooks_.start(host_, desktop_));

        typed_ = folder_ / "typed.txt";
        xterm_ = std::make_unique<test::CheckedXterm>(test::XtermOptions{
            .klass = "QmQuickPaste",
            .resources = {"QmQuickPaste*VT100.translations: #override Ctrl <Key>v: "
                          "insert-selection(CLIPBOARD)"},
            .cat_into = typed_});
        ASSERT_EQ(desktop_.windows->foreground_window(), xterm_->window());
    }

    void TearDown() override {
        ticker_.reset();
        hooks_.stop(sim_, host_);
    }

    void add_clip(const std::string& text, std::int64_t millis) {
        ClipRecord record = new_text_clip(text, "editor");
        record.create_time = from_unix_millis(millis);
        record.update_time = record.create_time;
        auto inserted = insert_clip_item_row(*host_.store->lock(), record, true);
        ASSERT_TRUE(inserted.has_value()) << display_core_error(inserted.error());
    }

    // The hook thread has applied the routing's swallow scope and is waiting on its queue.
    void apply_scope() { hooks_.apply_scope(host_, sim_); }

    platform::SimDesktop sim_;
    platform::x11::X11Desktop desktop_;
    test::FakeServices fakes_;
    HostCore host_;
    test::X11HookThread hooks_;
    std::filesystem::path folder_;
    std::filesystem::path typed_;
    std::unique_ptr<test::CheckedXterm> xterm_;
    std::unique_ptr<QuickPasteTicker> ticker_;
};

// Two clips in the history; Alt held, the backquote key pressed twice, Alt released: the
// second row (the older clip) is pasted into the terminal, and neither key reached it.
TEST_F(QuickPasteDesktop, HoldingAltAndPressingBackquoteTwicePastesTheSecondClip) {
    add_clip("older\n", 1'000'000);
    add_clip("newer\n", 2'000'000);
    ticker_ = std::make_unique<QuickPasteTicker>(host_, false,
                                                 std::make_shared<const UnavailableFocusDesktop>());
    host_.state->lock()->input_routing.quick_paste_routing_enabled = true;
    apply_scope();

    test::run("xdotool keydown alt key grave");
    // The open session's keyboard grab is put in place by the hook thread after it routed the
    // chord; the second press waits for it so that it cannot reach the terminal.
    ASSERT_TRUE(test::poll_until(
        [&] { return host_.state->lock()->input_routing.requested_swallow_scope.keyboard; }));
    ASSERT_TRUE(sim_.wait_until_idle(hooks_.id));
    // The second press belongs to the open session, as a user's does: a key that finds the
    // host state still held by the session's opening is passed on and resets the routing.
    ASSERT_TRUE(test::poll_until([&] { return host_.quick_paste->lock()->visible; }));
    test::run("xdotool key grave keyup alt");

    ASSERT_TRUE(test::wait_for_file_content(typed_, "older\n")) << test::file_content(typed_);
    EXPECT_FALSE(host_.quick_paste->lock()->visible);
}

}  // namespace
}  // namespace qm
