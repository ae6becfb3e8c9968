// The management window's close action on a host that answers what the test says: the close
// behaviour decides between the program's exit and the main surface's hide, and nothing else
// reaches the host. The process's host would end the test program on an exit; this one records
// the command instead, and passes every other call on to the process's host over the test's.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/management/management_window_test_support.h"
#include "ui/app/window_hosts/core_management_host.h"
#include "ui/management/management_host.h"
#include "ui/management/management_window.h"

namespace qm {
namespace {

using management_test::ManagementWindowFixture;

// The process's host with the close behaviour the test sets, and the host commands and hides
// recorded rather than run.
class ClosingManagementHost final : public ManagementHost {
public:
    // Shares ownership of `inner`, so the wrapped host lives at least as long as this one. `exits`
    // cannot change later: a test that needs the other answer builds another host.
    ClosingManagementHost(std::shared_ptr<const ManagementHost> inner, bool exits)
        : inner_(std::move(inner)), exits_(exits) {}

    // Returns a copy made under the lock, so a test can keep and index the list while a later
    // command still appends to the original.
    std::vector<Json> commands() const {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    // The count is a plain int, so the read takes the same lock as the increment in
    // hide_management_window().
    int hides() const {
        std::lock_guard lock(mutex_);
        return hides_;
    }

    Expected<void, std::string> present_window(uikit::Window& window) const override {
        return inner_->present_window(window);
    }
    Expected<void, std::string> start_caption_drag(uikit::Window& window) const override {
        return inner_->start_caption_drag(window);
    }
    void register_management_window(std::uint32_t xid) const override {
        inner_->register_management_window(xid);
    }
    void keep_main_surface(std::optional<std::uint32_t> xid) const override {
        inner_->keep_main_surface(xid);
    }
    // Answered from the constructor's flag and not by inner_, so a test picks the branch of the
    // close action without touching the core's preferences.
    bool close_exits_application() const override { return exits_; }
    // The hide stops here. inner_ is not told, so the count is the only trace it leaves.
    void hide_management_window() const override {
        std::lock_guard lock(mutex_);
        ++hides_;
    }
    void show_main_route(std::string_view route) const override { inner_->show_main_route(route); }
    // The fixed {"ok": true} reads as success to the caller, so no failure notice follows from a
    // command that was never run.
    Json run_host_command(const Json& command) const override {
        std::lock_guard lock(mutex_);
        // Stored whole, so a test can compare every key of the command and not only its name.
        commands_.push_back(command);
        return Json{{"ok", true}};
    }
    // Verbs are passed on and not recorded; commands() holds only what came through
    // run_host_command().
    void run_verb(const std::string& verb) const override { inner_->run_verb(verb); }
    Json host_status() const override { return inner_->host_status(); }
    Json pending_clear() const override { return inner_->pending_clear(); }
    std::optional<std::chrono::milliseconds> pending_clear_time_left(
        const std::string& clear_id) const override {
        return inner_->pending_clear_time_left(clear_id);
    }
    Json data_location() const override { return inner_->data_location(); }
    Json runtime_status() const override { return inner_->runtime_status(); }
    Json pick_folder(const Json& request) const override { return inner_->pick_folder(request); }
    Expected<Json, std::string> update_settings_form(const Json& request) const override {
        return inner_->update_settings_form(request);
    }
    Expected<Json, std::string> start_clear(bool spare_pinned) const override {
        return inner_->start_clear(spare_pinned);
    }
    Expected<Json, std::string> cancel_clear(const Json& request) const override {
        return inner_->cancel_clear(request);
    }
    Expected<void, std::string> open_uri(const std::string& uri) const override {
        return inner_->open_uri(uri);
    }
    Expected<void, std::string> open_local_path(const std::string& path) const override {
        return inner_->open_local_path(path);
    }
    std::optional<DataMoveProgress> data_move_progress() const override {
        return inner_->data_move_progress();
    }
    Expected<Json, std::string> export_latest_log() const override {
        return inner_->export_latest_log();
    }
    uikit::Entity<LanManagementPage> make_lan_page(std::shared_ptr<const LanPageHost> lan,
                                                   uikit::Window& window, bool active,
                                                   const DesignTokens& tokens, bool dark,
                                                   uikit::App& app) const override {
        // The by-value `lan` pointer is moved on, as this override has no further use for it.
        return inner_->make_lan_page(std::move(lan), window, active, tokens, dark, app);
    }

private:
    // Points to a const host, which works because every call of the interface is const. That is
    // also why the recording members below are mutable.
    std::shared_ptr<const ManagementHost> inner_;
    bool exits_;
    // Guards commands_ and hides_. inner_ and exits_ are not written after construction and are
    // read without it.
    mutable std::mutex mutex_;
    mutable std::vector<Json> commands_;
    mutable int hides_ = 0;
};

class ManagementWindowHostTest : public ManagementWindowFixture {
protected:
    // Call it before start(), which reads management_host_ once while building the opener. It
    // returns the concrete type because management_host_ shows only the interface, without
    // commands() and hides().
    std::shared_ptr<const ClosingManagementHost> use_host(bool exits) {
        auto host =
            std::make_shared<const ClosingManagementHost>(core_management_host(host_.core), exits);
        management_host_ = host;
        return host;
    }
};

TEST_F(ManagementWindowHostTest, TheCloseButtonExitsTheProgramWhenTheCloseBehaviourSaysSo) {
    const auto host = use_host(true);
    start();
    ASSERT_NO_FATAL_FAILURE(open("/main/home"));
    ASSERT_NO_FATAL_FAILURE(click("management-close"));
    const std::vector<Json> commands = host->commands();
    // Asserted rather than expected, because front() on an empty vector is undefined.
    ASSERT_EQ(commands.size(), 1U);
    // The whole object is compared, so an extra or a missing key fails as well.
    EXPECT_EQ(commands.front(), (Json{{"kind", "mainHostCommand"}, {"command", "exit"}}));
    EXPECT_EQ(host->hides(), 0) << "an exit does not hide the main surface first";
}

TEST_F(ManagementWindowHostTest, TheCloseButtonOnlyHidesTheMainSurfaceOtherwise) {
    const auto host = use_host(false);
    start();
    ASSERT_NO_FATAL_FAILURE(open("/main/home"));
    ASSERT_NO_FATAL_FAILURE(click("management-close"));
    EXPECT_EQ(host->hides(), 1);
    // gtest evaluates the streamed message only when the check fails, which means the list is not
    // empty and front() is valid.
    EXPECT_TRUE(host->commands().empty()) << host->commands().front().dump();
}

}  // namespace
}  // namespace qm
