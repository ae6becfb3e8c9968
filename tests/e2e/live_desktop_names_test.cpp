// The names of this desktop's programs, from the live program on the private X server: a
// favorites-menu rule for a browser by its Debian name and an address text shows its folder in
// the super menu over a window of that browser, with the address the launcher (our stand-in,
// tests/support/launcher_peer.py) says the browser shows; a window of a program that is no
// browser never passes an address rule. The browsers are copies of a stock X program (xlogo)
// under the names Debian's browsers' executables have, since the program knows a window's
// process by the executable of the X client that made it.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"
#include "tests/e2e/program_process.h"

namespace qm::test {
namespace {

constexpr const char* kPeerScript = "tests/support/launcher_peer.py";
constexpr std::string_view kListening = "Launcher link listening on ";

class LiveDesktopNames : public LiveWindow {
protected:
    // A folder at the top level holding one text favorite; the folder's id.
    static std::string folder_with(ProgramHost& host, const std::string& title,
                                   const std::string& text) {
        const std::string id = host.ok("favor.folder.create", {{"title", title}}).at("id");
        host.ok("favor.textItems.add", {{"parentId", id}, {"text", text}});
        return id;
    }

    static Json rule(const std::string& processes, const std::string& address,
                     const std::string& folder) {
        return {{"ProcNames", processes}, {"ClassNamePattern", ""}, {"TitlePattern", ""},
                {"UrlPattern", address},  {"MatchExpression", ""},  {"FavoriteId", 0},
                {"FavoriteId1", folder},  {"AlwaysExpand", false},  {"IsEnable", true}};
    }

    // Starts the program in the background with its launcher link; the link's socket path.
    void start_with_the_launcher_link(std::string& socket) {
        program_env_["STOWLARK_VEYRO_VERB_PIPE"] = "1";
        Json last;
        ASSERT_TRUE(start_in_background(last));
        ASSERT_TRUE(host_->process().wait_for_err(std::string(kListening))) << program_state();
        const std::string err = host_->process().err();
        const std::size_t from = err.find(kListening) + kListening.size();
        socket = err.substr(from, err.find('\n', from) - from);
    }

    // A copy of xlogo named `name` under the test's folder, started; its window once mapped.
    std::uint64_t start_program_named(const std::string& name) {
        const std::filesystem::path copy = folder_.path() / "bin" / name;
        std::filesystem::create_directories(copy.parent_path());
        std::filesystem::copy_file("/usr/bin/xlogo", copy,
                                   std::filesystem::copy_options::overwrite_existing);
        programs_.push_back(std::make_unique<Child>(
            std::vector<std::string>{copy.string(), "-name", name, "-title", name + " window"}));
        std::uint64_t window = 0;
        EXPECT_TRUE(poll_until([&] {
            window = std::strtoull(
                output_of("xdotool search --onlyvisible --name '^" + name + " window$' | head -1")
                    .c_str(),
                nullptr, 10);
            return window != 0;
        })) << name << " shows no window";
        return window;
    }

    // The titles of the super menu's root opened over `window`; the session is closed again.
    std::vector<std::string> menu_titles_over(std::uint64_t window) {
        const RouteReply opened = host_->request(
            "POST", "/api/menu/sessions",
            Json{{"action", "super"}, {"targetWindowHandle", window}}.dump());
        EXPECT_EQ(opened.status, 200) << opened.body;
        std::vector<std::string> titles;
        if (opened.status != 200) {
            return titles;
        }
        const Json menu = opened.json();
        for (const Json& item : menu["root"]["items"]) {
            titles.push_back(item.value("title", ""));
        }
        host_->request("DELETE", "/api/menu/sessions/" + menu.value("sessionId", ""), "");
        return titles;
    }

    static bool holds(const std::vector<std::string>& titles, const std::string& title) {
        return std::find(titles.begin(), titles.end(), title) != titles.end();
    }

    std::vector<std::unique_ptr<Child>> programs_;
};

// Rules for "firefox,firefox-esr" and for "chromium" with an address text, and one for xlogo
// with the same text: over the firefox-esr and chromium windows the super menu shows the folder
// of their rule (the launcher says the browser shows an address holding both texts); over xlogo,
// which is no browser, the address rule never passes, and the default folder shows.
TEST_F(LiveDesktopNames, AnAddressRuleForDebiansBrowsersShowsItsFolderOverTheirWindows) {
    std::string main_folder;
    std::string docs_folder;
    std::string wiki_folder;
    {
        // The favorites are made first, so that the rules can name their folders.
        ProgramHost maker(folder_.path() / "data", {"--headless"}, {});
        ASSERT_TRUE(maker.ready());
        main_folder = folder_with(maker, "Main", "main fav");
        docs_folder = folder_with(maker, "Docs", "docs fav");
        wiki_folder = folder_with(maker, "Wiki", "wiki fav");
        maker.process().send_signal(SIGTERM);
        ASSERT_TRUE(maker.process().exit_status(kExitBound)) << "no exit after SIGTERM";
    }
    const Json rules = {
        {"DefaultFavorite", 0},
        {"DefaultFavorite1", main_folder},
        {"ConfigItems",
         {rule("firefox,firefox-esr", "docs.example", docs_folder),
          rule("chromium", "wiki.example", wiki_folder), rule("xlogo", "docs.example", docs_folder)}}};
    write_test_file(folder_.path() / "data" / "Configs" / "user_favorMenu.json", rules.dump());

    std::string socket;
    ASSERT_NO_FATAL_FAILURE(start_with_the_launcher_link(socket));

    const std::filesystem::path script = folder_.path() / "launcher.json";
    write_test_file(script,
                    Json{{"answers",
                          {{"ulvoran.getCurrentBrowserTab",
                            {{"result",
                              {{"url", "https://docs.example/page?from=wiki.example"},
                               {"title", "Docs"}}}}}}}}
                        .dump());
    Child launcher({"/usr/bin/python3", source_file(kPeerScript), "--socket", socket, "--script",
                    script.string()});
    ASSERT_TRUE(launcher.wait_for_out(R"({"event":"connected"})")) << launcher.err();

    struct Case {
        std::string program;
        std::string shown;
        std::string hidden;
    };
    const std::vector<Case> cases = {
        {"firefox-esr", "docs fav", "main fav"},
        {"chromium", "wiki fav", "main fav"},
        {"xlogo", "main fav", "docs fav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const std::uint64_t window = start_program_named(c.program);
        ASSERT_NE(window, 0u);
        std::vector<std::string> titles;
        // The launcher is asked only once the program has picked it (after its ping was
        // answered): until then a browser's menu shows the default folder.
        EXPECT_TRUE(poll_until([&] {
            titles = menu_titles_over(window);
            return holds(titles, c.shown);
        })) << dump_json_compact(Json(titles)) << "\n"
            << launcher.out();
        EXPECT_FALSE(holds(titles, c.hidden)) << dump_json_compact(Json(titles));
    }
}

// The lines the launcher and the hotkeys send to show and hide the windows are answered true by
// the live program; a verb nobody handles is answered false.
TEST_F(LiveDesktopNames, TheLaunchersWindowLinesAnswerTrueAndAnUnknownVerbFalse) {
    std::string socket;
    ASSERT_NO_FATAL_FAILURE(start_with_the_launcher_link(socket));

    const struct {
        const char* line;
        bool ran;
    } cases[] = {
        {"clip show", true},          {"clip hide", true},      {"clip toggle", true},
        {"favor show_or_hide", true}, {"setting global", true}, {"bogusverb xyz", false},
    };
    Json requests = Json::array();
    int id = 0;
    for (const auto& c : cases) {
        requests.push_back({{"id", ++id},
                            {"method", "stowlark.runVerb"},
                            {"payload", {{"Line", c.line}}}});
    }
    const std::filesystem::path script = folder_.path() / "launcher.json";
    write_test_file(script, Json{{"requests", requests}}.dump());
    Child launcher({"/usr/bin/python3", source_file(kPeerScript), "--socket", socket, "--script",
                    script.string()});
    ASSERT_TRUE(launcher.wait_for_out(R"({"event":"connected"})")) << launcher.err();
    id = 0;
    for (const auto& c : cases) {
        const std::string answer = R"("Type":"response","Id":)" + std::to_string(++id) +
                                   R"(,"Payload":)" + (c.ran ? "true" : "false") + "}";
        EXPECT_TRUE(launcher.wait_for_out(answer)) << c.line << "\n" << launcher.out();
    }
}

}  // namespace
}  // namespace qm::test
