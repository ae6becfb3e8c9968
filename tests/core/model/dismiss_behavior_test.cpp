/*
 * Runs parse_dismiss_behavior over a table of texts and expects Hide, Fold, EdgeHide or
 * std::nullopt for each.
 */
#include "core/model/dismiss_behavior.h"

#include <string>

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(DismissBehavior, ParsesConfiguredTexts) {
    struct Case {
        std::string text;
        std::optional<DismissBehavior> expected;
    };
    // Outer blanks are dropped before matching, U+3000 and U+00A0 included, but inner characters
    // must match apart from ASCII case: "EDGEHIDE" parses while "edge hide" does not.
    const Case cases[] = {
        {"HIDE", DismissBehavior::Hide},
        {"Hide", DismissBehavior::Hide},
        {"  hide \t", DismissBehavior::Hide},
        {"\u3000hide\u00a0", DismissBehavior::Hide},
        {"fold", DismissBehavior::Fold},
        {"FoLd", DismissBehavior::Fold},
        {"EdgeHide", DismissBehavior::EdgeHide},
        {"edgehide", DismissBehavior::EdgeHide},
        {"EDGEHIDE", DismissBehavior::EdgeHide},
        {"Edge-Hide", std::nullopt},
        {"edge hide", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"hidden", std::nullopt},
        {"0", std::nullopt},
        {"h\u0130de", std::nullopt},  // only ASCII letters fold
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_dismiss_behavior(c.text), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace qm
