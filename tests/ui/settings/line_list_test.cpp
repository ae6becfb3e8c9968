#include "ui/settings/line_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/ui/settings/form_window_test_support.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_write_queue.h"

namespace qm {
namespace {

TEST(LineListRowLabel, NamesTheSeparatorInTheUiLanguage) {
    EXPECT_EQ(line_list_row_label(" --- ", 2), "Separator");
    EXPECT_EQ(line_list_row_label("----", 2), "----");
    EXPECT_EQ(line_list_row_label("/home/a", 2), "/home/a");
    EXPECT_EQ(line_list_row_label("---", 1), "分隔线");
}

// A form holding one path-list field "Files" whose writes go to a stand-in core that keeps the
// field and answers each write with it.
struct LineListCore {
    std::mutex lock;
    Json fields = Json::array();
    std::vector<Json> written;  // the values written, in order

    std::vector<Json> taken() {
        std::lock_guard guard(lock);
        return written;
    }
};

class LineListTest : public settings_test::FormWindowFixture {
protected:
    void open_list(const std::string& text) {
        ASSERT_NO_FATAL_FAILURE(open({.config_id = "menu_file"}));
        core_ = std::make_shared<LineListCore>();
        core_->fields = Json::array({Json{{"key", "Files"},
                                          {"label", "Custom folders"},
                                          {"inputType", "text"},
                                          {"formEditor", "fileMenuPaths"},
                                          {"value", text}}});
        with_form([core = core_](SettingsForm& form, uikit::Window& window,
                                 uikit::Context<SettingsForm>& cx) {
            install_form_fields(form, Json{{"fields", core->fields}}, true, window, cx);
            form.write_queue->update_call = [core](const SettingsHost&, const Json& request) {
                std::lock_guard guard(core->lock);
                const Json& value = request.at("values").at("Files");
                core->written.push_back(value);
                core->fields[0]["value"] = value;
                return Expected<Json, std::string>(Json{{"fields", core->fields}});
            };
        });
        draw();
    }
    std::vector<uikit::EntityId> row_ids() {
        std::vector<uikit::EntityId> ids;
        for (const PathListRow& row : form().path_list_rows.at("Files"))
            ids.push_back(row.input.id());
        return ids;
    }
    std::vector<std::string> row_texts() {
        std::vector<std::string> texts;
        for (const PathListRow& row : form().path_list_rows.at("Files"))
            texts.push_back(row.input.read(*app_).text());
        return texts;
    }
    std::string id_of(std::string_view prefix, std::size_t row) {
        return std::string(prefix) + "Files-" + std::to_string(row_ids().at(row));
    }
    void set_row(std::size_t row, const std::string& text) {
        with_form([&](SettingsForm& form, uikit::Window&, uikit::Context<SettingsForm>&) {
            (void)form.path_list_rows.at("Files").at(row).input.update(
                *app_, [&](widgets::SearchInput& input, uikit::Context<widgets::SearchInput>& icx) {
                    set_input_text(input, text, icx);
                });
        });
        draw();
    }
    // Drags row `from` by its grip onto row `onto`, at a quarter (upper half) or three quarters
    // (lower half) of its height; `release` false stops before the drop.
    void drag_row(std::size_t from, std::size_t onto, bool upper, bool release = true) {
        const auto grip = center_of(id_of("line-grip-", from));
        const auto target = element(id_of("line-row-", onto));
        ASSERT_TRUE(grip && target);
        const uikit::Point at{
            target->bounds.center().x,
            target->bounds.origin.y + target->bounds.size.height * (upper ? 0.25f : 0.75f)};
        move_to(*grip);
        dispatch(uikit::MouseDownEvent{uikit::MouseButton::Left, *grip, {}, 1, false});
        dispatch(uikit::MouseMoveEvent{{grip->x + 10, grip->y + 10}, uikit::MouseButton::Left, {}});
        dispatch(uikit::MouseMoveEvent{at, uikit::MouseButton::Left, {}});
        dispatch(uikit::MouseMoveEvent{{at.x, at.y + 0.5f}, uikit::MouseButton::Left, {}});
        if (release)
            dispatch(uikit::MouseUpEvent{uikit::MouseButton::Left, at, {}, 1});
    }

    std::shared_ptr<LineListCore> core_;
};

constexpr std::string_view kStoredPaths = "C:\\A\r\n---\n\nD:\\B\n";

TEST_F(LineListTest, RowsComeFromTheLinesAndAMoveWritesTheTrimmedRowsOnce) {
    ASSERT_NO_FATAL_FAILURE(open_list(std::string(kStoredPaths)));
    EXPECT_EQ(row_texts(), (std::vector<std::string>{"C:\\A", "---", "", "D:\\B"}));
    EXPECT_TRUE(element(id_of("line-row-", 0)).has_value());
    save_picture("line-list");

    // The ends do nothing.
    ASSERT_NO_FATAL_FAILURE(click(id_of("line-up-", 0)));
    ASSERT_NO_FATAL_FAILURE(click(id_of("line-down-", 3)));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_TRUE(core_->taken().empty());

    const auto ids = row_ids();
    ASSERT_NO_FATAL_FAILURE(click(id_of("line-down-", 0)));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(row_ids(), (std::vector<uikit::EntityId>{ids[1], ids[0], ids[2], ids[3]}));
    EXPECT_EQ(core_->taken(), (std::vector<Json>{"---\nC:\\A\nD:\\B"}));

    // A row of blanks is dropped on the next write, and so is a removed row.
    set_row(2, "   ");
    ASSERT_NO_FATAL_FAILURE(click(id_of("line-remove-", 0)));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(core_->taken().back(), "C:\\A\nD:\\B");
    EXPECT_EQ(core_->taken().size(), 2U);
}

TEST_F(LineListTest, AddedRowsAreEmptyFocusedAndWriteNothing) {
    ASSERT_NO_FATAL_FAILURE(open_list("/home/a"));
    ASSERT_NO_FATAL_FAILURE(click("line-add-Files"));
    ASSERT_NO_FATAL_FAILURE(click("line-add-Files"));
    EXPECT_EQ(row_texts(), (std::vector<std::string>{"/home/a", "", ""}));
    const bool focused = window_->any()
                             .update(*app_,
                                     [&](uikit::Window& w, uikit::App&) {
                                         return form()
                                             .path_list_rows.at("Files")
                                             .back()
                                             .input.read(*app_)
                                             .focus_handle.is_focused(w);
                                     })
                             .value_or(false);
    EXPECT_TRUE(focused);
    // Committing the list with its empty rows writes the same text: nothing.
    with_form([](SettingsForm& form, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        commit_field_editor(form, "Files", w, cx);
    });
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_TRUE(core_->taken().empty());
}

TEST_F(LineListTest, DraggingARowOntoAnotherMovesItThere) {
    struct Case {
        std::size_t from;
        std::size_t onto;
        bool upper;
        std::optional<std::string> written;
    };
    const std::vector<Case> cases = {
        {0, 2, false, "b\nc\na"},
        {2, 0, true, "c\na\nb"},
        // Onto its own upper half, or the lower half of the row above it: no move.
        {1, 1, true, std::nullopt},
        {1, 0, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " onto " + std::to_string(c.onto));
        ASSERT_NO_FATAL_FAILURE(open_list("a\nb\nc"));
        ASSERT_NO_FATAL_FAILURE(drag_row(c.from, c.onto, c.upper, false));
        ASSERT_TRUE(form().line_drop.has_value());
        EXPECT_EQ(form().line_drop->row, row_ids().at(c.onto));
        EXPECT_EQ(form().line_drop->before, c.upper);
        EXPECT_TRUE(form().line_drag);
        const auto at = center_of(id_of("line-row-", c.onto));
        dispatch(uikit::MouseUpEvent{
            uikit::MouseButton::Left,
            {at->x,
             element(id_of("line-row-", c.onto))->bounds.origin.y +
                 (c.upper ? 2.0f : element(id_of("line-row-", c.onto))->bounds.size.height - 2.0f)},
            {},
            1});
        ASSERT_NO_FATAL_FAILURE(settle());
        EXPECT_FALSE(form().line_drag);
        EXPECT_FALSE(form().line_drop.has_value());
        if (c.written)
            EXPECT_EQ(core_->taken(), (std::vector<Json>{*c.written}));
        else
            EXPECT_TRUE(core_->taken().empty());
    }
}

TEST_F(LineListTest, EscapeCancelsADragAndAReloadOutdatesIt) {
    ASSERT_NO_FATAL_FAILURE(open_list("a\nb\nc"));
    ASSERT_NO_FATAL_FAILURE(drag_row(0, 2, false, false));
    ASSERT_TRUE(form().line_drag);
    press("escape");
    EXPECT_FALSE(app_->has_active_drag());
    EXPECT_FALSE(form().line_drag);
    EXPECT_FALSE(form().line_drop.has_value());

    // A drag begun before the form loaded again drops nothing.
    ASSERT_NO_FATAL_FAILURE(drag_row(0, 2, false, false));
    with_form([](SettingsForm& form, uikit::Window&, uikit::Context<SettingsForm>& cx) {
        ++form.generation;
        cx.notify();
    });
    const auto target = element(id_of("line-row-", 2));
    ASSERT_TRUE(target.has_value());
    dispatch(uikit::MouseUpEvent{uikit::MouseButton::Left, target->bounds.center(), {}, 1});
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_TRUE(core_->taken().empty());
    EXPECT_EQ(row_texts(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(LineListTest, TheEscapeHandlerTakesOnlyEscapeDuringADrag) {
    ASSERT_NO_FATAL_FAILURE(open_list("a"));
    with_form([](SettingsForm& form, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        const uikit::KeyDownEvent escape{uikit::Keystroke{{}, "escape", std::nullopt}};
        EXPECT_FALSE(cancel_line_drag_on_escape(form, escape, w, cx));
        form.line_drag = true;
        form.line_drop = LineDropIndicator{"Files", 1, true};
        EXPECT_FALSE(cancel_line_drag_on_escape(
            form, uikit::KeyDownEvent{uikit::Keystroke{{}, "a", std::nullopt}}, w, cx));
        EXPECT_TRUE(form.line_drag);
        EXPECT_TRUE(cancel_line_drag_on_escape(form, escape, w, cx));
        EXPECT_FALSE(form.line_drag);
        EXPECT_FALSE(form.line_drop.has_value());
    });
}

}  // namespace
}  // namespace qm
