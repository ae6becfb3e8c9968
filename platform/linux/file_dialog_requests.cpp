#include "platform/linux/file_dialog_requests.h"

#include <algorithm>
#include <charconv>

#include "core/util/path.h"
#include "core/util/percent.h"
#include "core/util/text.h"

namespace qm::platform {
namespace {

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string joined;
    for (const std::string& part : parts) {
        if (!joined.empty()) {
            joined += separator;
        }
        joined += part;
    }
    return joined;
}

// The folder joined with a name ("" gives the folder with a final "/").
std::string in_folder(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

}  // namespace

OpenDialogRequest folder_browser_as_open_request(const FolderBrowserRequest& request) {
    OpenDialogRequest open;
    open.title = request.title;
    open.pick_folders = true;
    open.start_folder = request.selected_folder;
    open.owner = request.owner;
    return open;
}

std::vector<std::string> filter_globs(const FileTypeFilter& filter) {
    std::vector<std::string> globs;
    std::string_view rest = filter.pattern;
    while (true) {
        const std::size_t end = rest.find(';');
        const std::string_view glob = trim_unicode(rest.substr(0, end));
        if (glob == "*.*") {
            globs.emplace_back("*");
        } else if (!glob.empty()) {
            globs.emplace_back(glob);
        }
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    return globs;
}

std::string case_blind_glob(std::string_view glob) {
    std::string blind;
    for (const char c : glob) {
        if (is_ascii_letter(static_cast<unsigned char>(c))) {
            blind += '[';
            blind += ascii_lower(std::string_view(&c, 1));
            blind += ascii_upper(std::string_view(&c, 1));
            blind += ']';
        } else {
            blind += c;
        }
    }
    return blind;
}

PortalOpenFileCall portal_open_file_call(const OpenDialogRequest& request,
                                         std::string_view handle_token) {
    PortalOpenFileCall call;
    if (request.owner != 0) {
        // The portal's parent-window form for an X11 window: "x11:" and its id in hexadecimal.
        char digits[32];
        const auto end = std::to_chars(digits, digits + sizeof digits, request.owner, 16).ptr;
        call.parent_window = "x11:" + std::string(digits, end);
    }
    call.title = request.title;
    call.handle_token = handle_token;
    call.multiple = request.multiple_selection;
    call.directory = request.pick_folders;
    if (!request.pick_folders) {
        for (const FileTypeFilter& filter : request.file_types) {
            PortalFilter portal{filter.name, {}};
            for (const std::string& glob : filter_globs(filter)) {
                portal.globs.push_back(case_blind_glob(glob));
            }
            if (!portal.globs.empty()) {
                call.filters.push_back(std::move(portal));
            }
        }
    }
    call.current_folder = request.start_folder;
    return call;
}

DialogItem path_from_file_uri(std::string_view uri) {
    if (!starts_with_ascii_ci(uri, "file:")) {
        return std::nullopt;
    }
    const std::optional<std::string_view> local = local_file_url_path(uri.substr(5));
    if (!local) {
        return std::nullopt;
    }
    return percent_decode_strict(*local);
}

std::vector<std::string> zenity_arguments(const OpenDialogRequest& request) {
    std::vector<std::string> args = {"--file-selection", "--title=" + request.title};
    if (request.owner != 0) {
        args.emplace_back("--modal");
        args.push_back("--attach=" + std::to_string(request.owner));
    }
    if (request.pick_folders) {
        args.emplace_back("--directory");
    }
    if (request.multiple_selection) {
        args.emplace_back("--multiple");
        args.emplace_back("--separator=\n");
    }
    if (request.start_folder) {
        args.push_back("--filename=" +
                       in_folder(*request.start_folder, request.file_name.value_or("")));
    }
    if (!request.pick_folders) {
        for (const FileTypeFilter& filter : request.file_types) {
            std::vector<std::string> globs;
            for (const std::string& glob : filter_globs(filter)) {
                globs.push_back(case_blind_glob(glob));
            }
            if (globs.empty()) {
                continue;
            }
            // zenity splits the name from the patterns at the first "|".
            std::string name = filter.name;
            std::replace(name.begin(), name.end(), '|', '/');
            args.push_back("--file-filter=" + name + " | " + join(globs, " "));
        }
    }
    return args;
}

std::vector<std::string> kdialog_arguments(const OpenDialogRequest& request) {
    std::vector<std::string> args = {"--title", request.title};
    if (request.owner != 0) {
        args.emplace_back("--attach");
        args.push_back(std::to_string(request.owner));
    }
    std::string start;
    if (request.start_folder) {
        start = request.file_name ? in_folder(*request.start_folder, *request.file_name)
                                  : *request.start_folder;
    }
    // kdialog takes the start as a plain argument: one that begins with "-" would be an option.
    if (start.starts_with('-')) {
        start.insert(0, "./");
    }
    if (request.pick_folders) {
        args.emplace_back("--getexistingdirectory");
        args.push_back(std::move(start));
        return args;
    }
    if (request.multiple_selection) {
        args.emplace_back("--multiple");
        args.emplace_back("--separate-output");
    }
    args.emplace_back("--getopenfilename");
    args.push_back(std::move(start));
    std::vector<std::string> filters;
    for (const FileTypeFilter& filter : request.file_types) {
        const std::vector<std::string> globs = filter_globs(filter);
        if (!globs.empty()) {
            filters.push_back(join(globs, " ") + "|" + filter.name);
        }
    }
    if (!filters.empty()) {
        args.push_back(join(filters, "\n"));
    }
    return args;
}

std::vector<DialogItem> dialog_program_items(std::string_view output) {
    std::vector<DialogItem> items;
    if (output.ends_with('\n')) {
        output.remove_suffix(1);
    }
    if (output.empty()) {
        return items;
    }
    while (true) {
        const std::size_t end = output.find('\n');
        items.emplace_back(std::string(output.substr(0, end)));
        if (end == std::string_view::npos) {
            break;
        }
        output.remove_prefix(end + 1);
    }
    return items;
}

}  // namespace qm::platform
