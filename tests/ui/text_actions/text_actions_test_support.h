#pragma once
// The text-actions page on a real host: a temp data root whose Configs folder holds
// TextActionData.json with three Send actions (titles a, b, c; the middle one in group g), the
// host's list loaded from that file, and an App made only when the test starts the page (so that
// a test can mount over the Configs folder first: the App's background threads must see the
// mount).

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/config/data_layout.h"
#include "core/config/files/config_loaders.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/host/host_handle.h"
#include "core/text_actions/text_actions.h"
#include "tests/support/blank_host.h"
#include "tests/support/temp_folder.h"
#include "ui/app/window_hosts/core_text_actions_host.h"
#include "ui/preview/design_tokens.h"
#include "ui/text_actions/text_actions_page.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"

namespace qm::text_actions_test {

class PageFixture : public ::testing::Test {
protected:
    PageFixture() {
        auto layout = make_data_layout(folder_.path());
        std::filesystem::create_directories(layout.configs);
        configs_ = layout.configs;
        host_.layout = std::make_shared<const DataLayout>(std::move(layout));
        auto tokens = load_design_tokens(assets::design_tokens_document());
        EXPECT_TRUE(tokens.has_value()) << tokens.error();
        if (tokens)
            tokens_ = *tokens;
        set_process_resolved_ui_language(UiLanguageCode::English);
    }
    ~PageFixture() override {
        page_.reset();
        app_.reset();
        set_process_resolved_ui_language(UiLanguageCode::English);
    }

    std::filesystem::path file() const { return configs_ / "TextActionData.json"; }

    // Writes the three actions to the file and loads the host's list from it.
    void seed_actions() {
        std::vector<Json> actions;
        for (const auto& [title, group] :
             std::vector<std::pair<const char*, const char*>>{{"a", ""}, {"b", "g"}, {"c", ""}}) {
            EXPECT_TRUE(upsert_text_action(actions, Json{{"type", "Send"},
                                                         {"title", title},
                                                         {"group", group},
                                                         {"data", {{"Text", title}}}})
                            .has_value());
        }
        ASSERT_TRUE(write_text_action_data(file(), actions).has_value());
        reload_host_list();
    }
    void reload_host_list();

    // Makes the App and the page; the first load starts.
    void start_page(bool dark = false) {
        page_.reset();
        app_.reset();
        app_.emplace();
        page_ = new_text_actions_page(*app_, core_text_actions_host(host_), tokens_, dark);
    }
    // Starts the page and waits for its first load.
    void start_loaded_page(bool dark = false) {
        start_page(dark);
        settle();
        ASSERT_TRUE(page().loaded);
    }

    // Runs the event loop until no task, posted callback or background job is left.
    void settle() { ASSERT_TRUE(app_->foreground().run_until_idle()); }

    const TextActionsPage& page() const { return page_->read(*app_); }
    template <class F>
    decltype(auto) update(F&& fn) {
        return app_->update(
            *page_, [&](TextActionsPage& p, TextActionsPageContext& cx) { return fn(p, cx); });
    }

    void route(std::string_view text) {
        update([&](TextActionsPage& p, TextActionsPageContext& cx) {
            apply_text_actions_route(p, text, cx);
        });
    }
    void open_new() {
        update([](TextActionsPage& p, TextActionsPageContext& cx) {
            open_text_action_draft(p, nullptr, cx);
        });
    }
    void open_listed(std::size_t index) {
        const Json entry = page().actions.at(index);
        update([&](TextActionsPage& p, TextActionsPageContext& cx) {
            open_text_action_draft(p, &entry, cx);
        });
    }
    void set_field(std::string_view key, Json value) {
        update([&](TextActionsPage& p, TextActionsPageContext& cx) {
            set_draft_field(p, key, std::move(value), cx);
        });
    }
    void change_type(std::string_view type) {
        update([&](TextActionsPage& p, TextActionsPageContext& cx) {
            change_draft_type(p, type, cx);
        });
    }
    void submit() {
        update([](TextActionsPage& p, TextActionsPageContext& cx) {
            submit_text_action_draft(p, cx);
        });
    }
    void close_editor() {
        update([](TextActionsPage& p, TextActionsPageContext& cx) {
            close_text_action_editor(p, cx);
        });
    }
    void target_for_delete(std::size_t index) {
        const Json entry = page().actions.at(index);
        update([&](TextActionsPage& p, TextActionsPageContext& cx) {
            set_text_action_delete_target(p, entry, cx);
        });
    }
    void confirm_delete() {
        update([](TextActionsPage& p, TextActionsPageContext& cx) {
            confirm_text_action_delete(p, cx);
        });
    }

    // Types into the single-line input of the key as the user would: the input's text changes
    // and it reports the change to the page.
    void type_line(const std::string& key, const std::string& text) {
        const auto input = page().line_inputs.at(key);
        app_->update(
            input, [&](widgets::SearchInput& field, uikit::Context<widgets::SearchInput>& icx) {
                widgets::set_input_text(field, text, icx);
                icx.emit(widgets::SearchInputEvent{widgets::SearchInputEvent::Kind::Changed, text});
            });
    }
    // Types into the multi-line input of the key in the same way.
    void type_multiline(const std::string& key, const std::string& text) {
        const auto input = page().multiline_inputs.at(key);
        app_->update(input, [&](widgets::MultilineInput& field,
                                uikit::Context<widgets::MultilineInput>& icx) {
            widgets::set_multiline_text(field, text, icx);
            icx.emit(
                widgets::MultilineInputEvent{widgets::MultilineInputEvent::Kind::Changed, text});
        });
    }
    // Marks a composition under way (or over) in the single-line input of the key.
    void compose_in(const std::string& key, bool composing) {
        const auto input = page().line_inputs.at(key);
        app_->update(
            input, [&](widgets::SearchInput& field, uikit::Context<widgets::SearchInput>&) {
                if (composing) {
                    field.edit.marked_range = widgets::ByteRange{0, field.edit.text.size()};
                } else {
                    field.edit.marked_range.reset();
                }
            });
    }
    std::string line_text(const std::string& key) const {
        return page().line_inputs.at(key).read(*app_).text();
    }
    std::string multiline_text(const std::string& key) const {
        return page().multiline_inputs.at(key).read(*app_).text();
    }

    // The titles of the page's listed actions, each checked to carry its position as id.
    std::vector<std::string> listed_titles() const {
        std::vector<std::string> titles;
        for (std::size_t i = 0; i < page().actions.size(); ++i) {
            EXPECT_EQ(page().actions[i].at("id"), std::to_string(i));
            titles.push_back(page().actions[i].at("title").get<std::string>());
        }
        return titles;
    }
    // The titles of the host's list.
    std::vector<std::string> host_titles() const;
    // The names in the Configs folder.
    std::vector<std::string> config_names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(configs_))
            names.push_back(entry.path().filename().string());
        std::ranges::sort(names);
        return names;
    }

    test::TempFolder folder_;
    std::filesystem::path configs_;
    HostCore host_ = test::blank_host_core(28966);
    DesignTokens tokens_;
    std::optional<uikit::App> app_;
    std::optional<uikit::Entity<TextActionsPage>> page_;
};

}  // namespace qm::text_actions_test
