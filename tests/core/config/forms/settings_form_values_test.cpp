/*
 * Checks that a form value replaces a field only when the named member has the matching type.
 */
#include "core/config/forms/settings_form_values.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(SettingsFormValues, AssignKeepsTheFieldWhenTheMemberDoesNotFit) {
    const Json values = Json::parse(R"({"Name":"new","Flag":false,"Wrong":1})");
    std::string name = "old";
    bool flag = true;
    // The number 1 is neither text nor a boolean, so both old values stay.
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
