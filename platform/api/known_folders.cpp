#include "platform/api/known_folders.h"

#include <system_error>

#include "core/util/atomic_file.h"
#include "core/util/expected.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

// A variable that is set and not empty (the XDG rule: an empty value counts as unset).
std::optional<std::string_view> non_empty(const Environment& env, std::string_view name) {
    auto value = env.get(name);
    if (!value || value->empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<fs::path> absolute_variable(const Environment& env, std::string_view name) {
    const auto value = non_empty(env, name);
    if (!value || value->front() != '/') {
        return std::nullopt;
    }
    return fs::path(*value);
}

// The value of one XDG_DOCUMENTS_DIR line of user-dirs.dirs, read like the XDG user-dirs
// library does: `XDG_DOCUMENTS_DIR="$HOME/Docs"` or an absolute path in double quotes, a
// backslash taking the next character literally, a trailing "/" dropped. `relative_to_home` is
// set for the "$HOME" form, whose value is then the part after "$HOME/". None when the line
// does not define the folder in one of these forms.
struct UserDirValue {
    bool relative_to_home = false;
    std::string path;
};

std::optional<UserDirValue> parse_documents_line(std::string_view line) {
    auto skip_blanks = [&line] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
    };
    skip_blanks();
    constexpr std::string_view kName = "XDG_DOCUMENTS_DIR";
    if (!line.starts_with(kName)) {
        return std::nullopt;
    }
    line.remove_prefix(kName.size());
    skip_blanks();
    if (!line.starts_with('=')) {
        return std::nullopt;
    }
    line.remove_prefix(1);
    skip_blanks();
    if (!line.starts_with('"')) {
        return std::nullopt;
    }
    line.remove_prefix(1);

    UserDirValue value;
    constexpr std::string_view kHome = "$HOME";
    if (line.starts_with(kHome)) {
        line.remove_prefix(kHome.size());
        if (line.starts_with('/')) {
            line.remove_prefix(1);
        } else if (!line.starts_with('"')) {
            return std::nullopt;
        }
        value.relative_to_home = true;
    } else if (!line.starts_with('/')) {
        return std::nullopt;
    }
    while (!line.empty() && line.front() != '"') {
        if (line.front() == '\\' && line.size() > 1) {
            line.remove_prefix(1);
        }
        value.path.push_back(line.front());
        line.remove_prefix(1);
    }
    while (value.path.size() > 1 && value.path.back() == '/') {
        value.path.pop_back();
    }
    return value;
}

}  // namespace

std::optional<fs::path> local_app_data_folder(const Environment& env) {
    if (const auto local = non_empty(env, "LOCALAPPDATA")) {
        return fs::path(*local);
    }
    if (auto data_home = absolute_variable(env, "XDG_DATA_HOME")) {
        return data_home;
    }
    if (const auto home = non_empty(env, "HOME")) {
        return fs::path(*home) / ".local" / "share";
    }
    return std::nullopt;
}

Expected<fs::path, std::string> documents_folder(const Environment& env) {
    const auto home = non_empty(env, "HOME");
    std::optional<fs::path> config_home = absolute_variable(env, "XDG_CONFIG_HOME");
    if (!config_home && home) {
        config_home = fs::path(*home) / ".config";
    }

    std::optional<UserDirValue> configured;
    if (config_home) {
        const fs::path file = *config_home / "user-dirs.dirs";
        const auto content = read_file_if_exists(file);
        if (!content) {
            return std::unexpected(file.string() + ": " + content.error());
        }
        if (*content) {
            std::string_view rest = **content;
            while (!rest.empty()) {
                const std::size_t end = rest.find('\n');
                const std::string_view line = rest.substr(0, end);
                rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
                // A later definition replaces an earlier one.
                if (auto value = parse_documents_line(line)) {
                    configured = std::move(value);
                }
            }
        }
    }

    if (configured && !configured->relative_to_home) {
        return fs::path(configured->path);
    }
    if (!home) {
        return std::unexpected(std::string("HOME is not set"));
    }
    if (configured) {
        return configured->path.empty() ? fs::path(*home) : fs::path(*home) / configured->path;
    }
    return fs::path(*home) / "Documents";
}

std::optional<fs::path> running_executable_path() {
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) {
        return std::nullopt;
    }
    return path;
}

}  // namespace qm::platform
