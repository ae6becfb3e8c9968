// Process icons on the host: the process key's executable from the store's process icon table
// or the running processes (then remembered), the key's ".exe" rule, proc winning over path,
// and the sized request.
#include "core/shell/icons/service/process_icons.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/host/host_services.h"
#include "core/model/tables/payload_tables.h"
#include "core/shell/icons/file_icons.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/support/fake_file_icon_renderer.h"
#include "tests/support/host_fakes.h"

namespace qm {
namespace {

using test::FakeFileIconRenderer;

// Gives each test two executables on disk, one running process and a renderer that records its
// calls. Tests look at the renderer's last call to see which executable was chosen, and at the
// store to see what was remembered.
class ProcessIcons : public ::testing::Test {
protected:
    void SetUp() override {
        // Links in the temporary folder are resolved first, so the paths compare equal as text.
        // The folder must exist for this; "bin" is appended afterwards because it is not there
        // yet.
        bin_ = std::filesystem::canonical(host_.folder.path()) / "bin";
        editor_ = (bin_ / "editor-program").string();
        other_ = (bin_ / "other").string();
        test::write_test_file(editor_, "#!/bin/sh\n");
        test::write_test_file(other_, "#!/bin/sh\n");
        // The loader shares the fixture's renderer, which lets a test read the calls made through
        // the service.
        test::replace_service(host_.core, &HostServices::file_icons,
                              std::make_shared<const FileIconLoader>(renderer_));
        // The process name has no ".exe"; the request key carries it, and the lookup has to bridge
        // the two.
        host_.desktop.processes().add_process({41, "editor-program"}, editor_);
    }

    // Two levels of absence meet here: a failed query fails the test, while a query that finds no
    // row returns an empty optional.
    std::optional<std::string> stored(std::string_view id) {
        auto path = select_process_icon_exe_path(*host_.store->lock(), id);
        EXPECT_TRUE(path.has_value());
        return path.value_or(std::nullopt);
    }

    test::ClipItemTestHost host_;
    std::filesystem::path bin_;
    std::string editor_;
    std::string other_;
    std::shared_ptr<FakeFileIconRenderer> renderer_ = std::make_shared<FakeFileIconRenderer>();
};

TEST_F(ProcessIcons, ARunningProcessGivesItsExecutablesIconAndIsRemembered) {
    // The key is trimmed and lowered to "editor-program.exe", then matched without its suffix to
    // the process "editor-program". The path is stored under the lowered key with the suffix kept.
    const auto icon =
        resolve_process_icon(*host_.core.services->shell, "", "  Editor-Program.EXE ", "");
    ASSERT_TRUE(icon.has_value()) << icon.error();
    ASSERT_EQ(renderer_->calls().size(), 1u);
    EXPECT_EQ(renderer_->calls()[0].name, editor_);
    EXPECT_FALSE(renderer_->calls()[0].by_attributes);
    EXPECT_EQ(stored("editor-program.exe"), editor_);

    // Once the process has gone the stored executable still answers.
    host_.desktop.processes().remove_process(41);
    EXPECT_EQ(resolve_process_icon(*host_.core.services->shell, "", "editor-program.exe", ""),
              *icon);
}

TEST_F(ProcessIcons, AKeyWithoutItsExeSuffixOrAnUnknownProcessIsNotFound) {
    for (const std::string proc : {"editor-program", "nobody.exe"}) {
        // A valid path is passed as well, so this also shows that a failed process lookup does not
        // fall back to the path.
        EXPECT_EQ(resolve_process_icon(*host_.core.services->shell, other_, proc, ""),
                  std::unexpected(std::string(kProcessExeNotFoundText)))
            << proc;
    }
    EXPECT_TRUE(renderer_->calls().empty());
    // A failed lookup must not leave an entry that later requests would find.
    EXPECT_EQ(stored("editor-program"), std::nullopt);
}

TEST_F(ProcessIcons, AStoredExecutableThatIsGoneIsLookedUpAgain) {
    // Plants a stale entry: the remembered file is deleted next, so the lookup must go back to the
    // running process and overwrite the stored path.
    ASSERT_TRUE(remember_process_icon_path(*host_.store->lock(), "editor-program.exe", other_));
    std::filesystem::remove(other_);
    ASSERT_TRUE(resolve_process_icon(*host_.core.services->shell, "", "editor-program.exe", "")
                    .has_value());
    EXPECT_EQ(renderer_->calls().back().name, editor_);
    EXPECT_EQ(stored("editor-program.exe"), editor_);
}

TEST_F(ProcessIcons, ProcWinsOverPathAndABlankProcLeavesTheRequestToTheOthers) {
    ASSERT_TRUE(resolve_process_icon(*host_.core.services->shell, other_, "editor-program.exe", "")
                    .has_value());
    EXPECT_EQ(renderer_->calls().back().name, editor_);
    // A blank process key counts as not given, and the path decides.
    ASSERT_TRUE(resolve_process_icon(*host_.core.services->shell, other_, " ", "").has_value());
    EXPECT_EQ(renderer_->calls().back().name, other_);
    EXPECT_EQ(resolve_process_icon(*host_.core.services->shell, "", "\t", ""),
              std::unexpected(std::string(kIconRequestEmptyText)));
}

TEST_F(ProcessIcons, TheSizedRequestNeedsAProcAndClampsItsSize) {
    EXPECT_EQ(resolve_process_icon_at_size(*host_.core.services->shell, " ", 48),
              std::unexpected(std::string(kProcRequiredText)));
    EXPECT_EQ(resolve_process_icon_at_size(*host_.core.services->shell, "nobody.exe", 48),
              std::unexpected(std::string(kProcessExeNotFoundText)));
    ASSERT_TRUE(
        resolve_process_icon_at_size(*host_.core.services->shell, "editor-program.exe", 1000)
            .has_value());
    EXPECT_EQ(renderer_->calls().back().name, editor_);
    // The requested 1000 is brought down to 256 before it reaches the renderer.
    EXPECT_EQ(renderer_->calls().back().size, 256u);
}

}  // namespace
}  // namespace qm
