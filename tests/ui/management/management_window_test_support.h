#pragma once
// The management window under test: a real host whose data root is a fresh test folder (its
// services the programmable fakes), the built-in design tokens, and the window opened through
// the process's opener (ManagementWindowOpener::open_management, with the process's settings
// forms and the LAN operations the test gives) as the history window opens it.
// Pictures go to <test root>/management-window unless the fixture names another folder.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tests/ui/settings/window_driver_support.h"
#include "ui/app/management_settings_forms.h"
#include "ui/app/window_hosts/core_management_host.h"
#include "ui/management/management_page.h"
#include "ui/management/management_window.h"
#include "uikit/app.h"

namespace qm::management_test {

class ManagementWindowFixture : public settings_test::WindowDriverFixture {
protected:
    explicit ManagementWindowFixture(std::string picture_folder = "management-window")
        : WindowDriverFixture(std::move(picture_folder)) {}
    ~ManagementWindowFixture() override {
        opener_.reset();
        app_.reset();
    }

    uikit::AnyWindowHandle driven_window() const override {
        const auto handle = opener_ ? opener_->window() : std::nullopt;
        return handle ? handle->any() : uikit::AnyWindowHandle();
    }

    // A new app and opener in `language`, with the history window's theme `dark`.
    void start(UiLanguageCode language = UiLanguageCode::English, bool dark = false) {
        set_language(language);
        opener_.reset();
        app_.reset();
        app_.emplace();
        opener_ = std::make_shared<ManagementWindowOpener>(
            *app_, management_host_ ? management_host_ : core_management_host(host_.core), tokens_,
            live_management_settings_forms(host_.core), lan_host_);
        opener_->set_history_dark(dark);
    }
    // Opens the window at `route` through the opener; its refusal fails the test.
    void open(std::string_view route) {
        const auto opened = opener_->open_management(route);
        ASSERT_TRUE(opened.has_value()) << opened.error();
        draw();
    }

    uikit::App& app() { return *app_; }
    ManagementWindowOpener& opener() { return *opener_; }
    // The page view's state (read outside any update).
    const ManagementPage& page() {
        const auto handle = opener_->window();
        EXPECT_TRUE(handle.has_value()) << "the management window is not open";
        const auto root = handle->root_view(*app_);
        return app_->read(app_->read(*root).page);
    }
    // Runs fn(ManagementPage&, uikit::Context<ManagementPage>&) inside an update of the page and
    // draws the window afterwards.
    template <class F>
    void with_page(F&& fn) {
        const auto handle = opener_->window();
        ASSERT_TRUE(handle.has_value()) << "the management window is not open";
        const auto root = handle->root_view(*app_);
        const uikit::Entity<ManagementPage> entity = app_->read(*root).page;
        app_->update(entity, std::forward<F>(fn));
        draw();
    }

    // The LAN operations the window's LAN page calls (none: not available), as a test sets it
    // before start().
    std::shared_ptr<const LanPageHost> lan_host_;
    // The window's host, as a test sets it before start(); none: the process's host over host_.
    std::shared_ptr<const ManagementHost> management_host_;
    std::shared_ptr<ManagementWindowOpener> opener_;
};

}  // namespace qm::management_test
