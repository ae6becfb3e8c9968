// The copy toast's card view: the rules it draws with (status colour, item label, badge,
// preview line), what each kind of card shows, its handlers (buttons, double click, close,
// hover) on busy, normal and leaving cards, and pictures of every kind of card in both themes
// and both languages.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/scoped_ui_language.h"
#include "tests/ui/copy_toast/toast_card_bench.h"
#include "ui/copy_toast/copy_toast_actions.h"
#include "ui/copy_toast/copy_toast_card.h"
#include "ui/theme/theme_colors.h"

namespace qm {
namespace {

using test::copy_payload;
using test::ScopedProcessLanguage;
using test::toast_item;
using test::ToastCardBench;

// The comparison is for the whole string, not a part of it, so an expected text must be exactly
// what the card shows, with its trimming and separators. An empty list gives false.
bool shows_card_text(const std::vector<std::string>& texts, std::string_view wanted) {
    for (const std::string& text : texts)
        if (text == wanted)
            return true;
    return false;
}

// Success and warning have fixed colours of their own in each theme, so they are written out here.
// Error and the accent fallback are read from the loaded tokens, so those rows follow a change of
// the token document.
TEST(ToastCardRules, StatusColourFollowsTheExactKind) {
    const DesignTokens tokens = load_design_tokens(assets::design_tokens_document()).value();
    struct Case {
        Json kind;
        std::string light;
        std::string dark;
    };
    // The last two rows cover a kind that is a number and a payload without a kind. Both must fall
    // back to the accent colour, like the unknown string "info".
    const std::vector<Case> cases{
        {"success", "#2e9d5b", "#4cc38a"},
        {"warning", "#c27c0e", "#f0b34c"},
        {"error", tokens.themes.light.error, tokens.themes.dark.error},
        // The comparison is exact: another letter case is no known kind.
        {"Success", tokens.themes.light.accent, tokens.themes.dark.accent},
        {"info", tokens.themes.light.accent, tokens.themes.dark.accent},
        {Json(5), tokens.themes.light.accent, tokens.themes.dark.accent},
        {Json(), tokens.themes.light.accent, tokens.themes.dark.accent},
    };
    for (const Case& c : cases) {
        Json payload = Json::object();
        // A null kind means the key is left out of the payload, so the Json() row tests a missing
        // key and not a stored null.
        if (!c.kind.is_null())
            payload["kind"] = c.kind;
        // The theme's colours and the dark flag are separate arguments and have to agree: light
        // tokens go with false here, dark tokens with true below.
        EXPECT_EQ(toast_status_color(payload, tokens.themes.light, false),
                  theme_color_rgba(c.light))
            << c.kind.dump();
        EXPECT_EQ(toast_status_color(payload, tokens.themes.dark, true), theme_color_rgba(c.dark))
            << c.kind.dump();
    }
}

// The label depends on the item kind and the language, the badge on the kind alone, so each row
// has two labels and one badge.
TEST(ToastCardRules, ItemLabelAndBadgeFollowTheItemKind) {
    struct Case {
        Json kind;
        std::string chinese;
        std::string english;
        std::string badge;
    };
    // Only file and image items have a badge of their own. Every other string kind here gets
    // "text", even the unknown "SomethingElse", while a kind that is missing or no string gives
    // "clipboard".
    const std::vector<Case> cases{
        {"FileClipItem", "文件", "Files", "file"},
        {"HtmlClipItem", "富文本", "Rich text", "text"},
        {"StepClipItem", "步骤", "Steps", "text"},
        {"LinkClipItem", "链接", "Link", "text"},
        {"QQRichTextItem", "聊天富文本", "Chat rich text", "text"},
        {"ImageClipItem", "图片", "Image", "image"},
        {"TextClipItem", "文本", "Text", "text"},
        {"SomethingElse", "文本", "Text", "text"},
        // Without a "kind" string the label is the text one and the badge the clipboard.
        {Json(3), "文本", "Text", "clipboard"},
        {Json(), "文本", "Text", "clipboard"},
    };
    for (const Case& c : cases) {
        Json item = Json::object();
        if (!c.kind.is_null())
            item["kind"] = c.kind;
        {
            // The guard lives only to the end of this block, so the Chinese setting is over before
            // the English block makes its own guard.
            const ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
            EXPECT_EQ(toast_item_label(item), c.chinese) << c.kind.dump();
        }
        {
            const ScopedProcessLanguage english(UiLanguageCode::English);
            EXPECT_EQ(toast_item_label(item), c.english) << c.kind.dump();
        }
        // The label is asked of the item itself, but the badge of the whole payload, so the item
        // is wrapped under "clipItem" first.
        EXPECT_EQ(toast_badge_icon(Json{{"clipItem", item}}), c.badge) << c.kind.dump();
    }
    // A copied address is named a link; a text that only holds one, or a rich text, is not.
    const std::vector<std::pair<Json, std::string>> texts{
        {Json{{"kind", "TextClipItem"}, {"displayText", " https://example.org/a?b=1\n"}}, "Link"},
        {Json{{"kind", "TextClipItem"}, {"displayText", "see https://example.org"}}, "Text"},
        {Json{{"kind", "TextClipItem"}, {"displayText", "/usr/share/doc"}}, "Text"},
        {Json{{"kind", "HtmlClipItem"}, {"displayText", "https://example.org"}}, "Rich text"},
    };
    for (const auto& [item, english] : texts) {
        const ScopedProcessLanguage in_english(UiLanguageCode::English);
        // The first row has a space before the address and a newline after it and is still a link,
        // so surrounding white space does not count. The path "/usr/share/doc" has no scheme and
        // stays text.
        EXPECT_EQ(toast_item_label(item), english) << item.dump();
    }
    // A payload without an item object shows the clipboard badge.
    EXPECT_EQ(toast_badge_icon(Json{{"kind", "info"}}), "clipboard");
    // Here "clipItem" exists but is a string. It must be treated like a missing item, even though
    // the string itself is a known kind name.
    EXPECT_EQ(toast_badge_icon(Json{{"clipItem", "FileClipItem"}}), "clipboard");
}

// The line comes from the first usable text of the item, then from a file's name, and last from
// the picture's size. An image item goes straight to the size: its display text "shot" is ignored.
TEST(ToastCardRules, PreviewLineBesideAPicture) {
    struct Case {
        Json item;
        std::string line;
    };
    // Runs of white space become one space and the ends are trimmed, so "  two\n\t words  " gives
    // "two words". Values that are no strings are passed over: summary 4 yields to the title, and
    // path 7 yields to "C:\\Temp\\a.png", which is cut at its last backslash to "a.png".
    const std::vector<Case> cases{
        {Json{{"kind", "ImageClipItem"}, {"displayText", "shot"}}, "1920 × 1080"},
        {Json{{"kind", "TextClipItem"}, {"displayText", "  two\n\t words  "}}, "two words"},
        {Json{{"kind", "TextClipItem"}, {"displayText", ""}, {"summary", "the summary"}},
         "the summary"},
        {Json{{"kind", "TextClipItem"}, {"summary", 4}, {"title", "a title"}}, "a title"},
        {Json{{"kind", "FileClipItem"},
              {"displayText", ""},
              {"filePaths", Json::array({7, "C:\\Temp\\a.png", "/b.png"})}},
         "a.png"},
        {Json{{"kind", "FileClipItem"}, {"filePaths", Json::array({"/home/u/pictures/b.jpg"})}},
         "b.jpg"},
        {Json{{"kind", "FileClipItem"}, {"filePaths", Json::array({"plain"})}}, "plain"},
        {Json{{"kind", "TextClipItem"}}, "1920 × 1080"},
    };
    // All rows are given the same size, so "1920 × 1080" appears only where the item offers no
    // text to use or is an image.
    for (const Case& c : cases)
        EXPECT_EQ(toast_preview_line(c.item, 1920, 1080), c.line) << c.item.dump();
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own bench
// and no cards, requests or theme setting carry over.
class ToastCardViewTest : public ::testing::Test {
protected:
    ToastCardBench bench;
};

// Without a "clipItem" there is nothing to describe or paste, so the item line, the content and
// the paste button must all be absent. The badge and the close button do not depend on an item and
// stay.
TEST_F(ToastCardViewTest, ANoticeWithoutAnItemShowsItsTitleAndMessageOnly) {
    const ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // The title and the message carry white space at both ends on purpose: the exact comparisons
    // below pass only if the card trims them.
    const std::uint64_t id = bench.add_card(
        Json{{"kind", "error"}, {"title", "  错误 \n"}, {"message", "  写入失败  "}});
    EXPECT_TRUE(bench.element("toast-badge", id).has_value());
    ASSERT_TRUE(bench.element("toast-title", id).has_value());
    EXPECT_TRUE(shows_card_text(bench.texts_under("toast-title", id), "错误"));
    EXPECT_TRUE(shows_card_text(bench.texts_under("toast-message", id), "写入失败"));
    EXPECT_FALSE(bench.element("toast-item-line", id).has_value());
    EXPECT_FALSE(bench.element("toast-content", id).has_value());
    EXPECT_FALSE(bench.element("paste", id).has_value());
    EXPECT_TRUE(bench.element("toast-close", id).has_value());
}

// A title of white space alone must count as no title, otherwise an empty line would take up room
// above the message.
TEST_F(ToastCardViewTest, ABlankTitleIsLeftOutAndAMessageKeepsThreeLines) {
    const std::uint64_t one =
        bench.add_card(Json{{"kind", "info"}, {"title", " \n\t "}, {"message", "one"}});
    const std::uint64_t five = bench.add_card(
        Json{{"kind", "info"}, {"message", "line 1\nline 2\nline 3\nline 4\nline 5"}});
    EXPECT_FALSE(bench.element("toast-title", one).has_value());
    const auto short_message = bench.element("toast-message", one);
    const auto long_message = bench.element("toast-message", five);
    // Both optionals are dereferenced below, so the test has to stop here if either message is not
    // shown.
    ASSERT_TRUE(short_message && long_message);
    // 12 px at 1.45: one line is 17.4 px, three are 52.2 px; five would be 87 px.
    EXPECT_NEAR(short_message->bounds.size.height, 17.4f, 1.0f);
    // The tolerance of 1.5 px allows 50.7 to 53.7 px. Two lines (34.8 px) or four (69.6 px) would
    // both fail.
    EXPECT_NEAR(long_message->bounds.size.height, 3 * 17.4f, 1.5f);
}

TEST_F(ToastCardViewTest, TheItemLineIsTheLabelAndTheSourceProgramsName) {
    Json item = toast_item("TextClipItem", "c1", "hello");
    // With an empty program name the line must be the label alone. The exact comparison below also
    // fails if a separator is left behind.
    item["sourceProcessName"] = "";
    const std::uint64_t bare = bench.add_card(copy_payload(item));
    const std::uint64_t named =
        bench.add_card(copy_payload(toast_item("LinkClipItem", "c2", "https://example.org")));
    // A stored name carries the ".exe" the history keeps; the card shows it as the rows do.
    Json stored = toast_item("TextClipItem", "c3", "typed");
    // This name is set by hand so that it ends in ".exe". The card must show "xclip", as the
    // English check at the end of the test expects.
    stored["sourceProcessName"] = "xclip.exe";
    const std::uint64_t with_suffix = bench.add_card(copy_payload(stored));
    {
        // This guard ends with its block. The same three cards are then read again in English
        // without being added anew, which shows that no label is stored in a card when it is made.
        const ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
        EXPECT_TRUE(shows_card_text(bench.texts_under("toast-item-line", bare), "文本"));
        EXPECT_TRUE(
            shows_card_text(bench.texts_under("toast-item-line", named), "链接 · mousepad"));
        EXPECT_TRUE(shows_card_text(bench.texts_under("paste", bare), "粘贴"));
    }
    // The language is read at each render.
    const ScopedProcessLanguage english(UiLanguageCode::English);
    EXPECT_TRUE(shows_card_text(bench.texts_under("toast-item-line", bare), "Text"));
    EXPECT_TRUE(shows_card_text(bench.texts_under("toast-item-line", named), "Link · mousepad"));
    EXPECT_TRUE(shows_card_text(bench.texts_under("toast-item-line", with_suffix), "Text · xclip"))
        << testing::PrintToString(bench.texts_under("toast-item-line", with_suffix));
    EXPECT_TRUE(shows_card_text(bench.texts_under("paste", bare), "Paste"));
}

// The badge and the content stand in for the picture as long as there is none. Once it is set, the
// thumbnail and the preview line take their place.
TEST_F(ToastCardViewTest, AnImageCardShowsItsBadgeUntilThePreviewArrives) {
    const ScopedProcessLanguage english(UiLanguageCode::English);
    const std::uint64_t id = bench.add_card(copy_payload(toast_item("ImageClipItem", "i1", "")));
    EXPECT_TRUE(bench.element("toast-badge", id).has_value());
    EXPECT_TRUE(bench.element("toast-content", id).has_value());
    EXPECT_FALSE(bench.element("toast-preview-line", id).has_value());

    ToastCard* card = bench.card(id);
    ASSERT_NE(card, nullptr);
    // The image and its size are written straight into the card, so the test needs no loading
    // step. The width and height are separate fields and supply the numbers of the preview line.
    card->preview_image = test::png_holder(1920, 1080);
    card->preview_width = 1920;
    card->preview_height = 1080;
    EXPECT_FALSE(bench.element("toast-badge", id).has_value());
    EXPECT_TRUE(shows_card_text(bench.texts_under("toast-preview-line", id), "1920 × 1080"));
    EXPECT_FALSE(bench.element("toast-content", id).has_value());
    // The thumbnail is fitted into 112 x 64 and keeps its aspect.
    bool found = false;
    // The thumbnail is found by the card's part of its id and by the id's ending. With just one
    // card on the bench, this match cannot pick up another card's picture.
    for (const uikit::InspectedElement& e : bench.inspect()) {
        if (e.id.find("toast-card." + std::to_string(id)) != std::string::npos &&
            e.id.ends_with("item-card-image")) {
            found = true;
            // The width sets the scale: 112 / 1920 is smaller than 64 / 1080, so the height
            // becomes 1080 × 112 / 1920 = 63 px and not the full 64.
            EXPECT_NEAR(e.bounds.size.width, 112.0f, 0.5f);
            EXPECT_NEAR(e.bounds.size.height, 63.0f, 0.5f);
        }
    }
    // Without this check the test would pass when no thumbnail is drawn at all, as the size checks
    // in the loop would never run.
    EXPECT_TRUE(found);
}

// Busy blocks the paste button but not the close button, so a user can still get rid of a card
// whose action has not finished.
TEST_F(ToastCardViewTest, ABusyCardIgnoresItsButtonsButClosesAndLeaving) {
    const std::uint64_t id = bench.add_card(copy_payload(toast_item("TextClipItem", "c1", "hi")));
    bench.card(id)->busy = true;
    bench.click("paste", id);
    EXPECT_TRUE(bench.requests->claims.empty());
    EXPECT_TRUE(bench.requests->messages.empty());

    bench.click("toast-close", id);
    ToastCard* card = bench.card(id);
    ASSERT_NE(card, nullptr);
    // Closing does not remove the card at once: it can still be looked up, now marked as leaving,
    // with its shared alive flag cleared.
    EXPECT_TRUE(card->leaving());
    EXPECT_FALSE(card->alive->load());
    // Busy is reset by closing, so it cannot be the reason why the clicks below do nothing. They
    // have to be refused because the card is leaving.
    EXPECT_FALSE(card->busy);
    // Once it leaves nothing on it acts any more, a double click neither.
    bench.click("toast-card", id, 2);
    bench.click("paste", id);
    EXPECT_TRUE(bench.requests->claims.empty());
    EXPECT_TRUE(bench.requests->messages.empty());
}

TEST_F(ToastCardViewTest, ACardIsWholeAtItsFirstFrameAndFadesOut) {
    const std::uint64_t id = bench.add_card(copy_payload(toast_item("TextClipItem", "c1", "hi")));
    const auto root = bench.element("toast-card", id);
    ASSERT_TRUE(root.has_value());
    // A point of the card's top padding, away from its border, corners and close button.
    const float x = root->bounds.origin.x + root->bounds.size.width / 2;
    const float y = root->bounds.origin.y + 3;
    const uikit::Rgba backdrop = theme_color_rgba(bench.tokens.themes.light.background);
    const uikit::Rgba surface = theme_color_rgba(bench.tokens.themes.light.surface);
    // If both colours were the same, the checks for an opaque and for a vanished card could not be
    // told apart, so the test stops here.
    ASSERT_NE(to_rgba8(backdrop), to_rgba8(surface));
    const auto near = [](uikit::Rgba a, uikit::Rgba b) {
        return std::abs(a.r - b.r) < 0.02f && std::abs(a.g - b.g) < 0.02f &&
               std::abs(a.b - b.b) < 0.02f;
    };
    // Coming in: opaque at its first frame, and it stays so.
    EXPECT_TRUE(near(bench.colour_at(x, y), surface));
    // A card that faded in would show a mix of both colours at one of these two readings, at the
    // first frame or 20 ms later.
    bench.advance_motion(std::chrono::milliseconds(20));
    EXPECT_TRUE(near(bench.colour_at(x, y), surface));

    // The card is dismissed directly on the overlay and not by a click, so the pointer is never
    // moved onto it and no hover state plays a part.
    bench.on_overlay([&](CopyToastOverlay& o, auto&) {
        dismiss_toast_card(o, id, std::chrono::steady_clock::now());
    });
    // Going out: from full opacity down to nothing in 380 ms.
    bench.draw();
    // This reading is taken before the motion time moves on, so it fixes the start of the fade:
    // dismissing must not make the card jump to a lower opacity.
    EXPECT_TRUE(near(bench.colour_at(x, y), surface));
    bench.advance_motion(std::chrono::milliseconds(380));
    EXPECT_TRUE(near(bench.colour_at(x, y), backdrop));
}

// A double click on a button also lies on the card, so the card's own handler must not take it as
// a request to edit.
TEST_F(ToastCardViewTest, ADoubleClickEditsButOneOnAButtonDoesNot) {
    const std::uint64_t id = bench.add_card(copy_payload(toast_item("TextClipItem", "c 1", "hi")));
    // Two quick clicks on the paste button: the paste runs once, the editor is not asked for.
    bench.click("paste", id, 1);
    // The last argument is the click count. A count of 1 followed by a count of 2 is how two quick
    // clicks in one place arrive.
    bench.click("paste", id, 2);
    EXPECT_TRUE(bench.requests->messages.empty());
    // The run may be counted only after the click has returned, so the test waits for it instead
    // of reading the counter at once.
    ASSERT_TRUE(bench.wait_until([&] { return bench.requests->run_count() >= 1; }));

    const std::uint64_t other =
        bench.add_card(copy_payload(toast_item("TextClipItem", "c 2", "there")));
    // The click lands on the item line, which has no action of its own, so the double click counts
    // for the card around it.
    bench.click("toast-item-line", other, 2);
    ASSERT_EQ(bench.requests->messages.size(), 1u);
    // The item id goes into the message as it is: the space in "c 2" must not be encoded or cut.
    EXPECT_EQ(bench.requests->messages[0], (Json{{"action", "openEdit"}, {"itemId", "c 2"}}));
}

TEST_F(ToastCardViewTest, TheCardPausesWhileThePointerIsOverIt) {
    const std::uint64_t id = bench.add_card(copy_payload(toast_item("TextClipItem", "c1", "hi")));
    const auto root = bench.element("toast-card", id);
    ASSERT_TRUE(root.has_value());
    // The point is 20 px right of and 10 px below the card's top left corner, so it follows the
    // card wherever the layout puts it.
    bench.send(uikit::MouseMoveEvent{
        .position = {root->bounds.origin.x + 20, root->bounds.origin.y + 10}});
    ASSERT_NE(bench.card(id), nullptr);
    EXPECT_TRUE(bench.card(id)->hovered);
    EXPECT_TRUE(bench.card(id)->paused);
    // This point has to lie outside the card. Leaving must undo both flags, or the card would stay
    // paused after the pointer has gone.
    bench.send(uikit::MouseMoveEvent{.position = {5, 710}});
    EXPECT_FALSE(bench.card(id)->hovered);
    EXPECT_FALSE(bench.card(id)->paused);
}

// Both cards get more than a single short line, so the height limit on the content is put to use
// and not just met by chance.
TEST_F(ToastCardViewTest, RichTextAndStepCardsShowTheirContentClipped) {
    Json rich = toast_item("QQRichTextItem", "r1", "");
    rich["imRichSegments"] = Json::array(
        {Json{{"kind", "text"},
              {"text",
               "a chat line that goes on and on and on and on, "
               "long enough to need several lines in the card"}},
         Json{{"kind", "placeholder"}, {"text", "[表情]"}},
         Json{{"kind", "text"}, {"text", "and then some more words after the sticker"}}});
    const std::uint64_t rich_card = bench.add_card(copy_payload(rich));
    Json steps = toast_item("StepClipItem", "s1", "");
    // The lines are given in "previewLines" while "previewText" is empty, so the content has to be
    // built from the list of titles.
    steps["stepPresentation"] =
        Json{{"previewLines",
              Json::array({Json{{"title", "Open the editor"}}, Json{{"title", "Type the greeting"}},
                           Json{{"title", "Save"}}})},
             {"previewText", ""},
             {"statsLabel", "3 steps"}};
    const std::uint64_t step_card = bench.add_card(copy_payload(steps));
    ASSERT_TRUE(bench.card(rich_card)->content.has_value());
    ASSERT_TRUE(bench.card(step_card)->content.has_value());
    for (const std::uint64_t id : {rich_card, step_card}) {
        const auto content = bench.element("toast-content", id);
        ASSERT_TRUE(content.has_value()) << id;
        // The lower bound shows that something was really laid out, as an empty box would also
        // pass the upper bound. The upper bound holds the content to the height it is clipped to.
        EXPECT_GT(content->bounds.size.height, 10.0f) << id;
        EXPECT_LE(content->bounds.size.height, 56.5f) << id;
    }
}

// Every kind of card in both themes and both languages, kept under the test root
// ("copy-toast-cards") to be looked at.
TEST_F(ToastCardViewTest, PicturesOfEveryKindOfCard) {
    // The code selects the interface language and the name goes into the picture's file name.
    struct Language {
        UiLanguageCode code;
        std::string_view name;
    };
    for (const Language language :
         {Language{UiLanguageCode::Chinese, "zh"}, Language{UiLanguageCode::English, "en"}}) {
        // The guard must cover the whole pass: process_ui_text picks the strings for the payloads
        // while they are built, and the cards read the language again when they are drawn.
        const ScopedProcessLanguage scoped(language.code);
        for (const bool dark : {false, true}) {
            // One bench serves all four passes. Without clearing the cards first, each picture
            // would also hold those of the passes before it.
            bench.on_overlay([](CopyToastOverlay& o, auto&) { o.cards.clear(); });
            bench.set_dark(dark);
            Json files = toast_item("FileClipItem", "f1", "");
            files["filePaths"] = Json::array({"/home/u/report.pdf", "/home/u/notes.txt",
                                              "/home/u/photo.png", "/home/u/more.txt"});
            files["fileCount"] = 4;
            const std::uint64_t file_card = bench.add_card(copy_payload(files));
            const std::uint64_t text_card = bench.add_card(
                copy_payload(toast_item("TextClipItem", "t1",
                                        "The quick brown fox jumps over the lazy dog, "
                                        "twice, and then a third time for good measure.")));
            const std::uint64_t image_card =
                bench.add_card(copy_payload(toast_item("ImageClipItem", "i1", "")));
            // This pointer is used only until the next card is added. The other cards are looked
            // up by id when they are changed.
            ToastCard* image = bench.card(image_card);
            image->preview_image = test::png_holder(1920, 1080);
            image->preview_width = 1920;
            image->preview_height = 1080;
            image->quick_actions = {
                RowAction{.kind = std::string(kRowActionPin), .pin_provider = "pixpin"}};
            // The error text, the busy state and the quick action are put on three different
            // cards, so one picture shows each of these states by itself.
            bench.card(text_card)->error_text =
                std::string(process_ui_text("剪贴板内容已变化。", "The clipboard changed."));
            bench.card(file_card)->busy = true;
            Json rich = toast_item("QQRichTextItem", "r1", "");
            rich["imRichSegments"] = Json::array(
                {Json{{"kind", "text"},
                      {"text", process_ui_text("周末一起去爬山吗", "Hiking this weekend?")}},
                 Json{{"kind", "placeholder"}, {"text", "[表情]"}}});
            (void)bench.add_card(copy_payload(rich));
            (void)bench.add_card(Json{{"kind", "warning"},
                                      {"title", process_ui_text("复制提示", "Copy notification")},
                                      {"message", process_ui_text("粘贴已完成，但追加回车失败。",
                                                                  "Pasted, but Enter failed.")}});
            // Language and theme together give four different names, from "cards-zh-light" to
            // "cards-en-dark", so no pass overwrites another's picture.
            const std::string name =
                std::string("cards-") + std::string(language.name) + (dark ? "-dark" : "-light");
            const auto file = bench.save_picture(name);
            // Only the existence of the file is checked. How the cards look is left to the person
            // who opens the picture, so a change in drawing does not fail this test.
            EXPECT_TRUE(std::filesystem::exists(file)) << file;
        }
    }
}

}  // namespace
}  // namespace qm
