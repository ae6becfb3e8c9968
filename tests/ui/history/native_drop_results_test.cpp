// The history window's reactions to drag and drop with other programs: the results its native
// interactions hand over in a tick reach the history list only for the page shown (an older
// page's results leave no trace), and while the favorites page is shown they go to that page.
// The window runs offscreen over the live test host; its interactions are the test's own,
// handing over the events each test queues.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/drop/native_binding.h"
#include "core/drop/native_interaction_types.h"
#include "tests/ui/history/history_window_test_support.h"
#include "ui/drag_drop/native_interactions.h"
#include "ui/history/clipboard_preview.h"
#include "ui/history/history_list_view.h"
#include "ui/history/native_drop_results.h"

namespace qm {
namespace {

using uikit::Context;
using uikit::Window;

// Attached interactions whose poll hands over what the test queued.
class QueuedInteractions final : public NativeInteractions {
public:
    bool attached() const override { return true; }
    void cancel_owner_hover() override {}
    std::optional<std::string> update_native_interaction_page(std::uint64_t, bool,
                                                              const NativePageKey&) override {
        return std::nullopt;
    }
    std::optional<HoverOwner> hover_owner() const override { return std::nullopt; }
    std::vector<NativeInteractionEvent> poll_native_interaction_events() override {
        return std::exchange(queued, {});
    }
    std::vector<NativeInteractionEvent> queued;
};

// A favorites page that records the events handed to it.
class RecordingFavorites final : public EmbeddedFavoritesView {
public:
    Expected<void, std::string> show_favorites(std::string_view, Window&, uikit::App&) override {
        return {};
    }
    uikit::AnyElement render_favorites(const EffectiveTheme&, Window&, uikit::App&) override {
        return uikit::div();
    }
    void leave_favorites(Window&, uikit::App&) override {}
    void apply_favorites_native_event(NativeInteractionEvent event, Window&, uikit::App&) override {
        received.push_back(std::move(event));
    }
    std::vector<NativeInteractionEvent> received;
};

class NativeDropResultsTest : public history_test::HistoryWindowTest {
protected:
    void SetUp() override {
        history_test::HistoryWindowTest::SetUp();
        ClipboardPreviewOptions options = live_options();
        options.favorites = favorites;
        open_window(std::move(options));
        update([&](ClipboardPreview& view, Window&, Context<ClipboardPreview>&) {
            view.native_interactions = interactions;
            page = view.page_generation;
        });
    }
    void update(
        const std::function<void(ClipboardPreview&, Window&, Context<ClipboardPreview>&)>& fn) {
        auto done = window_.update(app_, fn);
        ASSERT_TRUE(done.has_value()) << done.error();
    }
    // Queues the events and runs the window's step once.
    void deliver(std::vector<NativeInteractionEvent> events) {
        interactions->queued = std::move(events);
        update([](ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx) {
            apply_native_drop_results(view, window, cx);
        });
    }
    // A current ticket of a binding under `generation`.
    static BindingSnapshot ticket(std::uint64_t generation) {
        auto binding = make_native_binding(11);
        set_binding(*binding, generation, true);
        auto snapshot = issue_binding_snapshot(binding);
        EXPECT_TRUE(snapshot.has_value());
        return snapshot ? *snapshot : BindingSnapshot{};
    }
    bool rows_handed_over() {
        bool started = false;
        update([&](ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx) {
            with_history_list(view, window, cx.app(),
                              [&](HistoryListView& list, Window&, Context<HistoryListView>&) {
                                  started = list.native_drag_started;
                              });
        });
        return started;
    }

    std::shared_ptr<QueuedInteractions> interactions = std::make_shared<QueuedInteractions>();
    std::shared_ptr<RecordingFavorites> favorites = std::make_shared<RecordingFavorites>();
    std::uint64_t page = 0;
};

TEST_F(NativeDropResultsTest, AnEndedDragOutFreesTheRowsOfThePageShownOnly) {
    const auto hand_over = [&] {
        update([](ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx) {
            with_history_list(view, window, cx.app(),
                              [](HistoryListView& list, Window&, Context<HistoryListView>&) {
                                  list.native_drag_started = true;
                              });
        });
    };
    hand_over();
    const std::optional<std::string> shown = view().error_message;
    deliver({native_events::OutgoingDragFinished{
        std::unexpected(std::string("no transferable formats")), page + 1}});
    EXPECT_TRUE(rows_handed_over());
    EXPECT_EQ(view().error_message, shown);
    const uikit::Instant before = app_.now();
    deliver({native_events::OutgoingDragFinished{
        std::unexpected(std::string("no transferable formats")), page}});
    EXPECT_FALSE(rows_handed_over());
    EXPECT_EQ(view().error_message, "no transferable formats");
    EXPECT_GT(view().suppress_clicks_until, before);
}

TEST_F(NativeDropResultsTest, HoversMarkTheListAndStaleImportsLeaveNoTrace) {
    const BindingSnapshot current = ticket(page);
    const std::optional<std::string> shown = view().error_message;
    deliver({native_events::DragHover{true, ticket(page + 1)}});
    EXPECT_FALSE(view().drag_hover_id.has_value());
    deliver({native_events::DragHover{true, current}});
    EXPECT_EQ(view().drag_hover_id, current.sequence);
    // An import made for an older page, and one the host no longer takes (no host in its route).
    DropRoute older;
    older.snapshot = ticket(page + 1);
    DropRoute foreign;
    foreign.snapshot = ticket(page);
    deliver({native_events::DropImported{older, std::unexpected(std::string("stale"))},
             native_events::DropImported{foreign, std::unexpected(std::string("stale"))}});
    EXPECT_EQ(view().error_message, shown);
    EXPECT_EQ(view().drag_hover_id, current.sequence);
    deliver({native_events::DragHover{false, current},
             native_events::Message{"Unsupported native drop source."}});
    EXPECT_FALSE(view().drag_hover_id.has_value());
    EXPECT_EQ(view().error_message, "Unsupported native drop source.");
}

TEST_F(NativeDropResultsTest, OnTheFavoritesPageTheResultsGoToThePageInOrder) {
    update([](ClipboardPreview& view, Window&, Context<ClipboardPreview>&) {
        view.favorites_mode = true;
    });
    const std::optional<std::string> shown = view().error_message;
    deliver({native_events::Message{"first"}, native_events::Message{"second"}});
    ASSERT_EQ(favorites->received.size(), 2u);
    EXPECT_EQ(std::get<native_events::Message>(favorites->received[0]).text, "first");
    EXPECT_EQ(std::get<native_events::Message>(favorites->received[1]).text, "second");
    EXPECT_EQ(view().error_message, shown);
}

}  // namespace
}  // namespace qm
