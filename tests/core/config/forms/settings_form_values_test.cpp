#include "core/config/forms/settings_form_values.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// One member value and what each reader makes of it (none: passed over).
struct MemberCase {
    const char* value;
    std::optional<std::string> text;
    std::optional<bool> flag;
    std::optional<std::int64_t> integer;
    std::optional<double> number;
};

TEST(SettingsFormValues, EachReaderTakesOnlyItsOwnJsonType) {
    const MemberCase cases[] = {
        {R"("x1")", "x1", std::nullopt, std::nullopt, std::nullopt},
        {R"("12")", "12", std::nullopt, std::nullopt, std::nullopt},
        {"true", std::nullopt, true, std::nullopt, std::nullopt},
        {"12", std::nullopt, std::nullopt, 12, 12.0},
        {"-7", std::nullopt, std::nullopt, -7, -7.0},
        {"42.5", std::nullopt, std::nullopt, std::nullopt, 42.5},
        {"1e2", std::nullopt, std::nullopt, std::nullopt, 100.0},
        {"9223372036854775807", std::nullopt, std::nullopt, 9223372036854775807,
         9.2233720368547758e18},
        // Above the signed range: not an integer, still a number.
        {"18446744073709551615", std::nullopt, std::nullopt, std::nullopt, 1.8446744073709552e19},
        {"null", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"[1]", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {R"({"a":1})", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const MemberCase& c : cases) {
        SCOPED_TRACE(c.value);
        const Json values = Json::parse(std::string(R"({"Key":)") + c.value + "}");
        EXPECT_NE(form_value(values, "Key"), nullptr);
        EXPECT_EQ(form_text(values, "Key"), c.text);
        EXPECT_EQ(form_bool(values, "Key"), c.flag);
        EXPECT_EQ(form_integer(values, "Key"), c.integer);
        EXPECT_EQ(form_number(values, "Key"), c.number);
    }
}

TEST(SettingsFormValues, KeysMatchExactlyAndOnlyObjectsHaveMembers) {
    const Json values = Json::parse(R"({"Key":"v"})");
    EXPECT_EQ(form_value(values, "key"), nullptr);
    EXPECT_EQ(form_text(values, "Key "), std::nullopt);
    for (const char* text : {R"(["Key"])", R"("Key")", "null", "3"}) {
        EXPECT_EQ(form_value(Json::parse(text), "Key"), nullptr) << text;
    }
}

TEST(SettingsFormValues, AssignKeepsTheFieldWhenTheMemberDoesNotFit) {
    const Json values = Json::parse(R"({"Name":"new","Flag":false,"Wrong":1})");
    std::string name = "old";
    bool flag = true;
    assign_form_text(name, values, "Wrong");
    assign_form_bool(flag, values, "Wrong");
    EXPECT_EQ(name, "old");
    EXPECT_TRUE(flag);
    assign_form_text(name, values, "Name");
    assign_form_bool(flag, values, "Flag");
    EXPECT_EQ(name, "new");
    EXPECT_FALSE(flag);
}

}  // namespace
}  // namespace qm
