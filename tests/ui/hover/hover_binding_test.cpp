#include "ui/hover/hover_binding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/ui/hover/hover_test_services.h"

namespace qm {
namespace {

using test::kHoverPage;
using test::kHoverWindow;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr HoverRect kRow{0, 100, 300, 40};
constexpr HoverRect kMask{0, 0, 400, 600};
constexpr HoverRect kThumb{10, 105, 30, 30};

// An image row of the history: the row's item, its own picture, and a picture in its files.
HoverContent image_row(std::string id = "i1") {
    HoverContent content;
    content.target = HoverTarget::history_item(id);
    content.images = {{HoverTarget::history_image(id), HoverImageOrigin::item_image, 0},
                      {HoverTarget::local_image("/p/b.png"), HoverImageOrigin::file_path, 1}};
    return content;
}

HoverHideRequest soft(std::uint64_t ticket) {
    return {kHoverWindow, ticket, HoverHideReason::ticket_cancelled};
}
HoverHideRequest cleared(std::uint64_t ticket) {
    return {kHoverWindow, ticket, HoverHideReason::owner_cleared};
}

class HoverBindingTest : public ::testing::Test {
protected:
    HoverBindingTest() {
        auto made = create_hover_registry(
            HoverRegistryParts{.windows = windows, .clock = [this] { return clock.now(); }},
            [this]() -> Expected<std::shared_ptr<HoverPopupService>, std::string> {
                return popup;
            });
        EXPECT_TRUE(made);
        registry = *made;
        owner.emplace(*registry->register_hover_owner(kHoverWindow, kHoverPage));
    }

    // One frame of the row: prepaint, its thumbnail drawn at `thumb` (none: not drawn), paint.
    std::uint64_t frame(HoverBinding& binding, HoverRect bounds = kRow,
                        std::optional<HoverRect> thumb = kThumb) {
        const std::uint64_t generation = prepaint_hover_binding(binding);
        if (thumb)
            record_hover_image_region(binding, HoverImageOrigin::item_image, 0, *thumb, kMask);
        paint_hover_binding(binding, generation, bounds, kMask);
        return generation;
    }

    std::optional<std::string> pointer(HoverBinding& binding, std::uint64_t generation, float x,
                                       float y, bool inside = true) {
        return handle_hover_pointer(binding, generation, HoverPointerEvent{inside, x, y}, *owner,
                                    false, 1.0);
    }

    std::optional<std::uint64_t> pending_ticket() {
        const auto pending = registry->pending_hover_request();
        return pending ? std::optional(pending->ticket) : std::nullopt;
    }

    std::shared_ptr<HoverBinding> bind(HoverContent content = image_row(), bool images = true,
                                       std::uint64_t row = 0) {
        return bind_hover_target(bindings, HoverBindingKey{"row", row, 1, 2}, std::move(content),
                                 images);
    }

    test::HoverTestClock clock;
    std::shared_ptr<test::HoverTestWindows> windows = std::make_shared<test::HoverTestWindows>();
    std::shared_ptr<test::RecordingHoverPopup> popup =
        std::make_shared<test::RecordingHoverPopup>();
    std::shared_ptr<HoverRegistry> registry;
    std::optional<HoverOwner> owner;
    HoverBindings bindings;
};

TEST_F(HoverBindingTest, EnterMoveAndLeaveRequestAndWithdrawThePreview) {
    const auto binding = bind();
    const std::uint64_t generation = frame(*binding);

    // Entering the row outside its thumbnail requests the row's item at the row's bounds.
    EXPECT_EQ(pointer(*binding, generation, 200, 120), std::nullopt);
    auto pending = registry->pending_hover_request();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->target, HoverTarget::history_item("i1"));
    EXPECT_EQ(pending->anchor, (HoverScreenRect{100, 300, 400, 340}));
    ASSERT_TRUE(binding->issued);
    EXPECT_EQ(binding->issued->ticket, pending->ticket);

    // Moving within the same target changes nothing.
    pointer(*binding, generation, 250, 130);
    EXPECT_EQ(pending_ticket(), pending->ticket);
    EXPECT_THAT(popup->hides(), IsEmpty());

    // Onto the thumbnail: the row's request is cancelled and the picture's is made.
    pointer(*binding, generation, 20, 110);
    pending = registry->pending_hover_request();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->target, HoverTarget::history_image("i1"));
    EXPECT_EQ(pending->anchor, (HoverScreenRect{110, 305, 140, 335}));
    EXPECT_EQ(pending->ticket, 4u);
    EXPECT_EQ(binding->issued->ticket, 4u);
    EXPECT_THAT(popup->hides(), ElementsAre(soft(2), cleared(3)));

    // Leaving the row withdraws it (a soft hide) and the binding holds nothing.
    pointer(*binding, generation, 0, 0, false);
    EXPECT_EQ(pending_ticket(), std::nullopt);
    EXPECT_FALSE(binding->issued);
    EXPECT_THAT(popup->hides(), ElementsAre(soft(2), cleared(3), soft(5)));
    pointer(*binding, generation, 0, 0, false);
    EXPECT_EQ(popup->hides().size(), 3u);
}

TEST_F(HoverBindingTest, AHeldTicketKeepsItsOwnerRegisteredUntilItIsGivenUp) {
    const auto binding = bind();
    const std::uint64_t generation = frame(*binding);
    pointer(*binding, generation, 200, 120);
    const HoverOwnerKey key = owner->key();
    owner.reset();  // the view lets its registration go while the row still holds a request
    EXPECT_TRUE(registry->is_hover_owner_current(key));
    EXPECT_TRUE(pending_ticket());

    clear_hover_bindings(bindings);
    EXPECT_FALSE(registry->is_hover_owner_current(key));
    EXPECT_FALSE(binding->issued);
}

TEST_F(HoverBindingTest, UnchangedContentKeepsTheBindingAndAChangeRetiresIt) {
    const auto binding = bind();
    const std::uint64_t generation = frame(*binding);
    pointer(*binding, generation, 200, 120);
    const std::uint64_t ticket = *pending_ticket();

    // Rendering the row again with the same content keeps the binding and its request.
    EXPECT_EQ(bind(), binding);
    EXPECT_EQ(pending_ticket(), ticket);
    EXPECT_EQ(binding->issued->ticket, ticket);
    EXPECT_THAT(popup->hides(), IsEmpty());

    // New content (another item in the row): the old binding is retired with its request.
    const auto replaced = bind(image_row("i2"));
    EXPECT_NE(replaced, binding);
    EXPECT_TRUE(binding->state.retired);
    EXPECT_FALSE(binding->issued);
    EXPECT_THAT(popup->hides(), ElementsAre(soft(ticket + 1)));
    EXPECT_EQ(pending_ticket(), std::nullopt);
    // The retired binding ignores the pointer; the new one tests it afresh and requests its item.
    EXPECT_EQ(frame(*binding), generation);
    pointer(*binding, generation, 210, 120);
    EXPECT_EQ(pending_ticket(), std::nullopt);
    pointer(*replaced, frame(*replaced), 210, 120);
    ASSERT_TRUE(registry->pending_hover_request());
    EXPECT_EQ(registry->pending_hover_request()->target, HoverTarget::history_item("i2"));
}

TEST_F(HoverBindingTest, OnlyTheCurrentHitOfTheCurrentFrameIsApplied) {
    const auto binding = bind();
    std::uint64_t generation = frame(*binding);
    const auto thumb = hit_test_hover_binding(binding->state, generation, {true, 20, 110}, nullptr);
    const auto row = hit_test_hover_binding(binding->state, generation, {true, 200, 120}, nullptr);
    ASSERT_TRUE(thumb && row);
    // The thumbnail's hit was superseded by the row's in the same frame.
    EXPECT_EQ(apply_hover_event(*binding, *thumb, *owner, false, 1), std::nullopt);
    EXPECT_EQ(pending_ticket(), std::nullopt);
    EXPECT_EQ(apply_hover_event(*binding, *row, *owner, false, 1), std::nullopt);
    EXPECT_EQ(registry->pending_hover_request()->target, HoverTarget::history_item("i1"));

    // A hit made in a frame that is over does nothing.
    const auto back_on_thumb =
        hit_test_hover_binding(binding->state, generation, {true, 20, 110}, nullptr);
    ASSERT_TRUE(back_on_thumb);
    generation = prepaint_hover_binding(*binding);
    const std::uint64_t ticket = *pending_ticket();
    apply_hover_event(*binding, *back_on_thumb, *owner, false, 1);
    EXPECT_EQ(pending_ticket(), ticket);
    EXPECT_EQ(binding->issued->ticket, ticket);
}

TEST_F(HoverBindingTest, APaintWithdrawsAHitThatIsNoLongerWhereItWas) {
    const auto binding = bind();
    pointer(*binding, frame(*binding), 200, 120);
    const std::uint64_t ticket = *pending_ticket();

    // The same place in the next frame keeps it.
    frame(*binding);
    EXPECT_EQ(binding->issued->ticket, ticket);
    EXPECT_THAT(popup->hides(), IsEmpty());

    // Scrolled by one pixel: withdrawn at the paint, without any pointer movement.
    frame(*binding, HoverRect{0, 99, 300, 40});
    EXPECT_EQ(binding->state.current.region, HoverHitRegion::nothing);
    EXPECT_FALSE(binding->issued);
    EXPECT_THAT(popup->hides(), ElementsAre(soft(ticket + 1)));

    // A hit on the thumbnail goes when the thumbnail is not drawn, or when image previews are
    // turned off for the list.
    std::uint64_t generation = frame(*binding);
    pointer(*binding, generation, 20, 110);
    ASSERT_EQ(binding->state.current.region, HoverHitRegion::item_image);
    frame(*binding, kRow, std::nullopt);
    EXPECT_EQ(binding->state.current.region, HoverHitRegion::nothing);
    EXPECT_FALSE(binding->issued);

    generation = frame(*binding);
    pointer(*binding, generation, 20, 110);
    ASSERT_TRUE(binding->issued);
    EXPECT_EQ(bind(image_row(), false), binding);
    frame(*binding);
    EXPECT_FALSE(binding->issued);
    EXPECT_EQ(pending_ticket(), std::nullopt);

    // A row scrolled out of the list's mask is not visible: the pointer finds nothing.
    frame(*binding, HoverRect{0, 700, 300, 40});
    EXPECT_FALSE(binding->state.visible_bounds);
}

TEST_F(HoverBindingTest, ImageRegionsAreRecordedOnlyForTheRowsCandidatesInsideTheMask) {
    const auto binding = bind();
    prepaint_hover_binding(*binding);
    record_hover_image_region(*binding, HoverImageOrigin::rich_segment, 0, kThumb, kMask);
    record_hover_image_region(*binding, HoverImageOrigin::file_path, 0, kThumb, kMask);
    record_hover_image_region(*binding, HoverImageOrigin::file_path, 1, {-10, -10, 30, 30}, kMask);
    record_hover_image_region(*binding, HoverImageOrigin::item_image, 0, {500, 0, 30, 30}, kMask);
    ASSERT_EQ(binding->state.regions.size(), 1u);
    EXPECT_EQ(binding->state.regions[0].origin, HoverImageOrigin::file_path);
    EXPECT_EQ(binding->state.regions[0].index, 1u);
    EXPECT_EQ(binding->state.regions[0].rect, (HoverRect{0, 0, 20, 20}));
}

TEST_F(HoverBindingTest, AFailedRequestReturnsItsMessageOnceAndHoldsNoTicket) {
    windows->origins.clear();
    const auto binding = bind();
    const std::uint64_t generation = frame(*binding);
    EXPECT_EQ(pointer(*binding, generation, 200, 120), std::string(kHoverOwnerUnavailable));
    EXPECT_FALSE(binding->issued);
    EXPECT_EQ(pointer(*binding, generation, 210, 121), std::nullopt);

    // A suppressed owner's image request is refused quietly; the row's item is still asked for.
    windows->origins[kHoverWindow] = {0, 0};
    ASSERT_TRUE(registry->set_hover_owner_suppressed(*owner, true));
    EXPECT_EQ(pointer(*binding, generation, 20, 110), std::nullopt);
    EXPECT_FALSE(binding->issued);
    EXPECT_EQ(pending_ticket(), std::nullopt);
    pointer(*binding, generation, 200, 120);
    EXPECT_TRUE(binding->issued);
}

TEST_F(HoverBindingTest, ClearingTheBindingsCancelsEachTicketOnce) {
    const auto first = bind(image_row("i1"), true, 0);
    const auto second = bind(image_row("i2"), true, 1);
    pointer(*first, frame(*first), 200, 120);
    pointer(*second, frame(*second, HoverRect{0, 140, 300, 40}), 200, 150);
    ASSERT_TRUE(first->issued && second->issued);
    EXPECT_THAT(popup->hides(), ElementsAre(cleared(2)));

    clear_hover_bindings(bindings);
    EXPECT_THAT(bindings, IsEmpty());
    EXPECT_TRUE(first->state.retired && second->state.retired);
    EXPECT_FALSE(first->issued || second->issued);
    // The first ticket was no longer pending: only the second's cancel takes something down.
    EXPECT_THAT(popup->hides(), ElementsAre(cleared(2), soft(4)));
    clear_hover_bindings(bindings);
    EXPECT_EQ(popup->hides().size(), 2u);
}

TEST(HoverRectIntersection, EmptyAndNonFiniteResultsAreNotVisible) {
    EXPECT_EQ(intersect_hover_rects({0, 0, 10, 10}, {5, 5, 10, 10}), (HoverRect{5, 5, 5, 5}));
    EXPECT_EQ(intersect_hover_rects({0, 0, 10, 10}, {10, 0, 10, 10}), std::nullopt);
    EXPECT_EQ(intersect_hover_rects({0, 0, 10, 10}, {0, 0, 10, 0}), std::nullopt);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(intersect_hover_rects({nan, 0, 10, 10}, {0, 0, 10, 10}), std::nullopt);
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(intersect_hover_rects({0, 0, inf, 10}, {0, 0, inf, 10}), std::nullopt);
}

}  // namespace
}  // namespace qm
