// The step buttons of a number field: what one click computes from the field's schema and the
// text of its input.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/json.h"
#include "ui/settings/number_steps.h"

namespace qm {
namespace {

TEST(NumberSteps, AClickClampsTheTextThenMovesItByTheFieldsStep) {
    struct Case {
        std::string name;
        Json field;
        std::string text;
        double direction;
        std::optional<double> result;
    };
    const std::vector<Case> cases = {
        {"spaces around the text, plus", {{"min", 0}, {"max", 100}, {"value", 12}}, "  12 ", 1, 13},
        {"spaces around the text, minus",
         {{"min", 0}, {"max", 100}, {"value", 12}},
         "\t12\u3000",
         -1,
         11},
        {"a range of 1000 steps by 10", {{"min", 0}, {"max", 1000}, {"value", 40}}, "40", 1, 50},
        {"a range of exactly 200 steps by 10", {{"min", 0}, {"max", 200}}, "40", -1, 30},
        {"a range under 200 steps by 1", {{"min", 0}, {"max", 199}}, "40", 1, 41},
        {"no range, a stored 150 steps by 10", {{"value", 150}}, "150", 1, 160},
        {"no range, a stored 99 steps by 1", {{"value", 99}}, "99", 1, 100},
        {"only min, a stored 100 steps by 10", {{"min", 0}, {"value", 100}}, "100", -1, 90},
        {"text above max is clamped first",
         {{"min", 0}, {"max", 100}, {"value", 50}},
         "120",
         -1,
         99},
        {"text below min is clamped first", {{"min", 10}, {"max", 100}}, "-5", 1, 11},
        {"a positive step wins", {{"min", 0}, {"max", 1000}, {"step", 0.5}}, "5", 1, 5.5},
        {"a zero step falls back", {{"min", 0}, {"max", 10}, {"step", 0}}, "5", 1, 6},
        {"a step that is not a number falls back", {{"step", "2"}, {"value", 3}}, "3", 1, 4},
        {"floats stay floats", {{"step", 0.2}, {"value", 0.1}}, "0.1", 1, 0.1 + 0.2},
        {"a leading plus sign", {{"value", 1}}, "+7", 1, 8},
        {"letters do nothing", {{"min", 0}, {"max", 100}}, "abc", 1, std::nullopt},
        {"a number with letters after it does nothing", {{"value", 1}}, "12px", 1, std::nullopt},
        {"an empty text does nothing", {{"min", 0}, {"max", 100}}, "   ", 1, std::nullopt},
        {"infinity does nothing", {{"value", 1}}, "inf", 1, std::nullopt},
        {"not a number does nothing", {{"value", 1}}, "nan", 1, std::nullopt},
        {"too large to read does nothing", {{"value", 1}}, "1e400", 1, std::nullopt},
        {"an overflowing result does nothing", {{"step", 1.7e308}}, "1.7e308", 1, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> got = stepped_field_number(c.field, c.text, c.direction);
        ASSERT_EQ(got.has_value(), c.result.has_value()) << c.name;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.result) << c.name;
        }
    }
}

}  // namespace
}  // namespace qm
