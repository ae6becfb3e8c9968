// The live file dialogs with stand-in dialog programs on PATH: each stand-in records the
// arguments it was given and answers what the test set. No session bus is known here, so the
// portal is not asked (its path has its own tests).
#include "platform/linux/desktop_file_dialogs.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/file_dialog_requests.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/temp_folder.h"

namespace qm::platform {
namespace {

using Strings = std::vector<std::string>;

class DesktopFileDialogsTest : public ::testing::Test {
protected:
    // The usable folder sits between a relative entry and one that does not exist, so each lookup
    // has to pass over the first and cope with the last. DISPLAY is set because zenity is not used
    // without it; a test that needs the opposite unsets it.
    DesktopFileDialogsTest() {
        desktop_.set_environment_variable("PATH",
                                          "relative/bin:" + bin().string() + ":/nonexistent");
        desktop_.set_environment_variable("DISPLAY", ":42");
    }

    std::filesystem::path bin() const { return folder_ / "bin"; }

    // A stand-in dialog program: records its arguments (NUL-separated) beside itself, prints
    // `output`, writes `errors` to its error stream and exits with `status`.
    void install(const std::string& name, std::string_view output, int status,
                 std::string_view errors = "") {
        // Output and error text live in files that the script prints with cat. They can then hold
        // quotes, newlines or $(x) without being escaped for the shell that runs the script.
        test::write_test_file(bin() / (name + ".out"), output);
        test::write_test_file(bin() / (name + ".err"), errors);
        // NUL separates the arguments because one of them may itself contain a newline, as
        // --separator does. The record is named after $0, so zenity writes zenity.argv next to
        // itself.
        test::write_test_file(bin() / name,
                              "#!/bin/sh\n"
                              "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$0.argv\"\n"
                              "cat \"$0.out\"\n"
                              "cat \"$0.err\" >&2\n"
                              "exit " +
                                  std::to_string(status) + "\n");
        // A freshly written file is not executable, and the script could not be started without
        // this.
        std::filesystem::permissions(bin() / name, std::filesystem::perms::owner_all);
    }

    // The arguments the stand-in was started with; empty when it never ran.
    Strings arguments_of(const std::string& name) const {
        const std::string recorded = test::read_test_file(bin() / (name + ".argv"));
        Strings args;
        std::size_t start = 0;
        // Each NUL ends one argument: a record of "--a", NUL, "b c", NUL gives two strings, the
        // second with its space. An empty argument is kept as an empty string.
        for (std::size_t end = recorded.find('\0'); end != std::string::npos;
             end = recorded.find('\0', start)) {
            args.push_back(recorded.substr(start, end - start));
            start = end + 1;
        }
        return args;
    }

    // Gives a new object on each call, over the same simulated system, so changes to the
    // environment between calls count. The callback captures this fixture, so the object must not
    // outlive the test.
    DesktopFileDialogs dialogs() {
        return DesktopFileDialogs(desktop_.platform()->system,
                                  [this](const std::string& line) { warnings_.push_back(line); });
    }

    test::TempFolder folder_;
    SimDesktop desktop_;
    Strings warnings_;
};

TEST_F(DesktopFileDialogsTest, ZenityGetsTheRequestAsArgumentsAndItsLinesAreTheItems) {
    // Two lines of output must become two items, with the space and the $(x) left as they are.
    install("zenity", "/home/u/a b.png\n/home/u/$(x).jpg\n", 0);
    OpenDialogRequest request;
    request.title = "选择文件";
    request.multiple_selection = true;
    request.file_types = {{"图片文件", "*.png;*.jpg"}};
    request.start_folder = "/home/u";
    const auto items = dialogs().show_open_dialog(request);
    ASSERT_TRUE(items);
    EXPECT_EQ(*items, (std::vector<DialogItem>{"/home/u/a b.png", "/home/u/$(x).jpg"}));
    // The start folder gains a trailing slash, which makes zenity open inside it instead of
    // preselecting it. The pattern *.png becomes *.[pP][nN][gG], so that A.PNG matches as well.
    EXPECT_EQ(arguments_of("zenity"), (Strings{"--file-selection", "--title=选择文件", "--multiple",
                                               "--separator=\n", "--filename=/home/u/",
                                               "--file-filter=图片文件 | *.[pP][nN][gG] "
                                               "*.[jJ][pP][gG]"}));
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(DesktopFileDialogsTest, TitleAndPathsReachTheProgramUnchangedWithoutAShell) {
    // Empty output with status 1 counts as a cancel; the result is of no interest here, only the
    // recorded arguments.
    install("zenity", "", 1);
    // Substitution, quotes, a glob, a pipe and a redirection: a shell would act on each of them.
    // Finding the title again as one identical argument shows that no shell came between.
    const std::string title = "$(touch pwned) `touch pwned2`; \"q\" 'x' * | ; > out";
    OpenDialogRequest request;
    request.title = title;
    request.start_folder = "/tmp/a folder; rm -rf x";
    (void)dialogs().show_open_dialog(request);
    EXPECT_EQ(arguments_of("zenity"), (Strings{"--file-selection", "--title=" + title,
                                               "--filename=/tmp/a folder; rm -rf x/"}));
    EXPECT_FALSE(std::filesystem::exists(bin() / "pwned"));
    EXPECT_FALSE(std::filesystem::exists(bin() / "pwned2"));
    EXPECT_FALSE(std::filesystem::exists(bin() / "out"));
}

TEST_F(DesktopFileDialogsTest, FolderBrowserAsksForOneFolderStartingInThePreselectedOne) {
    install("zenity", "/home/u/Music\n", 0);
    const auto chosen = dialogs().browse_for_folder({"选择文件夹", "/home/u/Music", 0});
    EXPECT_EQ(chosen, "/home/u/Music");
    // The preselected folder also gets its slash, and --multiple is absent because one folder is
    // asked for.
    EXPECT_EQ(arguments_of("zenity"), (Strings{"--file-selection", "--title=选择文件夹",
                                               "--directory", "--filename=/home/u/Music/"}));
}

TEST_F(DesktopFileDialogsTest, CancelChoosesNothingAndWarnsOfNothing) {
    install("zenity", "", 1);
    EXPECT_EQ(dialogs().show_open_dialog({.title = "t"}), std::nullopt);
    EXPECT_EQ(dialogs().browse_for_folder({"t", std::nullopt, 0}), std::nullopt);
    EXPECT_TRUE(warnings_.empty());
    // Two levels are told apart: run() succeeds, since a dialog was shown, and the answer inside
    // is the empty one. A failure would make the outer result false instead.
    const auto answer = dialogs().run({.title = "t"});
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, DialogAnswer());
    // A cancel is no failure.
    EXPECT_EQ(dialogs().open_dialog({.title = "t"}), OpenDialogOutcome(DialogAnswer()));
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(DesktopFileDialogsTest, AFailingProgramIsAWarningWithWhatItSaid) {
    // Status 255 is neither success nor the cancel status 1, so the line already printed is
    // dropped and not taken as a choice.
    install("zenity", "/partial\n", 255, "Gtk-WARNING: cannot open display: :42\n");
    EXPECT_EQ(dialogs().show_open_dialog({.title = "t"}), std::nullopt);
    ASSERT_EQ(warnings_.size(), 1U);
    EXPECT_NE(warnings_[0].find("exit status 255"), std::string::npos) << warnings_[0];
    EXPECT_NE(warnings_[0].find("cannot open display"), std::string::npos) << warnings_[0];
    // Told apart from a cancel, as a dialog that failed (there was one to show).
    const OpenDialogOutcome outcome = dialogs().open_dialog({.title = "t"});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, FileDialogFailure::Kind::Failed);
    // This second call adds a warning of its own, hence the comparison with the last one and not
    // with warnings_[0].
    EXPECT_EQ(outcome.error().message, warnings_.back());
}

TEST_F(DesktopFileDialogsTest, KdialogServesWhenZenityIsMissing) {
    install("kdialog", "/home/u/a.txt\n/home/u/b.txt\n", 0);
    OpenDialogRequest request;
    request.title = "选择文件";
    request.multiple_selection = true;
    const auto items = dialogs().show_open_dialog(request);
    ASSERT_TRUE(items);
    EXPECT_EQ(*items, (std::vector<DialogItem>{"/home/u/a.txt", "/home/u/b.txt"}));
    // The expected list comes from the library's own builder, so this shows which request reaches
    // kdialog, not how its arguments are spelled.
    EXPECT_EQ(arguments_of("kdialog"), kdialog_arguments(request));
}

TEST_F(DesktopFileDialogsTest, ZenityComesBeforeKdialog) {
    install("zenity", "/z\n", 0);
    install("kdialog", "/k\n", 0);
    EXPECT_EQ(dialogs().browse_for_folder({"t", std::nullopt, 0}), "/z");
    EXPECT_TRUE(arguments_of("kdialog").empty());
}

TEST_F(DesktopFileDialogsTest, NothingAvailableIsAClearError) {
    struct Case {
        const char* what;
        bool install_zenity;
        bool display;
        const char* says;
    };
    // The order matters: the second case unsets DISPLAY and nothing sets it again, so a case that
    // needs a display has to come before it.
    const std::vector<Case> cases = {
        {"no program", false, true, "neither zenity nor kdialog is on PATH"},
        {"no display", true, false, "zenity needs a display"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(bin());
        std::filesystem::create_directories(bin());
        if (c.install_zenity) {
            install("zenity", "/z\n", 0);
        }
        if (!c.display) {
            desktop_.unset_environment_variable("DISPLAY");
        }
        const auto answer = dialogs().run({.title = "t"});
        ASSERT_FALSE(answer);
        EXPECT_TRUE(answer.error().starts_with("No file dialog is available: no session bus"))
            << answer.error();
        EXPECT_NE(answer.error().find(c.says), std::string::npos) << answer.error();
        EXPECT_TRUE(arguments_of("zenity").empty());

        // The comparison below wants exactly one line, so whatever earlier calls left behind is
        // cleared first.
        warnings_.clear();
        EXPECT_EQ(dialogs().show_open_dialog({.title = "t"}), std::nullopt);
        EXPECT_EQ(warnings_, Strings{answer.error()});
        // Told apart from a cancel: there is no dialog to show.
        const OpenDialogOutcome outcome = dialogs().open_dialog({.title = "t"});
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error(),
                  (FileDialogFailure{FileDialogFailure::Kind::NoDialog, answer.error()}));
    }
}

TEST_F(DesktopFileDialogsTest, ARelativePathEntryIsNotSearched) {
    const std::filesystem::path cwd = std::filesystem::current_path();
    // From here the entry "relative" would resolve to a folder with a runnable zenity. A refusal
    // therefore comes from the entry being relative and not from an absent program.
    std::filesystem::current_path(folder_.path());
    install("zenity", "/never\n", 0);
    std::filesystem::create_directories(folder_ / "relative");
    std::filesystem::rename(bin() / "zenity", folder_ / "relative" / "zenity");
    desktop_.set_environment_variable("PATH", "relative");
    const auto answer = dialogs().run({.title = "t"});
    // Restored before the check, because the working folder belongs to the whole process and later
    // tests share it.
    std::filesystem::current_path(cwd);
    EXPECT_FALSE(answer);
}

TEST_F(DesktopFileDialogsTest, SessionBusAddressFromTheEnvironment) {
    // A listening socket named "bus" in a runtime folder whose name needs escaping.
    const std::filesystem::path runtime = folder_ / "run time";
    std::filesystem::create_directories(runtime);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (runtime / "bus").string();
    // The path field has a fixed size. Strictly less leaves room for the closing NUL, which the
    // zeroed structure supplies because copy() writes none.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    // Binding is what creates the socket file that the lookup must tell from the ordinary file of
    // the same name written below.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    test::write_test_file(folder_ / "plain" / "bus", "not a socket");

    // No value means the variable is unset, which differs from set but empty; for the result it
    // means no bus was found.
    struct Case {
        const char* what;
        std::optional<std::string> bus_variable;
        std::optional<std::string> runtime_folder;
        std::optional<std::string> address;
    };
    // The space in the folder's name is written %20, as D-Bus addresses require.
    const std::string escaped = "unix:path=" + folder_.path().string() + "/run%20time/bus";
    const std::vector<Case> cases = {
        {"the variable wins", "unix:path=/x", runtime.string(), "unix:path=/x"},
        {"an empty variable counts as unset", "", runtime.string(), escaped},
        {"the runtime folder's socket", std::nullopt, runtime.string(), escaped},
        {"a bus that is not a socket", std::nullopt, (folder_ / "plain").string(), std::nullopt},
        {"a relative runtime folder", std::nullopt, "run time", std::nullopt},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both variables are set or unset in every round, so no value is carried over from the
        // case before.
        for (const auto& [name, value] : {std::pair{"DBUS_SESSION_BUS_ADDRESS", c.bus_variable},
                                          std::pair{"XDG_RUNTIME_DIR", c.runtime_folder}}) {
            if (value) {
                desktop_.set_environment_variable(name, *value);
            } else {
                desktop_.unset_environment_variable(name);
            }
        }
        EXPECT_EQ(session_bus_address(*desktop_.platform()->system), c.address);
    }
    ::close(fd);
}

}  // namespace
}  // namespace qm::platform
