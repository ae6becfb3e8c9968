#include "core/host/process_mode.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/host/host_core.h"
#include "platform/sim/sim_desktop.h"

namespace qm {
namespace {

// Sets the variable of the desktop's live environment, or removes it for none.
void set_variable(platform::SimDesktop& desktop, std::string_view name,
                  const std::optional<std::string>& value) {
    if (value) {
        desktop.set_environment_variable(name, *value);
    } else {
        desktop.unset_environment_variable(name);
    }
}

struct SwitchCase {
    std::optional<std::string> headless;
    std::optional<std::string> dialogs;
    bool expect_headless;
    bool expect_dialogs;
};

TEST(ProcessMode, SwitchesDecideHeadlessAndDialogs) {
    const std::vector<SwitchCase> cases = {
        {std::nullopt, std::nullopt, false, false},
        {std::nullopt, "1", false, true},
        {std::nullopt, "true", false, false},
        {std::nullopt, " 1", false, false},
        {std::nullopt, "\xff", false, false},  // not valid text: no dialogs
        {"", "1", true, false},                // an empty value is headless
        {"false", "1", false, true},
        {"False", std::nullopt, false, false},
        {"0", "1", false, true},
        {"FALSE", "1", true, false},  // only the three exact texts turn it off
        {"true", std::nullopt, true, false},
        {"no", std::nullopt, true, false},
        {" false", std::nullopt, true, false},
        {"\xff", "1", false, true},  // not valid text counts as not headless
    };
    for (const SwitchCase& c : cases) {
        platform::SimDesktop desktop;
        set_variable(desktop, kHeadlessVariable, c.headless);
        set_variable(desktop, kAllowDialogsVariable, c.dialogs);
        ProcessMode mode(desktop.platform()->system);
        EXPECT_EQ(mode.is_headless_mode(), c.expect_headless)
            << "headless=" << c.headless.value_or("<unset>");
        EXPECT_EQ(mode.native_dialogs_enabled(), c.expect_dialogs)
            << "headless=" << c.headless.value_or("<unset>")
            << " dialogs=" << c.dialogs.value_or("<unset>");
    }
}

TEST(ProcessMode, HeadlessFlagWinsOverTheSwitchesAndStays) {
    platform::SimDesktop desktop;
    desktop.set_environment_variable(kHeadlessVariable, "0");
    desktop.set_environment_variable(kAllowDialogsVariable, "1");
    ProcessMode mode(desktop.platform()->system);
    EXPECT_FALSE(mode.is_headless_mode());
    mode.set_headless();
    EXPECT_TRUE(mode.is_headless_mode());
    EXPECT_FALSE(mode.native_dialogs_enabled());
    desktop.unset_environment_variable(kHeadlessVariable);
    EXPECT_TRUE(mode.is_headless_mode());
}

TEST(ProcessMode, SwitchChangesTakeEffectAtTheNextCall) {
    platform::SimDesktop desktop;
    ProcessMode mode(desktop.platform()->system);
    EXPECT_FALSE(mode.is_headless_mode());
    desktop.set_environment_variable(kHeadlessVariable, "1");
    EXPECT_TRUE(mode.is_headless_mode());
    desktop.set_environment_variable(kHeadlessVariable, "0");
    desktop.set_environment_variable(kAllowDialogsVariable, "1");
    EXPECT_TRUE(mode.native_dialogs_enabled());
    desktop.unset_environment_variable(kAllowDialogsVariable);
    EXPECT_FALSE(mode.native_dialogs_enabled());
}

TEST(ProcessMode, WithoutASystemNothingIsSetAndNoDialogsAreShown) {
    ProcessMode mode(nullptr);
    EXPECT_FALSE(mode.is_headless_mode());
    EXPECT_FALSE(mode.native_dialogs_enabled());
}

bool is_simple_uuid(const std::string& id) {
    if (id.size() != 32) {
        return false;
    }
    for (char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return id[12] == '4' && std::string("89ab").find(id[16]) != std::string::npos;
}

TEST(WebSessions, EachSessionGetsItsOwnIdUnderBothNames) {
    HostCore host = assemble_host_core(HostState{}, 0);
    const Json first = create_web_session(host);
    const Json second = create_web_session(host);

    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first.begin().key(), "sessionId") << "sessionId comes first";
    EXPECT_EQ(first["sessionId"], first["webSessionId"]);
    const std::string a = first["sessionId"].get<std::string>();
    const std::string b = second["sessionId"].get<std::string>();
    EXPECT_TRUE(is_simple_uuid(a)) << a;
    EXPECT_TRUE(is_simple_uuid(b)) << b;
    EXPECT_NE(a, b);
    EXPECT_EQ(host.state->lock()->web_sessions, (std::set<std::string>{a, b}));
}

TEST(WebSessions, DeletingRemovesTheIdOnceAndThenFails) {
    HostCore host = assemble_host_core(HostState{}, 0);
    const std::string id = create_web_session(host)["sessionId"].get<std::string>();
    const std::string other = create_web_session(host)["sessionId"].get<std::string>();

    EXPECT_TRUE(delete_web_session(host, id).has_value());
    const auto again = delete_web_session(host, id);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), OperationError::not_found("Unknown session."));
    EXPECT_EQ(delete_web_session(host, "never-issued").error(),
              OperationError::not_found("Unknown session."));
    EXPECT_EQ(host.state->lock()->web_sessions, (std::set<std::string>{other}));
}

}  // namespace
}  // namespace qm
