/*
 * Decides which folder holds the program's data and records that choice on disk. resolve_data_root
 * drives it: an override wins, then the recorded data-root file, and only when neither exists are
 * the older locations searched and the outcome written down, so that later starts read it back.
 * Whichever source supplies the folder, validate_data_folder must accept it before a layout is
 * made from it. The functions share no state in memory; they take the settings as const, and the
 * data-root file carries the decision between runs. Failures travel as text in Expected, and an
 * unreadable file counts as an error, not as an absent one.
 */
#include "core/config/data_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "core/config/config_batch_writer.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/util/atomic_file.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/unique_fd.h"
#include "core/util/utf.h"
#include "platform/api/known_folders.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNotAbsolute = "数据文件夹必须是有效的绝对路径。";
constexpr std::string_view kInvalidFolder = "无效的数据文件夹路径。";
constexpr std::string_view kSiblingEditionRefused =
    "本程序的数据文件夹不能设置为 StowLark Lite 的数据文件夹。";
constexpr std::string_view kProgramFolderRefused = "数据文件夹不能使用程序所在目录或其子目录。";
constexpr std::string_view kDatabaseFileName = "userdata.db";
constexpr std::string_view kLegacyFolderName = "Quillmarsh";

std::string text_of(std::string_view text) {
    return std::string(text);
}

// A variable's trimmed value when it is set, valid UTF-8 and not blank.
std::optional<std::string> trimmed_variable(const platform::Environment& env,
                                            std::string_view name) {
    const auto value = env.get(name);
    if (!value || !is_valid_utf8(*value)) {
        return std::nullopt;
    }
    const std::string_view trimmed = trim_unicode(*value);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    // The trimmed view points into the local value, so the result has to be a copy.
    return std::string(trimmed);
}

// Absolute on this system: a POSIX path from the root. Windows paths such as "C:\Data" name
// nothing on Linux and are refused like any relative path.
bool is_absolute_text(std::string_view text) {
    return text.starts_with('/');
}

// The comparison key of a path. Linux paths: the text without trailing "/"; letter case
// counts, as on the file system. Windows-style paths: "/" turned into "\", a leading "\\?\"
// removed, trailing "\" removed, ASCII letters lower-cased.
struct PathKey {
    std::string text;
    // The separator that belongs to the text's style; is_same_or_inside hands it on so that
    // containment is judged at folder boundaries.
    char separator;
};

// Works on the text alone: the disk is not read, links are not followed and ".." is not folded.
// "/srv/data/" and "/srv/data" both give "/srv/data", while the root "/" gives an empty text.
PathKey comparison_key(const fs::path& path) {
    std::string text = path_utf8_text(path);
    if (is_windows_data_path(text)) {
        text = replace_all(text, "/", "\\");
        // Tested after the slashes are turned, so a prefix written with "/" matches as well. In a
        // Windows-style text, "\\?\C:\Data\" loses these four characters, then its last "\", and
        // ends as "c:\data".
        if (text.starts_with(R"(\\?\)")) {
            text.erase(0, 4);
        }
        while (!text.empty() && text.back() == '\\') {
            text.pop_back();
        }
        return {ascii_lower(text), '\\'};
    }
    while (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    return {std::move(text), '/'};
}

// The first present of `dataRoot`, `DataRoot`, `path` (exact keys), trimmed, when it is a
// non-blank string; none otherwise (also for a document that is not an object).
std::optional<std::string> configured_path(const Json& document) {
    if (!document.is_object()) {
        return std::nullopt;
    }
    for (const char* key : {"dataRoot", "DataRoot", "path"}) {
        const auto found = document.find(key);
        if (found == document.end()) {
            continue;
        }
        // The first key present decides, even when its value is unusable: {"dataRoot": 5, "path":
        // "/srv/d"} gives none and does not fall back to "path".
        if (!found->is_string()) {
            return std::nullopt;
        }
        const std::string_view trimmed = trim_unicode(found->get_ref<const std::string&>());
        if (trimmed.empty()) {
            return std::nullopt;
        }
        // Copied because the view refers to a string inside the document, which the result may
        // outlive.
        return std::string(trimmed);
    }
    return std::nullopt;
}

// Opens the file for reading and closes it again.
Expected<void, std::string> probe_readable(const fs::path& file) {
    // Really opening the file lets the system apply its own permission rules. No byte is read, so
    // success says nothing about the content. UniqueFd closes the descriptor on return.
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return std::unexpected(os_error_text(errno));
    }
    return {};
}

// First step of validation: absolute, no NUL, "." and ".." folded.
Expected<fs::path, std::string> normalize_data_folder_path(std::string_view text) {
    // The NUL test matters because system calls take the path as a C string and would stop there:
    // "/srv/a", a NUL and "b" would be looked up as "/srv/a".
    if (text.find('\0') != std::string_view::npos || !is_absolute_text(text)) {
        return std::unexpected(text_of(kNotAbsolute));
    }
    auto normalized = normalize_absolute_path(fs::path(text));
    if (!normalized) {
        return std::unexpected(text_of(kNotAbsolute));
    }
    return *normalized;
}

// Normalised and resolved form of a folder: both steps of validation before the rules.
struct ResolvedFolder {
    // Links are kept as spelled; this is the form validate_data_folder returns.
    fs::path normalized;
    // Links are resolved in the part that exists; the containment rule compares this form.
    fs::path canonical;
};

// The folder need not exist, since canonicalize_existing_prefix accepts missing trailing names.
Expected<ResolvedFolder, std::string> resolve_folder(std::string_view text) {
    auto normalized = normalize_data_folder_path(text);
    if (!normalized) {
        return std::unexpected(normalized.error());
    }
    auto canonical = canonicalize_existing_prefix(*normalized);
    if (!canonical) {
        return std::unexpected(canonical.error());
    }
    return ResolvedFolder{std::move(*normalized), std::move(*canonical)};
}

}  // namespace

// A place that cannot be found is not a failure here. It stays empty, or keeps its error in the
// case of the documents folder, and the function that later needs it reports the problem.
DataLocationSettings data_location_settings_from_env(const platform::Environment& env,
                                                     const std::optional<fs::path>& executable) {
    DataLocationSettings settings;
    if (auto local = platform::local_app_data_folder(env)) {
        settings.default_root = *local / kDefaultDataFolderName;
    }
    // A bare file name has no parent path; program_folder then stays empty and
    // validate_data_folder skips its program-folder rule.
    if (executable && executable->has_parent_path()) {
        settings.program_folder = executable->parent_path();
    }
    settings.override_root = trimmed_variable(env, kDataRootOverrideVariable);
    settings.legacy_root_variable = trimmed_variable(env, kLegacyDataRootVariable);
    settings.documents_folder = platform::documents_folder(env);
    return settings;
}

// The file lives in the default root even when the data is elsewhere, because its place must be
// known before the data root is.
Expected<fs::path, std::string> data_root_config_path(const DataLocationSettings& settings) {
    if (!settings.default_root) {
        return std::unexpected(data_folder_place_unknown_text());
    }
    return *settings.default_root / kDataRootFileName;
}

// Has three outcomes: an error, an empty optional when there is no file, or the configuration.
// Only the empty optional lets resolve_data_root search the older places, so a damaged file must
// come back as an error or the recorded choice would be replaced.
Expected<std::optional<DataRootConfig>, std::string> read_data_root_config(
    const DataLocationSettings& settings) {
    const auto file = data_root_config_path(settings);
    if (!file) {
        return std::unexpected(file.error());
    }
    const auto bytes = read_file_if_exists(*file);
    if (!bytes) {
        return std::unexpected("读取数据位置配置 " + path_utf8_text(*file) +
                               " 失败: " + bytes.error());
    }
    if (!*bytes) {
        return std::nullopt;
    }
    // A key given twice keeps its last value, as a hand-edited file would be read by most tools.
    const auto document = parse_json(without_utf8_bom(**bytes), DuplicateKeys::KeepLast);
    if (!document) {
        return std::unexpected("数据位置配置无效: " + document.error().detail);
    }
    const auto path = configured_path(*document);
    if (!path) {
        return std::unexpected(std::string("数据位置配置缺少有效路径；请修复配置后重试。"));
    }
    // The path is taken as written and may still be relative; resolve_data_root passes it through
    // validate_data_folder. Without a "useDefault" key the flag stays false.
    DataRootConfig config{fs::path(*path), false};
    const auto use_default = document->find("useDefault");
    if (use_default != document->end()) {
        if (!use_default->is_boolean()) {
            return std::unexpected(std::string("数据位置配置的默认目录标记无效。"));
        }
        config.use_default = use_default->get<bool>();
    }
    // A flag that claims the default must agree with the path, otherwise the file contradicts
    // itself. Reading default_root is allowed here because data_root_config_path has already
    // failed when it is empty.
    if (config.use_default && !same_data_path(config.path, *settings.default_root)) {
        return std::unexpected(std::string("数据位置配置的默认目录路径不一致。"));
    }
    return config;
}

// Climbs until a folder exists, resolves that one and puts the missing names back. With only /srv
// present, "/srv/a/b" collects b, then a, resolves /srv and appends a and b in that order.
Expected<fs::path, std::string> canonicalize_existing_prefix(const fs::path& path) {
    fs::path current = path;
    std::vector<fs::path> missing;  // names that do not exist yet, last first
    while (true) {
        std::error_code error;
        fs::path canonical = fs::canonical(current, error);
        if (!error) {
            // The names were collected from the end of the path upwards, so they are appended in
            // reverse.
            for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
                canonical /= *name;
            }
            return canonical;
        }
        // Only a missing name justifies climbing. A denied permission or a loop of links is
        // reported, since going on would return a path that was not really resolved.
        if (error != std::errc::no_such_file_or_directory) {
            return std::unexpected("无法读取数据文件夹 " + path_utf8_text(current) + ": " +
                                   os_error_text(error.value()));
        }
        fs::path name = current.filename();
        fs::path parent = current.parent_path();
        // These cases end the climb. A "." or ".." cannot be set aside and appended later, because
        // its meaning depends on the folder before it, and an empty or unchanged parent leaves
        // nothing further to try.
        if (name.empty() || name == "." || name == ".." || parent.empty() || parent == current) {
            return std::unexpected(text_of(kInvalidFolder));
        }
        missing.push_back(std::move(name));
        current = std::move(parent);
    }
}

// Checks the path only: it neither creates the folder nor requires it to exist. Callers that need
// a database inside must test for it separately.
Expected<fs::path, std::string> validate_data_folder(const DataLocationSettings& settings,
                                                     std::string_view path) {
    auto folder = resolve_folder(path);
    if (!folder) {
        return std::unexpected(folder.error());
    }
    // Both forms are tested, so a link with a harmless name that leads to the other edition's
    // folder is refused too.
    if (!is_not_sibling_edition_folder(make_data_layout(folder->normalized)) ||
        !is_not_sibling_edition_folder(make_data_layout(folder->canonical))) {
        return std::unexpected(text_of(kSiblingEditionRefused));
    }
    if (settings.program_folder) {
        // The program folder takes the same two steps as the data folder, so that both sides are
        // compared with their links resolved. If it cannot be resolved, validation fails instead
        // of skipping the rule.
        const auto program = resolve_folder(settings.program_folder->native());
        if (!program) {
            return std::unexpected(program.error());
        }
        if (is_same_or_inside(folder->canonical, program->canonical)) {
            return std::unexpected(text_of(kProgramFolderRefused));
        }
    }
    // Returns the normalised form, not the canonical one, so a folder chosen through a link is
    // recorded under the name that was given.
    return std::move(folder->normalized);
}

// Compares spelling, so a link and its target count as different. Use is_same_data_folder where
// links matter.
bool same_data_path(const fs::path& a, const fs::path& b) {
    return comparison_key(a).text == comparison_key(b).text;
}

// Also textual; pass canonical paths when links have to be seen through, as validate_data_folder
// does.
bool is_same_or_inside(const fs::path& child, const fs::path& parent) {
    const PathKey child_key = comparison_key(child);
    const PathKey parent_key = comparison_key(parent);
    return path_text_is_within(child_key.text, parent_key.text, parent_key.separator);
}

// Only names the places to search, without looking at the disk. The older folder is a sibling of
// the default root: a default of /home/u/share/New leads to /home/u/share/Quillmarsh.
Expected<LegacyLocations, std::string> legacy_locations_for(const DataLocationSettings& settings) {
    if (!settings.default_root) {
        return std::unexpected(data_folder_place_unknown_text());
    }
    const fs::path parent = settings.default_root->parent_path();
    if (parent.empty()) {
        return std::unexpected(std::string("数据位置配置目录无父目录。"));
    }
    LegacyLocations locations;
    locations.environment_root = settings.legacy_root_variable;
    locations.older_data_root_file = parent / kLegacyFolderName / kDataRootFileName;
    if (settings.documents_folder) {
        locations.documents_candidate = *settings.documents_folder / "Ulvoran" / "Orustld";
    } else {
        // The error is stored, not returned, because an earlier location may settle the search
        // before the documents folder is needed.
        locations.documents_candidate = std::unexpected(settings.documents_folder.error());
    }
    locations.older_default_folder = parent / kLegacyFolderName / "userdata";
    return locations;
}

Expected<bool, std::string> legacy_folder_has_database(const fs::path& folder) {
    const fs::path database = folder / kDatabaseFileName;
    struct stat info {};
    // stat follows links, so a link to a regular file counts as a database.
    if (::stat(database.c_str(), &info) != 0) {
        // Saved at once, since building the message below could change errno.
        const int error = errno;
        // A folder that is missing, or is a file itself, holds no database.
        if (error == ENOENT || error == ENOTDIR) {
            return false;
        }
        return std::unexpected("无法检查旧版数据库 " + path_utf8_text(database) + ": " +
                               os_error_text(error));
    }
    // A folder or other special entry named userdata.db is not a database, and gives false rather
    // than an error.
    return S_ISREG(info.st_mode);
}

// Here a missing database is an error, whereas legacy_folder_has_database answers false. Meant for
// a folder already chosen, not for trying candidates.
Expected<void, std::string> check_legacy_data_folder(const fs::path& folder) {
    const auto present = legacy_folder_has_database(folder);
    if (!present) {
        return std::unexpected(present.error());
    }
    if (!*present) {
        return std::unexpected("旧版数据目录 " + path_utf8_text(folder) +
                               " 中没有 userdata.db 文件。");
    }
    if (const auto readable = probe_readable(folder / kDatabaseFileName); !readable) {
        return std::unexpected("旧版数据库 " + path_utf8_text(folder) +
                               " 不可读: " + readable.error());
    }
    return {};
}

// Tries the places in a fixed order and returns the first with a database; an empty optional means
// none was found. An unreadable place stops the search, so a later folder is not picked while an
// earlier one may hold the data.
Expected<std::optional<fs::path>, std::string> find_legacy_data_root(
    const LegacyLocations& locations) {
    if (locations.environment_root) {
        const std::string& root = *locations.environment_root;
        std::optional<std::string> reason;
        // The order of these tests matters: a relative path must be refused before the lookup,
        // which would resolve it against the current directory.
        if (!is_absolute_text(root)) {
            reason = "必须是绝对路径";
        } else if (const auto present = legacy_folder_has_database(root); !present) {
            reason = present.error();
        } else if (!*present) {
            reason = "没有 userdata.db 文件";
        } else if (const auto readable = probe_readable(fs::path(root) / kDatabaseFileName);
                   !readable) {
            reason = readable.error();
        }
        // A folder named by the variable is an explicit choice, so an unusable one ends the search
        // instead of falling through to the other places.
        if (reason) {
            return std::unexpected("QUILLMARSH_DATA_ROOT 指定的旧版数据目录不可用：" + *reason +
                                   "。请修复路径或清除该环境变量后重试。");
        }
        return fs::path(root);
    }

    const fs::path& file = locations.older_data_root_file;
    const auto bytes = read_file_if_exists(file);
    if (!bytes) {
        return std::unexpected("读取旧版数据位置配置 " + path_utf8_text(file) +
                               " 失败: " + bytes.error());
    }
    if (*bytes) {
        const auto document = parse_json(without_utf8_bom(**bytes), DuplicateKeys::KeepLast);
        if (!document) {
            return std::unexpected("读取旧版数据位置配置 " + path_utf8_text(file) +
                                   " 失败: " + document.error().detail);
        }
        const auto path = configured_path(*document);
        if (!path) {
            return std::unexpected("旧版数据位置配置 " + path_utf8_text(file) + " 缺少有效路径。");
        }
        if (!is_absolute_text(*path)) {
            return std::unexpected(std::string("旧版数据位置配置必须是绝对路径。"));
        }
        const auto present = legacy_folder_has_database(*path);
        if (!present) {
            return std::unexpected(present.error());
        }
        // Unlike the variable, a recorded folder without a database is not an error; the search
        // goes on with the default places.
        if (*present) {
            return fs::path(*path);
        }
    }

    // The error kept by legacy_locations_for surfaces only now, when the first two sources have
    // given no folder.
    if (!locations.documents_candidate) {
        return std::unexpected(process_ui_string("无法读取 XDG 文档目录: ",
                                                 "Cannot read the XDG documents folder: ") +
                               locations.documents_candidate.error());
    }
    // The documents folder comes first, so it wins when both hold a database.
    for (const fs::path* folder :
         {&*locations.documents_candidate, &locations.older_default_folder}) {
        const auto present = legacy_folder_has_database(*folder);
        if (!present) {
            return std::unexpected(present.error());
        }
        if (*present) {
            return *folder;
        }
    }
    return std::nullopt;
}

// Finds and checks an older data folder without recording anything; the data-root file is neither
// read nor written here.
Expected<std::optional<fs::path>, std::string> detect_legacy_data_root(
    const DataLocationSettings& settings) {
    const auto locations = legacy_locations_for(settings);
    if (!locations) {
        return std::unexpected(locations.error());
    }
    const auto found = find_legacy_data_root(*locations);
    if (!found) {
        return std::unexpected(found.error());
    }
    if (!*found) {
        return std::nullopt;
    }
    auto validated = validate_data_folder(settings, (*found)->native());
    if (!validated) {
        return std::unexpected(validated.error());
    }
    // Repeats the database check on the normalised path, which is the one returned, and adds the
    // open test that the search makes only for the folder from the environment.
    if (const auto checked = check_legacy_data_folder(*validated); !checked) {
        return std::unexpected(checked.error());
    }
    return std::move(*validated);
}

// False also covers a folder that fails validation or cannot be resolved, so it does not prove
// that the two differ.
bool is_same_data_folder(const DataLocationSettings& settings, const fs::path& a,
                         const fs::path& b) {
    const auto first = validate_data_folder(settings, a.native());
    const auto second = validate_data_folder(settings, b.native());
    if (!first || !second) {
        return false;
    }
    // Validation returns paths with their links kept, so they are resolved again before the
    // comparison: /a linking to /b makes "/a/d" and "/b/d" the same folder.
    const auto first_canonical = canonicalize_existing_prefix(*first);
    const auto second_canonical = canonicalize_existing_prefix(*second);
    return first_canonical && second_canonical &&
           same_data_path(*first_canonical, *second_canonical);
}

// The root is stored as given, without validation. Pass true for use_default only with the default
// root, because read_data_root_config refuses a file where the two disagree.
Expected<void, std::string> write_data_root_config(const DataLocationSettings& settings,
                                                   const fs::path& root,
                                                   std::optional<bool> use_default) {
    const auto file = data_root_config_path(settings);
    if (!file) {
        return std::unexpected(file.error());
    }
    // The file holds text; a folder whose name is not UTF-8 cannot be recorded faithfully.
    if (!is_valid_utf8(root.native())) {
        return std::unexpected("数据文件夹路径不是有效的 Unicode 文本: " + path_utf8_text(root));
    }
    Json document = Json::object();
    document["dataRoot"] = root.native();
    // Without a value the key is left out, which reads back as false.
    if (use_default) {
        document["useDefault"] = *use_default;
    }
    return save_config_file(*file, document);
}

Expected<DataLayout, DataLocationError> resolve_data_root(const DataLocationSettings& settings) {
    const auto fail = [](std::string text) {
        return std::unexpected(DataLocationError::message(std::move(text)));
    };
    // Starts as an error because Expected needs some state; each branch below replaces it or
    // returns before it is read.
    Expected<fs::path, std::string> root = std::unexpected(std::string());
    if (settings.override_root) {
        // An override neither reads nor changes the recorded choice, which applies again once the
        // override is gone.
        root = validate_data_folder(settings, *settings.override_root);
    } else {
        const auto config = read_data_root_config(settings);
        if (!config) {
            return fail(config.error());
        }
        if (*config) {
            root = validate_data_folder(settings, (*config)->path.native());
        } else {
            // First start in this account: decide once and pin the decision.
            const auto locations = legacy_locations_for(settings);
            if (!locations) {
                return fail(locations.error());
            }
            const auto legacy = find_legacy_data_root(*locations);
            if (!legacy) {
                return fail(legacy.error());
            }
            // With no older data the default root is used. It is known to be set, since
            // legacy_locations_for has failed otherwise.
            const fs::path candidate = legacy->value_or(*settings.default_root);
            // Validated before writing, so that a refused folder is never recorded and met again
            // at the next start.
            root = validate_data_folder(settings, candidate.native());
            if (!root) {
                return fail(root.error());
            }
            // Uses the same comparison as read_data_root_config, so the flag written here passes
            // the reader's check.
            const bool is_default = same_data_path(*root, *settings.default_root);
            // A failed write stops the start: going on would leave the decision unrecorded, and
            // the next start could decide differently.
            if (const auto written = write_data_root_config(settings, *root, is_default);
                !written) {
                return fail(written.error());
            }
        }
    }
    if (!root) {
        return fail(root.error());
    }
    return make_data_layout(*root);
}

}  // namespace qm
