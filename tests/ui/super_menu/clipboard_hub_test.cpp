// The clipboard hub: the rules over one row (open target, pin, typing, the offered buttons, the
// label), the executor over recording host operations, and the hub through the real view over the
// super menu's host with history items in its store: the list load, selection and preview,
// the actions and their ends.

#include "ui/super_menu/clipboard_hub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "core/history/service/history_item_removal.h"
#include "core/host/host_handle.h"
#include "core/menu/super_menu_state_record.h"
#include "core/model/tables/clip_table.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/super_menu/clipboard_hub_test_host.h"
#include "ui/super_menu/clipboard_hub_actions.h"
#include "ui/super_menu/clipboard_preview.h"

namespace qm {
namespace {

using test::ClipboardHubHost;
using test::hub_clip;
using test::hub_text_clip;

Json text_row(std::string display) {
    return Json{{"id", "r"}, {"kind", "TextClipItem"}, {"displayText", std::move(display)}};
}

Json file_row(Json paths, Json count, std::string kind = "FileClipItem") {
    return Json{{"id", "f"},
                {"kind", std::move(kind)},
                {"filePaths", std::move(paths)},
                {"fileCount", std::move(count)}};
}

// The ids of every stored history item.
std::vector<std::string> stored_ids(const HostCore& host) {
    std::vector<std::string> ids;
    auto records = select_all_clip_items(*host.store->lock());
    EXPECT_TRUE(records.has_value());
    for (const ClipRecord& record : records.value_or(std::vector<ClipRecord>{})) {
        ids.push_back(record.id);
    }
    return ids;
}

OpenTarget path_target(std::string path) {
    return OpenTarget{OpenTargetKind::LocalPath, std::move(path)};
}
OpenTarget url_target(std::string url) {
    return OpenTarget{OpenTargetKind::Url, std::move(url)};
}

TEST(ClipItemOpenTarget, ReadsPathsAndLinks) {
    struct Case {
        Json item;
        OpenTarget expected;
    };
    const Case cases[] = {
        // File and image items: the first stored path, exactly as stored.
        {file_row(Json::array({" C:\\a b.txt ", "D:\\x"}), 2), path_target(" C:\\a b.txt ")},
        {file_row(Json::array({"   "}), 1), OpenTarget{}},
        {file_row(Json::array({7}), 1), OpenTarget{}},
        {file_row(Json::array(), 0, "ImageClipItem"), OpenTarget{}},
        {file_row(Json::array({"/img/a.png"}), 1, "ImageClipItem"), path_target("/img/a.png")},
        // A drive path with forward slashes and a final full stop.
        {text_row("  C:/Users/me/notes.txt."), path_target("C:\\Users\\me\\notes.txt")},
        {text_row("\\\\server\\share\\x);"), path_target("\\\\server\\share\\x")},
        {text_row("~/docs/a.md"), path_target("~\\docs\\a.md")},
        // A drive path keeps a trailing colon; a link does not.
        {text_row("C:\\dir:"), path_target("C:\\dir:")},
        {text_row("C:"), OpenTarget{}},
        // Two lines: searched for a link instead.
        {text_row("C:\\x\\y\nsee www.example.com"), url_target("https://www.example.com")},
        {text_row("C:\\x\\y\nno link"), OpenTarget{}},
        // A link followed by a closing parenthesis and a full stop.
        {text_row("read (https://example.com/a?b=1)."), url_target("https://example.com/a?b=1")},
        // Upper-case WWW without a scheme keeps its letters.
        {text_row("Go to WWW.Example.COM/Path now"), url_target("https://WWW.Example.COM/Path")},
        {text_row("x HTTP://A.b/c\"d"), url_target("HTTP://A.b/c")},
        {text_row("link: http://"), OpenTarget{}},
        {text_row("link: http:///"), OpenTarget{}},
        {text_row("plain words"), OpenTarget{}},
        // The first non-blank of displayText, summary, title.
        {Json{{"kind", "TextClipItem"},
              {"displayText", " "},
              {"summary", 5},
              {"title", "https://t.example"}},
         url_target("https://t.example")},
        {Json{{"kind", "TextClipItem"}}, OpenTarget{}},
        {Json("not an object"), OpenTarget{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.dump());
        const OpenTarget target = clip_item_open_target(c.item);
        EXPECT_EQ(target.kind, c.expected.kind);
        EXPECT_EQ(target.value, c.expected.value);
    }
}

TEST(ClipboardHubOffers, PinTypingAndOpenByRow) {
    const test::ScopedProcessLanguage language(UiLanguageCode::English);
    struct Case {
        std::string name;
        Json item;
        bool provider;
        std::vector<std::string> keys;
    };
    const std::vector<std::string> base = {"paste", "copy", "delete"};
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> keys = base;
        keys.insert(keys.end(), more.begin(), more.end());
        return keys;
    };
    const Case cases[] = {
        {"image with a tool", file_row(Json::array({"/i/a.png"}), 1, "ImageClipItem"), true,
         with({"pin", "open"})},
        {"image without a tool", file_row(Json::array(), 0, "ImageClipItem"), false, base},
        {"one PNG file, upper case", file_row(Json::array({"C:\\p\\SHOT.PNG"}), 1), true,
         with({"pin", "open"})},
        {"two files", file_row(Json::array({"C:\\p\\a.png", "C:\\p\\b.png"}), 2), true,
         with({"open"})},
        {"a name that is only a dot and png", file_row(Json::array({"C:\\p\\.png"}), 1), true,
         with({"open"})},
        {"file count as a float", file_row(Json::array({"C:\\p\\a.ico"}), 1.0), true,
         with({"open"})},
        {"one text file", file_row(Json::array({"C:\\p\\a.txt"}), 1), true, with({"open"})},
        {"text", text_row("hello"), true, with({"simulate"})},
        {"text with a link", text_row("see https://a.example"), false, with({"simulate", "open"})},
        {"an ellipsis", text_row(" \u2026 "), true, base},
        {"blank text", text_row("  "), true, base},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> provider =
            c.provider ? std::optional<std::string>("snipaste") : std::nullopt;
        std::vector<std::string> keys;
        for (const ClipboardHubAction& action : offered_clipboard_hub_actions(&c.item, provider)) {
            keys.emplace_back(action.key);
        }
        EXPECT_EQ(keys, c.keys);
    }
    // Nothing selected: the first three only, with their labels.
    EXPECT_EQ(offered_clipboard_hub_actions(nullptr, "pixpin"),
              (std::vector<ClipboardHubAction>{
                  {"paste", "Paste"}, {"copy", "Copy"}, {"delete", "Delete"}}));
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const Json image = file_row(Json::array({"/a.png"}), 1, "ImageClipItem");
    const auto labels = offered_clipboard_hub_actions(&image, "pixpin");
    ASSERT_EQ(labels.size(), 5u);
    EXPECT_EQ(labels[3], (ClipboardHubAction{"pin", "贴图"}));
    EXPECT_EQ(labels[4], (ClipboardHubAction{"open", "打开"}));
}

TEST(ClipboardHubRows, LabelIsNumberedAndCutAt120Scalars) {
    std::string long_text;
    for (int i = 0; i < 130; ++i) {
        long_text += "字";
    }
    const std::string label = clipboard_hub_row_label(2, text_row(long_text));
    std::string expected = "3  ";
    for (int i = 0; i < 120; ++i) {
        expected += "字";
    }
    EXPECT_EQ(label, expected);
    // The first label that is a string, blank or not.
    EXPECT_EQ(clipboard_hub_row_label(0, Json{{"displayText", " "}, {"title", "t"}}), "1   ");
    EXPECT_EQ(clipboard_hub_row_label(9, Json{{"displayText", 1}, {"summary", "s"}}), "10  s");
    EXPECT_EQ(clipboard_hub_row_label(0, Json::object()), "1  ");
    // A messenger's words for a picture and a file, in the UI language; a text's as it is.
    const Json messenger{{"kind", "QQRichTextItem"}, {"displayText", "hi[图片][文件]"}};
    const Json text{{"kind", "TextClipItem"}, {"displayText", "hi[图片]"}};
    {
        const test::ScopedProcessLanguage english(UiLanguageCode::English);
        EXPECT_EQ(clipboard_hub_row_label(0, messenger), "1  hi[Image][File]");
        EXPECT_EQ(clipboard_hub_row_label(0, text), "1  hi[图片]");
    }
    {
        const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
        EXPECT_EQ(clipboard_hub_row_label(0, messenger), "1  hi[图片][文件]");
    }
}

// ----- The executor over recording host operations

struct RecordedCall {
    std::string method;
    Json params;
    bool operator==(const RecordedCall&) const = default;
};

// Host operations that record each call with what it was given and answer {"ok": true}.
class RecordingHubHost final : public SuperMenuHostOperations {
public:
    SuperMenuHostReply copy_items(const std::vector<std::string>& ids) const override {
        return record("copy_items", Json{{"ids", ids}});
    }
    SuperMenuHostReply pin_items(const std::vector<std::string>& ids,
                                 const std::string& provider) const override {
        return record("pin_items", Json{{"ids", ids}, {"provider", provider}});
    }
    SuperMenuHostReply open_uri(const std::string& uri) const override {
        return record("open_uri", Json{{"uri", uri}});
    }
    SuperMenuHostReply open_path(const std::string& path) const override {
        return record("open_path", Json{{"path", path}});
    }
    SuperMenuHostReply open_item_path(const std::string& id,
                                      const std::string& path) const override {
        return record("open_item_path", Json{{"id", id}, {"path", path}});
    }
    SuperMenuHostReply pin_tool_status() const override {
        return record("pin_tool_status", Json::object());
    }

    std::vector<RecordedCall> calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }
    void clear() {
        const std::lock_guard lock(mutex_);
        calls_.clear();
    }

private:
    SuperMenuHostReply record(std::string name, Json params) const {
        const std::lock_guard lock(mutex_);
        calls_.push_back({std::move(name), std::move(params)});
        return Json{{"ok", true}};
    }

    mutable std::mutex mutex_;
    mutable std::vector<RecordedCall> calls_;
};

class ClipboardHubExecutor : public ::testing::Test {
protected:
    ClipboardHubExecutor() {
        job.session = SuperMenuSessionRef{"s1", test::kMenuGeneration};
        job.host = core_super_menu_window_host(t.host);
        job.request = t.menu_session();
        job.item_id = "c1";
        job.item = text_row("hello");
        job.operations = recorder;
    }

    std::vector<RecordedCall> calls() const { return recorder->calls(); }

    std::shared_ptr<RecordingHubHost> recorder = std::make_shared<RecordingHubHost>();
    test::SuperMenuTestHost t;
    ClipboardHubActionJob job;
};

TEST_F(ClipboardHubExecutor, EachActionCallsItsOperation) {
    const test::ScopedProcessLanguage language(UiLanguageCode::English);
    t.insert_clip(hub_text_clip("c1", "hello", 1));
    ClipRecord file = hub_clip("f1", ClipKind::FileClipItem, 2);
    file.file_paths = {"/tmp/a.txt"};
    t.insert_clip(file);
    struct Case {
        std::string action;
        std::optional<std::string> provider;
        std::string item_id;
        Json item;
        OpenTarget target;
        std::vector<RecordedCall> expected;
    };
    const Case cases[] = {
        {"pin",
         std::nullopt,
         "c1",
         text_row("x"),
         {},
         {{"pin_items", Json{{"ids", {"c1"}}, {"provider", "snipaste"}}}}},
        {"pin",
         "pixpin",
         "c1",
         text_row("x"),
         {},
         {{"pin_items", Json{{"ids", {"c1"}}, {"provider", "pixpin"}}}}},
        {"copy", std::nullopt, "c1", text_row("x"), {}, {{"copy_items", Json{{"ids", {"c1"}}}}}},
        {"open",
         std::nullopt,
         "c1",
         text_row("x"),
         url_target("https://a.example"),
         {{"open_uri", Json{{"uri", "https://a.example"}}}}},
        {"open", std::nullopt, "c1", text_row("x"), {}, {{"open_uri", Json{{"uri", ""}}}}},
        // A path of a file item goes with the item; of any other item, alone.
        {"open",
         std::nullopt,
         "f1",
         file_row(Json::array({"/tmp/a.txt"}), 1),
         path_target("/tmp/a.txt"),
         {{"open_item_path", Json{{"id", "f1"}, {"path", "/tmp/a.txt"}}}}},
        {"open",
         std::nullopt,
         "c1",
         text_row("x"),
         path_target("C:\\a.txt"),
         {{"open_path", Json{{"path", "C:\\a.txt"}}}}},
        {"Pin", std::nullopt, "c1", text_row("x"), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action + " " + c.item_id);
        recorder->clear();
        job.action = c.action;
        job.provider = c.provider;
        job.item_id = c.item_id;
        job.item = c.item;
        job.open_target = c.target;
        const auto outcome = run_clipboard_hub_action(job);
        EXPECT_EQ(calls(), c.expected);
        if (c.action == "Pin") {
            ASSERT_FALSE(outcome.has_value());
            EXPECT_EQ(outcome.error(), "Action unavailable");
        } else {
            EXPECT_EQ(outcome, (Expected<Json, std::string>(Json{{"ok", true}})));
        }
    }
}

TEST_F(ClipboardHubExecutor, EndedSessionRunsNothing) {
    t.insert_clip(hub_text_clip("c1", "hello", 1));
    for (const std::string action : {"copy", "paste", "delete", "open"}) {
        SCOPED_TRACE(action);
        job.action = action;
        job.paste_target = t.menu_session();
        job.session.generation = test::kMenuGeneration + 1;  // the host shows another one
        const auto outcome = run_clipboard_hub_action(job);
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error(), "Session not found");
        job.session.generation = test::kMenuGeneration;
    }
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(stored_ids(t.host), std::vector<std::string>{"c1"});
    EXPECT_TRUE(t.desktop.sent_input().empty());
}

// The menu closes while the item's detail is read: the open is refused and nothing opens.
TEST_F(ClipboardHubExecutor, OpenStopsWhenTheSessionEndsDuringTheDetail) {
    t.insert_clip(hub_text_clip("c1", "hello", 1));
    job.action = "open";
    job.open_target = url_target("https://a.example");
    // How many session lookups the first check makes, then end the menu after them.
    std::atomic<int> lookups = 0;
    t.sessions->on_source_lookup = [&] { ++lookups; };
    job.action = "unknown";
    (void)run_clipboard_hub_action(job);
    const int first_check = lookups.load();
    ASSERT_GT(first_check, 0);
    lookups = 0;
    t.sessions->on_source_lookup = [&] {
        if (++lookups == first_check) {
            // The last lookup of the first check: the detail is read next.
            t.sessions->on_source_lookup = [&] { t.hide_menu(); };
        }
    };
    job.action = "open";
    const auto outcome = run_clipboard_hub_action(job);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), "Session not found");
    EXPECT_TRUE(calls().empty());
}

// ----- Through the view

class ClipboardHubView : public ::testing::Test {
protected:
    ClipboardHubView() : language(UiLanguageCode::English) {}

    // `count` text items "c0".. with "c0" the oldest.
    void add_texts(int count) {
        for (int i = 0; i < count; ++i) {
            hub.t.insert_clip(
                hub_text_clip("c" + std::to_string(i), "text " + std::to_string(i), i));
        }
    }
    std::vector<std::string> listed_ids() {
        std::vector<std::string> ids;
        for (const Json& row : hub.read().core.clipboard_hub_rows) {
            ids.push_back(row.value("id", ""));
        }
        return ids;
    }
    std::string preview_text() {
        const auto& preview = hub.read().clipboard.clipboard_preview;
        return preview ? preview->text : "<none>";
    }
    void hover_row(std::size_t index) {
        const auto row = hub.element(hub.inspect(), "super-clip." + std::to_string(index));
        ASSERT_TRUE(row) << index;
        const uikit::Point centre{row->bounds.origin.x + 4, row->bounds.origin.y + 4};
        hub.dispatch(uikit::MouseMoveEvent{.position = centre});
    }
    // What a button of the hub does: the core's start of the action on the selected row.
    void press_button(std::string_view key) {
        hub.on_view([&](SuperMenuView& v, uikit::Context<SuperMenuView>&) {
            v.host->run_hub_action(v, key);
        });
    }
    void click(std::string_view suffix) {
        const auto target = hub.element(hub.inspect(), suffix);
        ASSERT_TRUE(target) << suffix;
        const uikit::Point centre{target->bounds.origin.x + 4, target->bounds.origin.y + 4};
        hub.dispatch(uikit::MouseDownEvent{.button = uikit::MouseButton::Left, .position = centre});
        hub.dispatch(uikit::MouseUpEvent{.button = uikit::MouseButton::Left, .position = centre});
    }

    test::ScopedProcessLanguage language;
    ClipboardHubHost hub;
};

TEST_F(ClipboardHubView, LoadsTheTwelveNewestAndPreviewsTheFirst) {
    add_texts(14);
    hub.on_view([&](SuperMenuView& v, uikit::Context<SuperMenuView>& cx) {
        apply_super_menu_state(v, hub.menu_document(), cx);
    });
    // While the first load runs the list says so.
    EXPECT_TRUE(hub.read().clipboard.clipboard_load_task);
    auto drawn = hub.inspect();
    const auto list = hub.element(drawn, "super-clipboard-list");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->text, "Loading…");

    ASSERT_TRUE(hub.wait_until([&] { return !hub.read().clipboard.clipboard_load_task; }));
    ASSERT_TRUE(hub.wait_for_preview());
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"c13", "c12", "c11", "c10", "c9", "c8", "c7",
                                                      "c6", "c5", "c4", "c3", "c2"}));
    EXPECT_EQ(hub.read().core.hub_selection, 0u);
    EXPECT_EQ(hub.read().clipboard.clipboard_preview_id, "c13");
    EXPECT_EQ(preview_text(), "text 13");
    // No pin tool runs on this desktop.
    EXPECT_FALSE(hub.read().clipboard.pin_provider);
    EXPECT_EQ(super_menu_status(hub.read()), "");
}

TEST_F(ClipboardHubView, EmptyHistoryOffersDimmedButtonsThatDoNothing) {
    hub.open_clipboard_hub();
    auto drawn = hub.inspect();
    EXPECT_EQ(hub.element(drawn, "super-clipboard-list")->text, "Clipboard is empty");
    EXPECT_EQ(hub.element(drawn, "super-clipboard-preview")->text, "Select an item to preview");
    for (const std::string key : {"paste", "copy", "delete"}) {
        EXPECT_TRUE(hub.element(drawn, "super-clip-" + key)) << key;
    }
    EXPECT_FALSE(hub.element(drawn, "super-clip-simulate"));
    press_button("paste");
    hub.on_view([&](SuperMenuView& v, uikit::Context<SuperMenuView>&) {
        EXPECT_TRUE(v.host->handle_key(v, "Enter", true, false));
    });
    EXPECT_FALSE(hub.read().core.busy);
    EXPECT_FALSE(hub.read().core.action_task);
    EXPECT_TRUE(hub.read().core.session);
}

TEST_F(ClipboardHubView, ReloadClampsTheSelection) {
    add_texts(5);
    hub.open_clipboard_hub();
    hub.on_view([&](SuperMenuView& v, uikit::Context<SuperMenuView>& cx) {
        v.core.hub_selection = 4;
        select_clipboard_hub_entry(v, cx);
    });
    ASSERT_TRUE(hub.wait_for_preview());
    EXPECT_EQ(preview_text(), "text 0");
    for (const std::string id : {"c0", "c1"}) {
        ASSERT_TRUE(delete_clip_item(hub.t.host, Json{{"id", id}}).has_value());
    }
    hub.on_view([&](SuperMenuView& v, uikit::Context<SuperMenuView>& cx) {
        start_clipboard_hub_load(v, cx);
    });
    ASSERT_TRUE(hub.wait_until([&] { return !hub.read().clipboard.clipboard_load_task; }));
    ASSERT_TRUE(hub.wait_for_preview());
    EXPECT_EQ(hub.read().core.hub_selection, 2u);
    EXPECT_EQ(preview_text(), "text 2");

    for (const std::string id : {"c2", "c3", "c4"}) {
        ASSERT_TRUE(delete_clip_item(hub.t.host, Json{{"id", id}}).has_value());
    }
    hub.on_view([&](SuperMenuView& v, uikit::Context<SuperMenuView>& cx) {
        start_clipboard_hub_load(v, cx);
    });
    ASSERT_TRUE(hub.wait_until([&] { return !hub.read().clipboard.clipboard_load_task; }));
    EXPECT_EQ(hub.read().core.hub_selection, 0u);
    EXPECT_FALSE(hub.read().clipboard.clipboard_preview);
    EXPECT_FALSE(hub.read().clipboard.clipboard_preview_id);
}

TEST_F(ClipboardHubView, HoverSelectsAndOnlyTheLastPreviewIsStored) {
    add_texts(4);
    hub.open_clipboard_hub();
    // Hovering the selected row does nothing.
    hover_row(0);
    EXPECT_FALSE(hub.read().clipboard.clipboard_preview_task);
    EXPECT_EQ(preview_text(), "text 3");
    // Rows 1, 2 and 3 in a row, before any preview is ready.
    hover_row(1);
    hover_row(2);
    hover_row(3);
    EXPECT_EQ(hub.read().core.hub_selection, 3u);
    EXPECT_FALSE(hub.read().clipboard.clipboard_preview);
    ASSERT_TRUE(hub.wait_for_preview());
    EXPECT_EQ(hub.read().clipboard.clipboard_preview_id, "c0");
    EXPECT_EQ(preview_text(), "text 0");
    // The same item again, and a reload that keeps it selected: nothing is rebuilt.
    hub.on_view([&](SuperMenuView& v, uikit::Context<SuperMenuView>& cx) {
        select_clipboard_hub_entry(v, cx);
        start_clipboard_hub_load(v, cx);
    });
    ASSERT_TRUE(hub.wait_until([&] { return !hub.read().clipboard.clipboard_load_task; }));
    EXPECT_FALSE(hub.read().clipboard.clipboard_preview_task);
    EXPECT_EQ(preview_text(), "text 0");
}

TEST_F(ClipboardHubView, ArrowKeysMoveTheSelectionAndThePreviewFollows) {
    add_texts(3);
    hub.open_clipboard_hub();
    ASSERT_TRUE(hub.wait_for_preview());
    EXPECT_EQ(preview_text(), "text 2");
    struct Step {
        const char* key;
        std::size_t selection;
        const char* preview;
    };
    // Down from the first row walks the list; Up from the first row wraps to the last.
    const Step steps[] = {{"ArrowDown", 1, "text 1"},
                          {"ArrowDown", 2, "text 0"},
                          {"ArrowDown", 0, "text 2"},
                          {"ArrowUp", 2, "text 0"}};
    for (const Step& step : steps) {
        hub.on_view([&](SuperMenuView& v, uikit::Context<SuperMenuView>&) {
            EXPECT_TRUE(v.host->handle_key(v, step.key, true, false)) << step.key;
        });
        EXPECT_EQ(hub.read().core.hub_selection, step.selection) << step.key;
        ASSERT_TRUE(hub.wait_until([&] {
            return hub.read().clipboard.clipboard_preview && preview_text() == step.preview;
        })) << step.key
            << " " << step.selection << ": " << preview_text();
    }
}

TEST_F(ClipboardHubView, PreviewContentByKind) {
    const std::filesystem::path images = hub.t.host.layout->root / "Image";
    std::filesystem::create_directories(images);
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0};
    const auto write = [](const std::filesystem::path& path, std::string_view bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    };
    const std::string png_bytes(png.begin(), png.end());
    write(images / "shot.png", png_bytes);
    write(images / "pic.jpg", png_bytes);
    write(images / "pic.tiff", png_bytes);
    write(images / "empty.png", "");

    ClipRecord image = hub_clip("img", ClipKind::ImageClipItem, 1);
    image.image_path = (images / "shot.png").string();
    image.body_text = "ignored body";
    ClipRecord files = hub_clip("files", ClipKind::FileClipItem, 2);
    files.file_paths = {"/tmp/a.txt", "/tmp/b.txt"};
    ClipRecord rich = hub_clip("rich", ClipKind::QQRichTextItem, 4);
    rich.body_text = "rich body";
    rich.qq_rich_text =
        "<QQRichEditFormat><Info version=\"1001\"></Info>"
        "<EditElement type=\"0\">hello</EditElement>"
        "<EditElement type=\"1\" filepath=\"" +
        (images / "pic.jpg").string() +
        "\"></EditElement>"
        "<EditElement type=\"1\" filepath=\"" +
        (images / "gone.png").string() +
        "\"></EditElement>"
        "<EditElement type=\"1\" filepath=\"" +
        (images / "pic.tiff").string() +
        "\"></EditElement>"
        "<EditElement type=\"1\" filepath=\"" +
        (images / "empty.png").string() +
        "\"></EditElement>"
        "<EditElement type=\"4\" filepath=\"/tmp/doc.pdf\"></EditElement>"
        "</QQRichEditFormat>";
    for (const ClipRecord& record : {image, files, rich}) {
        hub.t.insert_clip(record);
    }
    ClipRecord step = hub_text_clip("step", "step body", 5);
    hub.t.insert_clip(step);
    hub.open_clipboard_hub();
    ASSERT_EQ(listed_ids(), (std::vector<std::string>{"step", "rich", "files", "img"}));

    const auto preview_of = [&](std::size_t index, Json row_patch = Json::object()) {
        hub.on_view([&](SuperMenuView& v, uikit::Context<SuperMenuView>& cx) {
            v.core.hub_selection = index;
            v.core.clipboard_hub_rows[index].update(row_patch);
            v.clipboard.clipboard_preview_id.reset();
            select_clipboard_hub_entry(v, cx);
        });
        EXPECT_TRUE(hub.wait_for_preview());
        return hub.read().clipboard.clipboard_preview;
    };
    // A step item's own preview text comes from its list row.
    auto shown = preview_of(0, Json{{"kind", "StepClipItem"},
                                    {"stepPresentation", {{"previewText", "1. open\n2. save"}}}});
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, "1. open\n2. save");

    shown = preview_of(1);
    ASSERT_TRUE(shown);
    const std::string failed = "[Image failed to load]";
    std::vector<std::pair<std::string, bool>> blocks;
    for (const ClipboardHubPreview::PreviewSegment& segment : shown->segments) {
        blocks.emplace_back(segment.text, segment.image != nullptr);
    }
    EXPECT_EQ(blocks, (std::vector<std::pair<std::string, bool>>{{"hello", false},
                                                                 {"", true},
                                                                 {failed, false},
                                                                 {failed, false},
                                                                 {failed, false},
                                                                 {"/tmp/doc.pdf", false}}));
    EXPECT_TRUE(shown->lease);

    shown = preview_of(2);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->segments.size(), 2u);
    EXPECT_EQ(shown->segments[0].text, "/tmp/a.txt");
    EXPECT_EQ(shown->segments[1].text, "/tmp/b.txt");

    shown = preview_of(3);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->image);
    EXPECT_EQ(shown->image->format(), uikit::ImageFormat::Png);
    // The pane shows the picture alone.
    const auto drawn = hub.inspect();
    const auto pane = hub.element(drawn, "super-clipboard-preview");
    ASSERT_TRUE(pane);
    EXPECT_FALSE(pane->text);

    // An item whose detail cannot be read: its text in the status line, no preview.
    hub.on_view([&](SuperMenuView& v, uikit::Context<SuperMenuView>& cx) {
        v.core.clipboard_hub_rows[3]["id"] = "missing";
        v.core.hub_selection = 3;
        select_clipboard_hub_entry(v, cx);
    });
    ASSERT_TRUE(hub.wait_for_preview());
    EXPECT_FALSE(hub.read().clipboard.clipboard_preview);
    EXPECT_EQ(hub.read().core.message, "Item not found.");
}

TEST_F(ClipboardHubView, CopySaysDoneAndKeepsTheMenuOpen) {
    add_texts(2);
    hub.open_clipboard_hub();
    press_button("copy");
    EXPECT_TRUE(hub.read().core.busy);
    // While busy nothing more starts.
    press_button("delete");
    ASSERT_TRUE(hub.wait_for_action());
    EXPECT_EQ(hub.read().core.message, "Done");
    EXPECT_EQ(hub.t.clipboard_text(), "text 1");
    EXPECT_EQ(stored_ids(hub.t.host).size(), 2u);
    EXPECT_TRUE(hub.read().core.session);
    EXPECT_TRUE(hub.t.host.services->super_menu->lock()->super_menu_open);
}

TEST_F(ClipboardHubView, DeleteReloadsAndPreviewsTheNextItem) {
    add_texts(3);
    hub.open_clipboard_hub();
    press_button("delete");
    ASSERT_TRUE(hub.wait_for_action());
    ASSERT_TRUE(hub.wait_until([&] { return !hub.read().clipboard.clipboard_load_task; }));
    ASSERT_TRUE(hub.wait_for_preview());
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"c1", "c0"}));
    EXPECT_EQ(hub.read().clipboard.clipboard_preview_id, "c1");
    EXPECT_EQ(preview_text(), "text 1");
    EXPECT_EQ(super_menu_status(hub.read()), "");
}

TEST_F(ClipboardHubView, ClickOnARowPastesItAndClosesTheMenu) {
    add_texts(3);
    hub.open_clipboard_hub();
    click("super-clip.2");
    EXPECT_EQ(hub.read().core.hub_selection, 2u);
    ASSERT_TRUE(hub.wait_until([&] { return !hub.read().core.session; }));
    EXPECT_FALSE(hub.t.host.services->super_menu->lock()->super_menu_open);
    EXPECT_EQ(hub.t.clipboard_text(), "text 0");
    EXPECT_FALSE(hub.t.desktop.sent_input().empty());
    EXPECT_TRUE(hub.read().core.clipboard_hub_rows.empty());
}

// Open goes through the host's own operations: a link in a text item is opened and the menu
// closes; a path of a file item is refused by the item's own path check and the menu stays.
TEST_F(ClipboardHubView, OpenRunsTheHostsOperations) {
    std::vector<std::string> opened;
    hub.t.fakes.shell_desktop->on_open_target =
        [&](std::string_view target) -> Expected<void, std::string> {
        opened.emplace_back(target);
        return {};
    };
    ClipRecord files = hub_clip("files", ClipKind::FileClipItem, 1);
    files.file_paths = {"/nowhere/gone.txt"};
    hub.t.insert_clip(files);
    hub.t.insert_clip(hub_text_clip("link", "read https://example.com/a).", 2));
    hub.open_clipboard_hub();
    ASSERT_EQ(listed_ids(), (std::vector<std::string>{"link", "files"}));

    hub.on_view([&](SuperMenuView& v, uikit::Context<SuperMenuView>& cx) {
        v.core.hub_selection = 1;
        select_clipboard_hub_entry(v, cx);
    });
    press_button("open");
    ASSERT_TRUE(hub.wait_for_action());
    EXPECT_TRUE(opened.empty());
    EXPECT_NE(super_menu_status(hub.read()), "");
    EXPECT_TRUE(hub.read().core.session);

    hub.on_view([&](SuperMenuView& v, uikit::Context<SuperMenuView>& cx) {
        v.core.hub_selection = 0;
        select_clipboard_hub_entry(v, cx);
    });
    press_button("open");
    ASSERT_TRUE(hub.wait_until([&] { return !hub.read().core.session; }));
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/a"});
    EXPECT_FALSE(hub.t.host.services->super_menu->lock()->super_menu_open);
}

TEST_F(ClipboardHubView, PasteWithoutATargetSaysWhyAndStartsNothing) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    add_texts(1);
    hub.open_clipboard_hub();
    hub.t.bring_to_front(test::kMenuOtherApp);
    press_button("paste");
    EXPECT_FALSE(hub.read().core.busy);
    EXPECT_FALSE(hub.read().core.action_task);
    EXPECT_EQ(hub.read().core.message, "粘贴目标已变化，已停止输入。");
    EXPECT_TRUE(hub.read().core.session);
}

}  // namespace
}  // namespace qm
