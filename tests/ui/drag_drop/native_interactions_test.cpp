#include "ui/drag_drop/native_interactions.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(UnavailableNativeInteractions, IsNeverAttachedPollsNothingAndRefusesRebinding) {
    const auto interactions = unavailable_native_interactions();
    EXPECT_FALSE(interactions->attached());
    EXPECT_TRUE(interactions->poll_native_interaction_events().empty());
    EXPECT_EQ(interactions->update_native_interaction_page(
                  1, true, NativePageKey{.page_id = std::nullopt, .surface = "clipboard"}),
              "Rebinding the window's native interactions is not available in this process.");
    EXPECT_EQ(interactions->hover_owner(), std::nullopt);
}

}  // namespace
}  // namespace qm
