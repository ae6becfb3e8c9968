#pragma once
// The desktop's file manager and its default opener: having the file manager show folders (or
// items selected in their folders), telling which process the file manager is, and opening a
// path or URL with the application the desktop chooses for it, and moving files to its trash.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "platform/api/handles.h"

namespace qm::platform {

// open_default's reason when the desktop has no default opener program.
inline constexpr std::string_view kDefaultOpenerMissing = "xdg-open was not found";

class DesktopOpener {
public:
    virtual ~DesktopOpener();

    // Has the file manager show each folder (absolute paths); the error text when no file
    // manager answered or it refused.
    virtual Expected<void, std::string> show_folders(std::span<const std::string> folders) = 0;
    // Has the file manager show each item (absolute paths) selected in its folder.
    virtual Expected<void, std::string> show_items(std::span<const std::string> items) = 0;
    // Has the file manager show the properties of each item (absolute paths).
    virtual Expected<void, std::string> show_item_properties(
        std::span<const std::string> items) = 0;
    // Has the desktop portal ask the user which application opens the file (absolute path) and
    // open it there; the error text when no portal answers or it refused.
    virtual Expected<void, std::string> choose_application(std::string_view path) = 0;
    // Whether a file manager, and a portal with an application chooser, answer on the bus (one
    // running, or one the bus starts when it is called).
    virtual bool has_file_manager() const = 0;
    virtual bool has_application_chooser() const = 0;
    // The process of the running file manager; none when no file manager answers.
    virtual std::optional<ProcessId> file_manager_process() const = 0;
    // Opens the path or URL with the desktop's default application for it; the reason when it
    // could not be started (kDefaultOpenerMissing) or reported a failure ("xdg-open ended with
    // status 4"), which the caller words for the user.
    virtual Expected<void, std::string> open_default(std::string_view target) = 0;
    // Moves the file or folder (absolute path) to the desktop's trash, where the file manager
    // can restore it; the error text when it could not.
    virtual Expected<void, std::string> move_to_trash(std::string_view path) = 0;
};

}  // namespace qm::platform
