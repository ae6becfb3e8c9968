// The super menu's sessions over the loopback API of the real program, started headless and
// driven with curl: a text menu that lists a stored text action, a file menu opened on a folder
// of the caller's, its children, a file's context menu and one of its entries invoked, the
// bookmarks menu without a browser, and a closed session that every later request misses; then
// sessions never closed end, the least recently used first; then every way into the super menu (the
// menu verbs, the host command, a session opened over the API) shows it on the host, and the
// drawing client's report route closes it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/menu/sessions/menu_session_registry.h"
#include "core/util/json.h"
#include "tests/e2e/program_process.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using Reply = test::RouteReply;

class MenuHost : public test::ProgramHost {
public:
    explicit MenuHost(std::filesystem::path data_root)
        : ProgramHost(std::move(data_root), {"--headless"}) {}

    Json open(const Json& body) {
        const Reply reply = request("POST", "/api/menu/sessions", dump_json_compact(body));
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.json();
    }
    Reply node(const std::string& session, const std::string& node, const std::string& what) {
        return request("POST", "/api/menu/sessions/" + session + "/nodes/" + node + "/" + what,
                       "{}");
    }
};

// The item of a page whose key holds the value; null when there is none.
Json item_with(const Json& items, const std::string& key, const Json& value) {
    for (const Json& item : items) {
        if (item.value(key, Json()) == value) {
            return item;
        }
    }
    ADD_FAILURE() << "no item with " << key << " " << value.dump() << " in " << items.dump();
    return Json();
}

TEST(HeadlessMenu, SessionsServeTheMenusTheirFoldersAndContextMenusUntilClosed) {
    test::TempFolder folder;
    const std::filesystem::path files = folder / "files";
    std::filesystem::create_directories(files / "sub");
    std::ofstream(files / "note.txt") << "n";
    MenuHost host(folder / "data");
    ASSERT_TRUE(host.ready());

    // A stored text action is an entry of the text menu.
    host.ok("textAction.item.upsert",
            {{"Type", "Send"}, {"Title", "Sign"}, {"Data", {{"Text", "-- me"}}}});
    const Json text = host.open({{"action", "TEXT"}});
    EXPECT_EQ(text.value("action", ""), "text");
    EXPECT_EQ(item_with(text["root"]["items"], "title", "Sign").value("role", ""), "text");

    // The file menu opened with the caller's folder: the folder is an entry whose children are
    // what the folder holds, and a file's context menu copies its path.
    const Json file = host.open({{"action", "file"}, {"files", files.string()}});
    const std::string session = file.value("sessionId", "");
    ASSERT_EQ(session.size(), 32u) << file.dump();
    const Json entry = item_with(file["root"]["items"], "payload", Json{{"path", files.string()}});
    ASSERT_TRUE(entry.value("hasChildren", false)) << entry.dump();
    const Reply children = host.node(session, entry.value("id", ""), "children");
    ASSERT_EQ(children.status, 200) << children.body;
    const Json page = children.json();
    EXPECT_EQ(page.value("state", ""), "Ready");
    std::set<std::string> titles;
    for (const Json& item : page["items"]) {
        titles.insert(item.value("title", ""));
    }
    EXPECT_EQ(titles, (std::set<std::string>{"sub", "note.txt"}));
    const std::string note = item_with(page["items"], "title", "note.txt").value("id", "");
    const Reply context = host.node(session, note, "context-menu");
    ASSERT_EQ(context.status, 200) << context.body;
    const Json copy_path = item_with(context.json()["items"], "role", "file-copy-path");
    EXPECT_EQ(copy_path["payload"].value("path", ""), (files / "note.txt").string());
    const Reply invoked = host.node(session, copy_path.value("id", ""), "invoke");
    EXPECT_EQ(invoked.status, 200) << invoked.body;
    EXPECT_EQ(invoked.body,
              R"({"closeMenu":true,"refresh":"None","patchedItem":null,"message":""})");

    // Without a browser there is no bookmark tree: the menu says so.
    const Json bookmarks = host.open({{"action", "bookmarks"}});
    EXPECT_EQ(bookmarks["root"].value("state", ""), "Error");
    EXPECT_FALSE(bookmarks.value("message", "").empty());

    // Closed: the session is gone for every later request; closing again is still 204.
    EXPECT_EQ(host.request("DELETE", "/api/menu/sessions/" + session, "").status, 204);
    const Reply after = host.node(session, entry.value("id", ""), "children");
    EXPECT_EQ(after.status, 404);
    EXPECT_EQ(after.body, R"({"message":"Session not found"})");
    EXPECT_EQ(host.request("DELETE", "/api/menu/sessions/" + session, "").status, 204);
}

// One way into the super menu: a request that opens it.
struct MenuWay {
    const char* name;
    const char* path;
    Json body;
    // What the menu opened for (the host's "action").
    const char* action;
};

// A client that opens sessions and never closes them: past the limit the least recently used
// ends ("Session not found"), while one the client keeps using stays.
TEST(HeadlessMenu, SessionsNeverClosedEndLeastRecentlyUsedFirst) {
    test::TempFolder folder;
    MenuHost host(folder / "data");
    ASSERT_TRUE(host.ready());
    const std::string first = host.open({{"action", "text"}})["sessionId"];
    const std::string kept = host.open({{"action", "text"}})["sessionId"];
    for (std::size_t i = 0; i < kMenuSessionLimit + 8; ++i) {
        ASSERT_FALSE(host.open({{"action", "text"}})["sessionId"].get<std::string>().empty());
        if (i % 16 == 0) {
            ASSERT_EQ(host.node(kept, "root", "children").status, 200) << i;
        }
    }
    const Reply ended = host.node(first, "root", "children");
    EXPECT_EQ(ended.status, 404);
    EXPECT_EQ(ended.json(), (Json{{"message", "Session not found"}}));
    EXPECT_EQ(host.node(kept, "root", "children").status, 200);
}

// A page on another port of the loopback may not embed a window's or a file's picture: the
// browser marks its fetch same-site and names the page in Referer.
TEST(HeadlessMenu, PictureRoutesRefuseAnotherPagesFetch) {
    test::TempFolder folder;
    MenuHost host(folder / "data");
    ASSERT_TRUE(host.ready());
    for (const std::string path :
         {"/api/menu/window-thumbnail?hwnd=1", "/api/clip/file-icon?path=/usr/bin/env",
          "/api/icons/fa-vector?spec=fa:Solid_Wrench"}) {
        for (const std::string header :
             {"Sec-Fetch-Site: same-site", "Referer: http://127.0.0.1:8000/page.html"}) {
            const std::string out =
                test::curl({"-H", header, host.url(path), "-w", "\n%{http_code}"});
            EXPECT_EQ(out.substr(out.rfind('\n') + 1), "403") << path << " " << header;
        }
    }
    // The program's own clients still get the icon.
    EXPECT_EQ(host.request("GET", "/api/icons/fa-vector?spec=fa:Solid_Wrench").status, 200);
}

TEST(HeadlessMenu, EveryWayInShowsTheSuperMenuAndTheReportRouteClosesIt) {
    test::TempFolder folder;
    MenuHost host(folder / "data");
    ASSERT_TRUE(host.ready());
    const auto report = [&](const std::string& body) {
        const Reply reply = host.request("POST", "/api/clip/super-menu", body);
        EXPECT_EQ(reply.status, 200) << body << ": " << reply.body;
        return reply.body;
    };
    const std::string inactive = R"({"ok":false,"reason":"session-inactive"})";
    const std::string unknown = R"({"ok":false,"reason":"unknown-action"})";

    // No menu is open: closing it is refused, a pointer report is taken all the same, and what
    // is no action report is unknown.
    EXPECT_EQ(report(R"({"action":"dismiss"})"), inactive);
    EXPECT_EQ(report(R"({"action":"idle"})"), inactive);
    EXPECT_EQ(report(R"({"action":"contentPointer"})"), R"({"ok":true})");
    for (const char* body :
         {R"({"action":"close"})", R"({"action":3})", R"({})", R"([])", R"("dismiss")"}) {
        EXPECT_EQ(report(body), unknown) << body;
    }

    const MenuWay ways[] = {
        {"the menu verb", "/api/host/verb", Json{{"line", "menu"}}, "window"},
        {"the file menu verb", "/api/host/verb", Json{{"line", "menu file"}}, "file"},
        {"the clipboard menu verb", "/api/host/verb", Json{{"line", "menu CLIPBOARD"}},
         "clipboard"},
        {"the host command", "/api/clip/chrome",
         Json{{"kind", "mainHostCommand"}, {"command", "openMenu"}}, "super"},
        {"the host command for the text menu", "/api/clip/chrome",
         Json{{"kind", "mainHostCommand"}, {"command", "openMenu"}, {"menu", "text"}}, "text"},
        {"a session over the API", "/api/menu/sessions", Json{{"action", "favor"}}, "favor"},
    };
    bool dismiss = true;
    for (const MenuWay& way : ways) {
        SCOPED_TRACE(way.name);
        const Reply opened = host.request("POST", way.path, dump_json_compact(way.body));
        ASSERT_EQ(opened.status, 200) << opened.body;
        const Json reply = opened.json();
        EXPECT_NE(reply.value("ok", true), false) << opened.body;
        if (reply.contains("action")) {
            EXPECT_EQ(reply["action"], way.action) << opened.body;
        }
        // The menu shows: a pointer report keeps it, and the first close report ends it.
        EXPECT_EQ(report(R"({"action":"contentPointer"})"), R"({"ok":true})");
        const std::string closing = dismiss ? "dismiss" : "idle";
        EXPECT_EQ(report(R"({"action":")" + closing + R"("})"),
                  R"({"ok":true,"visible":false,"action":")" + closing + R"("})");
        EXPECT_EQ(report(R"({"action":")" + closing + R"("})"), inactive);
        dismiss = !dismiss;
    }
}

}  // namespace
}  // namespace qm
