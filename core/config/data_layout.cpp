/*
 * Derives the fixed set of paths under a data root, creates the folders on disk and closes them to
 * other users. make_data_layout only joins paths; create_data_folders makes the folders of such a
 * layout and then hands it to make_data_private, whose list of changed paths becomes its own
 * result. The sibling check and the image-folder check work on path text alone, and the latter
 * folds "." and ".." with the same helper as normalize_absolute_path. No state is kept between
 * calls.
 */
#include "core/config/data_layout.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/atomic_file.h"
#include "core/util/expected.h"
#include "core/util/file_modes.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Lexical normalisation of an absolute POSIX path text.
std::optional<std::string> normalize_absolute_text(std::string_view text) {
    if (text.empty() || text.front() != '/') {
        return std::nullopt;
    }
    // The parts are views into `text`, so it must stay alive until they are joined below.
    std::vector<std::string_view> names;
    std::size_t pos = 0;
    // The bound includes text.size(), where a trailing "/" yields one last empty part that is
    // dropped. For "/a//b/./../c/" the names grow to a, b, then ".." takes b away and c follows,
    // which gives "/a/c".
    while (pos <= text.size()) {
        std::size_t end = text.find('/', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view part = text.substr(pos, end - pos);
        if (part == "..") {
            if (!names.empty()) {
                names.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            names.push_back(part);
        }
        pos = end + 1;
    }
    std::string out;
    for (const std::string_view name : names) {
        out.push_back('/');
        out.append(name);
    }
    // With no names left, as for "/" or "/a/..", the result is still the root and not an empty
    // text.
    return out.empty() ? std::string("/") : out;
}

}  // namespace

bool is_windows_data_path(std::string_view text) {
    return !text.starts_with('/') && is_windows_style_path(text);
}

std::optional<fs::path> normalize_absolute_path(const fs::path& path) {
    auto text = normalize_absolute_text(path.native());
    if (!text) {
        return std::nullopt;
    }
    return fs::path(std::move(*text));
}

std::string data_folder_place_unknown_text() {
    return process_ui_string("找不到默认的数据文件夹位置：XDG_DATA_HOME 与 HOME 均未设置。",
                             "No default place for the data folder: neither XDG_DATA_HOME nor "
                             "HOME is set.");
}

std::string display_data_location_error(const DataLocationError& error) {
    switch (error.kind) {
        // This kind carries no text of its own, so the message is made here, in the UI language of
        // the moment.
        case DataLocationError::Kind::LocalAppDataMissing:
            return data_folder_place_unknown_text();
        case DataLocationError::Kind::Io:
            return "io: " + error.text;
        case DataLocationError::Kind::Message:
            break;
    }
    return error.text;
}

DataLayout make_data_layout(const fs::path& root) {
    DataLayout layout;
    layout.root = root;
    layout.database = root / "userdata.db";
    layout.search_index = root / "search.index";
    layout.blobs = root / "blobs";
    layout.configs = root / "Configs";
    layout.logs = root / "logs";
    layout.lan_inbox = root / "LanShare" / "Inbox";
    layout.images = root / "Image";
    layout.image_temp = root / "Image" / "Temp";
    layout.thumbnails = root / "Image" / "Thumbnails";
    return layout;
}

Expected<std::vector<fs::path>, DataLocationError> create_data_folders(const DataLayout& layout) {
    const fs::path folders[] = {
        layout.root,
        layout.blobs,
        layout.images,
        layout.image_temp,
        layout.thumbnails,
        layout.configs,
        layout.logs,
        layout.lan_inbox,
        layout.root / "LanShare" / "Temp",
        layout.root / "LanShare" / "Outbox",
    };
    // Folders made before a failure stay on disk; a later call accepts them and goes on from
    // there.
    for (const fs::path& folder : folders) {
        if (auto made = create_private_folders(folder); !made) {
            return std::unexpected(DataLocationError::io(os_error_text(made.error().value())));
        }
    }
    // Creation leaves the rights of folders that already exist alone, so those are tightened in a
    // separate pass.
    return make_data_private(layout);
}

std::vector<fs::path> make_data_private(const DataLayout& layout) {
    // The root is followed when it is a link (the user may keep the data elsewhere); inside it,
    // only the program's own folders and the store's files count, never what a link points at.
    std::vector<fs::path> opened;
    // Acts only on a folder or regular file that this user owns and that has some group or other
    // bit set. Without `follow`, lstat describes the link itself, which fails the type test and is
    // left alone.
    const auto tighten = [&](const fs::path& path, bool follow) {
        struct stat info {};
        if ((follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0 ||
            info.st_uid != ::geteuid() || (info.st_mode & 077) == 0 ||
            !(S_ISDIR(info.st_mode) || S_ISREG(info.st_mode))) {
            return;
        }
        // The mask keeps the owner's bits and the setuid, setgid and sticky bits: 0755 becomes
        // 0700 and 0644 becomes 0600. A path whose chmod fails is left out of the answer, and the
        // pass continues.
        if (::chmod(path.c_str(), info.st_mode & 07700) == 0) {
            opened.push_back(path);
        }
    };
    tighten(layout.root, true);
    // Entries that do not exist fail lstat and are passed over, so optional folders and the
    // database's side files can be listed unconditionally. The suffixes are appended to the native
    // text because "/" would make them children of the database.
    const fs::path owned[] = {
        layout.blobs,
        layout.configs,
        layout.logs,
        layout.root / "LanShare",
        layout.lan_inbox,
        layout.root / "LanShare" / "Temp",
        layout.root / "LanShare" / "Outbox",
        layout.images,
        layout.image_temp,
        layout.thumbnails,
        layout.images / "ClipboardExports",
        layout.root / "WindowState",
        layout.root / "WindowBackground",
        layout.database,
        layout.database.native() + "-journal",
        layout.database.native() + "-wal",
        layout.database.native() + "-shm",
        layout.search_index,
    };
    for (const fs::path& path : owned) {
        tighten(path, false);
    }
    // The settings, window states and logs are the program's own files, written by it alone:
    // each file directly in those folders is closed too (links and what they point at are not).
    for (const fs::path& folder : {layout.configs, layout.root / "WindowState", layout.logs}) {
        std::error_code error;
        // A missing folder sets `error` at construction and the loop body never runs; subfolders
        // are not descended into.
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            tighten(it->path(), false);
        }
    }
    return opened;
}

bool is_not_sibling_edition_folder(const DataLayout& layout) {
    std::string text = to_valid_utf8(layout.root.native());
    // Linux paths separate at "/" only (a backslash is an ordinary character in a name); a
    // Windows-style path at either separator.
    char separator = '/';
    if (is_windows_data_path(text)) {
        // Both separators become one, so a single comparison covers mixed paths such as "D:/x\y".
        text = replace_all(text, "/", "\\");
        separator = '\\';
    }
    // Letter case is ignored on purpose: the sibling's folder may sit on a case-blind volume,
    // and refusing a look-alike name costs nothing.
    text = ascii_lower(text);
    // The leading separator ties the match to a whole folder name: "/data/Stowlark-Lite" and
    // "/data/stowlark-lite/sub" are refused, while "/data/my-stowlark-lite" and
    // "/data/stowlark-lite2" pass. The text is already in lower case here, so
    // kSiblingEditionFolderName must stay in lower case too.
    const std::string ending = std::string(1, separator) + std::string(kSiblingEditionFolderName);
    const std::string inner = ending + separator;
    return !(text.ends_with(ending) || text.find(inner) != std::string::npos);
}

bool is_inside_data_folders(const DataLayout& layout, const fs::path& path) {
    const auto normalized = normalize_absolute_text(path.native());
    if (!normalized) {
        return false;
    }
    for (const fs::path* folder : {&layout.images, &layout.image_temp}) {
        // The folder is folded the same way as the path, so that both texts have one form before
        // they are compared; a layout with a relative root matches nothing.
        const auto folder_text = normalize_absolute_text(folder->native());
        if (folder_text && path_text_is_within(*normalized, *folder_text, '/')) {
            return true;
        }
    }
    return false;
}

}  // namespace qm
