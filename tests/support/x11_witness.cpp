/*
 * Runs terminal emulators and other command-line programs for desktop tests and watches them from
 * outside, through xdotool and the files they leave. Commands whose output matters pass through
 * one helper that limits their run time, and states that nothing announces are found by polling. A
 * terminal goes through fixed steps: build its arguments, spawn it, poll for its window, then
 * activate it and wait for its cat if asked. A step that fails leaves its reason in error_, and
 * the constructor then ends the terminal. A stored process id of 0 means there is no child to end.
 */
#include "tests/support/x11_witness.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>

extern char** environ;

namespace qm::test {

bool command_succeeds(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

namespace {

// The text in single quotes for sh, whatever it holds.
std::string shell_quoted(const std::string& text) {
    // A single quote cannot be escaped inside single quotes, so the text is closed, an escaped
    // quote added and the text reopened: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// What the command printed and whether it exited with status 0; none when it could not run.
// The command ends at the patience (its whole process group, by timeout): an xclip -o whose
// selection owner went away without answering would otherwise hold the test for good.
std::optional<std::pair<std::string, bool>> run_for_output(const std::string& command) {
    // popen already hands its line to a shell, so the command is quoted once more for the inner
    // sh; that way timeout covers a whole pipeline, not just its first program. The bare count is
    // read as seconds, and -k 2 sends SIGKILL two seconds after an ignored SIGTERM.
    const std::string bounded = "timeout -k 2 " + std::to_string(kWitnessPatience.count()) +
                                " sh -c " + shell_quoted(command);
    FILE* pipe = popen(bounded.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string output;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    // timeout exits with a nonzero status when it had to end the command, so that counts as
    // failure, while the output read so far is kept.
    const bool succeeded = pclose(pipe) == 0;
    return std::make_pair(std::move(output), succeeded);
}

// The title as an xdotool name pattern that matches it alone.
std::string whole_title_pattern(const std::string& title) {
    std::string pattern = "^";
    for (const char c : title) {
        // The name is matched as a regular expression, so its special characters are escaped: a.b
        // (1) becomes ^a\.b \(1\)$.
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern + "$";
}

}  // namespace

BackgroundProgram::BackgroundProgram(std::vector<std::string> args, const std::string& input) {
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // 0 marks that nothing was started. The destructor must not signal it, since kill with process
    // id 0 reaches the test's own process group.
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
}

BackgroundProgram::~BackgroundProgram() {
    if (pid_ != 0) {
        kill(pid_, SIGTERM);
        // Reaps the child so that no zombie stays behind; this blocks until the program has ended.
        waitpid(pid_, nullptr, 0);
    }
}

std::optional<std::string> command_output(const std::string& command) {
    auto ran = run_for_output(command);
    if (!ran || !ran->second) {
        return std::nullopt;
    }
    return std::move(ran->first);
}

// Unlike command_output, keeps what a failing command printed; an empty result can also mean that
// the command could not be run.
std::string output_of(const std::string& command) {
    auto ran = run_for_output(command);
    return ran ? std::move(ran->first) : std::string();
}

// The condition is tested before the clock, so one that already holds succeeds even with a bound
// of zero. The bound is not checked while the condition runs, so a slow one can overrun it.
bool poll_until(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A missing file reads as empty, so waiting for empty content succeeds before the file exists.
std::string file_content(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool wait_for_file_content(const std::filesystem::path& path, const std::string& expected,
                           std::chrono::milliseconds bound) {
    return poll_until([&] { return file_content(path) == expected; }, bound);
}

XtermWitness::XtermWitness(XtermOptions options) : options_(std::move(options)) {
    if (!start()) {
        close();
    }
}

XtermWitness::~XtermWitness() {
    close();
}

std::filesystem::path XtermWitness::end_mark() const {
    std::filesystem::path mark = options_.cat_into;
    mark += ".done";
    return mark;
}

bool XtermWitness::wait_until_cat_ended() const {
    return poll_until([this] { return std::filesystem::exists(end_mark()); });
}

bool XtermWitness::start() {
    const TerminalProgram program = options_.program;
    const char* const name = program == TerminalProgram::Xterm   ? "xterm"
                             : program == TerminalProgram::Urxvt ? "urxvt"
                                                                 : "sakura";
    // Sakura gets neither a title nor -xrm below, so its window can be found by class only and
    // resources would have no effect.
    if (program == TerminalProgram::Sakura &&
        (options_.klass.empty() || options_.settings_folder.empty() ||
         !options_.resources.empty())) {
        error_ = "sakura needs a class and a settings folder, and takes no resources";
        return false;
    }
    std::vector<std::string> args;
    // env replaces itself with the program it names, even when two are chained, so pid_ is still
    // the terminal's own process.
    if (options_.utf8) {
        args = {"env", "LC_ALL=C.UTF-8"};
    }
    if (program == TerminalProgram::Sakura) {
        args.insert(args.end(), {"env", "XDG_CONFIG_HOME=" + options_.settings_folder.string()});
    }
    args.push_back(name);
    if (options_.utf8 && program == TerminalProgram::Xterm) {
        args.push_back("-u8");
    }
    const auto add = [&](const char* option, const std::string& value) {
        if (!value.empty()) {
            args.push_back(option);
            args.push_back(value);
        }
    };
    add(program == TerminalProgram::Xterm   ? "-class"
        : program == TerminalProgram::Urxvt ? "-name"
                                            : "--class",
        options_.klass);
    if (program == TerminalProgram::Sakura) {
        // A geometry of 80x24 becomes -c 80 -r 24.
        const std::size_t x = options_.geometry.find('x');
        if (x != std::string::npos) {
            add("-c", options_.geometry.substr(0, x));
            add("-r", options_.geometry.substr(x + 1));
        }
    } else {
        add("-title", options_.title);
        add("-geometry", options_.geometry);
        for (const std::string& resource : options_.resources) {
            add("-xrm", resource);
        }
    }
    std::string script = options_.command;
    if (!options_.cat_into.empty()) {
        // With the command stty raw and the file /t/out this gives: stty raw; cat > '/t/out';
        // touch '/t/out.done'. The mark therefore appears only after cat has ended.
        script = (script.empty() ? "" : script + "; ") + "cat > " +
                 shell_quoted(options_.cat_into.string()) + "; touch " +
                 shell_quoted(end_mark().string());
    }
    if (!script.empty()) {
        if (program == TerminalProgram::Sakura) {
            // sakura's -e reads the words after it as its own options (sh's -c as its columns);
            // -x takes the command as one line, which it splits as sh would.
            args.insert(args.end(), {"-x", "sh -c " + shell_quoted(script)});
        } else {
            // These go last because -e takes the rest of the line as the command.
            args.insert(args.end(), {"-e", "sh", "-c", script});
        }
    }
    // The pointers are taken only once args is complete, as adding to it could move the strings.
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        pid_ = 0;
        error_ = std::string("cannot start ") + name;
        return false;
    }

    const std::string search =
        "xdotool search --sync --onlyvisible " +
        (options_.klass.empty() ? "--name " + shell_quoted(whole_title_pattern(options_.title))
         : program == TerminalProgram::Urxvt ? "--classname " + shell_quoted(options_.klass)
                                             : "--class " + shell_quoted(options_.klass));
    // xdotool's search can trip over a window that goes away while it looks (xterm makes
    // short-lived ones); it is asked again until it names the terminal.
    bool ended = false;
    poll_until([&] {
        // An ended terminal is reaped here and pid_ cleared, so that close() does not signal an id
        // the system may have reused. Returning true only stops the polling; window_ still being 0
        // marks the failure.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = 0;
            ended = true;
            return true;
        }
        const auto found = command_output(search);
        if (found && !found->empty()) {
            // xdotool prints one id per line and the parse stops at the first line end, so the
            // first match is taken.
            window_ = std::strtoull(found->c_str(), nullptr, 10);
        }
        return window_ != 0;
    });
    if (window_ == 0) {
        error_ =
            ended ? std::string(name) + " ended before its window was mapped"
                  : "xdotool never found the " + std::string(name) + "'s window (" + search + ")";
        return false;
    }
    if (options_.activate && !command_output("xdotool windowactivate --sync " + window_text())) {
        error_ = "xdotool cannot activate the " + std::string(name) + "'s window " + window_text();
        return false;
    }
    // The file is there once the shell has started cat.
    if (!options_.cat_into.empty() &&
        !poll_until([this] { return std::filesystem::exists(options_.cat_into); })) {
        error_ = "cat never created " + options_.cat_into.string();
        return false;
    }
    return true;
}

// May run again after a failed start, from the destructor; the cleared pid_ makes the second call
// do nothing.
void XtermWitness::close() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
}

}  // namespace qm::test
