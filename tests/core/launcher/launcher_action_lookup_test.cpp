#include "core/launcher/launcher_action_lookup.h"

#include <gtest/gtest.h>

#include <optional>

namespace qm {
namespace {

// What a metadata answer says of the id "a1": only an answer that names it, or that plainly
// names nothing else, decides; one the program cannot read leaves the id to the link.
TEST(LauncherActionInMetadata, OnlyAnAnswerThatCanTellDecides) {
    constexpr auto Known = LauncherActionAnswer::Known;
    constexpr auto Unknown = LauncherActionAnswer::Unknown;
    const struct {
        const char* answer;
        std::optional<LauncherActionAnswer> said;
    } rows[] = {
        {R"([{"Id":"a1","Title":"Translate"}])", Known},
        {R"([{"id":"a1"}])", Known},
        {R"([{"Id":"b2"},{"Id":"a1"}])", Known},
        {R"([null,{"Title":"no id"},{"Id":"a1"}])", Known},
        {R"([])", Unknown},
        {R"([null])", Unknown},
        {R"([{"Id":"b2"}])", Unknown},
        {R"([{"Id":"A1"}])", Unknown},
        {R"([{"Id":" a1"}])", Unknown},
        {R"(null)", std::nullopt},
        {R"({"Id":"a1"})", std::nullopt},
        {R"("a1")", std::nullopt},
        {R"([{"Title":"no id"}])", std::nullopt},
        {R"([{"Id":1}])", std::nullopt},
        {R"(["a1"])", std::nullopt},
        {R"([{"Id":"b2"},{"Id":null}])", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(launcher_action_in_metadata(Json::parse(row.answer), "a1"), row.said)
            << row.answer;
    }
}

}  // namespace
}  // namespace qm
