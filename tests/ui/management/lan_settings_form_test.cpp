// The LAN page's settings form in the management window against scripted host methods: what
// the user typed survives background reloads, both Save and the sharing switch send the
// complete settings object with it, and a refusal keeps the typed texts.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/ui/management/lan_page_window_fixture.h"
#include "tests/ui/management/scripted_lan_page_host.h"
#include "ui/management/lan/lan_devices_drawer.h"
#include "ui/management/lan/lan_page_state.h"
#include "ui/management/management_page.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/multiline_input.h"

namespace qm {
namespace {

using widgets::SearchInput;

// Drives the page's settings form and composer against a host kept in memory. The page's host
// calls end in one function that records method and parameters and answers from a table of replies
// by method name. The fixture resets that shared table and installs the scripted host before the
// window opens. A test then changes a reply, starts a load or clicks, waits until the page has
// settled, and compares the recorded calls with the inputs' texts. Page loads run on another
// thread, so the mutex must be held for both the replies and the calls.
struct FormHost {
    std::mutex mutex;
    std::map<std::string, Expected<Json, std::string>, std::less<>> replies;
    std::vector<std::pair<std::string, Json>> calls;
};

// One host serves every test in the process, so replies and calls last beyond a single test until
// the fixture's constructor clears them.
FormHost& form_host() {
    static FormHost host;
    return host;
}

// The call is recorded before the lookup, so methods without a reply are listed too. Those succeed
// with a null Json; a refusal must be set explicitly as an unexpected value. The reply is copied
// out while the lock is still held, so a set_reply at the same time cannot change it midway.
Expected<Json, std::string> form_host_call(std::string_view method, const Json& params) {
    std::lock_guard lock(form_host().mutex);
    form_host().calls.emplace_back(std::string(method), params);
    const auto found = form_host().replies.find(method);
    return found == form_host().replies.end() ? Expected<Json, std::string>(Json()) : found->second;
}

// Holds a pairing code besides the settings, which lets a test see that saving sends the settings
// only.
Json stored_status(std::string alias) {
    return Json{{"enabled", true},
                {"deviceAlias", std::move(alias)},
                {"port", 29800},
                {"inboxFolder", "/inbox"},
                {"maxIncomingFileSizeBytes", 1048576},
                {"maxParallelDeliveries", 2},
                {"pairingCode", Json{{"code", "135790"}}}};
}

class LanSettingsFormTest : public management_test::LanPageWindowFixture {
protected:
    // The base constructor has already installed the program's own operations in lan_host_; the
    // last line replaces them, which has to happen before open_lan starts the window. The list
    // methods get empty arrays, since a method without a reply would answer null.
    LanSettingsFormTest() : LanPageWindowFixture("management-window") {
        std::lock_guard lock(form_host().mutex);
        form_host().replies.clear();
        form_host().calls.clear();
        form_host().replies["status"] = stored_status("Desk");
        form_host().replies["peers"] = Json::array();
        form_host().replies["conversations"] = Json::array();
        form_host().replies["messages"] = Json::array();
        lan_host_ = lan_test::scripted_lan_page_host(&form_host_call);
    }

    // Replaces an earlier reply for the method, so it takes effect from the next call on. Set it
    // before the click or load that should receive it.
    void set_reply(const std::string& method, Expected<Json, std::string> reply) {
        std::lock_guard lock(form_host().mutex);
        form_host().replies.insert_or_assign(method, std::move(reply));
    }
    // Returns copies in call order, so a test can inspect them without the lock while the page's
    // reloads go on adding calls.
    std::vector<Json> calls_of(std::string_view method) {
        std::lock_guard lock(form_host().mutex);
        std::vector<Json> params;
        for (const auto& [name, given] : form_host().calls) {
            if (name == method)
                params.push_back(given);
        }
        return params;
    }
    // A failed ASSERT only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    void open_lan() {
        start();
        ASSERT_NO_FATAL_FAILURE(open("/main/lan"));
        ASSERT_TRUE(page().lan.has_value());
        ASSERT_TRUE(wait_until([&] { return settled(); }));
    }
    // Dereferences the optional unchecked: the page must be open and its inputs created.
    const std::string& field(const std::optional<uikit::Entity<SearchInput>>& input) {
        return app().read(*input).text();
    }
    // Commits `text` at the caret of `input` as typing would.
    void type_into(const uikit::Entity<SearchInput>& input, const std::string& text) {
        (void)driven_window().update(app(), [&](uikit::Window& window, uikit::App& a) {
            // With std::nullopt no range is replaced, so the text is added at the caret: "Desk"
            // and " 2" give "Desk 2".
            input.update(a, [&](SearchInput& in, uikit::Context<SearchInput>& icx) {
                in.ime_replace(std::nullopt, text, window, icx);
            });
        });
        draw();
    }
};

TEST_F(LanSettingsFormTest, ATypedNameSurvivesReloadsAndTheSwitchSavesIt) {
    ASSERT_NO_FATAL_FAILURE(open_lan());
    EXPECT_EQ(field(lan().alias_input), "Desk");
    EXPECT_EQ(field(lan().port_input), "29800");

    type_into(*lan().alias_input, " 2");
    EXPECT_TRUE(lan().form_edited);
    // A background reload brings another stored name; the typed one stays.
    set_reply("status", stored_status("Stored elsewhere"));
    app().update(*page().lan, [](LanManagementPage& p, uikit::Context<LanManagementPage>& cx) {
        load_lan_status(p, false, cx);
    });
    ASSERT_TRUE(wait_until([&] { return settled(); }));
    // Shows that the reload really arrived; without this, the unchanged field below would prove
    // nothing.
    EXPECT_EQ(lan().status["deviceAlias"], "Stored elsewhere");
    ASSERT_NO_FATAL_FAILURE(click("lan-devices"));
    EXPECT_TRUE(lan().devices_drawer_open);
    EXPECT_EQ(field(lan().alias_input), "Desk 2");

    ASSERT_NO_FATAL_FAILURE(click("lan-devices-close"));
    // The sharing switch sends the typed name with the enabled flag flipped.
    Json saved = stored_status("Desk 2");
    // Both replies must agree before the click: the save's answer fills the form again, and a
    // later status load would otherwise bring back "Stored elsewhere".
    saved["enabled"] = false;
    set_reply("update_config", saved);
    set_reply("status", saved);
    ASSERT_NO_FATAL_FAILURE(click("lan-enabled"));
    // Both conditions are needed: the page may still be settled before the save is sent, and the
    // call is already recorded while the save is still running.
    ASSERT_TRUE(wait_until([&] { return settled() && !calls_of("update_config").empty(); }));
    const auto updates = calls_of("update_config");
    ASSERT_EQ(updates.size(), 1u);
    // Comparing the whole text also fails on an extra or missing key: all six settings are sent,
    // even those not edited, and pairingCode is not.
    EXPECT_EQ(dump_json_compact(updates[0]),
              R"({"enabled":false,"deviceAlias":"Desk 2","port":29800,"inboxFolder":"/inbox",)"
              R"("maxIncomingFileSizeBytes":1048576,"maxParallelDeliveries":2})");
    // The success fills the form again: later loads may fill it.
    EXPECT_FALSE(lan().form_edited);
    EXPECT_EQ(field(lan().alias_input), "Desk 2");
}

// The typed "0" lands after the loaded "29800", which makes 298000, above the limit of 65535. The
// form does not stop it; the host's refusal does.
TEST_F(LanSettingsFormTest, ARefusedPortKeepsWhatTheUserTyped) {
    ASSERT_NO_FATAL_FAILURE(open_lan());
    ASSERT_NO_FATAL_FAILURE(click("lan-devices"));
    // Out of range: sent as typed, the host refuses it.
    type_into(*lan().port_input, "0");
    EXPECT_EQ(field(lan().port_input), "298000");
    set_reply("update_config", std::unexpected(std::string("Port must be between 1 and 65535.")));
    ASSERT_NO_FATAL_FAILURE(click("lan-config-save"));
    ASSERT_TRUE(wait_until([&] { return settled() && !calls_of("update_config").empty(); }));
    EXPECT_EQ(calls_of("update_config").at(0)["port"], 298000);
    // Save sends the sharing flag as it stands, unlike the switch, which flips it.
    EXPECT_EQ(calls_of("update_config").at(0)["enabled"], true);
    EXPECT_EQ(lan().notice, std::optional<std::string>("Port must be between 1 and 65535."));
    // The form still counts as edited after the refusal, so a later status load leaves the typed
    // port in place.
    EXPECT_TRUE(lan().form_edited);
    EXPECT_EQ(field(lan().port_input), "298000");
}

TEST_F(LanSettingsFormTest, TheComposerInputTakesThePagesPaletteAndIsWritableOnlyWhileItMaySend) {
    ASSERT_NO_FATAL_FAILURE(open_lan());
    // Reads the input afresh on each call, so the same checks work after a theme or state change.
    // The explicit reference return type avoids copying the widget.
    const auto composer = [&]() -> const widgets::MultilineInput& {
        return app().read(*lan().composer_input);
    };
    const auto expect_palette = [&](const ThemeTokens& palette, const char* theme) {
        EXPECT_EQ(composer().background_color, theme_color_rgba(palette.search_background))
            << theme;
        EXPECT_EQ(composer().text_color, theme_color_rgba(palette.text)) << theme;
        EXPECT_EQ(composer().caret_color, theme_color_rgba(palette.accent)) << theme;
    };
    ASSERT_FALSE(lan().dark_mode);
    expect_palette(tokens_.themes.light, "light");
    EXPECT_EQ(composer().height, 72.0f);
    EXPECT_EQ(composer().font_size, 13.0f);
    EXPECT_EQ(composer().padding_x, 7.0f);
    const auto field = element("lan-composer-input");
    // The values above are the input's settings; this checks the height it actually gets when
    // drawn.
    ASSERT_TRUE(field.has_value());
    EXPECT_FLOAT_EQ(field->bounds.size.height, 72.0f);
    EXPECT_FALSE(composer().read_only()) << "sharing is on";

    // The window's theme turns dark: the composer follows it.
    with_page([&](ManagementPage& p, uikit::Context<ManagementPage>& cx) {
        // The theme is applied to the whole management page, so this also covers its being passed
        // on to the LAN page and the composer.
        apply_management_page_theme(p, tokens_, true, cx);
    });
    expect_palette(tokens_.themes.dark, "dark");

    // Suspended, and later with sharing off: read-only.
    app().update(*page().lan, [](LanManagementPage& p, uikit::Context<LanManagementPage>& cx) {
        set_lan_page_suspended(p, true, cx);
    });
    // Checked without waiting: suspending and resuming switch the input within the update itself,
    // with no host load.
    EXPECT_TRUE(composer().read_only()) << "suspended";
    app().update(*page().lan, [](LanManagementPage& p, uikit::Context<LanManagementPage>& cx) {
        set_lan_page_suspended(p, false, cx);
    });
    EXPECT_FALSE(composer().read_only()) << "resumed";
    Json off = stored_status("Desk");
    off["enabled"] = false;
    set_reply("status", off);
    app().update(*page().lan, [](LanManagementPage& p, uikit::Context<LanManagementPage>& cx) {
        load_lan_status(p, false, cx);
    });
    // Waits for the new status itself, as settled() alone could be true before the changed reply
    // has been applied.
    ASSERT_TRUE(wait_until([&] { return settled() && lan().status["enabled"] == false; }));
    EXPECT_TRUE(composer().read_only()) << "sharing off";
}

}  // namespace
}  // namespace qm
