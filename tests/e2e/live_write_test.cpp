// The real program started live on a private X server writing stored items back as X11
// programs read them: a paste into a stock xterm, whose Shift+Insert inserts the PRIMARY
// selection, types the clip and not what was selected last; texts the program joins (several
// items, a link's title and address) come back with LF line breaks; a large PNG comes back as
// image/png unchanged; HTML comes back as the bytes that were copied.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_capture_fixture.h"

namespace qm {
namespace {

using test::Child;
using test::write_file;
using test::xclip_copy;

// What another program pastes from the selection for the target, or nothing when the owner
// refuses (as one that has just lost the selection does).
std::optional<std::string> try_paste_from(const std::string& selection, const std::string& target,
                                          std::string* error = nullptr) {
    Child xclip({"xclip", "-selection", selection, "-o", "-t", target});
    std::string out = xclip.finished_out();
    if (xclip.exit_code() != 0) {
        if (error != nullptr) {
            *error = xclip.err();
        }
        return std::nullopt;
    }
    return out;
}

// The same, where the owner must answer.
std::string paste_from(const std::string& selection, const std::string& target) {
    std::string error;
    std::optional<std::string> out = try_paste_from(selection, target, &error);
    EXPECT_TRUE(out.has_value()) << selection << " " << target << ": " << error;
    return out.value_or("");
}

class LiveWrite : public test::LiveCapture {
protected:
    // Another program (xclip, serving until someone takes the selection) selects the text.
    void select_in_other_program(const std::string& text) {
        const auto file = folder_ / ("selected-" + std::to_string(selections_++));
        write_file(file, text);
        selectors_.push_back(std::make_unique<test::BackgroundProgram>(
            std::vector<std::string>{"xclip", "-selection", "primary", "-quiet", "-i",
                                     file.string()},
            "/dev/null"));
        // While the selection changes hands, the owner that lost it refuses: keep asking.
        ASSERT_TRUE(
            test::poll_until([&] { return try_paste_from("primary", "UTF8_STRING") == text; }));
    }
    // The item captured from the copy that `copy` makes, once the history has it.
    Json capture(const std::function<void()>& copy) {
        const std::size_t before = items().size();
        copy();
        EXPECT_TRUE(wait_for_items(
            [&](const std::vector<Json>& rows) { return rows.size() == before + 1; }));
        return items().front();
    }

    int selections_ = 0;
    std::vector<std::unique_ptr<test::BackgroundProgram>> selectors_;
};

TEST_F(LiveWrite, APasteIntoAStockXtermTypesTheClipAndNotTheLeftoverSelection) {
    const auto typed = folder_ / "typed.txt";
    // No translations: Shift+Insert inserts PRIMARY, as in every stock xterm.
    test::XtermWitness xterm({.title = "qm-stock-xterm", .utf8 = true, .cat_into = typed});
    ASSERT_TRUE(xterm.ready()) << xterm.error();

    const std::string first =
        host_->ok("clip.items.addText", {{"text", "the clip ✓\n"}}).at("createdIds")[0];
    const std::string second =
        host_->ok("clip.items.addText", {{"text", "second\n"}}).at("createdIds")[0];

    select_in_other_program("leftover selection");
    host_->ok("clip.items.paste", {{"id", first}});
    EXPECT_TRUE(test::wait_for_file_content(typed, "the clip ✓\n")) << test::file_content(typed);
    // The selection stays the clip until another program selects something.
    EXPECT_EQ(paste_from("primary", "UTF8_STRING"), "the clip ✓\n");

    select_in_other_program("selected later");
    host_->ok("clip.items.paste", {{"id", second}});
    EXPECT_TRUE(test::wait_for_file_content(typed, "the clip ✓\nsecond\n"))
        << test::file_content(typed);

    // A copy that is not such a paste leaves the selection to the program that made it.
    select_in_other_program("mine");
    host_->ok("clip.items.copy", {{"ids", {first}}});
    EXPECT_EQ(paste_from("clipboard", "UTF8_STRING"), "the clip ✓\n");
    EXPECT_EQ(paste_from("primary", "UTF8_STRING"), "mine");
}

// Texts the program joins break their lines with LF as this desktop's programs do (a CR would
// show as ^M in vim and in a terminal); a stored text keeps its own line breaks.
TEST_F(LiveWrite, TextsTheProgramJoinsComeBackWithLineFeeds) {
    const std::string one = host_->ok("clip.items.addText", {{"text", "one"}}).at("createdIds")[0];
    const std::string kept =
        host_->ok("clip.items.addText", {{"text", "two\r\nkept"}}).at("createdIds")[0];
    host_->ok("clip.items.copy", {{"ids", {one, kept}}});
    EXPECT_EQ(paste_from("clipboard", "UTF8_STRING"), "one\ntwo\r\nkept");

    // A favorite link's "copy link and title" from the favorites menu.
    const std::string folder =
        host_->ok("favor.folder.create", {{"name", "Links"}}).at("id").get<std::string>();
    host_->ok("favor.link.add",
              {{"parentId", folder}, {"url", "https://docs.example/"}, {"title", "Docs"}});
    const auto post = [&](const std::string& path, const Json& body) {
        const test::RouteReply reply = host_->request("POST", path, dump_json_compact(body));
        EXPECT_EQ(reply.status, 200) << path << " " << reply.body;
        return reply.status == 200 ? reply.json() : Json::object();
    };
    const Json menu = post("/api/menu/sessions", {{"action", "favor"}});
    const std::string session = menu.value("sessionId", "");
    ASSERT_FALSE(session.empty()) << menu.dump();
    const auto node_route = [&](const Json& node, const std::string& what) {
        return "/api/menu/sessions/" + session + "/nodes/" + node.value("id", "") + "/" + what;
    };
    // The link, wherever in the menu's favorites folders it is.
    std::vector<Json> pending(menu["root"]["items"].begin(), menu["root"]["items"].end());
    Json link;
    for (std::size_t at = 0; at < pending.size() && link.is_null(); ++at) {
        const Json node = pending[at];
        if (node.value("role", "") == "favor-link") {
            link = node;
        } else if (node.value("hasChildren", false) && node.value("role", "") == "favor-folder") {
            const Json page = post(node_route(node, "children"), Json::object());
            for (const Json& child : page.value("items", Json::array()))
                pending.push_back(child);
        }
    }
    ASSERT_FALSE(link.is_null()) << dump_json_compact(Json(pending));
    const Json context = post(node_route(link, "context-menu"), Json::object());
    Json copy_title;
    for (const Json& item : context.value("items", Json::array()))
        if (item.value("role", "") == "favor-copy-link-title")
            copy_title = item;
    ASSERT_FALSE(copy_title.is_null()) << context.dump();
    post(node_route(copy_title, "invoke"), Json::object());
    EXPECT_TRUE(test::poll_until(
        [&] { return try_paste_from("clipboard", "UTF8_STRING") == "Docs\nhttps://docs.example/"; }))
        << try_paste_from("clipboard", "UTF8_STRING").value_or("(nothing)");
}

TEST_F(LiveWrite, ALargePngComesBackAsImagePngUnchanged) {
    const auto picture = folder_ / "large.png";
    Child make({"/usr/bin/python3", test::source_file(QM_LARGE_PNG), "4000", "3000", picture.string()});
    ASSERT_EQ(make.exit_code(), 0) << make.err();
    const std::string png = test::file_content(picture);
    ASSERT_GT(png.size(), 2u * 1024u * 1024u);

    const Json item = capture([&] { xclip_copy(picture, "image/png"); });
    ASSERT_EQ(item.value("kind", ""), "ImageClipItem") << item.dump();
    // Another program's copy in between, so that what is read next is the write-back's.
    copy_text("in between");
    ASSERT_TRUE(wait_for_items([](const std::vector<Json>& rows) {
        return !rows.empty() && rows.front().value("displayText", "") == "in between";
    }));

    host_->ok("clip.items.copy", {{"ids", {item.at("id")}}});
    const std::string targets = paste_from("clipboard", "TARGETS");
    EXPECT_NE(targets.find("image/png"), std::string::npos) << targets;
    EXPECT_EQ(targets.find("CF_DIB"), std::string::npos) << targets;
    EXPECT_NE(targets.find("text/uri-list"), std::string::npos) << targets;
    const std::string pasted = paste_from("clipboard", "image/png");
    EXPECT_EQ(pasted.size(), png.size());
    EXPECT_TRUE(pasted == png) << "the pasted PNG differs from the one copied";
}

TEST_F(LiveWrite, HtmlComesBackAsTheCopiedBytesBesideEveryPlainTextTarget) {
    const std::string html = "<meta charset=\"utf-8\"><p>Hello <b>bold</b> world</p>";
    const std::string text = "Hello bold world";
    std::unique_ptr<Child> owner;
    const Json item = capture([&] { owner = offer({{"text/html", html}, {"UTF8_STRING", text}}); });
    ASSERT_EQ(item.value("kind", ""), "HtmlClipItem") << item.dump();
    copy_text("in between");
    ASSERT_TRUE(wait_for_items([](const std::vector<Json>& rows) {
        return !rows.empty() && rows.front().value("displayText", "") == "in between";
    }));

    host_->ok("clip.items.copy", {{"ids", {item.at("id")}}});
    EXPECT_EQ(paste_from("clipboard", "text/html"), html);
    for (const std::string target :
         {"UTF8_STRING", "text/plain", "text/plain;charset=utf-8", "STRING"}) {
        EXPECT_EQ(paste_from("clipboard", target), text) << target;
    }
}

}  // namespace
}  // namespace qm
