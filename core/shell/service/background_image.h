#pragma once
// Window background images: a chosen or uploaded image is copied ("staged") into the data
// root's WindowBackground folder under the name <SHA-256 of its bytes in lower-case hex> +
// <lower-case extension>, so the same picture staged twice maps to the same file, which is
// never rewritten. Nothing is recorded about staged files and none is ever removed here.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/shell/open_paths/local_image_file.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct ShellContext;

// The staging folder's name under the data root.
inline constexpr std::string_view kBackgroundImageFolder = "WindowBackground";

// The largest picture file that is staged or read for the windows and clients: the windows'
// own load refuses a larger file before decoding it, as the local-image route does.
inline constexpr std::uint64_t kMaxBackgroundImageBytes = kLocalImageMaxBytes;

// The refusal of a picture file over kMaxBackgroundImageBytes, in the UI's language.
std::string background_image_too_large_text();

// The comparison form of a path: a Windows-style path with "/" turned into "\", trailing
// backslashes removed and ASCII letters lower-cased; any other path with trailing "/" removed
// (its letter case counts on this file system). Bytes that are not UTF-8 become U+FFFD.
std::string normalize_path_for_compare(std::string_view path);

// Whether the path is the staging folder of the data root or lies below it; both are resolved
// through the file system when they can be.
bool is_in_background_folder(const std::filesystem::path& data_root, std::string_view path);

// A test run between the steps of a staging: none to go on, else the message that ends it.
using StagingCheck = std::function<std::optional<std::string>()>;

// Stages image bytes whose type the suffix gives (an extension with or without its dot, any
// case, possibly empty). The staged file's path, or "Failed to stage background image." (no
// bytes), "Unsupported image type." or the file system's error text. With a check: run first,
// once the target is known, before its metadata is read, before writing and after writing.
Expected<std::string, std::string> stage_background_image_bytes(
    const std::filesystem::path& data_root, std::string_view bytes, std::string_view suffix,
    const StagingCheck& check = {});

// Stages an existing image file: "Unsupported image type." for a name without an accepted
// extension, "Failed to copy background image to app data folder." when it is not a regular
// file (judged on the open descriptor, which never waits on a FIFO), the path unchanged when it
// already lies in the staging folder, background_image_too_large_text() when it holds more than
// kMaxBackgroundImageBytes (by its size, before a byte is read, or as it grows while read), else
// its bytes staged. With a check: run first, after the regular-file test, after the in-folder
// test and after reading, then by the bytes step.
Expected<std::string, std::string> stage_background_image_file(
    const std::filesystem::path& data_root, std::string_view path, const StagingCheck& check = {});

// A local path sent by a client: a blank path answers the cancelled single-path reply,
// anything else is staged as given (untrimmed). The single-path reply or the staging error.
Expected<Json, std::string> stage_background_image_path(const ShellContext& shell,
                                                        std::string_view path);

// Uploaded image bytes with the uploaded file's name (its extension gives the type): no bytes
// answer the cancelled single-path reply. The single-path reply or the staging error.
Expected<Json, std::string> stage_uploaded_background_image(const ShellContext& shell,
                                                            std::string_view bytes,
                                                            std::string_view file_name);

// The window background picture's file as read for the windows.
struct WindowBackgroundImage {
    std::string bytes;
    // image_mime_for_path of the picture's path.
    std::string mime_type;
};

// The window background picture the host designates, as the windows load it.
struct WindowBackgroundSnapshot {
    // The host's data root.
    std::filesystem::path data_root;
    // The designated path as stored (untrimmed); none when no picture is designated.
    std::optional<std::string> path;
    // The file's contents; none without a path, when the file cannot be opened or read, or when
    // it is too large.
    std::optional<WindowBackgroundImage> image;
    // The file holds more than the byte budget (nothing is kept then).
    bool too_large = false;
};

// The designated picture is the clip configuration's own (a window's setting, which wins while
// it is set), else the global background-image setting when it is not empty; both are copied
// under the HostState lock. The file is then read without a lock held, in pieces of at most
// 64 KiB and never more than `max_bytes` in all: a file whose size is past the budget is
// refused before any byte is read, and one that grew past it while being read is refused by a
// one-byte probe after the budget. Every file problem only empties `image`.
WindowBackgroundSnapshot window_background_snapshot(const ShellContext& shell,
                                                    std::uint64_t max_bytes);

// The designated picture read whole, for clients that fetch it by URL: window_background_snapshot
// with the budget kMaxBackgroundImageBytes, so `image` is empty when no picture is designated,
// its file cannot be read or it is larger. Every call reads the file anew.
WindowBackgroundSnapshot read_window_background_image(const ShellContext& shell);

}  // namespace qm
