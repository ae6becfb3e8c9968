// The desktop's file manager over a private session bus (dbus-daemon) with a stand-in file
// manager written with python3-dbus, and the default opener with a stand-in xdg-open that
// records its arguments: what the calls carry, which process the file manager is, and the
// fall-back from the file manager to xdg-open.
#include "platform/linux/desktop_file_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/shell/desktop/desktop_shell.h"
#include "platform/sim/sim_desktop.h"
#include "tests/platform/linux/private_bus.h"
#include "tests/support/json_lines.h"
#include "tests/support/temp_folder.h"

namespace qm::platform {
namespace {

using nlohmann::json;

// The stand-in file manager: owns org.freedesktop.FileManager1 and records each ShowFolders,
// ShowItems or ShowItemProperties call as one JSON line; with argv[2] "refuse" it answers every
// call with an error.
constexpr std::string_view kFakeFileManager = R"PY(
import json, sys
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
import os

record_path, mode = sys.argv[1], sys.argv[2]
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])

class FileManager(dbus.service.Object):
    def record(self, method, uris, startup):
        with open(record_path, "a") as out:
            out.write(json.dumps({"method": method, "uris": [str(u) for u in uris],
                                  "startup": str(startup)}, ensure_ascii=False) + "\n")
        if mode == "refuse":
            raise dbus.exceptions.DBusException("no window for it",
                                                name="org.example.Refused")

    @dbus.service.method("org.freedesktop.FileManager1", in_signature="ass", out_signature="")
    def ShowFolders(self, uris, startup):
        self.record("ShowFolders", uris, startup)

    @dbus.service.method("org.freedesktop.FileManager1", in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup):
        self.record("ShowItems", uris, startup)

    @dbus.service.method("org.freedesktop.FileManager1", in_signature="ass", out_signature="")
    def ShowItemProperties(self, uris, startup):
        self.record("ShowItemProperties", uris, startup)

name = dbus.service.BusName("org.freedesktop.FileManager1", bus)
manager = FileManager(bus, "/org/freedesktop/FileManager1")
print("ready", flush=True)
GLib.MainLoop().run()
)PY";

// The stand-in desktop portal: owns org.freedesktop.portal.Desktop and records each
// OpenURI.OpenFile call as one JSON line: the parent window, the path the descriptor names and
// the options.
constexpr std::string_view kFakePortal = R"PY(
import json, os, sys
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib

record_path = sys.argv[1]
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])

class Portal(dbus.service.Object):
    @dbus.service.method("org.freedesktop.portal.OpenURI", in_signature="sha{sv}",
                         out_signature="o")
    def OpenFile(self, parent, fd, options):
        descriptor = fd.take()
        with open(record_path, "a") as out:
            out.write(json.dumps({"parent": str(parent),
                                  "path": os.readlink("/proc/self/fd/%d" % descriptor),
                                  "options": {str(k): bool(v) for k, v in options.items()}},
                                 ensure_ascii=False) + "\n")
        os.close(descriptor)
        return dbus.ObjectPath("/org/freedesktop/portal/desktop/request/1_1/t")

name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
portal = Portal(bus, "/org/freedesktop/portal/desktop")
print("ready", flush=True)
GLib.MainLoop().run()
)PY";

class DesktopFileManagerTest : public ::testing::Test {
protected:
    // The bus is given the temporary folder's path, so folder_ has to be declared, and thereby
    // constructed, before bus_.
    DesktopFileManagerTest() : bus_(folder_.path()) {
        test::write_test_file(folder_.path() / "fake_file_manager.py", kFakeFileManager);
        std::filesystem::create_directories(bin());
        desktop_.set_environment_variable("DBUS_SESSION_BUS_ADDRESS", bus_.address());
        // Only the test's own folder can supply xdg-open; one installed on the machine is not on
        // this PATH.
        desktop_.set_environment_variable("PATH", "relative/bin:" + bin().string());
    }

    // Starts the stand-in file manager and waits until it owns its name.
    void start_file_manager(std::string_view mode = "serve") {
        file_manager_ = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{"/usr/bin/python3",
                                     (folder_.path() / "fake_file_manager.py").string(),
                                     record().string(), std::string(mode)},
            std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + bus_.address()});
        // The script prints this line after it has claimed its name and exported its object. A
        // call made earlier could find no owner on the bus and fail by chance.
        ASSERT_EQ(file_manager_->read_line(), "ready");
    }

    // A stand-in xdg-open on PATH that writes each argument on a line of its own and ends with
    // `status`.
    void install_xdg_open(int status) {
        const auto script = bin() / "xdg-open";
        // Appending keeps the targets of successive launches in order, even when the script is
        // installed again with another status. One printf line per argument shows whether a target
        // with spaces was split.
        test::write_test_file(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened().string() +
                                          "'\nexit " + std::to_string(status) + "\n");
        ::chmod(script.c_str(), 0755);
    }

    std::filesystem::path bin() const { return folder_.path() / "bin"; }
    std::filesystem::path record() const { return folder_.path() / "calls.jsonl"; }
    std::filesystem::path opened() const { return folder_.path() / "opened.txt"; }

    std::vector<json> calls() const { return test::read_json_lines(record()); }

    std::string opened_text() const {
        // Before the first launch there is no file, and that reads as empty text.
        return std::filesystem::exists(opened()) ? test::read_test_file(opened()) : "";
    }

    DesktopFileManager manager() const { return DesktopFileManager(desktop_.platform()->system); }

    // Members are destroyed in reverse order: the file manager's process object goes before the
    // bus it is connected to, and the folder they both use goes last.
    test::TempFolder folder_;
    test::PrivateBus bus_;
    SimDesktop desktop_;
    std::unique_ptr<test::ChildProcess> file_manager_;
};

TEST_F(DesktopFileManagerTest, CallsCarryFileUrisAndTheFileManagerIsTheNameOwner) {
    start_file_manager();
    DesktopFileManager files = manager();
    // The names call for escaping: a space becomes %20, and 中 is three bytes in UTF-8, hence
    // %E4%B8%AD.
    const std::vector<std::string> folders{"/srv/a b", "/home/u/中"};
    ASSERT_TRUE(files.show_folders(folders));
    // Left bare, the # would begin a URI fragment and cut the name to /srv/x; it has to travel as
    // %23.
    const std::vector<std::string> items{"/srv/x#1.txt"};
    ASSERT_TRUE(files.show_items(items));
    ASSERT_TRUE(files.show_item_properties(items));

    EXPECT_EQ(calls(),
              (std::vector<json>{
                  {{"method", "ShowFolders"},
                   {"uris", {"file:///srv/a%20b", "file:///home/u/%E4%B8%AD"}},
                   {"startup", ""}},
                  {{"method", "ShowItems"}, {"uris", {"file:///srv/x%231.txt"}}, {"startup", ""}},
                  {{"method", "ShowItemProperties"},
                   {"uris", {"file:///srv/x%231.txt"}},
                   {"startup", ""}},
              }));
    // The process is found through the owner of the bus name, so it equals the pid of the child
    // started here.
    EXPECT_EQ(files.file_manager_process(), static_cast<ProcessId>(file_manager_->pid()));
}

TEST_F(DesktopFileManagerTest, NoFileManagerOrARefusalIsAnError) {
    DesktopFileManager files = manager();
    const std::vector<std::string> folders{"/srv"};
    auto absent = files.show_folders(folders);
    ASSERT_FALSE(absent.has_value());
    // The bus itself gives this answer when a name has no owner and no service can be started for
    // it.
    EXPECT_NE(absent.error().find("org.freedesktop.DBus.Error.ServiceUnknown"), std::string::npos)
        << absent.error();
    EXPECT_EQ(files.file_manager_process(), std::nullopt);
    EXPECT_FALSE(files.has_file_manager());

    // The same client object is used on, so it has to notice a file manager that appears after it
    // was made.
    start_file_manager("refuse");
    EXPECT_TRUE(files.has_file_manager());
    auto refused = files.show_folders(folders);
    ASSERT_FALSE(refused.has_value());
    // The error's name and its message are joined by a colon and a space, so the caller keeps
    // both.
    EXPECT_EQ(refused.error(), "org.example.Refused: no window for it");
}

// The portal is handed the file itself (a descriptor) and asked to show its chooser; without a
// portal the error says there is none, and a file that is gone is refused before any call.
TEST_F(DesktopFileManagerTest, TheApplicationChooserIsThePortals) {
    DesktopFileManager files = manager();
    const std::filesystem::path file = std::filesystem::canonical(folder_.path()) / "a b 中.txt";
    test::write_test_file(file, "x");
    EXPECT_FALSE(files.has_application_chooser());
    auto absent = files.choose_application(file.string());
    ASSERT_FALSE(absent.has_value());
    EXPECT_NE(absent.error().find("no desktop portal"), std::string::npos) << absent.error();

    // This local name hides the fixture's record(), and the portal's calls go to a file of their
    // own.
    const std::filesystem::path record = folder_.path() / "portal.jsonl";
    test::write_test_file(folder_.path() / "fake_portal.py", kFakePortal);
    // A local object, so it is gone before the fixture takes down the bus it talks to.
    test::ChildProcess portal(
        {"/usr/bin/python3", (folder_.path() / "fake_portal.py").string(), record.string()},
        {"DBUS_SESSION_BUS_ADDRESS=" + bus_.address()});
    ASSERT_EQ(portal.read_line(), "ready");
    EXPECT_TRUE(files.has_application_chooser());
    ASSERT_TRUE(files.choose_application(file.string()));
    // The whole file is parsed as one JSON value, which also proves there was a single call: a
    // second line would make the parse fail.
    EXPECT_EQ(json::parse(test::read_test_file(record)),
              (json{{"parent", ""}, {"path", file.string()}, {"options", {{"ask", true}}}}));

    // The portal is still running here, so the refusal is due to the file and not to an absent
    // chooser.
    EXPECT_FALSE(files.choose_application((folder_.path() / "gone").string()).has_value());
}

TEST_F(DesktopFileManagerTest, WithoutASessionBusNothingIsCalled) {
    desktop_.unset_environment_variable("DBUS_SESSION_BUS_ADDRESS");
    // Unsetting the address is not enough, because a socket in the runtime folder serves as the
    // fall-back. Pointing at a folder that does not exist rules that out too.
    desktop_.set_environment_variable("XDG_RUNTIME_DIR", (folder_.path() / "none").string());
    DesktopFileManager files = manager();
    const std::vector<std::string> folders{"/srv"};
    EXPECT_EQ(files.show_folders(folders), std::unexpected(std::string("no session bus")));
    EXPECT_EQ(files.file_manager_process(), std::nullopt);
}

TEST_F(DesktopFileManagerTest, DefaultOpenerGetsTheTargetAsOneArgument) {
    DesktopFileManager files = manager();
    // Nothing is installed yet. The same client succeeds after the install below, so the program
    // is looked up at each call and not once at construction.
    auto missing = files.open_default("/srv/a");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), kDefaultOpenerMissing);

    install_xdg_open(0);
    // Must arrive as a single line: a split at the spaces would give several, and a shell would
    // end the target at the semicolon.
    ASSERT_TRUE(files.open_default("/srv/a b; rm -rf x"));
    // A target that looks like an option is handed on as it is.
    ASSERT_TRUE(files.open_default("--help"));
    EXPECT_EQ(opened_text(), "/srv/a b; rm -rf x\n--help\n");

    // Replaces the script with one that fails, and its exit status has to turn up in the error
    // text.
    install_xdg_open(4);
    auto failed = files.open_default("https://example.org/");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "xdg-open ended with status 4");
}

// The shell desktop over the real file manager client: a folder goes to the file manager when
// one answers, else to xdg-open; a file always goes to xdg-open; a window of the file manager's
// process is a file manager window.
TEST_F(DesktopFileManagerTest, ShellOpensFoldersInTheFileManagerElseWithXdgOpen) {
    install_xdg_open(0);
    const auto folder = folder_.path() / "work";
    std::filesystem::create_directories(folder);
    test::write_test_file(folder / "a.txt", "x");
    auto files = std::make_shared<DesktopFileManager>(desktop_.platform()->system);
    // The shell receives the client as its opener and shares it with the test. It is built once,
    // before a file manager exists, so the change of route below happens within one living object.
    const DesktopShell shell(DesktopShellParts{.windows = desktop_.platform()->windows,
                                               .input = desktop_.platform()->input_sender,
                                               .descriptions = nullptr,
                                               .opener = files,
                                               .own_process = 1});

    // No one owns the file manager's name yet, so the folder falls through to xdg-open.
    ASSERT_TRUE(shell.open_target(folder.string()));
    EXPECT_EQ(opened_text(), folder.string() + "\n");

    start_file_manager();
    ASSERT_TRUE(shell.open_target(folder.string()));
    ASSERT_TRUE(shell.open_target((folder / "a.txt").string()));
    // Exactly one call, for the folder: the text file opened after it did not reach the file
    // manager.
    EXPECT_EQ(calls(), (std::vector<json>{{{"method", "ShowFolders"},
                                           {"uris", {file_uri_for_path(folder.string())}},
                                           {"startup", ""}}}));
    // The folder is listed once, from the launch before the file manager started; its second
    // opening left no trace here.
    EXPECT_EQ(opened_text(), folder.string() + "\n" + (folder / "a.txt").string() + "\n");

    desktop_.add_window(
        SimWindow{.handle = 40, .process_id = static_cast<ProcessId>(file_manager_->pid())});
    desktop_.add_window(SimWindow{.handle = 41, .process_id = 777});
    EXPECT_TRUE(shell.is_file_manager_window(40));
    EXPECT_FALSE(shell.is_file_manager_window(41));
}

}  // namespace
}  // namespace qm::platform
