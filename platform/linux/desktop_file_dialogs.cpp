#include "platform/linux/desktop_file_dialogs.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <utility>

#include "core/util/atomic_file.h"
#include "core/util/unique_fd.h"
#include "platform/linux/file_dialog_requests.h"
#include "platform/linux/quiet_program.h"

namespace qm::platform {
namespace {

// How a dialog program ended.
struct ProgramResult {
    int exit_status = 0;
    std::string output;
    std::string errors;
};

std::string non_empty(const SystemInfo& system, std::string_view name) {
    return system.environment_variable(name).value_or("");
}

// A D-Bus address value: bytes other than letters, digits and "-_/.\*" as %XX.
std::string escape_address_value(std::string_view value) {
    constexpr std::string_view kPlain = "-_/.\\*";
    std::string escaped;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || kPlain.find(c) != std::string_view::npos) {
            escaped += c;
        } else {
            constexpr std::string_view kHex = "0123456789abcdef";
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xF];
        }
    }
    return escaped;
}

// Runs the program with the arguments as they are (no shell), standard input empty, and
// collects what it writes until it exits.
Expected<ProgramResult, std::string> run_program(const std::string& program,
                                                 const std::vector<std::string>& args) {
    std::array<int, 2> out{-1, -1};
    std::array<int, 2> err{-1, -1};
    if (::pipe2(out.data(), O_CLOEXEC) != 0) {
        return std::unexpected(os_error_text(errno));
    }
    UniqueFd out_read(out[0]);
    UniqueFd out_write(out[1]);
    if (::pipe2(err.data(), O_CLOEXEC) != 0) {
        return std::unexpected(os_error_text(errno));
    }
    UniqueFd err_read(err[0]);
    UniqueFd err_write(err[1]);

    std::vector<std::string> argv_text;
    argv_text.push_back(program);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    const auto spawned =
        spawn_program(std::move(argv_text), {-1, out_write.get(), err_write.get()});
    out_write.reset();
    err_write.reset();
    if (!spawned) {
        return std::unexpected(os_error_text(spawned.error()));
    }
    const pid_t pid = *spawned;

    ProgramResult result;
    std::array<pollfd, 2> fds{pollfd{out_read.get(), POLLIN, 0}, pollfd{err_read.get(), POLLIN, 0}};
    std::array<std::string*, 2> sinks{&result.output, &result.errors};
    int open = 2;
    while (open > 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::unexpected(os_error_text(errno));
        }
    }
    if (!WIFEXITED(status)) {
        return std::unexpected("it ended by signal " + std::to_string(WTERMSIG(status)));
    }
    result.exit_status = WEXITSTATUS(status);
    return result;
}

// The last non-empty line a program wrote to its error stream, for the log.
std::string last_error_line(std::string_view errors) {
    while (!errors.empty() && (errors.back() == '\n' || errors.back() == '\r')) {
        errors.remove_suffix(1);
    }
    const std::size_t start = errors.rfind('\n');
    return std::string(start == std::string_view::npos ? errors : errors.substr(start + 1));
}

// A dialog program: its name and how a request becomes its arguments.
struct DialogProgram {
    std::string_view name;
    std::vector<std::string> (*arguments)(const OpenDialogRequest&);
};

constexpr std::array<DialogProgram, 2> kDialogPrograms{{
    {"zenity", zenity_arguments},
    {"kdialog", kdialog_arguments},
}};

// Exit status of a dialog program whose dialog was cancelled or closed.
constexpr int kCancelledStatus = 1;

}  // namespace

std::optional<std::string> find_program(std::string_view path_variable, std::string_view name) {
    std::string_view rest = path_variable;
    while (!rest.empty()) {
        const std::size_t end = rest.find(':');
        const std::string_view folder = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!folder.starts_with('/')) {
            continue;
        }
        std::string candidate(folder);
        if (candidate.back() != '/') {
            candidate += '/';
        }
        candidate += name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<std::string> session_bus_address(const SystemInfo& system) {
    if (std::string address = non_empty(system, "DBUS_SESSION_BUS_ADDRESS"); !address.empty()) {
        return address;
    }
    const std::string runtime = non_empty(system, "XDG_RUNTIME_DIR");
    if (!runtime.starts_with('/')) {
        return std::nullopt;
    }
    const std::string socket = runtime + "/bus";
    struct stat info {};
    if (::stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
        return std::nullopt;
    }
    return "unix:path=" + escape_address_value(socket);
}

DesktopFileDialogs::DesktopFileDialogs(std::shared_ptr<const SystemInfo> system, WarningSink warn,
                                       std::chrono::milliseconds portal_call_limit)
    : system_(std::move(system)), warn_(std::move(warn)), portal_call_limit_(portal_call_limit) {}

Expected<DialogAnswer, std::string> DesktopFileDialogs::run(
    const OpenDialogRequest& request) const {
    auto answer = run_dialog(request);
    if (!answer) {
        return std::unexpected(std::move(answer.error().message));
    }
    return std::move(*answer);
}

Expected<DialogAnswer, FileDialogFailure> DesktopFileDialogs::run_dialog(
    const OpenDialogRequest& request) const {
    const auto failed = [](std::string message) {
        return std::unexpected(
            FileDialogFailure{FileDialogFailure::Kind::Failed, std::move(message)});
    };
    std::string portal_problem =
        "no session bus is known (DBUS_SESSION_BUS_ADDRESS is not set "
        "and XDG_RUNTIME_DIR has no bus)";
    if (const auto address = session_bus_address(*system_)) {
        auto answer = run_portal_open_file(*address, request, portal_call_limit_);
        if (answer) {
            return std::move(*answer);
        }
        if (!answer.error().unanswered) {
            return failed("The file dialog failed: " + answer.error().message);
        }
        portal_problem = std::move(answer.error().message);
    }

    const std::string path = non_empty(*system_, "PATH");
    const bool has_display =
        !non_empty(*system_, "DISPLAY").empty() || !non_empty(*system_, "WAYLAND_DISPLAY").empty();
    std::string program_problem = "neither zenity nor kdialog is on PATH";
    for (const DialogProgram& candidate : kDialogPrograms) {
        const auto program = find_program(path, candidate.name);
        if (!program) {
            continue;
        }
        if (!has_display) {
            program_problem = std::string(candidate.name) +
                              " needs a display and neither DISPLAY nor WAYLAND_DISPLAY is set";
            continue;
        }
        auto ran = run_program(*program, candidate.arguments(request));
        if (!ran) {
            return failed("The file dialog (" + *program +
                          ") could not be started: " + ran.error());
        }
        if (ran->exit_status == kCancelledStatus) {
            return DialogAnswer();
        }
        if (ran->exit_status != 0) {
            return failed("The file dialog (" + *program + ") failed with exit status " +
                          std::to_string(ran->exit_status) + ": " + last_error_line(ran->errors));
        }
        return DialogAnswer(dialog_program_items(ran->output));
    }
    return std::unexpected(FileDialogFailure{
        FileDialogFailure::Kind::NoDialog,
        "No file dialog is available: " + portal_problem + ", and " + program_problem + "."});
}

OpenDialogOutcome DesktopFileDialogs::open_dialog(const OpenDialogRequest& request) {
    auto answer = run_dialog(request);
    if (!answer && warn_) {
        warn_(answer.error().message);
    }
    return answer;
}

std::optional<std::vector<DialogItem>> DesktopFileDialogs::show_open_dialog(
    const OpenDialogRequest& request) {
    auto answer = run(request);
    if (!answer) {
        if (warn_) {
            warn_(answer.error());
        }
        return std::nullopt;
    }
    return std::move(*answer);
}

std::optional<std::string> DesktopFileDialogs::browse_for_folder(
    const FolderBrowserRequest& request) {
    auto items = show_open_dialog(folder_browser_as_open_request(request));
    if (!items || items->empty()) {
        return std::nullopt;
    }
    return std::move(items->front());
}

}  // namespace qm::platform
