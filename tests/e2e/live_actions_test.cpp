// The history window's row menu in the real program on a private X server: a right click on a
// row opens the context-menu popup beside the pointer, and its entries act as the user expects,
// checked with the outside witnesses: the xterm in front (`cat > file`) shows what a paste
// typed, xclip what a copy offers, the loopback API what the store and the favorites hold.
// Screenshots of the open menus stay under the test root's artefacts.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_capture_fixture.h"
#include "tests/e2e/live_window_fixture.h"
#include "tests/e2e/program_process.h"
#include "tests/e2e/stored_html_clip.h"

namespace qm {
namespace {

class LiveActions : public test::LiveWindow {
protected:
    // Starts the program with the texts as its history (the last one newest), shows the window
    // with the hotkey over the xterm and waits for its rows.
    void open_with(const std::vector<std::string>& texts) {
        ASSERT_TRUE(start_with_texts(texts, ids_));
        show_window(texts.size());
    }
    void show_window(std::size_t total) {
        press(test::kHistoryHotkey);
        Json last;
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) {
                return shown(r) && mapped(window_of(r)) && r.value("total", 0u) == total &&
                       r.at("controls").contains("history-list");
            },
            &last))
            << last.dump(2);
    }

    // A right click on the row of `id`; true once the menu shows with its entries.
    ::testing::AssertionResult open_row_menu(const std::string& id) {
        Json last;
        const std::string row = "history-row-" + id;
        if (!wait_for_report([&](const Json& r) { return r.at("controls").contains(row); }, &last))
            return ::testing::AssertionFailure() << "no row " << row << ": " << last.dump();
        if (auto clicked = click_at(*middle(last.at("controls"), row), 3); !clicked)
            return clicked;
        if (!wait_for_report(
                [](const Json& r) {
                    return r.at("contextMenu").value("shown", false) &&
                           !r.at("contextMenu").at("controls").empty() &&
                           !r.at("menuLease").is_null();
                },
                &last))
            return ::testing::AssertionFailure() << "no menu: " << last.dump(2);
        menu_ = last.at("contextMenu");
        return ::testing::AssertionSuccess();
    }
    // Clicks the open menu's entry `entry`; true once the menu has closed.
    ::testing::AssertionResult choose(std::string_view entry) {
        const auto at = middle(menu_.at("controls"), entry);
        if (!at)
            return ::testing::AssertionFailure() << "no entry " << entry << ": " << menu_.dump();
        if (auto clicked = click_at(*at, 1); !clicked)
            return clicked;
        Json last;
        if (!wait_for_report(
                [](const Json& r) {
                    return !r.at("contextMenu").value("shown", true) && r.at("menuLease").is_null();
                },
                &last))
            return ::testing::AssertionFailure() << "the menu stayed: " << last.dump(2);
        return ::testing::AssertionSuccess();
    }
    // The report's error line once the last action settled (none: no error).
    Json error_now() {
        Json last;
        (void)wait_for_report([](const Json&) { return true; }, &last);
        return last.value("error", Json());
    }

    std::vector<std::string> ids_;
    Json menu_;
};

TEST_F(LiveActions, ARightClickOnARowOpensItsMenuBesideThePointer) {
    ASSERT_NO_FATAL_FAILURE(open_with({"first row\n", "second row\n"}));
    const std::uint64_t focused_before = active_window();
    ASSERT_TRUE(open_row_menu(ids_[1]));
    screenshot("row-menu");
    // The quick actions, the paste options and the plain entries of one text row.
    for (const char* entry :
         {"paste", "copy-only", "favorite", "pin-toggle", "delete", "paste-plain-text",
          "paste-standard-text", "fifo-paste", "lan-share", "edit", "distinct"})
        EXPECT_TRUE(menu_.at("controls").contains(entry)) << entry << ": " << menu_.dump();
    // The popup took no focus: the history window keeps the keyboard.
    EXPECT_EQ(active_window(), focused_before);
    // Escape closes the menu, and only the menu.
    press("Escape");
    Json last;
    EXPECT_TRUE(wait_for_report(
        [](const Json& r) { return !r.at("contextMenu").value("shown", true) && shown(r); }, &last))
        << last.dump(2);
}

TEST_F(LiveActions, PasteAsPlainTextTypesOnlyTheTextOfAnHtmlClip) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    ASSERT_TRUE(
        test::sqlite_output(folder_ / "data" / "userdata.db", test::stored_html_clip_sql(true)));
    // A clip added through the host makes the window load the history again, the HTML clip
    // with it.
    host_->ok("clip.items.addText", {{"text", "newest\n"}});
    ASSERT_NO_FATAL_FAILURE(show_window(2));

    ASSERT_TRUE(open_row_menu("html-item"));
    screenshot("html-menu");
    ASSERT_TRUE(choose("paste-plain-text"));
    // The clip's text ends its line, so that the terminal hands it to the witness.
    EXPECT_TRUE(test::wait_for_file_content(front_->cat_file(), "bold words\n"))
        << "typed: '" << front_->typed() << "', error " << error_now().dump() << ", clipboard '"
        << test::output_of("xclip -selection clipboard -o 2>/dev/null") << "', active "
        << active_window() << ", terminal " << front_->window();
    EXPECT_EQ(front_->typed(), "bold words\n");
}

TEST_F(LiveActions, PasteFromTheMenuTypesTheRowIntoTheApplicationItWasOpenedFor) {
    ASSERT_NO_FATAL_FAILURE(open_with({"one\n", "two\n", "three\n"}));
    ASSERT_TRUE(open_row_menu(ids_[1]));
    EXPECT_EQ(menu_.at("controls").contains("reverse-paste"), false) << menu_.dump();
    ASSERT_TRUE(choose("paste"));
    EXPECT_TRUE(test::wait_for_file_content(front_->cat_file(), "two\n"))
        << "typed: '" << front_->typed() << "', error " << error_now().dump();
}

TEST_F(LiveActions, SplitByLineMakesOneClipPerLine) {
    ASSERT_NO_FATAL_FAILURE(open_with({"alpha\nbeta\ngamma"}));
    ASSERT_TRUE(open_row_menu(ids_[0]));
    ASSERT_TRUE(choose("split-lines"));
    ASSERT_TRUE(test::poll_until([&] {
        std::vector<std::string> texts;
        for (const Json& row : items())
            texts.push_back(row.value("displayText", ""));
        return std::ranges::count(texts, "alpha") == 1 && std::ranges::count(texts, "beta") == 1 &&
               std::ranges::count(texts, "gamma") == 1;
    })) << dump_json_compact(items())
        << " error " << error_now().dump();
}

TEST_F(LiveActions, FavoritesAddsTheRowToTheFavorites) {
    ASSERT_NO_FATAL_FAILURE(open_with({"keep this one\n", "not this\n"}));
    const std::string before = host_->ok("favor.tree.get").dump();
    EXPECT_EQ(before.find("keep this one"), std::string::npos);
    ASSERT_TRUE(open_row_menu(ids_[0]));
    ASSERT_TRUE(choose("favorite"));
    Json last;
    EXPECT_TRUE(wait_for_report(
        [](const Json& r) { return r.value("notice", Json()) == Json("Added to favorites"); },
        &last))
        << last.dump(2);
    ASSERT_TRUE(test::poll_until([&] {
        return host_->ok("favor.tree.get").dump().find("keep this one") != std::string::npos;
    })) << host_->ok("favor.tree.get").dump(2);
    EXPECT_EQ(host_->ok("favor.tree.get").dump().find("not this"), std::string::npos);
}

TEST_F(LiveActions, RemoveDuplicatesSaysWhatItRemovedAndWhenThereWasNothing) {
    ASSERT_NO_FATAL_FAILURE(open_with({"twice\ntwice", "other\n"}));
    Json last;
    ASSERT_TRUE(open_row_menu(ids_[1]));
    ASSERT_TRUE(choose("distinct"));
    EXPECT_TRUE(wait_for_report(
        [](const Json& r) { return r.value("notice", Json()) == Json("No duplicates found."); },
        &last))
        << last.dump(2);
    EXPECT_EQ(items().size(), 2u);

    // Split by line, the first row gives two rows of the same text: one of them goes.
    ASSERT_TRUE(open_row_menu(ids_[0]));
    ASSERT_TRUE(choose("split-lines"));
    ASSERT_TRUE(wait_for_report([](const Json& r) { return r.value("total", 0u) == 4; }, &last))
        << last.dump(2);
    ASSERT_TRUE(open_row_menu(ids_[1]));
    ASSERT_TRUE(choose("distinct"));
    EXPECT_TRUE(wait_for_report(
        [](const Json& r) { return r.value("notice", Json()) == Json("Removed 1 duplicate."); },
        &last))
        << last.dump(2);
    EXPECT_EQ(items().size(), 3u);
}

TEST_F(LiveActions, CopyAsGifPutsAGifOnTheClipboard) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    // A picture copied by another program becomes an image clip.
    const auto png = folder_ / "picture.png";
    test::write_file(png, test::one_pixel_png());
    test::xclip_copy(png, "image/png");
    std::string image_id;
    ASSERT_TRUE(test::poll_until([&] {
        for (const Json& row : items())
            if (row.value("kind", "") == "ImageClipItem")
                image_id = row.value("id", "");
        return !image_id.empty();
    })) << dump_json_compact(items());
    ASSERT_NO_FATAL_FAILURE(show_window(items().size()));

    ASSERT_TRUE(open_row_menu(image_id));
    EXPECT_TRUE(menu_.at("controls").contains("copy-as-gif")) << menu_.dump();
    // A picture has no text to paste as plain text: the menu does not offer it.
    EXPECT_FALSE(menu_.at("controls").contains("paste-plain-text")) << menu_.dump();
    screenshot("image-menu");
    ASSERT_TRUE(choose("copy-as-gif"));
    // The window says that the copy was made.
    EXPECT_TRUE(wait_for_report(
        [](const Json& r) { return r.value("notice", Json()) == Json("Copied as GIF."); }, &last))
        << last.dump(2);
    // The clipboard offers the GIF file the copy wrote (as the file managers take a copied
    // file) and the GIF itself as image/gif; the file holds a GIF.
    std::string targets;
    EXPECT_TRUE(test::poll_until([&] {
        targets = test::output_of("xclip -selection clipboard -o -t TARGETS 2>/dev/null");
        return targets.find("text/uri-list") != std::string::npos;
    })) << "targets: "
        << targets << ", error " << error_now().dump();
    EXPECT_NE(targets.find("image/gif"), std::string::npos) << targets;
    EXPECT_TRUE(test::output_of("xclip -selection clipboard -o -t image/gif 2>/dev/null")
                    .starts_with("GIF8"));
    std::string uri = test::output_of("xclip -selection clipboard -o -t text/uri-list 2>/dev/null");
    uri = uri.substr(0, uri.find_first_of("\r\n"));
    ASSERT_TRUE(uri.starts_with("file://")) << uri;
    const std::filesystem::path gif = uri.substr(std::string_view("file://").size());
    EXPECT_EQ(gif.extension(), ".gif") << gif;
    EXPECT_TRUE(test::file_content(gif).starts_with("GIF8")) << gif;
}

// Sequential paste through its preview: three copies in the xterm, the newest row's menu opens
// the preview of the burst over the list, a click on a row skips the ones above it, Start arms
// the queue and hides the window, and each quick paste (Alt and the backquote key) then types
// the next item of the queue into the xterm, oldest first.
class LiveSequentialPaste : public LiveActions {
protected:
    // Opens the sequential-paste preview from the menu of the row `id` and waits until it shows
    // with each of `controls` listed; the report seen last in `last`.
    void open_sequential_preview(const std::string& id, const std::vector<std::string>& controls,
                                 Json& last) {
        ASSERT_TRUE(open_row_menu(id));
        ASSERT_TRUE(choose("fifo-paste"));
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) {
                if (!r.value("fifoPreviewOpen", false))
                    return false;
                for (const std::string& control : controls) {
                    if (!r.at("controls").contains(control))
                        return false;
                }
                return true;
            },
            &last))
            << last.dump(2);
    }

    void paste_through_the_preview(std::size_t skipped) {
        Json last;
        ASSERT_TRUE(start_in_background(last));
        const std::vector<std::string> texts = {"one", "two", "three"};
        for (const std::string& text : texts) {
            copy_text(text + "\n");
            ASSERT_TRUE(wait_for_first_item(text)) << dump_json_compact(items());
        }
        const std::vector<Json> rows = items();
        ASSERT_EQ(rows.size(), 3u);
        ASSERT_NO_FATAL_FAILURE(show_window(3));
        ASSERT_NO_FATAL_FAILURE(
            open_sequential_preview(rows[0].value("id", ""), {"fifo-row.2", "fifo-start"}, last));
        if (skipped > 0) {
            // The X server delivers this click before the one on Start.
            const std::string row = "fifo-row." + std::to_string(skipped);
            ASSERT_TRUE(click_at(*middle(last.at("controls"), row), 1));
        }
        screenshot("fifo-preview");
        ASSERT_TRUE(click_at(*middle(last.at("controls"), "fifo-start"), 1));
        // Armed: the window goes and the xterm is in front again.
        ASSERT_TRUE(wait_for_report([](const Json& r) { return !shown(r); }, &last))
            << last.dump(2);
        const Json status = host_->ok("clip.fifo.status");
        EXPECT_EQ(status.value("remainingCount", 0u), texts.size() - skipped) << status.dump();
        ASSERT_TRUE(test::poll_until([&] { return active_window() == front_->window(); }));

        std::string typed;
        for (std::size_t i = skipped; i < texts.size(); ++i) {
            EXPECT_TRUE(test::command_succeeds("xdotool keydown alt"));
            EXPECT_TRUE(test::command_succeeds("xdotool key --delay 120 grave"));
            EXPECT_TRUE(test::command_succeeds("xdotool keyup alt"));
            typed += texts[i] + "\n";
            ASSERT_TRUE(test::wait_for_file_content(front_->cat_file(), typed))
                << "typed: '" << front_->typed() << "', status "
                << host_->ok("clip.fifo.status").dump();
        }
        EXPECT_EQ(front_->typed(), typed);
        // The queue is consumed once the last paste is sent; its text may arrive first.
        EXPECT_TRUE(test::poll_until([&] {
            return !host_->ok("clip.fifo.status").value("armed", true);
        })) << host_->ok("clip.fifo.status").dump();
    }
};

TEST_F(LiveSequentialPaste, StartPastesEveryCopyInOrder) {
    paste_through_the_preview(0);
}

TEST_F(LiveSequentialPaste, AClickOnTheSecondRowSkipsTheFirstCopy) {
    paste_through_the_preview(1);
}

// Escape, with the xterm keeping the keyboard, ends the route the preview holds: the preview
// closes and nothing is armed.
TEST_F(LiveSequentialPaste, EscapeClosesThePreviewWithoutArming) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    for (const std::string text : {"one", "two"}) {
        copy_text(text + "\n");
        ASSERT_TRUE(wait_for_first_item(text)) << dump_json_compact(items());
    }
    ASSERT_NO_FATAL_FAILURE(show_window(2));
    ASSERT_NO_FATAL_FAILURE(
        open_sequential_preview(items()[0].value("id", ""), {"fifo-start"}, last));
    press("Escape");
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return !r.value("fifoPreviewOpen", true); }, &last))
        << last.dump(2);
    EXPECT_FALSE(host_->ok("clip.fifo.status").value("armed", true));
    EXPECT_EQ(front_->typed(), "");
}

// With the no-focus mode the xterm keeps the keyboard while the preview is open over the
// history window: the preview's keys (Escape, Down, Tab, Enter) act on the preview, none of
// them reaches the xterm, and the queue the keys started pastes in order afterwards.
TEST_F(LiveSequentialPaste, ThePreviewTakesItsKeysWhileTheTerminalKeepsTheKeyboard) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("clip.config.update", {{"enableNoFocusMode", true}});
    const std::vector<std::string> texts = {"one", "two", "three"};
    for (const std::string& text : texts) {
        copy_text(text + "\n");
        ASSERT_TRUE(wait_for_first_item(text)) << dump_json_compact(items());
    }
    ASSERT_NO_FATAL_FAILURE(show_window(3));
    const auto open_preview = [&] {
        ASSERT_NO_FATAL_FAILURE(open_sequential_preview(items()[0].value("id", ""),
                                                        {"fifo-row.2", "fifo-start"}, last));
        EXPECT_EQ(active_window(), front_->window());
    };
    // The preview's state once it shows `focused` with `row` selected.
    const auto preview_at = [&](std::string_view focused, std::size_t row) {
        return wait_for_report(
            [&](const Json& r) {
                const Json& preview = r.value("fifoPreview", Json());
                return preview.is_object() && preview.value("focused", Json()) == Json(focused) &&
                       preview.value("selectedRow", 99u) == row;
            },
            &last);
    };

    // Escape closes the preview and arms nothing.
    ASSERT_NO_FATAL_FAILURE(open_preview());
    press("Escape");
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return !r.value("fifoPreviewOpen", true); }, &last))
        << last.dump(2);
    EXPECT_FALSE(host_->ok("clip.fifo.status").value("armed", true));

    // Down selects the second row, Tab moves on to the third and then to Start, Enter starts
    // the queue from the second row.
    ASSERT_NO_FATAL_FAILURE(open_preview());
    press("Down");
    ASSERT_TRUE(preview_at("fifo-row.1", 1)) << last.dump(2);
    press("Tab");
    ASSERT_TRUE(preview_at("fifo-row.2", 1)) << last.dump(2);
    press("Tab");
    ASSERT_TRUE(preview_at("fifo-start", 1)) << last.dump(2);
    screenshot("fifo-preview-keys");
    press("Return");
    ASSERT_TRUE(wait_for_report([](const Json& r) { return !shown(r); }, &last)) << last.dump(2);
    const Json status = host_->ok("clip.fifo.status");
    EXPECT_EQ(status.value("remainingCount", 0u), 2u) << status.dump();
    ASSERT_TRUE(test::poll_until([&] { return active_window() == front_->window(); }));
    // None of the preview's keys was typed into the terminal.
    EXPECT_EQ(front_->typed(), "");

    std::string typed;
    for (std::size_t i = 1; i < texts.size(); ++i) {
        EXPECT_TRUE(test::command_succeeds("xdotool keydown alt"));
        EXPECT_TRUE(test::command_succeeds("xdotool key --delay 120 grave"));
        EXPECT_TRUE(test::command_succeeds("xdotool keyup alt"));
        typed += texts[i] + "\n";
        ASSERT_TRUE(test::wait_for_file_content(front_->cat_file(), typed))
            << "typed: '" << front_->typed() << "', status "
            << host_->ok("clip.fifo.status").dump();
    }
    EXPECT_EQ(front_->typed(), typed);
}

// The preview of a long burst, at 96 and 144 dpi, in English and Chinese: the wheel over its list
// scrolls the list and leaves the history behind it where it was, until its last row shows inside
// the panel, and a click there selects that row.
struct WheelCase {
    const char* name;
    int dpi;
    const char* language;         // as the Global page stores it
    const char* report_language;  // as the window report names it
};

class LiveSequentialPasteWheel : public LiveSequentialPaste,
                                 public ::testing::WithParamInterface<WheelCase> {
protected:
    static std::optional<double> top_of(const Json& r, const std::string& control) {
        const Json& controls = r.at("controls");
        if (!controls.contains(control))
            return std::nullopt;
        return controls.at(control).value("y", 0.0);
    }
};

TEST_P(LiveSequentialPasteWheel, TheWheelOverTheListScrollsThePreviewAndNotTheHistory) {
    const WheelCase& c = GetParam();
    Json last;
    ASSERT_NO_FATAL_FAILURE(start_at(c.dpi, c.language, c.report_language, last));
    // More rows than the preview's list shows at once.
    constexpr std::size_t kCopies = 14;
    for (std::size_t i = 0; i < kCopies; ++i) {
        const std::string text = "burst row " + std::to_string(i);
        copy_text(text + "\n");
        ASSERT_TRUE(wait_for_first_item(text)) << dump_json_compact(items());
    }
    const std::vector<Json> rows = items();
    ASSERT_EQ(rows.size(), kCopies);
    ASSERT_NO_FATAL_FAILURE(show_window(kCopies));
    ASSERT_NO_FATAL_FAILURE(open_sequential_preview(
        rows[0].value("id", ""), {"fifo-row.1", "fifo-row-end", "fifo-preview-panel"}, last));
    // The queue's last row (the preview holds as many of the burst as it takes).
    std::size_t count = 0;
    while (last.at("controls").contains("fifo-row." + std::to_string(count)))
        ++count;
    ASSERT_GE(count, 10U);
    const std::string last_row = "fifo-row." + std::to_string(count - 1);
    screenshot(std::string(c.name) + "-preview");
    const Json& panel = last.at("controls").at("fifo-preview-panel");
    const double panel_bottom = panel.value("y", 0.0) + panel.value("height", 0.0);
    const auto shown_in_panel = [&](const Json& r) {
        const std::optional<double> top = top_of(r, last_row);
        return top && *top + r.at("controls").at(last_row).value("height", 0.0) <= panel_bottom;
    };
    ASSERT_FALSE(shown_in_panel(last)) << "the list shows its last row without scrolling";
    // A row of the history that shows beside the preview (the oldest rows are below the window).
    std::string history_row;
    for (const Json& row : rows) {
        const std::string id = "history-row-" + row.value("id", "");
        if (last.at("controls").contains(id)) {
            history_row = id;
        }
    }
    ASSERT_FALSE(history_row.empty());
    const double history_top = *top_of(last, history_row);
    const double first_top = *top_of(last, "fifo-row.1");

    // The wheel over the preview's second row, a few lines at a time, as a hand turns it, until
    // the list stands at its end: the wheel glides the list, so a row seen on the way may still
    // move under a click, while at its end the list stays where it is (the thumb then ends where
    // its track ends).
    const auto at_end = [](const Json& r) {
        const Json& controls = r.at("controls");
        if (!controls.contains("fifo-scrollbar") || !controls.contains("fifo-scrollbar-thumb"))
            return false;
        const Json& track = controls.at("fifo-scrollbar");
        const Json& thumb = controls.at("fifo-scrollbar-thumb");
        return std::abs(thumb.value("y", 0.0) + thumb.value("height", 0.0) -
                        track.value("y", 0.0) - track.value("height", 0.0)) <= 1.0;
    };
    const auto over = middle(last.at("controls"), "fifo-row.1");
    ASSERT_TRUE(over);
    ASSERT_TRUE(move_to(*over));
    bool moved = false;
    for (int turn = 0; turn < 24 && !at_end(last); ++turn) {
        const double before = top_of(last, "fifo-row.1").value_or(first_top);
        ASSERT_TRUE(test::command_succeeds("xdotool click --repeat 3 --delay 40 5"));
        // Each turn moves the list on, until it stands at its end.
        const bool turned = wait_for_report(
            [&](const Json& r) {
                const std::optional<double> top = top_of(r, "fifo-row.1");
                return r.value("fifoPreviewOpen", false) && top && (*top < before || at_end(r));
            },
            &last);
        moved = moved || (turned && top_of(last, "fifo-row.1").value_or(first_top) < first_top);
        if (!turned)
            break;
    }
    screenshot(std::string(c.name) + "-wheeled");
    EXPECT_TRUE(moved) << "the wheel left the preview's list where it was";
    ASSERT_TRUE(last.at("controls").contains(history_row) || !moved);
    EXPECT_EQ(top_of(last, history_row), std::optional<double>(history_top))
        << "the wheel over the preview scrolled the history behind it";
    ASSERT_TRUE(moved && shown_in_panel(last)) << "the wheel never brought the last row in sight";
    ASSERT_TRUE(at_end(last)) << "the list never stood at its end: " << last.at("controls").dump();
    // The last row, now in sight, takes a click.
    ASSERT_TRUE(click_at(*middle(last.at("controls"), last_row), 1));
    EXPECT_TRUE(wait_for_report(
        [&](const Json& r) {
            const Json& preview = r.value("fifoPreview", Json());
            return preview.is_object() && preview.value("selectedRow", 0u) == count - 1;
        },
        &last))
        << last.value("fifoPreview", Json()).dump();
}

// Over the open preview no tooltip of the history behind it shows: where a row's Delete button
// lies under the preview, the pointer rests twice as long as that button's tooltip took to show
// without the preview, and neither the window nor the screen under the pointer shows one.
TEST_P(LiveSequentialPasteWheel, NoTooltipOfTheHistoryShowsThroughThePreview) {
    const WheelCase& c = GetParam();
    Json last;
    ASSERT_NO_FATAL_FAILURE(start_at(c.dpi, c.language, c.report_language, last));
    for (const std::string text : {"first row", "second row", "third row"}) {
        copy_text(text + "\n");
        ASSERT_TRUE(wait_for_first_item(text)) << dump_json_compact(items());
    }
    const std::vector<Json> rows = items();
    ASSERT_NO_FATAL_FAILURE(show_window(rows.size()));
    const std::string label = std::string(c.language) == "zh" ? "删除" : "Delete";
    const auto tooltip_of = [](const Json& r) {
        return r.at("controls").contains("tooltip")
                   ? std::optional<std::string>(r.at("controls").at("tooltip").value("text", ""))
                   : std::nullopt;
    };

    // Without the preview: each row under the pointer shows its buttons, the Delete button drawn
    // in the warning red at the row's right end; the pointer resting on it shows its tooltip.
    std::vector<std::pair<long, long>> deletes;
    std::chrono::steady_clock::duration delay{};
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) {
            return std::all_of(rows.begin(), rows.end(), [&](const Json& row) {
                return r.at("controls").contains("history-row-" + row.value("id", ""));
            });
        },
        &last))
        << last.dump(2);
    const Json bounds = last.at("controls");
    for (const Json& row : rows) {
        const std::string id = "history-row-" + row.value("id", "");
        const Json& b = bounds.at(id);
        const long x = std::lround(b.value("x", 0.0));
        const long y = std::lround(b.value("y", 0.0));
        const long w = std::lround(b.value("width", 0.0));
        const long h = std::lround(b.value("height", 0.0));
        ASSERT_TRUE(move_to({x + w / 4, y + h / 2}));
        ASSERT_TRUE(wait_for_report([&](const Json& r) { return !tooltip_of(r); }, &last))
            << last.dump(2);
        std::optional<std::pair<long, long>> red;
        ASSERT_TRUE(test::poll_until([&] {
            const auto shot = screenshot(std::string(c.name) + "-row-hovered");
            // The red pixels' box in the row's right half.
            const std::string box = test::output_of(
                "convert '" + shot.string() + "' -crop " + std::to_string(w / 2) + "x" +
                std::to_string(h) + "+" + std::to_string(x + w / 2) + "+" + std::to_string(y) +
                " +repage -fx '(r>0.6&&g<0.45&&b<0.45)?1:0' -format '%@' info: 2>/dev/null");
            long bw = 0, bh = 0, bx = 0, by = 0;
            if (std::sscanf(box.c_str(), "%ldx%ld+%ld+%ld", &bw, &bh, &bx, &by) != 4 || bw < 4 ||
                bh < 4)
                return false;
            red = std::pair{x + w / 2 + bx + bw / 2, y + by + bh / 2};
            return true;
        })) << "no Delete button drawn in the hovered row "
            << id;
        ASSERT_TRUE(move_to({red->first - 2, red->second}));
        ASSERT_TRUE(move_to(*red));
        const auto rested = std::chrono::steady_clock::now();
        ASSERT_TRUE(wait_for_report([&](const Json& r) { return tooltip_of(r) == label; }, &last))
            << "no tooltip over the Delete button of " << id << " at " << red->first << ","
            << red->second << ": " << last.at("controls").dump();
        delay = std::max(delay, std::chrono::steady_clock::now() - rested);
        deletes.push_back(*red);
    }
    screenshot(std::string(c.name) + "-tooltip-without-preview");

    ASSERT_TRUE(open_row_menu(rows[0].value("id", "")));
    ASSERT_TRUE(choose("fifo-paste"));
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) {
            return r.value("fifoPreviewOpen", false) &&
                   r.at("controls").contains("fifo-preview-panel") && !tooltip_of(r);
        },
        &last))
        << last.dump(2);
    // A Delete button the preview lies over.
    const Json& panel = last.at("controls").at("fifo-preview-panel");
    std::optional<std::pair<long, long>> under;
    for (const auto& at : deletes)
        if (at.first > panel.value("x", 0.0) + 2 &&
            at.first < panel.value("x", 0.0) + panel.value("width", 0.0) - 2 &&
            at.second > panel.value("y", 0.0) + 2 &&
            at.second < panel.value("y", 0.0) + panel.value("height", 0.0) - 2)
            under = at;
    ASSERT_TRUE(under) << "no row's Delete button lies under the preview " << panel.dump();
    // The pointer comes to rest there.
    ASSERT_TRUE(move_to({under->first - 2, under->second}));
    ASSERT_TRUE(move_to(*under));
    const auto resting = std::chrono::steady_clock::now();
    int width = 0;
    int height = 0;
    ASSERT_EQ(std::sscanf(test::output_of("xdotool getdisplaygeometry").c_str(), "%d %d", &width,
                          &height),
              2);
    // Where a tooltip would show: around the pointer, inside the screen.
    const long left = std::clamp(under->first - 240L, 0L, static_cast<long>(width) - 480L);
    const long top = std::clamp(under->second - 120L, 0L, static_cast<long>(height) - 240L);
    const std::string area = "480x240+" + std::to_string(left) + "+" + std::to_string(top);
    const auto pixels_changed = [&](const std::filesystem::path& from,
                                    const std::filesystem::path& to) {
        const std::string out = test::output_of(
            "convert '" + from.string() + "' '" + to.string() + "' -crop " + area +
            " +repage -compose difference -composite -colorspace gray -threshold 8% "
            "-format '%[fx:round(mean*w*h)]' info: 2>&1");
        return std::strtol(out.c_str(), nullptr, 10);
    };
    // The preview's own answer to the pointer (its row's hover) is drawn first, sooner on a slow
    // machine than a tooltip could show: the picture at rest is the first one the next equals.
    auto at_rest = screenshot(std::string(c.name) + "-resting-over-the-preview");
    for (;;) {
        const std::optional<Json> r = report();
        ASSERT_FALSE(r && r->contains("controls") && tooltip_of(*r))
            << "the history's tooltip \"" << tooltip_of(*r).value_or("")
            << "\" shows over the preview";
        const auto next = screenshot(std::string(c.name) + "-settling-over-the-preview");
        if (pixels_changed(at_rest, next) == 0)
            break;
        ASSERT_LT(std::chrono::steady_clock::now() - resting, delay)
            << "the preview under the pointer was still changing when a tooltip would show";
        at_rest = next;
    }
    long changed = 0;
    std::optional<std::string> shown_tooltip;
    int looks = 0;
    while (std::chrono::steady_clock::now() - resting < 2 * delay || looks < 2) {
        ++looks;
        const std::optional<Json> r = report();
        if (r && r->contains("controls") && (shown_tooltip = tooltip_of(*r)))
            break;
        changed = pixels_changed(at_rest, screenshot(std::string(c.name) + "-over-the-preview"));
        if (changed > 0)
            break;
    }
    EXPECT_FALSE(shown_tooltip) << "the history's tooltip \"" << shown_tooltip.value_or("")
                                << "\" shows over the preview";
    EXPECT_EQ(changed, 0) << "something was drawn under the resting pointer in " << area;
    EXPECT_TRUE(last.value("fifoPreviewOpen", false));
}

INSTANTIATE_TEST_SUITE_P(
    Look, LiveSequentialPasteWheel,
    ::testing::Values(WheelCase{"en96", 96, "en", "en"}, WheelCase{"zh96", 96, "zh", "zh-CN"},
                      WheelCase{"en144", 144, "en", "en"}, WheelCase{"zh144", 144, "zh", "zh-CN"}),
    [](const ::testing::TestParamInfo<WheelCase>& param) { return std::string(param.param.name); });

// The card of a running sequential paste stands where every notification of the program stands:
// at the notification position the settings give (bottom right unless changed), 14 px in from the
// work area's edges.
class LiveSequentialPasteCard : public LiveSequentialPaste,
                                public ::testing::WithParamInterface<const char*> {};

TEST_P(LiveSequentialPasteCard, TheCardStandsAtTheNotificationPosition) {
    const std::string placement = GetParam();
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("settings.form.update",
              {{"configId", "clip"}, {"values", {{"CopyToastPlacement", placement}}}});
    const std::vector<std::string> texts = {"one", "two", "three"};
    for (const std::string& text : texts) {
        copy_text(text + "\n");
        ASSERT_TRUE(wait_for_first_item(text)) << dump_json_compact(items());
    }
    ASSERT_NO_FATAL_FAILURE(show_window(3));
    ASSERT_NO_FATAL_FAILURE(
        open_sequential_preview(items()[0].value("id", ""), {"fifo-start"}, last));
    ASSERT_TRUE(click_at(*middle(last.at("controls"), "fifo-start"), 1));
    // The preview went with the window, and the card of the queue's head shows.
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return !shown(r) && r.contains("toast") && r.at("toast").is_object() &&
                   r.at("toast").value("cards", 0) == 1 &&
                   mapped(r.at("toast").value("sourceHwnd", std::uint64_t{0}));
        },
        &last))
        << last.value("toast", Json()).dump();
    const std::uint64_t toast = last.at("toast").value("sourceHwnd", std::uint64_t{0});
    screenshot("sequential-card-" + placement);
    int screen_width = 0;
    int screen_height = 0;
    ASSERT_EQ(std::sscanf(test::output_of("xdotool getdisplaygeometry").c_str(), "%d %d",
                          &screen_width, &screen_height),
              2);
    const int x = geometry_value(toast, "X");
    const int width = geometry_value(toast, "WIDTH");
    EXPECT_EQ(geometry_value(toast, "Y") + geometry_value(toast, "HEIGHT"), screen_height - 14);
    if (placement == "BottomRight") {
        EXPECT_EQ(x + width, screen_width - 14);
    } else {
        EXPECT_LE(std::abs(2 * x + width - screen_width), 1)
            << "the card spans " << x << ".." << x + width << " on a screen " << screen_width
            << " wide";
    }
}

INSTANTIATE_TEST_SUITE_P(Placement, LiveSequentialPasteCard,
                         ::testing::Values("BottomRight", "BottomCenter"));

}  // namespace
}  // namespace qm
