#pragma once
// Where everything lives under the data root: the database, the configuration, image, log and
// LAN folders, their creation, the refusal of roots that belong to the sibling edition, and the
// check that a file named by a caller lies inside the image folders.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"

namespace qm {

// The data folder name of the sibling edition of the product, whose data this program must
// never use as its own (compared ignoring ASCII case).
inline constexpr std::string_view kSiblingEditionFolderName = "stowlark-lite";

// Why the data root could not be resolved or its folders created.
struct DataLocationError {
    enum class Kind {
        LocalAppDataMissing,  // the local application-data folder is unknown
        Io,                   // a file-system error; `text` is the system's error text
        Message,              // `text` is the message itself
    };
    Kind kind = Kind::Message;
    std::string text;

    static DataLocationError local_app_data_missing() { return {Kind::LocalAppDataMissing, {}}; }
    static DataLocationError io(std::string text) { return {Kind::Io, std::move(text)}; }
    static DataLocationError message(std::string text) { return {Kind::Message, std::move(text)}; }

    bool operator==(const DataLocationError&) const = default;
};

// Why there is no default data folder: none of the variables that place it (XDG_DATA_HOME,
// HOME) is set; in the UI language.
std::string data_folder_place_unknown_text();

// data_folder_place_unknown_text(), "io: " followed by the system's text, or the message.
std::string display_data_location_error(const DataLocationError& error);

// The data root and the paths derived from it.
struct DataLayout {
    std::filesystem::path root;
    std::filesystem::path database;      // userdata.db
    std::filesystem::path search_index;  // search.index (the history search's rows, kept)
    std::filesystem::path blobs;         // blobs
    std::filesystem::path configs;       // Configs
    std::filesystem::path logs;          // logs
    std::filesystem::path lan_inbox;     // LanShare/Inbox
    std::filesystem::path images;        // Image
    std::filesystem::path image_temp;    // Image/Temp
    std::filesystem::path thumbnails;    // Image/Thumbnails

    bool operator==(const DataLayout&) const = default;
};

// The layout of a root: pure path arithmetic, nothing on disk is touched.
DataLayout make_data_layout(const std::filesystem::path& root);

// Creates the layout's folders (and LanShare/Temp, LanShare/Outbox) with their missing parents,
// each new one 0700; folders that exist are fine. Stops at the first failure, as the Io case.
// Then makes existing data private (make_data_private) and answers what it made private.
Expected<std::vector<std::filesystem::path>, DataLocationError> create_data_folders(
    const DataLayout& layout);

// Takes the group's and others' rights from the data root, the program's folders in it and the
// store's files (the database and its journal, WAL and shared-memory files) where this user owns
// them and another user may use them (a folder made before the data was kept private); answers
// the paths it changed. Files inside those folders are unreachable once their folder is private.
std::vector<std::filesystem::path> make_data_private(const DataLayout& layout);

// False when the layout's root is, or lies inside, a folder named like the sibling edition's
// data folder.
bool is_not_sibling_edition_folder(const DataLayout& layout);

// Whether a folder path text follows the Windows rules: a drive, share or backslash in a path
// that does not start at the POSIX root ("/a\b" is a Linux name holding a backslash). Only such
// paths are compared ignoring letter case; Linux paths compare exactly, as the file system does.
bool is_windows_data_path(std::string_view text);

// The absolute path with empty and "." components dropped and ".." folded ("/.." is "/", as the
// system resolves it); none for an empty or relative path.
std::optional<std::filesystem::path> normalize_absolute_path(const std::filesystem::path& path);

// Whether the absolute path lies in (or is) the images or the image temp folder, after "." and
// ".." are folded. Relative paths are never inside.
bool is_inside_data_folders(const DataLayout& layout, const std::filesystem::path& path);

}  // namespace qm
