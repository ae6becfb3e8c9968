#pragma once
// Outside programs as witnesses on a live X server (scripts/with-xvfb): shell commands run and
// read, and a terminal (xterm, urxvt, sakura) of its own class or title, found with xdotool once
// the window manager has mapped it, activated, and killed at the end. Free of the test framework,
// so the desktop benchmarks use it as the tests do: a witness that cannot come up says why in
// error().

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm::test {

// The bound of every wait here; it only ends a failing run.
inline constexpr std::chrono::seconds kWitnessPatience{20};

// Runs a shell command with its output left to the caller's; whether it exited with status 0.
// For commands that leave a program behind on their output (xclip serving a selection).
bool command_succeeds(const std::string& command);

// What a shell command printed, or none when it could not run or exited with another status
// (as when it was ended at kWitnessPatience, which both of these put on the command).
std::optional<std::string> command_output(const std::string& command);

// What a shell command printed, whatever its exit status.
std::string output_of(const std::string& command);

// Polls until the condition holds (true) or `bound` has passed (false).
bool poll_until(const std::function<bool()>& condition,
                std::chrono::milliseconds bound = kWitnessPatience);

// The whole content of a file ("" when it cannot be read).
std::string file_content(const std::filesystem::path& path);

// Polls the file until it holds exactly `expected` (true) or `bound` has passed (false).
bool wait_for_file_content(const std::filesystem::path& path, const std::string& expected,
                           std::chrono::milliseconds bound = kWitnessPatience);

// An outside program run quietly for the length of a test (an xclip or xsel holding the
// clipboard, for example): started by name from PATH with `input` as its standard input and its
// output on /dev/null, ended with SIGTERM when the object goes.
class BackgroundProgram {
public:
    BackgroundProgram(std::vector<std::string> args, const std::string& input = "/dev/null");
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    bool started() const { return pid_ != 0; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = 0;
};

// The terminal programs a witness can be. They paste with different keys: xterm as its
// translations say, urxvt with Shift+Insert (from PRIMARY), sakura (VTE) with Ctrl+Shift+V; the
// last two type Ctrl+V as the character ^V.
enum class TerminalProgram { Xterm, Urxvt, Sakura };

struct XtermOptions {
    TerminalProgram program = TerminalProgram::Xterm;
    // The window's class (xterm -class, urxvt -name, sakura --class); the witness finds its
    // window by it (urxvt's by its instance name, its class being URxvt). sakura is found by its
    // class alone (its title is its own).
    std::string klass;
    // The window's title (-title); the witness finds its window by it when no class is given.
    std::string title;
    // Columns x rows (-geometry; sakura -c and -r), or the terminal's default.
    std::string geometry;
    // Resources for this terminal alone (-xrm each), e.g. translations of its keys; not sakura's.
    std::vector<std::string> resources;
    // Where sakura keeps its settings (XDG_CONFIG_HOME): it writes them at its start, and a
    // test's sakura takes its defaults there instead of the user's own. Needed for sakura.
    std::filesystem::path settings_folder;
    // A UTF-8 locale (and for xterm UTF-8 keyboard input, -u8), for text beyond ASCII.
    bool utf8 = false;
    // What the terminal runs through sh -c; before `cat > FILE` when `cat_into` is set. Empty
    // without `cat_into`: the terminal runs the user's shell.
    std::string command;
    // When set, the terminal runs `cat > FILE`, and the witness is up once the file is there.
    // When cat has seen the end of its input (Ctrl+D on an empty line) the shell leaves FILE.done
    // beside it, so the file is known to be complete.
    std::filesystem::path cat_into;
    // Whether the witness activates its window (xdotool windowactivate --sync) once found.
    bool activate = true;
};

// A terminal (an xterm unless asked) started for a test, up once its window is mapped (and
// activated, and cat runs, as asked); ended with SIGTERM by close() or at the end.
class XtermWitness {
public:
    explicit XtermWitness(XtermOptions options);
    ~XtermWitness();
    XtermWitness(const XtermWitness&) = delete;
    XtermWitness& operator=(const XtermWitness&) = delete;

    // Whether the terminal came up as asked; error() says what went wrong when it did not.
    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // The terminal's top-level window (0 when it was not found), as a number and as xdotool
    // takes it.
    std::uint64_t window() const { return window_; }
    std::string window_text() const { return std::to_string(window_); }
    pid_t pid() const { return pid_; }

    // The file cat writes, its content, and the mark the shell leaves once cat has ended.
    const std::filesystem::path& cat_file() const { return options_.cat_into; }
    std::string typed() const { return file_content(options_.cat_into); }
    std::filesystem::path end_mark() const;
    // Waits until cat has ended and the file holds everything it was given.
    bool wait_until_cat_ended() const;

    // Ends the terminal, which closes its window; nothing when it has ended already.
    void close();

private:
    bool start();

    XtermOptions options_;
    pid_t pid_ = 0;
    std::uint64_t window_ = 0;
    std::string error_;
};

}  // namespace qm::test
