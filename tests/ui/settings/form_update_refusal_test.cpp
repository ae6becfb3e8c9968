// A settings form over a host that refuses the update a field's change sends: the form shows
// "Save failed:" with the host's text in the UI language, keeps the user's choice in the field
// while the store keeps the old value, and the same choice made again is sent again and clears
// the failure. The host answers every other call as the shipped one over a test host does; only
// the update refuses on demand, and the updates are recorded.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/ui/settings/form_window_test_support.h"
#include "ui/app/window_hosts/core_settings_host.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/settings_form_body.h"
#include "ui/settings/settings_host.h"

namespace qm {
namespace {

using settings_test::FormWindowFixture;
using settings_test::FormWindowOptions;

// Passes every call to `inner` but the form update, which it records and refuses with
// `refusal` while one is set (the update runs on the background executor).
class RefusingSettingsHost final : public SettingsHost {
public:
    explicit RefusingSettingsHost(std::shared_ptr<const SettingsHost> inner)
        : inner_(std::move(inner)) {}

    void refuse(std::optional<std::string> text) {
        std::lock_guard lock(mutex_);
        refusal_ = std::move(text);
    }
    std::vector<Json> updates() const {
        std::lock_guard lock(mutex_);
        return updates_;
    }

    OperationResult<Json> update_settings_form(const Json& request) const override {
        {
            std::lock_guard lock(mutex_);
            updates_.push_back(request);
            if (refusal_)
                return std::unexpected(OperationError{.message = *refusal_});
        }
        return inner_->update_settings_form(request);
    }

    OperationResult<Json> read_settings_form(const Json& request) const override {
        return inner_->read_settings_form(request);
    }
    std::int64_t clips_beyond_history_limit(std::int64_t limit) const override {
        return inner_->clips_beyond_history_limit(limit);
    }
    void adopt_stored_ui_language() const override { inner_->adopt_stored_ui_language(); }
    std::vector<std::string> recent_colors() const override { return inner_->recent_colors(); }
    Expected<void, std::string> remember_picked_color(std::string_view color) const override {
        return inner_->remember_picked_color(color);
    }
    Expected<void, std::string> open_super_menu() const override {
        return inner_->open_super_menu();
    }
    platform::ScreenColorPickResult pick_screen_color(
        platform::WindowId owner, platform::PickStillCurrent still_current) const override {
        return inner_->pick_screen_color(owner, std::move(still_current));
    }
    std::optional<Expected<Json, std::string>> pick_field_path(
        FieldPickSession& session, std::string_view start_path,
        FieldPickerKind kind) const override {
        return inner_->pick_field_path(session, start_path, kind);
    }
    bool main_surface_shows(WindowHandle window) const override {
        return inner_->main_surface_shows(window);
    }
    bool history_window_shown() const override { return inner_->history_window_shown(); }
    void focus_main_surface() const override { inner_->focus_main_surface(); }
    void register_management_window(std::uint64_t xid) const override {
        inner_->register_management_window(xid);
    }
    bool mark_management_window_visible(WindowHandle window) const override {
        return inner_->mark_management_window_visible(window);
    }
    void close_management_window(WindowHandle window, bool hide_main_surface) const override {
        inner_->close_management_window(window, hide_main_surface);
    }
    std::optional<SavedPlacement> restore_main_placement(WindowStateStore& store,
                                                         LogicalSize size) const override {
        return inner_->restore_main_placement(store, size);
    }
    void record_main_placement(WindowStateStore& store, double left, double top, double width,
                               double height) const override {
        inner_->record_main_placement(store, left, top, width, height);
    }
    Expected<void, std::string> begin_caption_drag(uikit::Window& window) const override {
        return inner_->begin_caption_drag(window);
    }
    bool close_exits_application() const override { return inner_->close_exits_application(); }
    void exit_application() const override { inner_->exit_application(); }
    void log_warning(std::string_view text) const override { inner_->log_warning(text); }
    std::shared_ptr<const CategoryTabsHost> category_tabs() const override {
        return inner_->category_tabs();
    }
    std::shared_ptr<const TextActionsHost> text_actions() const override {
        return inner_->text_actions();
    }

private:
    std::shared_ptr<const SettingsHost> inner_;
    mutable std::mutex mutex_;
    std::optional<std::string> refusal_;
    mutable std::vector<Json> updates_;
};

struct RefusalLanguage {
    UiLanguageCode language;
    const char* shown;  // what the form shows of the refusal "The disk is full."
};
void PrintTo(const RefusalLanguage& param, std::ostream* out) {
    *out << (param.language == UiLanguageCode::English ? "English" : "Chinese");
}

class SettingsFormUpdateRefusal : public FormWindowFixture,
                                  public ::testing::WithParamInterface<RefusalLanguage> {
protected:
    std::shared_ptr<const SettingsHost> form_host() const override { return refusing_; }

    void SetUp() override {
        refusing_ = std::make_shared<RefusingSettingsHost>(core_settings_host(host_.core));
        FormWindowOptions options;
        options.config_id = "clip";
        options.language = GetParam().language;
        ASSERT_NO_FATAL_FAILURE(open(options));
    }

    void write(const std::string& key, Json value) {
        with_form([&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
            update_settings_field_value(f, key, std::move(value), w, cx);
        });
    }

    std::shared_ptr<RefusingSettingsHost> refusing_;
};

TEST_P(SettingsFormUpdateRefusal, TheRefusalIsShownTheChoiceStaysAndTheSameChoiceIsSentAgain) {
    const Json stored_before = stored_value("AllowDuplicateCopy");
    ASSERT_TRUE(stored_before.is_boolean());
    const Json choice = !stored_before.get<bool>();

    refusing_->refuse("The disk is full.");
    write("AllowDuplicateCopy", choice);
    ASSERT_NO_FATAL_FAILURE(settle());

    ASSERT_EQ(refusing_->updates().size(), 1u);
    EXPECT_EQ(refusing_->updates()[0],
              (Json{{"configId", "clip"}, {"values", {{"AllowDuplicateCopy", choice}}}}));
    EXPECT_TRUE(shows_text(GetParam().shown)) << GetParam().shown;
    const std::optional<FormStatusNotice> notice = form_status_notice(form());
    ASSERT_TRUE(notice.has_value());
    EXPECT_TRUE(notice->problem);
    EXPECT_EQ(notice->text, GetParam().shown);
    // The field still shows what the user chose; the store kept the old value.
    EXPECT_EQ(field_value("AllowDuplicateCopy"), choice);
    EXPECT_EQ(form().failed_keys, std::set<std::string>{"AllowDuplicateCopy"});
    EXPECT_EQ(stored_value("AllowDuplicateCopy"), stored_before);

    // The form made no write of its own on the refused field; the user's same choice is sent
    // again, and its success clears the failure.
    refusing_->refuse(std::nullopt);
    write("AllowDuplicateCopy", choice);
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_EQ(refusing_->updates().size(), 2u);
    EXPECT_EQ(refusing_->updates()[1], refusing_->updates()[0]);
    EXPECT_TRUE(form().failed_keys.empty());
    EXPECT_FALSE(form_status_notice(form()).has_value());
    EXPECT_FALSE(shows_text(GetParam().shown));
    EXPECT_EQ(stored_value("AllowDuplicateCopy"), choice);
}

std::string refusal_language_name(const ::testing::TestParamInfo<RefusalLanguage>& param) {
    return param.param.language == UiLanguageCode::English ? "English" : "Chinese";
}

INSTANTIATE_TEST_SUITE_P(
    BothLanguages, SettingsFormUpdateRefusal,
    ::testing::Values(RefusalLanguage{UiLanguageCode::English, "Save failed: The disk is full."},
                      RefusalLanguage{UiLanguageCode::Chinese, "保存失败：The disk is full."}),
    refusal_language_name);

}  // namespace
}  // namespace qm
