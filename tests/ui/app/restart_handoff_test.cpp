/*
 * Checks how a program hands over to a fresh copy of itself. The old process starts the same
 * executable with an argument that names its process id and creation time; the new one waits until
 * exactly that process has ended, then takes over the environment variables passed in a second
 * argument. The tests cover both sides: building the command line and launching, then parsing,
 * waiting and applying the environment. Starts are recorded and not carried out, whereas the
 * waiting tests fork a real child and look it up in /proc. Creation times matter because process
 * ids are reused.
 */
#include "ui/app/restart_handoff.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"
#include "ui/app/restart_environment.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

TEST(RestartParentValue, AcceptsOnlyTwoNonZeroDecimalNumbers) {
    struct Case {
        const char* value;
        std::optional<RestartParent> parent;
    };
    // The first number must fit 32 bits and the second 64: both maximum values are accepted, and
    // one more of either is refused. A single leading plus is allowed, but two of them, a minus
    // sign, a space or a third number are not.
    for (const Case& c : {
             Case{"10:20", RestartParent{10, 20}},
             Case{"+12:+5", RestartParent{12, 5}},
             Case{"4294967295:18446744073709551615",
                  RestartParent{4294967295U, 18446744073709551615ULL}},
             Case{"", std::nullopt},
             Case{"12", std::nullopt},
             Case{"0:5", std::nullopt},
             Case{"12:0", std::nullopt},
             Case{"-1:5", std::nullopt},
             Case{"12:5:6", std::nullopt},
             Case{"12: 5", std::nullopt},
             Case{"++12:5", std::nullopt},
             Case{"4294967296:5", std::nullopt},
             Case{"1:18446744073709551616", std::nullopt},
         }) {
        EXPECT_EQ(parse_restart_parent(c.value), c.parent) << c.value;
    }
}

TEST(RestartForwardedArguments, DropOnlyTheRestartOptions) {
    // The demote option is recognised in capitals, the parent option is not, so its capital form
    // is passed on like an unknown argument. "/data/x y" has to stay one argument despite its
    // space.
    const std::vector<std::string> arguments = {
        "--background",
        "--data-root",
        "/data/x y",
        "--stowlark-restart-parent=10:20",
        "--STOWLARK-DEMOTE-ATTEMPTED",
        "--stowlark-restart-environment=e30",
        "--STOWLARK-RESTART-PARENT=10:20",
    };
    EXPECT_EQ(forwarded_arguments(arguments),
              (std::vector<std::string>{"--background", "--data-root", "/data/x y",
                                        "--STOWLARK-RESTART-PARENT=10:20"}));
}

// The launch as a test sees it: every start is recorded and answered by `result`.
struct LaunchProbe {
    std::vector<std::vector<std::string>> starts;
    // The answer to every start; the default is a made-up process id that stands for success. A
    // test can put an error number here.
    Expected<pid_t, int> result = 4242;

    // The start function keeps a pointer to this probe, so the probe must outlive the launcher. It
    // reads `result` at the time of the call, which lets a test change the answer between two
    // launches.
    ReplacementSource source() {
        ReplacementSource source;
        source.executable_path = [] {
            return Expected<std::string, std::string>("/opt/q m/quillmarsh");
        };
        // Arguments of a process that was itself started by a handoff: the old parent value 7:8
        // must not reach the next replacement.
        source.arguments = [] {
            return std::vector<std::string>{"--background", "--stowlark-restart-parent=7:8",
                                            "--stowlark-demote-attempted"};
        };
        // A real id, because the launcher looks up this process's creation time.
        source.process_id = ::getpid();
        source.start = [this](std::vector<std::string> argv) {
            starts.push_back(std::move(argv));
            return result;
        };
        return source;
    }
};

TEST(ReplacementLaunch, StartsTheSameProgramNamingThisProcessOnce) {
    LaunchProbe probe;
    ReplacementLauncher launcher(probe.source());
    EXPECT_EQ(launcher.launch(false), std::nullopt);
    // Also reports success, but starts nothing: once a replacement is on its way, a second one
    // must not follow.
    EXPECT_EQ(launcher.launch(false), std::nullopt);
    ASSERT_EQ(probe.starts.size(), 1U);
    const auto created = process_creation_time(::getpid(), "/proc");
    ASSERT_TRUE(created) << created.error();
    // The path with a space stays one element. Both old restart options are gone, and one parent
    // option with this process's id and creation time stands at the end.
    EXPECT_EQ(probe.starts[0],
              (std::vector<std::string>{"/opt/q m/quillmarsh", "--background",
                                        "--stowlark-restart-parent=" + std::to_string(::getpid()) +
                                            ":" + std::to_string(*created)}));
}

TEST(ReplacementLaunch, AFailedStartKeepsThisProcessAndMayBeTriedAgain) {
    LaunchProbe probe;
    // ENOENT is 2 on Linux, the number expected in the message.
    probe.result = std::unexpected(ENOENT);
    ReplacementLauncher launcher(probe.source());
    const auto failed = launcher.launch(false);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->starts_with("Cannot launch replacement: ")) << *failed;
    EXPECT_NE(failed->find("(os error 2)"), std::string::npos) << *failed;
    // A failed start must not count as launched, so the next call has to reach the start function
    // again.
    probe.result = 4243;
    EXPECT_EQ(launcher.launch(false), std::nullopt);
    EXPECT_EQ(probe.starts.size(), 2U);
}

// The refusal says what holds on this desktop (no file manager starts a program with lesser
// rights here), in the UI language.
TEST(ReplacementLaunch, AnOrdinaryPermissionLaunchIsRefusedWithoutStarting) {
    LaunchProbe probe;
    ReplacementLauncher launcher(probe.source());
    {
        const test::ScopedProcessLanguage english(UiLanguageCode::English);
        // True asks for ordinary permissions. The text follows the UI language at the time of the
        // call, as the second block shows with the same launcher.
        EXPECT_EQ(launcher.launch(true),
                  "Cannot restart StowLark with ordinary permissions: it already runs with the "
                  "user's own rights; current instance retained.");
    }
    {
        const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
        EXPECT_EQ(launcher.launch(true),
                  "无法以普通权限重启 StowLark：它已以用户自己的权限运行；当前实例保留。");
    }
    EXPECT_TRUE(probe.starts.empty());
    // The refusals leave no mark on the launcher: a normal launch still works afterwards.
    EXPECT_EQ(launcher.launch(false), std::nullopt);
}

// A child process that runs until its standard input closes.
struct WaitingChild {
    pid_t pid = -1;
    int input = -1;

    WaitingChild() {
        int fds[2];
        // O_CLOEXEC keeps the pipe out of programs started by exec. A plain fork still copies both
        // ends, so the child has to close the write end itself.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            // The child keeps only the read end, so it sees the end of input once the test
            // closes the write end.
            ::close(fds[1]);
            ::dup2(fds[0], 0);
            // The read blocks until the write end is closed. The child then leaves through _exit,
            // which skips the exit handlers and buffered output it copied from the test process.
            char byte = 0;
            (void)::read(0, &byte, 1);
            ::_exit(0);
        }
        ::close(fds[0]);
        // As long as this end stays open, the child keeps running.
        input = fds[1];
    }
    // May be called more than once: -1 marks the pipe as closed, so the destructor does not close
    // a number that has been given to another file since.
    void end() {
        if (input >= 0) {
            ::close(input);
            input = -1;
        }
    }
    ~WaitingChild() {
        // Must come before waitpid, which would otherwise block for good on a child still waiting
        // for its input to end.
        end();
        int status = 0;
        (void)::waitpid(pid, &status, 0);
    }
    // Builds the argument that a replacement of this child would get. The child must still exist,
    // since its creation time is read from /proc.
    std::string argument() const {
        const auto created = process_creation_time(pid, "/proc");
        EXPECT_TRUE(created) << created.error();
        // If the time cannot be read, the failure is recorded and 1 is used, because a value of 0
        // would make the argument invalid.
        return std::string(kRestartParentPrefix) + std::to_string(pid) + ":" +
               std::to_string(created.value_or(1));
    }
};

TEST(RestartParentWait, ReturnsOnceTheParentEnds) {
    WaitingChild parent;
    const std::string argument = parent.argument();
    // The views point into `argument`, which therefore has to live until the wait has returned.
    const std::vector<std::string_view> arguments = {"--background", argument};
    // launch::async runs the wait on its own thread, so this thread is free to end the parent.
    auto waited = std::async(std::launch::async, [&arguments] {
        return wait_for_restart_parent(arguments, kRestartParentWait, "/proc");
    });
    // Still waiting while the parent runs; it returns when the parent is gone.
    EXPECT_EQ(waited.wait_for(0ms), std::future_status::timeout);
    parent.end();
    // The child has exited but is not reaped until `parent` is destroyed, so its entry remains in
    // /proc as a zombie. The wait has to treat that as ended, or it would run into its time limit.
    const auto result = waited.get();
    EXPECT_TRUE(result) << result.error();
}

TEST(RestartParentWait, GivesUpOnAParentThatStays) {
    WaitingChild parent;
    const std::string argument = parent.argument();
    const std::vector<std::string_view> arguments = {argument};
    // The child is left running throughout, so 50 ms is the limit that ends this wait, with an
    // error and not with success.
    EXPECT_EQ(wait_for_restart_parent(arguments, 50ms, "/proc"),
              std::unexpected(std::string(kRestartParentDidNotExit)));
}

TEST(RestartParentWait, DoesNotWaitForAnotherProcessWithTheSameId) {
    WaitingChild parent;
    const auto created = process_creation_time(parent.pid, "/proc");
    ASSERT_TRUE(created);
    struct Case {
        std::string value;
    };
    // The id reused by a process that started at another time, and an id no process has.
    const std::string reused = std::string(kRestartParentPrefix) + std::to_string(parent.pid) +
                               ":" + std::to_string(*created + 1);
    // Linux process ids stay below 4194304.
    const std::string gone = std::string(kRestartParentPrefix) + "4194304:5";
    for (const std::string& argument : {reused, gone}) {
        const std::vector<std::string_view> arguments = {argument};
        // Success here means that the named parent is taken to be gone, although a process with
        // the reused id is still running.
        EXPECT_TRUE(wait_for_restart_parent(arguments, kRestartParentWait, "/proc")) << argument;
    }
}

TEST(RestartParentWait, RefusesDuplicateAndInvalidArguments) {
    struct Case {
        std::vector<std::string_view> arguments;
        std::string_view error;
    };
    // The duplicate is found before the values are judged: the second value is junk, yet the error
    // is the one for duplicates. A repeated environment option has no message of its own and
    // counts as an invalid marker.
    for (const Case& c : {
             Case{{"--stowlark-restart-parent=1:2", "--stowlark-restart-parent=junk"},
                  kDuplicateRestartParent},
             Case{{"--stowlark-restart-parent=12"}, kInvalidRestartParent},
             Case{{"--stowlark-restart-environment=e30", "--stowlark-restart-environment=e30"},
                  kInvalidRestartEnvironmentMarker},
         }) {
        EXPECT_EQ(wait_for_restart_parent(c.arguments, kRestartParentWait, "/proc"),
                  std::unexpected(std::string(c.error)));
    }
    // The prefix is matched with its exact letter case, so the capital form is not seen and its
    // bad value causes no error. Without a parent option the wait succeeds.
    const std::vector<std::string_view> none = {"--background", "--STOWLARK-RESTART-PARENT=bogus"};
    EXPECT_TRUE(wait_for_restart_parent(none, kRestartParentWait, "/proc"));
}

TEST(RestartCreationTime, ReadsTheStartTimeAfterACommandNameWithParentheses) {
    // Takes the place of /proc and holds just the files the lookup reads.
    test::TempFolder proc;
    std::filesystem::create_directories(proc.path() / "77");
    std::filesystem::create_directories(proc.path() / "sys/kernel/random");
    test::write_test_file(proc.path() / "sys/kernel/random/boot_id",
                          "0000a1b2-0000-4000-8000-000000000000\n");
    // Field 3 is the state, 4 to 21 their numbers; field 22 (the start time) is 987654.
    std::string stat = "77 (odd) name) S";
    // These fields hold their own numbers, so a reader that is off by one would return 21 or 23
    // and not the start time.
    for (int field = 4; field <= 21; ++field) {
        stat += " " + std::to_string(field);
    }
    stat += " 987654 23 24\n";
    test::write_test_file(proc.path() / "77/stat", stat);
    // The first six hex digits of the boot id, 0000a1, fill the upper 24 bits and the start time
    // the lower 40. The same start time after another boot thus normally gives a different value.
    EXPECT_EQ(process_creation_time(77, proc.path()), (std::uint64_t{0x0000a1} << 40) | 987654U);
    // Process 78 has no folder here, which has to give an error and not a time of zero.
    const auto missing = process_creation_time(78, proc.path());
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("Cannot identify restart parent: "));
}

// ----- The environment a replacement takes over

TEST(RestartEnvironment, CarriesTheProgramsVariableFamiliesOnly) {
    // Letter case does not matter, and a bare prefix such as "STOWLARK_HOST_" counts as a match.
    for (const char* name :
         {"STOWLARK_HOST_DATA_ROOT", "stowlark_host_x", "GALVORINE_STOWLARK_API_PORT",
          "STOWLARK_VEYRO_HEADLESS", "WEBVIEW2_X", "STOWLARK_DEBUG_ELEVATION", "STOWLARK_HOST_"}) {
        EXPECT_TRUE(is_carried_environment_name(name)) << name;
    }
    // STOWLARK_DEBUG_ELEVATION is matched as a whole name, so a suffix rules it out;
    // "STOWLARK_HOST" lacks the underscore that ends its prefix.
    for (const char* name :
         {"QUILLMARSH_DATA_ROOT", "STOWLARK_UI_RENDERER", "STOWLARK_ISOLATED_INSTANCE",
          "STOWLARK_TEST_ROOT", "PATH", "STOWLARK_DEBUG_ELEVATION_X", "STOWLARK_HOST"}) {
        EXPECT_FALSE(is_carried_environment_name(name)) << name;
    }
}

TEST(RestartEnvironment, RefusesMarkersThatCannotBeRead) {
    // base64url of the JSON texts, written out so that the encoding itself is checked too.
    struct Case {
        std::string encoded;
        std::string_view error;
    };
    // Two errors are told apart. The marker error covers text that does not decode to a single
    // JSON object of string values; the override error covers a readable object with a name that
    // is not carried, a name containing "=" or a value containing NUL. Padding with "=" is
    // refused, and so are unused low bits that are not zero: three characters carry 18 bits for
    // two bytes, which leaves two over.
    for (const Case& c : {
             Case{"not*base64", kInvalidRestartEnvironmentMarker},
             Case{"e30=", kInvalidRestartEnvironmentMarker},
             Case{"e31", kInvalidRestartEnvironmentMarker},      // leftover bits
             Case{"WyJhIl0", kInvalidRestartEnvironmentMarker},  // ["a"]
             Case{"eyJHQUxWT1JJTkVfQSI6MX0",
                  kInvalidRestartEnvironmentMarker},            // {"GALVORINE_A":1}
             Case{"e30gMQ", kInvalidRestartEnvironmentMarker},  // {} 1
             Case{std::string(32769, 'A'), kInvalidRestartEnvironmentMarker},
             Case{"eyJQQVRIIjoiL2JpbiJ9", kInvalidRestartEnvironmentOverride},  // {"PATH":"/bin"}
             Case{"eyJHQUxWT1JJTkVfQT1CIjoieCJ9",
                  kInvalidRestartEnvironmentOverride},  // name with =
             Case{"eyJHQUxWT1JJTkVfQSI6ImFcdTAwMDBiIn0",
                  kInvalidRestartEnvironmentOverride},  // value with NUL
         }) {
        // Named, because the view in the list below must not outlast its text.
        const std::string argument = std::string(kRestartEnvironmentPrefix) + c.encoded;
        const std::vector<std::string_view> arguments = {argument};
        EXPECT_EQ(decode_restart_environment(arguments), std::unexpected(std::string(c.error)))
            << c.encoded;
    }
    // White space around the tokens and a repeated name (the later value wins) are accepted:
    // { "GALVORINE_A" : "1" , "GALVORINE_A":"2" }
    const std::string repeated = std::string(kRestartEnvironmentPrefix) +
                                 "eyAiR0FMVk9SSU5FX0EiIDogIjEiICwgIkdBTFZPUklORV9BIjoiMiIgfQ";
    const std::vector<std::string_view> arguments = {repeated};
    const auto decoded = decode_restart_environment(arguments);
    // Two levels: the outer one says that the arguments could be read, the inner one that they
    // held a marker at all.
    ASSERT_TRUE(decoded && *decoded);
    EXPECT_EQ((**decoded).at("GALVORINE_A"), "2");
}

TEST(RestartEnvironment, ReplacesEveryCarriedVariableAndNothingElse) {
    // The three variables take different paths. The first is carried but missing from the marker,
    // so it must disappear; the second is in the marker, so 29001 replaces 1; the third does not
    // belong to a carried family and keeps its value.
    test::ScopedEnv inherited("STOWLARK_VEYRO_ONLY_HERE", "inherited");
    test::ScopedEnv changed("GALVORINE_STOWLARK_API_PORT", "1");
    test::ScopedEnv other("QUILLMARSH_DATA_ROOT", "/kept");
    test::ScopedEnv restore_root("STOWLARK_HOST_DATA_ROOT", std::nullopt);
    // {"GALVORINE_STOWLARK_API_PORT":"29001","STOWLARK_HOST_DATA_ROOT":"/old/root"}
    const std::string argument =
        std::string(kRestartEnvironmentPrefix) +
        "eyJHQUxWT1JJTkVfU1RPV0xBUktfQVBJX1BPUlQiOiIyOTAwMSIsIlNUT1dMQVJLX0hPU1RfREFUQV9ST09UIjoiL2"
        "9sZC9yb290In0";
    const std::vector<std::string_view> arguments = {"--background", argument};
    ASSERT_TRUE(apply_restart_environment(arguments));
    // Removing what the marker leaves out matters as much as setting what it holds; otherwise the
    // new process would mix its own values with those handed over.
    EXPECT_EQ(std::getenv("STOWLARK_VEYRO_ONLY_HERE"), nullptr);
    EXPECT_STREQ(std::getenv("GALVORINE_STOWLARK_API_PORT"), "29001");
    EXPECT_STREQ(std::getenv("STOWLARK_HOST_DATA_ROOT"), "/old/root");
    EXPECT_STREQ(std::getenv("QUILLMARSH_DATA_ROOT"), "/kept");

    // A refused marker changes nothing.
    const std::string bad = std::string(kRestartEnvironmentPrefix) + "eyJQQVRIIjoiL2JpbiJ9";
    const std::vector<std::string_view> refused = {bad};
    EXPECT_FALSE(apply_restart_environment(refused));
    EXPECT_STREQ(std::getenv("GALVORINE_STOWLARK_API_PORT"), "29001");
}

}  // namespace
}  // namespace qm
