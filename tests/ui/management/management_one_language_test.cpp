// Every page of the management window and the data page of the settings window read back as
// drawn, in English and in Chinese: the home page with each host status, the help page with
// every document, every command of the catalogue, the search without a match, the copy
// feedback and each state of the software information; the data page with its confirmations,
// a pending clear, its outcome, a data move in progress and a refused folder; and a live switch
// of the UI language while the help page is open.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/config/data_move.h"
#include "core/host/host_core.h"
#include "core/host/service/runtime_status.h"
#include "core/store/store_connection.h"
#include "tests/support/one_language.h"
#include "tests/ui/management/management_window_test_support.h"
#include "tests/ui/settings/settings_window_test_support.h"
#include "ui/app/settings_data_page_view.h"
#include "ui/app/window_hosts/core_settings_host.h"
#include "ui/management/command_catalog.h"
#include "ui/management/management_data_state.h"
#include "ui/management/management_page.h"

namespace qm {
namespace {

using management_test::ManagementWindowFixture;
using uikit::Context;

constexpr UiLanguageCode kLanguages[] = {UiLanguageCode::English, UiLanguageCode::Chinese};

const char* language_name(UiLanguageCode language) {
    return language == UiLanguageCode::Chinese ? "Chinese" : "English";
}

// The words of the command catalogue's example lines: the command language itself (command
// words, sub-commands, options and placeholders such as "<id>"), which a Chinese text quotes as
// it is.
std::set<std::string, std::less<>> command_words() {
    std::set<std::string, std::less<>> words;
    const CommandCatalog catalog = parse_command_catalog(embedded_command_catalog());
    const auto* entries = std::get_if<std::vector<Json>>(&catalog);
    EXPECT_NE(entries, nullptr);
    if (entries == nullptr)
        return words;
    for (const Json& entry : *entries) {
        words.insert(entry.value("command", std::string()));
        for (const Json& section : entry.value("exampleSections", Json::array())) {
            for (const Json& row : section.value("rows", Json::array())) {
                std::istringstream line(row.value("line", std::string()));
                for (std::string word; line >> word;) {
                    std::erase_if(word, [](char c) { return c == '<' || c == '>'; });
                    words.insert(word);
                }
            }
        }
    }
    return words;
}

// Whether `word` is an identifier of code the catalogue's Chinese texts quote: a camel-case
// name (SettingPageEnum, SetWindowPos) or the window-handle type the winp command takes.
bool is_code_identifier(std::string_view word) {
    if (word == "hwnd")
        return true;
    for (std::size_t i = 1; i < word.size(); ++i) {
        if (std::islower(static_cast<unsigned char>(word[i - 1])) &&
            std::isupper(static_cast<unsigned char>(word[i])))
            return true;
    }
    return false;
}

// Like DrawnTexts::expect_one_language, but in Chinese the words of the command language
// (command_words(), options: words that begin with "-", and code identifiers) are code, not
// English.
void expect_one_language_with_commands(test::DrawnTexts& drawn, std::string_view where,
                                       std::span<const std::string> content = {}) {
    const std::vector<std::string> texts = drawn.take();
    EXPECT_FALSE(texts.empty()) << where << ": nothing was laid out";
    if (!process_ui_is_chinese()) {
        for (const std::string& found :
             test::texts_outside_language(texts, UiLanguageCode::English, content))
            ADD_FAILURE() << where << " (English UI) shows " << found;
        return;
    }
    static const std::set<std::string, std::less<>> commands = command_words();
    for (const std::string& text : texts) {
        if (std::ranges::any_of(content, [&](const std::string& c) {
                return !c.empty() && text.find(c) != std::string::npos;
            }))
            continue;
        std::vector<std::string> words;
        for (std::string& word : test::english_words_outside_the_list(text)) {
            if (!word.starts_with('-') && !commands.contains(word) && !is_code_identifier(word))
                words.push_back(std::move(word));
        }
        if (words.empty())
            continue;
        std::string why;
        for (const std::string& word : words)
            why += (why.empty() ? "" : ", ") + word;
        ADD_FAILURE() << where << " (Chinese UI) shows \"" << text << "\" (" << why << ")";
    }
}

class OneLanguageManagement : public ManagementWindowFixture {
protected:
    // The page's software information and host status as a test sets them.
    void set_status(std::optional<Json> runtime, Json host_status, bool loading = false) {
        with_page([&](ManagementPage& p, Context<ManagementPage>& cx) {
            p.loading = loading;
            p.runtime_status = std::move(runtime);
            p.host_status = std::move(host_status);
            cx.notify();
        });
    }
    void wait_for_load() {
        ASSERT_TRUE(wait_until([&] { return !page().loading; }));
        draw();
    }
};

Json connected_host_status(bool tray) {
    return Json{{"host", "main"},
                {"ulvoranRpcConnected", true},
                {"verbRpcListenerReady", true},
                {"closeBehavior", "ExitApplication"},
                {"showTrayIcon", tray}};
}

TEST_F(OneLanguageManagement, TheHomePageInEveryHostState) {
    for (const UiLanguageCode language : kLanguages) {
        SCOPED_TRACE(language_name(language));
        start(language);
        test::DrawnTexts drawn;
        ASSERT_NO_FATAL_FAILURE(open("/main/home"));
        ASSERT_NO_FATAL_FAILURE(wait_for_load());
        drawn.expect_one_language("management window: home, no host status yet");
        set_status(page().runtime_status, connected_host_status(true));
        drawn.expect_one_language("management window: home, launcher connected");
        set_status(page().runtime_status, connected_host_status(false));
        drawn.expect_one_language("management window: home, tray hidden");
        set_status(page().runtime_status,
                   Json{{"ulvoranRpcConnected", false}, {"verbRpcListenerReady", false}});
        drawn.expect_one_language("management window: home, launcher link down");
        ASSERT_NO_FATAL_FAILURE(open("/main/lan"));
        drawn.take();
        ASSERT_NO_FATAL_FAILURE(open("/main/home"));
        drawn.expect_one_language("management window: home again after the LAN page");
    }
}

TEST_F(OneLanguageManagement, TheHelpPageEveryDocumentAndCommand) {
    const std::vector<std::string> content = {"zzqq"};
    for (const UiLanguageCode language : kLanguages) {
        SCOPED_TRACE(language_name(language));
        start(language);
        test::DrawnTexts drawn;
        ASSERT_NO_FATAL_FAILURE(open("/main/docs"));
        ASSERT_NO_FATAL_FAILURE(wait_for_load());
        expect_one_language_with_commands(drawn, "help page: opened");

        // Every heading of the directory, jumped to.
        const std::vector<help::TocEntry> toc = page().help.toc;
        for (const help::TocEntry& entry : toc) {
            ASSERT_NO_FATAL_FAILURE(click("help-toc:" + entry.anchor));
            ASSERT_TRUE(wait_until([&] {
                return !page().help.pending_jump && !page().help.scroll_lock_until.has_value();
            }));
            expect_one_language_with_commands(drawn, "help page: at " + entry.anchor);
            if (entry.level == 1)
                save_picture("one-language-" + entry.anchor + "-" + language_name(language));
        }

        // Every command of the catalogue, the catalogue in view.
        ASSERT_NO_FATAL_FAILURE(click("help-toc:" + toc[12].anchor));
        ASSERT_TRUE(wait_until([&] { return !page().help.scroll_lock_until.has_value(); }));
        const CommandCatalog catalog = parse_command_catalog(embedded_command_catalog());
        ASSERT_TRUE(std::holds_alternative<std::vector<Json>>(catalog));
        for (const Json& entry : std::get<std::vector<Json>>(catalog)) {
            const std::string command = entry.value("command", std::string());
            with_page([&](ManagementPage& p, Context<ManagementPage>& cx) {
                p.help.active_command = command;
                cx.notify();
            });
            expect_one_language_with_commands(drawn, "help page: command " + command);
            if (command == "menu")
                save_picture(std::string("one-language-menu-command-") + language_name(language));
        }
        ASSERT_NO_FATAL_FAILURE(click("copy:command:winp:0:0"));
        expect_one_language_with_commands(drawn, "help page: an example copied");
        const std::vector<uikit::InspectedElement> shown = elements();
        const auto code = std::ranges::find_if(shown, [](const uikit::InspectedElement& e) {
            return e.id.find("help-copy:") != std::string::npos;
        });
        ASSERT_NE(code, shown.end()) << "no code block on the help page";
        click_at(code->bounds.center());
        draw();
        expect_one_language_with_commands(drawn, "help page: the code block copied");

        // The search without a match.
        with_page([](ManagementPage& p, Context<ManagementPage>& cx) {
            cx.app().update(p.command_search,
                            [](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                                widgets::set_input_text(input, "zzqq", icx);
                            });
        });
        expect_one_language_with_commands(drawn, "help page: no matching command", content);

        // Each state of the software information (the search field still holds its query).
        set_status(std::nullopt, Json(), true);
        expect_one_language_with_commands(drawn, "help page: software information loading",
                                          content);
        set_status(std::nullopt, Json());
        expect_one_language_with_commands(drawn, "help page: no software information", content);
        set_status(
            Json{{"stowLark", {{"fileVersion", "1.2.3"}, {"isDebugConfiguration", true}}},
                 {"ulvoran", {{"connected", true}, {"pluginVersion", 3}, {"ulvoranVersion", "5"}}}},
            Json());
        expect_one_language_with_commands(drawn, "help page: launcher connected", content);
        set_status(Json::object(), Json());
        expect_one_language_with_commands(drawn, "help page: launcher not connected", content);
        set_status(describe_runtime_status(host_.core), Json());
        expect_one_language_with_commands(drawn, "help page: the host's runtime status", content);
    }
}

TEST_F(OneLanguageManagement, ALiveSwitchShowsTheOtherLanguageOnTheNextDraw) {
    for (const UiLanguageCode language : kLanguages) {
        const UiLanguageCode other =
            language == UiLanguageCode::Chinese ? UiLanguageCode::English : UiLanguageCode::Chinese;
        SCOPED_TRACE(language_name(language));
        start(language);
        ASSERT_NO_FATAL_FAILURE(open("/main/docs"));
        ASSERT_NO_FATAL_FAILURE(wait_for_load());
        ASSERT_NO_FATAL_FAILURE(click("help-toc:" + page().help.toc.back().anchor));
        const std::size_t active =
            std::ranges::find(page().help.toc, page().help.active_anchor, &help::TocEntry::anchor) -
            page().help.toc.begin();
        test::DrawnTexts drawn;
        set_language(other);
        with_page([](ManagementPage&, Context<ManagementPage>& cx) { cx.notify(); });
        expect_one_language_with_commands(drawn, "help page after a live switch");
        // The directory keeps its place: the same entry of the other edition is active.
        EXPECT_EQ(page().help.toc.size(), 16U);
        EXPECT_EQ(
            std::ranges::find(page().help.toc, page().help.active_anchor, &help::TocEntry::anchor) -
                page().help.toc.begin(),
            active);
        ASSERT_NO_FATAL_FAILURE(open("/main/home"));
        drawn.expect_one_language("home page after a live switch");
    }
}

// The data page as the settings window embeds it.
class OneLanguageDataPage : public settings_test::SettingsWindowFixture {
protected:
    OneLanguageDataPage() {
        auto opened = open_store_connection(host_.core.layout->database);
        EXPECT_TRUE(opened.has_value());
        if (opened)
            host_.core.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
        auto state = host_.core.state->lock();
        state->data_location.default_root = host_.core.layout->root;
        state->data_location.documents_folder = host_.folder.path() / "Documents";
    }

    void open_data_page(UiLanguageCode language) {
        set_language(language);
        slot_.window.reset();
        app_.reset();
        app_.emplace();
        env_ = SettingsWindowEnvironment{core_settings_host(host_.core),
                                         management_settings_data_pages(host_.core)};
        const std::optional<std::string> error =
            open_or_focus_settings_window(slot_, *app_, env_, tokens_, false, "dataLocation");
        ASSERT_FALSE(error.has_value()) << *error;
        draw();
        ASSERT_NE(data_view(), nullptr);
        ASSERT_TRUE(wait_until([&] { return !page().loading; }));
        draw();
    }
    ManagementSettingsDataPage* data_view() {
        return dynamic_cast<ManagementSettingsDataPage*>(window().data_page.get());
    }
    const ManagementPage& page() { return app_->read(data_view()->page()); }
    template <class F>
    void with_page(F&& fn) {
        app_->update(data_view()->page(), std::forward<F>(fn));
        draw();
    }
    void wait_for_save() {
        ASSERT_TRUE(wait_until([&] { return !page().data.saving; }));
        draw();
    }
};

TEST_F(OneLanguageDataPage, EveryStateOfTheDataPage) {
    // The data-location messages of the core are one language by design (they are the
    // configuration's own texts): the refused folder shows this one in both UIs.
    const std::vector<std::string> fixed = {"数据文件夹必须是有效的绝对路径。"};
    for (const UiLanguageCode language : kLanguages) {
        SCOPED_TRACE(language_name(language));
        ASSERT_NO_FATAL_FAILURE(open_data_page(language));
        test::DrawnTexts drawn;
        with_page([](ManagementPage&, Context<ManagementPage>& cx) { cx.notify(); });
        drawn.expect_one_language("data page: opened");
        with_page([](ManagementPage& p, Context<ManagementPage>& cx) {
            p.data.confirm_reset = true;
            p.data.confirm_clear = ClearChoice::All;
            cx.notify();
        });
        drawn.expect_one_language("data page: restore and clear-all confirmations");
        with_page([](ManagementPage& p, Context<ManagementPage>& cx) {
            p.data.confirm_clear = ClearChoice::Unpinned;
            cx.notify();
        });
        drawn.expect_one_language("data page: clear-unpinned confirmation");
        with_page([](ManagementPage& p, Context<ManagementPage>& cx) {
            p.data.confirm_clear = ClearChoice::None;
            p.data.confirm_reset = false;
            p.pending_clear = Json{{"clearId", "c"},
                                   {"mode", "all"},
                                   {"itemCount", 12},
                                   {"delayMs", 5000},
                                   {"expiresAtUnixMs", 0}};
            cx.notify();
        });
        drawn.expect_one_language("data page: a pending clear");
        with_page([](ManagementPage& p, Context<ManagementPage>& cx) {
            p.pending_clear = Json();
            p.data.clear_outcome =
                ManagementDataState::ClearOutcome{clear_undone_text(Json{{"itemCount", 1}}), false};
            cx.notify();
        });
        drawn.expect_one_language("data page: one record back");
        with_page([this](ManagementPage& p, Context<ManagementPage>& cx) {
            p.data.clear_outcome =
                ManagementDataState::ClearOutcome{clear_undone_text(Json{{"itemCount", 3}}), false};
            p.data.saving = true;
            host_.core.data_move_progress->publish(DataMoveProgress{1 << 20, 4 << 20, 1, 5});
            cx.notify();
        });
        drawn.expect_one_language("data page: a data move in progress");
        with_page([this](ManagementPage& p, Context<ManagementPage>& cx) {
            p.data.saving = false;
            host_.core.data_move_progress->publish(std::nullopt);
            save_data_location(p, Json{{"dataFolder", "relative/dir"}}, cx);
        });
        ASSERT_NO_FATAL_FAILURE(wait_for_save());
        drawn.expect_one_language("data page: a refused folder", fixed);
        with_page([&](ManagementPage& p, Context<ManagementPage>& cx) {
            save_data_location(p, Json{{"dataFolder", (host_.folder.path() / "there").string()}},
                               cx);
        });
        ASSERT_NO_FATAL_FAILURE(wait_for_save());
        drawn.expect_one_language("data page: a move cancelled");

        // A live switch: the messages of earlier actions go, everything else follows.
        with_page([](ManagementPage& p, Context<ManagementPage>& cx) {
            p.data.clear_outcome =
                ManagementDataState::ClearOutcome{clear_undone_text(Json{{"itemCount", 2}}), false};
            cx.notify();
        });
        const UiLanguageCode other =
            language == UiLanguageCode::Chinese ? UiLanguageCode::English : UiLanguageCode::Chinese;
        set_language(other);
        with_page([](ManagementPage&, Context<ManagementPage>& cx) { cx.notify(); });
        // The page's own texts (the settings window around it follows the switch itself).
        std::vector<std::string> texts;
        for (const uikit::InspectedElement& e : elements()) {
            if (e.text && e.id.find("management-data-page") != std::string::npos)
                texts.push_back(*e.text);
        }
        EXPECT_FALSE(texts.empty());
        for (const std::string& found : test::texts_outside_language(texts, other))
            ADD_FAILURE() << "data page after a live switch shows " << found;
        drawn.take();
        EXPECT_FALSE(page().data.clear_outcome.has_value());
        EXPECT_FALSE(page().notice.has_value());
    }
}

}  // namespace
}  // namespace qm
