#include "ui/settings/path_pickers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "core/shell/file_dialogs/file_dialogs.h"
#include "core/shell/service/background_image.h"
#include "tests/ui/settings/form_window_test_support.h"
#include "ui/native/native_host.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_write_queue.h"

namespace qm {
namespace {

constexpr UiTextPair kPickExpired = kPickSessionExpiredMessage;

// A form of two path fields whose writes go to a stand-in core that keeps the fields and answers
// each write with them, so a test sees every write and nothing reaches the stored settings.
struct PickerCore {
    std::mutex lock;
    Json fields = Json::array();
    std::vector<Json> requests;

    std::vector<Json> taken() {
        std::lock_guard guard(lock);
        return requests;
    }
};

bool pick_future_ready(const std::future<void>& future) {
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

class PathPickerTest : public settings_test::FormWindowFixture {
protected:
    void open_pickers(const std::string& image_value = "",
                      settings_test::FormWindowOptions options = {.config_id = "global"}) {
        ASSERT_NO_FATAL_FAILURE(open(options));
        core_->fields = Json::array({
            Json{
                {"key", "PickFolder"}, {"label", "Folder"}, {"inputType", "folder"}, {"value", ""}},
            Json{{"key", "PickImage"},
                 {"label", "Image"},
                 {"inputType", "text"},
                 {"formEditor", "imagefile"},
                 {"value", image_value}},
        });
        with_form([core = core_, this](SettingsForm& form, uikit::Window& window,
                                       uikit::Context<SettingsForm>& cx) {
            install_form_fields(form, Json{{"fields", core->fields}}, true, window, cx);
            form.write_queue->update_call = [core](const SettingsHost&, const Json& request) {
                std::lock_guard guard(core->lock);
                core->requests.push_back(request);
                for (const auto& [key, value] : request.at("values").items())
                    for (Json& field : core->fields)
                        if (field.at("key") == key)
                            field["value"] = value;
                return Expected<Json, std::string>(Json{{"fields", core->fields}});
            };
            owner_ = host_window_handle(window);
        });
        draw();
        // The host lets dialogs open and sees this window as its shown main window.
        host_.desktop.set_environment_variable(kAllowDialogsVariable, "1");
        {
            auto state = host_.core.state->lock();
            state->management_window = owner_;
            state->input_routing.management_window_visible = true;
        }
        host_.fakes.surfaces->on_management_window_pick_state = [surfaces = surfaces_](const HostState&) {
            return *surfaces;
        };
    }

    // The text of the field's input.
    void set_input(const std::string& key, const std::string& text) {
        with_form([&](SettingsForm& form, uikit::Window&, uikit::Context<SettingsForm>&) {
            (void)form.text_inputs.at(key).update(
                *app_, [&](widgets::SearchInput& input, uikit::Context<widgets::SearchInput>& icx) {
                    set_input_text(input, text, icx);
                });
        });
        draw();
    }
    std::filesystem::path make_file(const std::string& name) {
        const auto path = std::filesystem::canonical(host_.folder.path()) / name;
        std::ofstream(path) << "picture bytes";
        return path;
    }
    // Waits until no pick is in flight.
    void wait_for_picks() {
        ASSERT_TRUE(wait_until([&] {
            return form().picks_in_flight == 0 && app_->background().jobs_in_flight() == 0;
        })) << "the pick never ended";
        ASSERT_NO_FATAL_FAILURE(settle());
    }

    std::shared_ptr<PickerCore> core_ = std::make_shared<PickerCore>();
    std::shared_ptr<ManagementWindowPickState> surfaces_ =
        std::make_shared<ManagementWindowPickState>(ManagementWindowPickState{true, true, 7, 3});
    platform::WindowId owner_ = 0;
};

TEST_F(PathPickerTest, AChosenFolderIsPutIntoTheFieldAndWrittenOnce) {
    ASSERT_NO_FATAL_FAILURE(open_pickers());
    const std::filesystem::path folder = std::filesystem::canonical(host_.folder.path());
    set_input("PickFolder", folder.string());
    host_.desktop.queue_folder_browser_answer({(folder / "root").string(), {}});
    ASSERT_NO_FATAL_FAILURE(click("pick-PickFolder"));
    // A second click while the dialog is open starts nothing.
    ASSERT_NO_FATAL_FAILURE(click("pick-PickFolder"));
    ASSERT_NO_FATAL_FAILURE(wait_for_picks());

    const auto requests = host_.desktop.folder_browser_requests();
    ASSERT_EQ(requests.size(), 1U);
    // Titled in the UI language, as the form is.
    EXPECT_EQ(requests[0].title, "Select a folder");
    EXPECT_EQ(requests[0].selected_folder, folder.string());
    EXPECT_EQ(input_text("PickFolder"), (folder / "root").string());
    EXPECT_EQ(field_value("PickFolder"), (folder / "root").string());
    ASSERT_EQ(core_->taken().size(), 1U);
    EXPECT_EQ(core_->taken()[0].at("values"), (Json{{"PickFolder", (folder / "root").string()}}));
    EXPECT_TRUE(form().pending_picks.empty());
}

TEST_F(PathPickerTest, AChosenImageIsStagedAndItsCopyWritten) {
    ASSERT_NO_FATAL_FAILURE(open_pickers());
    const std::filesystem::path picture = make_file("sky.png");
    host_.desktop.queue_open_dialog_answer(
        {std::vector<platform::DialogItem>{picture.string()}, {}});
    ASSERT_NO_FATAL_FAILURE(click("pick-PickImage"));
    EXPECT_TRUE(shows_text("Choosing…"));
    ASSERT_NO_FATAL_FAILURE(wait_for_picks());

    const auto requests = host_.desktop.open_dialog_requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].title, "Select a background image");
    EXPECT_EQ(requests[0].owner, owner_);
    ASSERT_FALSE(requests[0].file_types.empty());
    EXPECT_EQ(requests[0].file_types[0].pattern, "*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.webp");
    const std::string staged = input_text("PickImage");
    EXPECT_EQ(std::filesystem::path(staged).parent_path(),
              host_.core.layout->root / kBackgroundImageFolder);
    EXPECT_TRUE(std::filesystem::exists(staged));
    EXPECT_EQ(field_value("PickImage"), staged);
    EXPECT_EQ(core_->taken().size(), 1U);
    EXPECT_TRUE(shows_text("Browse…"));
}

TEST_F(PathPickerTest, ACancelledOrFailedPickLeavesTheValueAndEnds) {
    struct Case {
        const char* name;
        std::function<void()> answer;
        std::optional<std::string> notice;
    };
    const std::vector<Case> cases = {
        {"cancelled",
         [this] {
             host_.desktop.queue_open_dialog_answer({std::nullopt, {}});
         },
         std::nullopt},
        {"session expired while open",
         [this] {
             host_.desktop.queue_open_dialog_answer(
                 {std::vector<platform::DialogItem>{make_file("a.png").string()},
                  [surfaces = surfaces_] { surfaces->management_window_shown = false; }});
         },
         std::string(kPickExpired)},
        {"unsupported file",
         [this] {
             host_.desktop.queue_open_dialog_answer(
                 {std::vector<platform::DialogItem>{make_file("notes.txt").string()}, {}});
         },
         std::string("Unsupported image type.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core_ = std::make_shared<PickerCore>();
        surfaces_ = std::make_shared<ManagementWindowPickState>(ManagementWindowPickState{true, true, 7, 3});
        ASSERT_NO_FATAL_FAILURE(open_pickers());
        set_input("PickImage", "/old/sky.png");
        c.answer();
        ASSERT_NO_FATAL_FAILURE(click("pick-PickImage"));
        ASSERT_NO_FATAL_FAILURE(wait_for_picks());
        EXPECT_EQ(input_text("PickImage"), "/old/sky.png");
        EXPECT_TRUE(core_->taken().empty());
        if (c.notice) {
            EXPECT_EQ(form().status, FormStatus::input_notice(true, *c.notice));
        } else {
            EXPECT_EQ(form().status.kind, FormStatusKind::Empty);
        }
        EXPECT_TRUE(form().pending_picks.empty());
    }
}

TEST_F(PathPickerTest, AnImageChosenOnceTheWindowIsNoLongerTheShownMainSurfaceIsDropped) {
    ASSERT_NO_FATAL_FAILURE(open_pickers());
    set_input("PickImage", "/old/sky.png");
    // The host hides the window while the dialog is open; the pick's own session never asks.
    host_.desktop.queue_open_dialog_answer(
        {std::vector<platform::DialogItem>{make_file("new.png").string()},
         [host = host_.core] { host.state->lock()->input_routing.management_window_visible = false; }});
    ASSERT_NO_FATAL_FAILURE(click("pick-PickImage"));
    ASSERT_NO_FATAL_FAILURE(wait_for_picks());
    EXPECT_EQ(input_text("PickImage"), "/old/sky.png");
    EXPECT_TRUE(core_->taken().empty());
    EXPECT_TRUE(form().pending_picks.empty());
    EXPECT_EQ(form().status.kind, FormStatusKind::Empty);

    // A folder pick does not ask.
    const std::filesystem::path folder = std::filesystem::canonical(host_.folder.path());
    host_.desktop.queue_folder_browser_answer({folder.string(), {}});
    ASSERT_NO_FATAL_FAILURE(click("pick-PickFolder"));
    ASSERT_NO_FATAL_FAILURE(wait_for_picks());
    EXPECT_EQ(input_text("PickFolder"), folder.string());
}

TEST_F(PathPickerTest, ClearCancelsAPickStillOpenAndWritesTheEmptyPath) {
    ASSERT_NO_FATAL_FAILURE(open_pickers("/old/sky.png"));
    EXPECT_EQ(input_text("PickImage"), "/old/sky.png");
    std::promise<void> cleared;
    std::shared_future<void> cleared_signal = cleared.get_future().share();
    std::promise<void> opened;
    std::future<void> dialog_open = opened.get_future();
    host_.desktop.queue_open_dialog_answer(
        {std::vector<platform::DialogItem>{make_file("new.png").string()}, [&, cleared_signal] {
             opened.set_value();
             cleared_signal.wait();
         }});
    ASSERT_NO_FATAL_FAILURE(click("pick-PickImage"));
    ASSERT_TRUE(wait_until([&] { return pick_future_ready(dialog_open); }));
    ASSERT_NO_FATAL_FAILURE(click("clear-PickImage"));
    cleared.set_value();
    ASSERT_NO_FATAL_FAILURE(wait_for_picks());

    EXPECT_EQ(input_text("PickImage"), "");
    EXPECT_EQ(field_value("PickImage"), "");
    const auto requests = core_->taken();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].at("values"), (Json{{"PickImage", ""}}));
    // The picked file was never staged.
    EXPECT_FALSE(std::filesystem::exists(host_.core.layout->root / kBackgroundImageFolder));
}

TEST_F(PathPickerTest, TypingWhileTheDialogIsOpenWinsOverThePick) {
    ASSERT_NO_FATAL_FAILURE(open_pickers());
    const std::filesystem::path folder = std::filesystem::canonical(host_.folder.path());
    std::promise<void> typed;
    std::shared_future<void> typed_signal = typed.get_future().share();
    std::promise<void> opened;
    std::future<void> dialog_open = opened.get_future();
    host_.desktop.queue_folder_browser_answer({folder.string(), [&, typed_signal] {
                                                   opened.set_value();
                                                   typed_signal.wait();
                                               }});
    ASSERT_NO_FATAL_FAILURE(click("pick-PickFolder"));
    ASSERT_TRUE(wait_until([&] { return pick_future_ready(dialog_open); }));
    set_input("PickFolder", "/typed");
    typed.set_value();
    ASSERT_NO_FATAL_FAILURE(wait_for_picks());
    EXPECT_EQ(input_text("PickFolder"), "/typed");
    EXPECT_EQ(form().picks_in_flight, 0U);
}

TEST_F(PathPickerTest, AComposingInputOrALockedFormOpensNoDialog) {
    ASSERT_NO_FATAL_FAILURE(open_pickers());
    with_form([](SettingsForm& form, uikit::Window&, uikit::Context<SettingsForm>& cx) {
        form.locked = true;
        cx.notify();
    });
    draw();
    with_form([](SettingsForm& form, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        pick_settings_path(form, "PickFolder", false, w, cx);
        pick_settings_path(form, "PickImage", true, w, cx);
        // The wrong kind for the field opens nothing either.
        form.locked = false;
        pick_settings_path(form, "PickFolder", true, w, cx);
    });
    EXPECT_TRUE(form().pending_picks.empty());

    // A composition in the field's input refuses the pick with a notice.
    with_form([&](SettingsForm& form, uikit::Window& w, uikit::Context<SettingsForm>&) {
        for (const char* key : {"PickFolder", "PickImage"})
            (void)form.text_inputs.at(key).update(
                *app_, [&](widgets::SearchInput& input, uikit::Context<widgets::SearchInput>& icx) {
                    input.ime_replace_and_mark(std::nullopt, "zh", std::nullopt, w, icx);
                });
    });
    draw();
    ASSERT_NO_FATAL_FAILURE(click("pick-PickFolder"));
    EXPECT_EQ(form().status,
              FormStatus::input_notice(true, "Finish composing text before selecting a folder."));
    ASSERT_NO_FATAL_FAILURE(click("pick-PickImage"));
    EXPECT_EQ(form().status,
              FormStatus::input_notice(true, "Finish composing text before selecting an image."));

    EXPECT_TRUE(form().pending_picks.empty());
    EXPECT_EQ(form().picks_in_flight, 0U);
    EXPECT_TRUE(host_.desktop.folder_browser_requests().empty());
    EXPECT_TRUE(host_.desktop.open_dialog_requests().empty());
}

TEST_F(PathPickerTest, TheClearButtonWaitsForTextOrAFailedWrite) {
    ASSERT_NO_FATAL_FAILURE(open_pickers());
    // Empty and never failed: Clear does nothing.
    ASSERT_NO_FATAL_FAILURE(click("clear-PickImage"));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_TRUE(core_->taken().empty());
    with_form([](SettingsForm& form, uikit::Window&, uikit::Context<SettingsForm>& cx) {
        form.failed_keys.insert("PickImage");
        cx.notify();
    });
    draw();
    ASSERT_NO_FATAL_FAILURE(click("clear-PickImage"));
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_EQ(core_->taken().size(), 1U);
    EXPECT_EQ(core_->taken()[0].at("values"), (Json{{"PickImage", ""}}));
}

TEST_F(PathPickerTest, PathFieldsDrawTheirButtonsInBothThemesAndLanguages) {
    struct Case {
        bool dark;
        UiLanguageCode language;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {false, UiLanguageCode::English, {"Browse…", "Clear"}},
        {true, UiLanguageCode::Chinese, {"浏览…", "清除"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts[0]);
        ASSERT_NO_FATAL_FAILURE(open_pickers(
            "/pictures/sky.png", {.config_id = "global", .dark = c.dark, .language = c.language}));
        for (const std::string& text : c.texts)
            EXPECT_TRUE(shows_text(text)) << text;
        const auto input = element("pick-PickFolder");
        ASSERT_TRUE(input.has_value());
        save_picture(std::string("path-fields-") + (c.dark ? "dark" : "light") + "-" +
                     (c.language == UiLanguageCode::English ? "en" : "zh"));
    }
}

}  // namespace
}  // namespace qm
