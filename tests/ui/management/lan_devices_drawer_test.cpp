// The LAN page's pairing-code fields and settings fields on a real page in an offscreen window:
// the fields follow the peer list, typing keeps only a six-digit code, the device name is cut
// while typing and remembered, and the settings object is built from what the fields hold.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/config/ui_language/process_ui_language.h"
#include "tests/support/blank_host.h"
#include "ui/management/lan/lan_devices_drawer.h"
#include "ui/management/lan/lan_page_state.h"
#include "ui/management/lan/lan_settings_values.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {
namespace {

using uikit::Context;
using uikit::Window;
using widgets::SearchInput;

class LanDevicesDrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto tokens = load_design_tokens(assets::design_tokens_document());
        ASSERT_TRUE(tokens.has_value()) << tokens.error();
        tokens_ = *tokens;
        uikit::WindowOptions options;
        options.centered_size = {900, 640};
        options.show = false;
        options.focus = false;
        auto opened =
            app_.open_window<LanManagementPage>(options, [&](Window& window, uikit::App& app) {
                return create_lan_management_page(host_, window, false, tokens_, false, app);
            });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
    }

    void with_page(
        const std::function<void(LanManagementPage&, Window&, Context<LanManagementPage>&)>& fn) {
        (void)window_.update(app_, fn);
    }
    const LanManagementPage& page() {
        return app_.read(
            *window_.update(app_, [](LanManagementPage&, Window&, Context<LanManagementPage>& cx) {
                return cx.entity();
            }));
    }
    void set_peers(const char* json) {
        with_page([&](LanManagementPage& p, Window&, Context<LanManagementPage>& cx) {
            p.peers.clear();
            for (const Json& peer : Json::parse(json))
                p.peers.push_back(peer);
            sync_pairing_code_inputs(p, cx);
        });
    }
    // Commits `text` into `input` as typing would (the field tells the page).
    void type_into(const uikit::Entity<SearchInput>& input, const std::string& text) {
        (void)window_.any().update(app_, [&](Window& window, uikit::App& app) {
            input.update(app, [&](SearchInput& field, Context<SearchInput>& icx) {
                field.ime_replace(std::nullopt, text, window, icx);
            });
        });
    }
    std::vector<std::string> code_ids() {
        std::vector<std::string> ids;
        for (const auto& [id, code] : page().pairing_code_inputs)
            ids.push_back(id);
        return ids;
    }
    uikit::Entity<SearchInput> code_input(const std::string& id) {
        return page().pairing_code_inputs.at(id).input;
    }
    const std::string& text_of(const uikit::Entity<SearchInput>& input) {
        return app_.read(input).text();
    }

    HostCore host_ = test::blank_host_core();
    DesignTokens tokens_;
    uikit::App app_;
    uikit::WindowHandle<LanManagementPage> window_;
};

TEST_F(LanDevicesDrawerTest, CodeFieldsFollowThePeerListAndKeepHalfTypedCodes) {
    set_peers(R"([
        {"deviceId": "b", "paired": false, "online": true},
        {"deviceId": "a", "paired": false},
        {"alias": "no id 1"},
        {"alias": "no id 2", "deviceId": 9}
    ])");
    // Entries without a string id share the empty id.
    EXPECT_EQ(code_ids(), (std::vector<std::string>{"", "a", "b"}));
    type_into(code_input("a"), "12");
    EXPECT_EQ(text_of(code_input("a")), "12");

    // "a" is paired now (its field stays, hidden), "b" and the id-less ones are gone.
    set_peers(R"([{"deviceId": "a", "paired": true}, {"deviceId": "c"}])");
    EXPECT_EQ(code_ids(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(text_of(code_input("a")), "12");
    EXPECT_EQ(text_of(code_input("c")), "");

    set_peers("[]");
    EXPECT_TRUE(code_ids().empty());
}

TEST_F(LanDevicesDrawerTest, TypingLeavesOnlyTheFirstSixAsciiDigits) {
    set_peers(R"([{"deviceId": "d1"}])");
    const auto input = code_input("d1");
    type_into(input, "12-34 ab5678");
    EXPECT_EQ(text_of(input), "123456");
    EXPECT_TRUE(pairing_code_complete(text_of(input)));

    // Pasting only Arabic-Indic digits leaves the field empty.
    set_peers(R"([{"deviceId": "d2"}])");
    const auto other = code_input("d2");
    type_into(other, "\u0661\u0662\u0663\u0664\u0665\u0666");
    EXPECT_EQ(text_of(other), "");
}

TEST_F(LanDevicesDrawerTest, TheNameIsCutWhileTypingAndRememberedForTheSettingsObject) {
    ASSERT_TRUE(page().alias_input.has_value());
    ASSERT_TRUE(page().port_input.has_value());
    with_page([](LanManagementPage& p, Window&, Context<LanManagementPage>&) {
        p.status = Json::parse(
            R"({"enabled": true, "deviceAlias": "old", "port": 31000, "inboxFolder": "/in"})");
    });
    const std::uint64_t before = page().form_generation;
    type_into(*page().alias_input, std::string(70, 'n'));
    EXPECT_EQ(text_of(*page().alias_input), std::string(64, 'n'));
    EXPECT_TRUE(page().form_edited);
    EXPECT_EQ(page().form_alias_text, std::string(64, 'n'));
    EXPECT_GT(page().form_generation, before);

    type_into(*page().port_input, " +4040x");
    EXPECT_EQ(page().form_port_text, " +4040x");
    const Json params = build_config_update(page(), false, app_);
    EXPECT_EQ(dump_json_compact(params),
              R"({"enabled":false,"deviceAlias":")" + std::string(64, 'n') +
                  R"(","port":4040,"inboxFolder":"/in","maxIncomingFileSizeBytes":null,)"
                  R"("maxParallelDeliveries":null})");
}

TEST_F(LanDevicesDrawerTest, InputsTakeThePageLookAndTheComposerFollowsSharing) {
    set_peers(R"([{"deviceId": "d1"}])");
    with_page([](LanManagementPage& p, Window&, Context<LanManagementPage>& cx) {
        p.status = Json::parse(R"({"enabled": false})");
        refresh_page_inputs(p, cx.app());
    });
    for (const auto& input : {*page().alias_input, *page().port_input, code_input("d1")}) {
        EXPECT_EQ(app_.read(input).height, 30);
        EXPECT_EQ(app_.read(input).padding_x, 7);
    }
    ASSERT_TRUE(page().composer_input.has_value());
    EXPECT_TRUE(app_.read(*page().composer_input).read_only());
    EXPECT_EQ(app_.read(*page().composer_input).height, 72);

    with_page([](LanManagementPage& p, Window&, Context<LanManagementPage>& cx) {
        p.status = Json::parse(R"({"enabled": true})");
        refresh_page_inputs(p, cx.app());
    });
    EXPECT_FALSE(app_.read(*page().composer_input).read_only());
}

}  // namespace
}  // namespace qm
