#include "core/shell/desktop/desktop_shell.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/api/input_sender.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/fake_window_descriptions.h"

namespace qm {
namespace {

using platform::WindowDescription;
using platform::WindowId;

// The keys sent, flattened: "+XX"/"-XX" for a virtual key's press and release (hex), the
// character of a typed unit's press.
std::string typed(const std::vector<platform::SimInputBatch>& batches) {
    std::string out;
    for (const auto& batch : batches) {
        for (const auto& event : batch.events) {
            const bool up = (event.flags & platform::kKeyEventKeyUp) != 0;
            if ((event.flags & platform::kKeyEventUnicode) != 0) {
                if (!up) {
                    out += static_cast<char>(event.scan_code);
                }
                continue;
            }
            char key[8];
            std::snprintf(key, sizeof key, "%c%02X ", up ? '-' : '+', event.virtual_key);
            out += key;
        }
    }
    return out;
}

class DesktopShellTest : public ::testing::Test {
protected:
    static constexpr WindowId kDialog = 50;
    static constexpr WindowId kEditor = 51;
    static constexpr WindowId kOwnWindow = 52;

    DesktopShellTest() {
        desktop_.add_window(platform::SimWindow{.handle = kEditor, .process_id = 9});
        desktop_.add_window(platform::SimWindow{.handle = kDialog, .process_id = 9});
        desktop_.add_window(platform::SimWindow{.handle = kOwnWindow, .process_id = kOwnProcess});
        desktop_.set_foreground(kEditor);
        descriptions_->windows[kEditor] = {.class_name = "Gedit", .title = "notes.txt"};
        descriptions_->windows[kDialog] = {
            .class_name = "Gedit", .title = "Save As", .role = "GtkFileChooserDialog"};
        descriptions_->windows[kOwnWindow] = {
            .class_name = "Quillmarsh", .title = "Save As", .dialog = true};
        descriptions_->front_to_back = {kEditor, kOwnWindow, kDialog};
    }

    DesktopShell shell() const {
        return DesktopShell(DesktopShellParts{.windows = desktop_.platform()->windows,
                                              .input = desktop_.platform()->input_sender,
                                              .descriptions = descriptions_,
                                              .opener = nullptr,
                                              .own_process = kOwnProcess});
    }

    static constexpr platform::ProcessId kOwnProcess = 4;
    platform::SimDesktop desktop_;
    std::shared_ptr<test::FakeWindowDescriptions> descriptions_ =
        std::make_shared<test::FakeWindowDescriptions>();
};

TEST(DesktopShellDescriptions, FileDialogsAreToldByRoleClassOrDialogTitle) {
    struct Case {
        WindowDescription description;
        bool file_dialog;
    };
    const std::vector<Case> cases = {
        {{.class_name = "Gimp", .title = "Export Image", .role = "GtkFileChooserDialog"}, true},
        {{.class_name = "Xdg-desktop-portal-gtk", .title = "Open Files"}, true},
        {{.class_name = "App", .title = " Save As ", .dialog = true}, true},
        {{.class_name = "App", .title = "另存为", .dialog = true}, true},
        {{.class_name = "App", .title = "OPEN FILE", .dialog = true}, true},
        // The same title on a main window, and another title on a dialog, are not file dialogs.
        {{.class_name = "App", .title = "Save As"}, false},
        {{.class_name = "App", .title = "Preferences", .dialog = true}, false},
        {{.class_name = "App", .title = "Open", .role = "GtkFileChooserDialogX"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_file_dialog_description(c.description), c.file_dialog)
            << c.description.class_name << " / " << c.description.title;
    }
    EXPECT_EQ(dialog_field_text({"/srv/work//", false}), "/srv/work/");
    EXPECT_EQ(dialog_field_text({"/", false}), "/");
    EXPECT_EQ(dialog_field_text({"/srv/a.txt", true}), "/srv/a.txt");
}

TEST_F(DesktopShellTest, FolderIsTypedIntoTheLocationFieldAndOpened) {
    ASSERT_TRUE(shell().is_file_dialog_window(kDialog));
    auto sent = shell().send_path_to_dialog(kDialog, {"/srv/work", false});
    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(*sent);
    EXPECT_EQ(desktop_.platform()->windows->foreground_window(), kDialog);
    EXPECT_EQ(typed(desktop_.sent_input()), "+11 +4C -4C -11 +11 +41 -41 -11 /srv/work/+0D -0D ");
}

TEST_F(DesktopShellTest, FileIsFilledInWithoutConfirming) {
    auto sent = shell().send_path_to_dialog(kDialog, {"/srv/a.txt", true});
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(typed(desktop_.sent_input()), "+11 +4C -4C -11 +11 +41 -41 -11 /srv/a.txt");
}

TEST_F(DesktopShellTest, DialogThatWentAwayIsBusy) {
    desktop_.remove_window(kDialog);
    EXPECT_FALSE(shell().is_file_dialog_window(kDialog));
    EXPECT_EQ(shell().send_path_to_dialog(kDialog, {"/srv", false}),
              std::unexpected(DialogStop::Busy));
    EXPECT_TRUE(desktop_.sent_input().empty());
}

TEST_F(DesktopShellTest, TheDialogInFrontElseTheTopmostOpenOneOfAnotherProgram) {
    EXPECT_EQ(shell().find_file_dialog(), std::optional<std::uint64_t>(kDialog));
    // The program's own window is never taken, even in front.
    desktop_.set_foreground(kOwnWindow);
    EXPECT_FALSE(shell().is_file_dialog_window(kOwnWindow));
    EXPECT_EQ(shell().find_file_dialog(), std::optional<std::uint64_t>(kDialog));

    desktop_.set_window_visible(kDialog, false);
    EXPECT_EQ(shell().find_file_dialog(), std::nullopt);
}

}  // namespace
}  // namespace qm
