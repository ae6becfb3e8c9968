// The settings window speaks one language at a time: every page, the search's results and its
// empty result, opened through the window's slot on a real host, lay out no Chinese in the
// English UI and no untranslated English in the Chinese UI; a language switch while the window
// is open relabels everything it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config/forms/settings_catalog.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/host/service/ui_language_service.h"
#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/search/filters/clip_filter_defaults.h"
#include "core/store/store_connection.h"
#include "core/util/atomic_file.h"
#include "core/util/time.h"
#include "tests/support/one_language.h"
#include "tests/ui/settings/settings_window_test_support.h"
#include "ui/settings/settings_pages.h"
#include "ui/settings/settings_window.h"
#include "ui/settings/settings_window_leave.h"
#include "ui/settings/settings_window_search.h"
#include "ui/settings/settings_write_queue.h"
#include "ui/widgets/search_input.h"
#include "uikit/input_events.h"

namespace qm::settings_test {
namespace {

using uikit::Context;
using uikit::Window;
using W = SettingsWindow;

constexpr UiLanguageCode kLanguages[] = {UiLanguageCode::English, UiLanguageCode::Chinese};

std::string_view language_name(UiLanguageCode language) {
    return language == UiLanguageCode::Chinese ? "Chinese" : "English";
}

class OneLanguageSettings : public SettingsWindowFixture {
protected:
    // The host holds the built-in clipboard categories, as the program's does once it started;
    // the category editor shows them.
    OneLanguageSettings() {
        host_.core.state->lock()->clip_filter_items = default_clip_filter_items();
    }

    // Draws the whole content column: from the top down to its end, one window height at a
    // time, so that every row of a long page is laid out.
    void draw_whole_content() {
        with_window([](W& s, Window&, Context<W>&) { s.content_scroll.set_offset({0, 0}); });
        draw();
        draw();
        for (int step = 1; step < 40; ++step) {
            const float bottom = window().content_scroll.max_offset().height;
            const float next = static_cast<float>(step) * 300.0f;
            if (next > bottom + 300.0f)
                break;
            with_window([&](W& s, Window&, Context<W>&) {
                s.content_scroll.set_offset({0, -std::min(next, bottom)});
            });
            draw();
        }
        with_window([](W& s, Window&, Context<W>&) { s.content_scroll.set_offset({0, 0}); });
        draw();
    }
    void show_page(const std::string& page) {
        with_window([&](W& s, Window& w, Context<W>& cx) { select_settings_page(s, page, w, cx); });
        // A page without its document yet waits for the preload, which fills its form.
        ASSERT_NO_FATAL_FAILURE(wait_for_preload());
        settle();
        draw_whole_content();
    }
    void search_for(const std::string& text) {
        with_window(
            [&](W& s, Window& w, Context<W>& cx) { set_settings_search_query(s, text, w, cx); });
        ASSERT_NO_FATAL_FAILURE(wait_for_preload());
        draw_whole_content();
    }
    void clear_search() {
        with_window([](W& s, Window& w, Context<W>& cx) { clear_settings_search(s, w, cx); });
        draw();
    }
    std::vector<std::string> page_ids() {
        std::vector<std::string> ids;
        for (const SettingsCategory& page : window().categories)
            ids.push_back(page.id);
        return ids;
    }
    // Texts the window shows that the test put there or that stay as the host made them: the
    // refusal of the test's data page factory, and the data-location text of a host that has no
    // default data folder, in the language the host's report was made in (a report read before a
    // switch keeps its words).
    static std::vector<std::string> fixed_texts() {
        return {std::string(kNoDataPageText),
                "找不到默认的数据文件夹位置：XDG_DATA_HOME 与 HOME 均未设置。",
                "No default place for the data folder: neither XDG_DATA_HOME nor HOME is set."};
    }
    static std::vector<std::string> with_fixed(std::vector<std::string> content) {
        for (std::string& text : fixed_texts())
            content.push_back(std::move(text));
        return content;
    }
    // The fixed texts and the system's own text of the failure to replace a file by a folder
    // (the system words it in one language).
    static std::vector<std::string> with_system_text() {
        return with_fixed({os_error_text(EISDIR)});
    }
    // Switches the UI language as the user does: writes the language setting through the
    // global page's form. Nothing is drawn until the process has taken the new language; from
    // then on every frame is checked, so a window that draws its old labels once more fails.
    void switch_language(UiLanguageCode language, test::DrawnTexts& drawn) {
        const std::string code = language == UiLanguageCode::Chinese ? "zh-CN" : "en";
        with_form("global", [&](SettingsForm& f, Window& w, Context<SettingsForm>& cx) {
            update_settings_field_value(f, "UiLanguage", Json(code), w, cx);
        });
        ASSERT_TRUE(app().foreground().run_until(
            [&] { return process_resolved_ui_language() == language; }, std::chrono::seconds(10)))
            << "the written language was never taken";
        (void)drawn.take();  // the frames before the switch
        settle();
        ASSERT_NO_FATAL_FAILURE(wait_for_preload());
    }
    // Descriptions that quote what the user types as it is: the preprocessing expression's
    // variable `text`.
    static std::vector<std::string> quoted_names() { return {"变量 text"}; }
    // The words of every form's fields that show only on demand (a description in its help
    // tooltip, the descriptions of a choice's items): read from the forms as the window holds them.
    void expect_field_texts_in_one_language(std::string_view when) {
        const UiLanguageCode language =
            process_ui_is_chinese() ? UiLanguageCode::Chinese : UiLanguageCode::English;
        for (const auto& [id, entity] : window().forms) {
            std::vector<std::string> texts;
            const auto add = [&](const Json& object, std::string_view member) {
                const auto found = object.find(member);
                if (found != object.end() && found->is_string() && !found->empty())
                    texts.push_back(found->get<std::string>());
            };
            for (const Json& field : app().read(entity).fields) {
                for (const std::string_view member : {"label", "description", "unavailable"})
                    add(field, member);
                if (const auto items = field.find("selectionItems");
                    items != field.end() && items->is_array()) {
                    for (const Json& item : *items) {
                        add(item, "name");
                        add(item, "des");
                    }
                }
            }
            for (const std::string& found :
                 test::texts_outside_language(texts, language, quoted_names()))
                ADD_FAILURE() << when << ": form " << id << " holds " << found;
        }
    }
    // The host's store holding `count` unpinned clips (ASCII texts "clip 0", ...).
    void fill_store(int count) {
        auto store = open_store_connection(host_.core.layout->root / "userdata.db");
        ASSERT_TRUE(store) << display_core_error(store.error());
        std::vector<ClipRecord> clips;
        for (int i = 0; i < count; ++i) {
            ClipRecord clip = new_text_clip("clip " + std::to_string(i), std::string("p"));
            clip.create_time = from_unix_millis(1700000000000 + i * 1000);
            clips.push_back(std::move(clip));
        }
        ASSERT_TRUE(insert_clip_item_rows(*store, clips));
        host_.core.store = std::make_shared<Guarded<StoreConnection>>(std::move(*store));
    }
    // Types `text` into the number or text input of `key` on the form of `config_id` and
    // commits it as leaving the input does.
    void enter_text(const std::string& config_id, const std::string& key, const std::string& text) {
        with_form(config_id, [&](SettingsForm& f, Window& w, Context<SettingsForm>& cx) {
            f.text_inputs.at(key).update(
                cx.app(), [&](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                    widgets::set_input_text(input, text, icx);
                });
            commit_field_editor(f, key, w, cx);
        });
        settle();
    }
    // One key press as the window gets it.
    void key(std::string_view keystroke) {
        const auto parsed = uikit::parse_keystroke(keystroke);
        ASSERT_TRUE(parsed.has_value()) << keystroke;
        dispatch(uikit::KeyDownEvent{*parsed});
    }
    // Every page of the window, each drawn whole and checked.
    void check_every_page(test::DrawnTexts& drawn, std::string_view when) {
        for (const std::string& page : page_ids()) {
            ASSERT_NO_FATAL_FAILURE(show_page(page));
            save_picture(std::string(process_ui_is_chinese() ? "zh-" : "en-") + page);
            drawn.expect_one_language(std::string(when) + ": page " + page, fixed_texts());
        }
        expect_field_texts_in_one_language(when);
    }
};

TEST_F(OneLanguageSettings, EveryPageAndTheSearchSpeakTheUiLanguage) {
    for (const UiLanguageCode language : kLanguages) {
        SCOPED_TRACE(language_name(language));
        test::DrawnTexts drawn;
        ASSERT_NO_FATAL_FAILURE(open({.language = language}));
        settle();
        drawn.expect_one_language("settings window: first page");
        ASSERT_NO_FATAL_FAILURE(check_every_page(drawn, "settings window"));

        // A query that matches fields of several pages: the result cards and their fields.
        const std::string query = language == UiLanguageCode::Chinese ? "快捷键" : "hotkey";
        ASSERT_NO_FATAL_FAILURE(search_for(query));
        EXPECT_FALSE(window().matches.empty()) << query;
        // The typed query is the user's (the Chinese one is in the UI language anyway).
        drawn.expect_one_language(
            "settings window: search results",
            language == UiLanguageCode::Chinese ? fixed_texts() : with_fixed({query}));
        // A query that matches nothing: the empty result.
        ASSERT_NO_FATAL_FAILURE(search_for("zzqqxx"));
        EXPECT_TRUE(window().matches.empty());
        // The empty result quotes the query: its own words are checked as they are shown.
        EXPECT_TRUE(shows_text(language == UiLanguageCode::Chinese
                                   ? "没有匹配的设置：「zzqqxx」"
                                   : "No matching settings: \u201czzqqxx\u201d"));
        drawn.expect_one_language("settings window: nothing found", with_fixed({"zzqqxx"}));
        clear_search();
        slot_.window.reset();
        app_.reset();
    }
}

// What the controls show while the user works with them: a refused number, the question before
// a lower history limit deletes clips, the hotkey recorder and a hotkey another command holds,
// the colour picker, a choice's list, the undo of a page.
TEST_F(OneLanguageSettings, TheControlsStatesSpeakTheUiLanguage) {
    for (const UiLanguageCode language : kLanguages) {
        SCOPED_TRACE(language_name(language));
        ASSERT_NO_FATAL_FAILURE(fill_store(20));
        test::DrawnTexts drawn;
        ASSERT_NO_FATAL_FAILURE(open({.page = "clip", .language = language}));
        ASSERT_NO_FATAL_FAILURE(wait_for_preload());
        settle();
        (void)drawn.take();

        ASSERT_NO_FATAL_FAILURE(enter_text("clip", "DefaultPasteDelay", "abc"));
        drawn.expect_one_language("clipboard page: a number that is not one", with_fixed({"abc"}));
        ASSERT_NO_FATAL_FAILURE(enter_text("clip", "DefaultPasteDelay", "99999999"));
        drawn.expect_one_language("clipboard page: a number outside its range",
                                  with_fixed({"99999999"}));
        ASSERT_NO_FATAL_FAILURE(enter_text("clip", "DefaultPasteDelay", "120"));
        ASSERT_NO_FATAL_FAILURE(enter_text("clip", "MaxItemSize", "5"));
        ASSERT_TRUE(wait_until([&] { return element("settings-removal-confirm").has_value(); }));
        drawn.expect_one_language("clipboard page: the question before clips are deleted",
                                  fixed_texts());
        ASSERT_NO_FATAL_FAILURE(click("settings-removal-cancel"));
        settle();
        // The saved delay can be undone: the undo control and what it leaves.
        ASSERT_NO_FATAL_FAILURE(hover("settings-undo"));
        drawn.expect_one_language("clipboard page: a change to undo", fixed_texts());
        ASSERT_NO_FATAL_FAILURE(click("settings-undo"));
        settle();
        drawn.expect_one_language("clipboard page: after the undo", fixed_texts());

        // A save that fails: the clipboard settings' file cannot be replaced (a folder took its
        // name), then a close asked while the failure stands.
        const std::filesystem::path file = host_.config_file("ClipConfig.json");
        std::filesystem::remove_all(file);
        std::filesystem::create_directories(file / "in-the-way");
        with_form("clip", [](SettingsForm& f, Window& w, Context<SettingsForm>& cx) {
            update_settings_field_value(f, "AllowDuplicateCopy",
                                        !form_field_value(f, "AllowDuplicateCopy").get<bool>(), w,
                                        cx);
        });
        settle();
        ASSERT_EQ(form("clip").status.kind, FormStatusKind::SaveFailed);
        save_picture(std::string(language_name(language)) + "-save-failed");
        drawn.expect_one_language("clipboard page: a save that failed", with_system_text());
        auto closed = std::make_shared<std::optional<std::optional<std::string>>>();
        app()
            .spawn([closed, wait = request_settings_window_close(handle(), false, app())](
                       uikit::AsyncApp&) mutable -> uikit::Task<void> { *closed = co_await wait; })
            .detach();
        ASSERT_TRUE(wait_until([&] { return closed->has_value(); }));
        ASSERT_TRUE(window_open());
        drawn.expect_one_language("clipboard page: a close refused by the failed save",
                                  with_system_text());
        // The folder gone, the switch turned again saves, and the window may leave the page.
        std::filesystem::remove_all(file);
        with_form("clip", [](SettingsForm& f, Window& w, Context<SettingsForm>& cx) {
            update_settings_field_value(f, "AllowDuplicateCopy",
                                        !form_field_value(f, "AllowDuplicateCopy").get<bool>(), w,
                                        cx);
        });
        settle();
        ASSERT_NE(form("clip").status.kind, FormStatusKind::SaveFailed);

        ASSERT_NO_FATAL_FAILURE(show_page("trigger"));
        (void)drawn.take();
        ASSERT_NO_FATAL_FAILURE(click("hotkey-HotkeyClipToggle"));
        ASSERT_TRUE(form("trigger").recording_key.has_value());
        drawn.expect_one_language("trigger page: the hotkey recorder", fixed_texts());
        // Another binding's shortcut: the notices say what became of each.
        // (The host keeps the first language's chord: the second takes the super menu's.)
        ASSERT_NO_FATAL_FAILURE(
            key(language == UiLanguageCode::English ? "ctrl-shift-`" : "super-`"));
        settle();
        save_picture(std::string(language_name(language)) + "-hotkey-notice");
        drawn.expect_one_language("trigger page: a hotkey another command holds", fixed_texts());

        ASSERT_NO_FATAL_FAILURE(show_page("global"));
        (void)drawn.take();
        // The language choice sits at the end of the page.
        with_window([](W& s, Window&, Context<W>&) {
            s.content_scroll.set_offset({0, -s.content_scroll.max_offset().height});
        });
        draw();
        draw();
        ASSERT_NO_FATAL_FAILURE(click("choice-trigger-UiLanguage"));
        ASSERT_TRUE(form("global").choice_popup.has_value() ||
                    form("homeGlobal").choice_popup.has_value());
        draw();
        drawn.expect_one_language("global page: a choice's list", fixed_texts());
        ASSERT_NO_FATAL_FAILURE(key("escape"));
        settle();

        ASSERT_NO_FATAL_FAILURE(click("pick-color-WindowBackgroundColor"));
        ASSERT_TRUE(form("global").color_popup.has_value());
        draw();
        drawn.expect_one_language("global page: the colour picker", fixed_texts());
        ASSERT_NO_FATAL_FAILURE(key("escape"));
        settle();
        slot_.window.reset();
        app_.reset();
    }
}

TEST_F(OneLanguageSettings, ALiveSwitchRelabelsEveryPageBothWays) {
    for (const UiLanguageCode from : kLanguages) {
        const UiLanguageCode to =
            from == UiLanguageCode::Chinese ? UiLanguageCode::English : UiLanguageCode::Chinese;
        SCOPED_TRACE(std::string(language_name(from)) + " to " + std::string(language_name(to)));
        test::DrawnTexts drawn;
        ASSERT_NO_FATAL_FAILURE(open({.language = from}));
        settle();
        // Every page's form is made and drawn once in the first language.
        for (const std::string& page : page_ids())
            ASSERT_NO_FATAL_FAILURE(show_page(page));
        ASSERT_NO_FATAL_FAILURE(show_page("global"));
        (void)drawn.take();

        // Every frame from the write's answer on is in the new language.
        ASSERT_NO_FATAL_FAILURE(switch_language(to, drawn));
        draw_whole_content();
        drawn.expect_one_language("settings window after a switch: page shown at the switch",
                                  fixed_texts());
        ASSERT_NO_FATAL_FAILURE(check_every_page(drawn, "settings window after a switch"));
        slot_.window.reset();
        app_.reset();
    }
}

// A configuration file damaged outside the program while the window is open: a change saved
// into it is refused, and the page says what is wrong with the file, in the UI language.
TEST_F(OneLanguageSettings, ADamagedConfigurationFileIsReportedInTheUiLanguage) {
    for (const UiLanguageCode language : kLanguages) {
        SCOPED_TRACE(language_name(language));
        test::DrawnTexts drawn;
        ASSERT_NO_FATAL_FAILURE(open({.page = "clip", .language = language}));
        ASSERT_NO_FATAL_FAILURE(wait_for_preload());
        settle();
        const std::filesystem::path file = host_.config_file("ClipConfig.json");
        ASSERT_TRUE(write_file_atomically(file, "{\"maxItemSize\": "));
        with_form("clip", [](SettingsForm& f, Window& w, Context<SettingsForm>& cx) {
            update_settings_field_value(f, "AllowDuplicateCopy",
                                        !form_field_value(f, "AllowDuplicateCopy").get<bool>(), w,
                                        cx);
        });
        settle();
        ASSERT_EQ(form("clip").status.kind, FormStatusKind::SaveFailed);
        draw();
        save_picture(std::string(language_name(language)) + "-damaged-file");
        EXPECT_TRUE(
            shows_text(language == UiLanguageCode::Chinese ? "JSON 无效" : "is not valid JSON"));
        drawn.expect_one_language("clipboard page: a save into a damaged file", fixed_texts());
        std::filesystem::remove(file);
        slot_.window.reset();
        app_.reset();
    }
}

// A switch made outside the window (the tray, another window): the page list and the search
// field's placeholder are in the new language in the very next frame, without waiting for the
// window's ticker.
TEST_F(OneLanguageSettings, ThePageListAndTheSearchFollowASwitchMadeElsewhereAtOnce) {
    for (const UiLanguageCode from : kLanguages) {
        const UiLanguageCode to =
            from == UiLanguageCode::Chinese ? UiLanguageCode::English : UiLanguageCode::Chinese;
        SCOPED_TRACE(std::string(language_name(from)) + " to " + std::string(language_name(to)));
        ASSERT_NO_FATAL_FAILURE(open({.language = from}));
        settle();
        test::DrawnTexts drawn;
        (void)store_process_ui_language(to, nullptr);
        with_window([](W&, Window& w, Context<W>&) { w.refresh(); });
        draw();
        const std::vector<std::string> shown = drawn.take();
        const auto was_drawn = [&](std::string_view text) {
            return std::ranges::find(shown, text) != shown.end();
        };
        EXPECT_TRUE(
            was_drawn(to == UiLanguageCode::Chinese ? "搜索所有设置…" : "Search all settings…"))
            << "the search field's placeholder";
        // The System page has no row of its own: it shows as a part of the Global page.
        for (const SettingsCategory& page : settings_pages_from_catalogue(get_settings_catalog())) {
            if (page.id != "homeGlobal") {
                EXPECT_TRUE(was_drawn(page.label)) << "the page list's row of " << page.id;
            }
        }
        slot_.window.reset();
        app_.reset();
    }
}

}  // namespace
}  // namespace qm::settings_test
