// The history list's row previews: a list on a live source whose window is a hover owner of a
// registry over the test's own windows and a recording popup service (no delayed showing: the
// tests read the registry's pending request). The pointer is moved over the rendered rows as
// the window's events would; nothing sleeps, the registry's clock is the test's.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui/history/history_test_support.h"
#include "tests/ui/hover/hover_test_services.h"
#include "ui/history/history_list_view.h"

namespace qm {
namespace {

using history_test::GeneratedHistorySource;
using history_test::HistoryListWindowTest;

class HistoryListHoverTest : public HistoryListWindowTest {
protected:
    void SetUp() override {
        HistoryListWindowTest::SetUp();
        auto made = create_hover_registry(
            HoverRegistryParts{.windows = windows, .clock = [this] { return clock.now(); }},
            [this]() -> Expected<std::shared_ptr<HoverPopupService>, std::string> {
                return popup;
            });
        ASSERT_TRUE(made);
        registry = *made;
        auto registered = registry->register_hover_owner(test::kHoverWindow, test::kHoverPage);
        ASSERT_TRUE(registered);
        open_list(source);
        with_view([&](HistoryListView& v, uikit::Window&, uikit::Context<HistoryListView>&) {
            v.set_hover_owner(*registered);
        });
        draw();
    }

    // The centre of a drawn element, by its own id.
    uikit::Point centre_of(const std::string& id) {
        const auto e = element(id);
        EXPECT_TRUE(e.has_value()) << id;
        if (!e)
            return {};
        return {e->bounds.origin.x + e->bounds.size.width / 2,
                e->bounds.origin.y + e->bounds.size.height / 2};
    }
    void move_to(uikit::Point p) { send(uikit::MouseMoveEvent{p, std::nullopt, {}}); }
    std::string row_id(std::size_t index) { return view().rows()[index].item.id; }
    std::optional<HoverPendingRequest> pending() { return registry->pending_hover_request(); }

    test::HoverTestClock clock;
    std::shared_ptr<test::HoverTestWindows> windows = std::make_shared<test::HoverTestWindows>();
    std::shared_ptr<test::RecordingHoverPopup> popup =
        std::make_shared<test::RecordingHoverPopup>();
    std::shared_ptr<HoverRegistry> registry;
    std::shared_ptr<GeneratedHistorySource> source = std::make_shared<GeneratedHistorySource>(40);
};

TEST_F(HistoryListHoverTest, APointerOverARowAsksForItsPreviewBesideTheRow) {
    const std::string id = row_id(0);
    move_to(centre_of("history-row-" + id));
    const auto request = pending();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->target, HoverTarget::history_item(id));
    EXPECT_EQ(request->owner.window, test::kHoverWindow);
    EXPECT_FALSE(request->dark);
    // The anchor is the row's frame on the screen: the client origin plus its bounds.
    const auto row = element("history-row-" + id);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(request->anchor.left, 100 + std::lround(row->bounds.origin.x));
    EXPECT_EQ(request->anchor.top, 200 + std::lround(row->bounds.origin.y));
    EXPECT_EQ(request->anchor.right,
              100 + std::lround(row->bounds.origin.x + row->bounds.size.width));
    // Moving within the same row asks nothing new.
    const std::uint64_t ticket = request->ticket;
    move_to({centre_of("history-row-" + id).x + 3, centre_of("history-row-" + id).y + 1});
    ASSERT_TRUE(pending().has_value());
    EXPECT_EQ(pending()->ticket, ticket);
    EXPECT_TRUE(popup->hides().empty());
}

TEST_F(HistoryListHoverTest, MovingToAnotherRowWithdrawsTheFirstAndAsksForTheSecond) {
    move_to(centre_of("history-row-" + row_id(0)));
    const auto first = pending();
    ASSERT_TRUE(first.has_value());
    move_to(centre_of("history-row-" + row_id(1)));
    const auto second = pending();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->target, HoverTarget::history_item(row_id(1)));
    EXPECT_GT(second->ticket, first->ticket);
    // The first row's ticket was given up (a soft hide) before the second was granted.
    const auto hides = popup->hides();
    ASSERT_FALSE(hides.empty());
    EXPECT_EQ(hides.front().reason, HoverHideReason::ticket_cancelled);
    EXPECT_LT(hides.front().ticket, second->ticket);
    // Leaving the window withdraws the second.
    send(uikit::MouseExitEvent{{-5, -5}, {}});
    EXPECT_FALSE(pending().has_value());
}

TEST_F(HistoryListHoverTest, AWheelTurnAClickAReloadAndACancelTakeThePreviewDown) {
    struct Case {
        const char* name;
        std::function<void(uikit::Point)> act;
    };
    const std::vector<Case> cases{
        {"wheel", [this](uikit::Point at) { wheel_down(30, at); }},
        {"click",
         [this](uikit::Point at) {
             send(uikit::MouseDownEvent{uikit::MouseButton::Left, at, {}, 1, false});
             send(uikit::MouseUpEvent{uikit::MouseButton::Left, at, {}, 1});
         }},
        {"reload",
         [this](uikit::Point) {
             with_view([](HistoryListView& v, uikit::Window& w,
                          uikit::Context<HistoryListView>& cx) { v.reload_history_list(w, cx); });
             ASSERT_TRUE(wait_until_loaded());
             draw();
         }},
        {"cancel",
         [this](uikit::Point) {
             with_view([](HistoryListView& v, uikit::Window&, uikit::Context<HistoryListView>&) {
                 v.cancel_list_hover();
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start each case from a fresh pointer position over the top row.
        send(uikit::MouseExitEvent{{-5, -5}, {}});
        const uikit::Point at = centre_of("history-row-" + row_id(0));
        move_to(at);
        ASSERT_TRUE(pending().has_value());
        const std::size_t hides_before = popup->hides().size();
        c.act(at);
        EXPECT_FALSE(pending().has_value());
        EXPECT_GT(popup->hides().size(), hides_before);
    }
}

TEST_F(HistoryListHoverTest, AnOpenMenuSuppressesTheOwnerAndTheRowsAskForNothing) {
    with_view([](HistoryListView& v, uikit::Window&, uikit::Context<HistoryListView>&) {
        EXPECT_EQ(v.set_hover_suppressed(true), std::nullopt);
    });
    move_to(centre_of("history-row-" + row_id(0)));
    EXPECT_FALSE(pending().has_value());
    // The registration itself is suppressed: an image target of the owner is refused.
    const auto owner = view().hover_owner();
    ASSERT_TRUE(owner.has_value());
    HoverRequest image{HoverTarget::history_image(row_id(3)), 0, 0, 10, 10, 1, false};
    const auto refused = registry->request_hover(*owner, image);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, std::nullopt);
    // The menu closes: the rows preview again.
    with_view([](HistoryListView& v, uikit::Window&, uikit::Context<HistoryListView>&) {
        EXPECT_EQ(v.set_hover_suppressed(false), std::nullopt);
    });
    move_to(centre_of("history-row-" + row_id(1)));
    ASSERT_TRUE(pending().has_value());
    EXPECT_EQ(pending()->target, HoverTarget::history_item(row_id(1)));
}

TEST_F(HistoryListHoverTest, AFailedPreviewBecomesTheListsNotice) {
    move_to(centre_of("history-row-" + row_id(0)));
    const auto request = pending();
    ASSERT_TRUE(request.has_value());
    clock.advance(kHoverDelay);
    registry->post_hover_failure(request->owner, request->ticket, "Clip item not found");
    draw();
    EXPECT_EQ(view().notice_text, std::optional<std::string>("Clip item not found"));
    // The notice is taken once.
    EXPECT_EQ(registry->take_hover_notice(*view().hover_owner()), std::nullopt);
}

TEST_F(HistoryListHoverTest, AWithdrawnOwnerTakesItsPreviewDownAndRowsStopAsking) {
    move_to(centre_of("history-row-" + row_id(0)));
    ASSERT_TRUE(pending().has_value());
    with_view([](HistoryListView& v, uikit::Window&, uikit::Context<HistoryListView>&) {
        v.set_hover_owner(std::nullopt);
    });
    EXPECT_FALSE(pending().has_value());
    EXPECT_TRUE(view().hover_bindings.empty());
    draw();
    move_to(centre_of("history-row-" + row_id(1)));
    EXPECT_FALSE(pending().has_value());
    EXPECT_TRUE(view().hover_bindings.empty());
}

TEST_F(HistoryListHoverTest, ImagePreviewsFollowTheSetting) {
    // Row 3 is an image item: with image previews on, its drawn picture previews the image.
    const std::string id = row_id(3);
    ASSERT_EQ(view().rows()[3].item.kind, "ImageClipItem");
    ASSERT_TRUE(settle([&] { return view().content_cache.in_flight().empty(); }));
    const struct {
        Json setting;
        bool image;
    } cases[] = {
        {Json::object(), true},
        {Json{{"clipListImageHoverPreviewEnabled", "false"}}, true},
        {Json{{"clipListImageHoverPreviewEnabled", false}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.dump());
        send(uikit::MouseExitEvent{{-5, -5}, {}});
        with_view([&](HistoryListView& v, uikit::Window& w, uikit::Context<HistoryListView>& cx) {
            v.apply_user_settings(c.setting, w, cx);
        });
        draw();
        move_to(centre_of("history-image-" + id));
        const auto request = pending();
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->target,
                  c.image ? HoverTarget::history_image(id) : HoverTarget::history_item(id));
    }
}

// The picture of a file row and the picture inside messenger rich text preview the files they
// show, once drawn (row 2 of the generated source lists a file, row 4 is rich text whose second
// segment is a picture).
TEST_F(HistoryListHoverTest, FileAndRichTextPicturesPreviewTheirFiles) {
    const std::uint32_t colour = 0x3b82f6ffu;
    const std::string picture = history_test::write_png_file("hover-picture.png", 64, 48, colour);
    source->set_picture_files({picture});
    with_view([&](HistoryListView& v, uikit::Window& w, uikit::Context<HistoryListView>& cx) {
        v.apply_user_settings(Json::object(), w, cx);
        v.reload_history_list(w, cx);
    });
    wait_until_loaded();
    ASSERT_TRUE(settle([&] { return view().content_cache.in_flight().empty(); }));
    // Pictures decode on first use: let them arrive before they are drawn.
    ASSERT_TRUE(app_.foreground().run_until_idle());
    draw();
    ASSERT_TRUE(app_.foreground().run_until_idle());
    draw();
    const uikit::RgbaImage shown = window().render_to_image();
    const float scale = static_cast<float>(shown.width) / 420.0f;
    // A point of the row where the picture's colour is drawn.
    const auto picture_point = [&](std::size_t row) -> std::optional<uikit::Point> {
        const auto frame = element("history-row-" + row_id(row));
        if (!frame)
            return std::nullopt;
        const auto& b = frame->bounds;
        for (float y = b.origin.y + 2; y < b.origin.y + b.size.height - 2; y += 2) {
            for (float x = b.origin.x + 2; x < b.origin.x + b.size.width - 2; x += 2) {
                const int px = static_cast<int>(x * scale);
                const int py = static_cast<int>(y * scale);
                if (px >= shown.width || py >= shown.height)
                    continue;
                // The picture's blue (0x3b82f6), whatever the rounding of the colour maths.
                const uikit::Rgba c = shown.color_at(px, py);
                const bool blue = std::abs(c.r - 0x3b / 255.0f) < 0.02f &&
                                  std::abs(c.g - 0x82 / 255.0f) < 0.02f &&
                                  std::abs(c.b - 0xf6 / 255.0f) < 0.02f;
                if (blue)
                    return uikit::Point{x + 2, y + 2};
            }
        }
        return std::nullopt;
    };
    for (const std::size_t row : {std::size_t{2}, std::size_t{4}}) {
        SCOPED_TRACE(view().rows()[row].item.kind);
        send(uikit::MouseExitEvent{{-5, -5}, {}});
        draw();
        const auto at = picture_point(row);
        ASSERT_TRUE(at.has_value()) << "the picture is not drawn in row " << row;
        move_to(*at);
        const auto request = pending();
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->target, HoverTarget::local_image(picture));
    }
}

}  // namespace
}  // namespace qm
