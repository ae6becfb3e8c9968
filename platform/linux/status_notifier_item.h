#pragma once
// A notification-area icon on a Linux desktop: a StatusNotifierItem (org.kde.StatusNotifierItem
// at /StatusNotifierItem) with its menu exported as a D-Bus menu (com.canonical.dbusmenu at
// /MenuBar, the item's "Menu" property) on the session bus, served by a thread of its own over
// sd-bus. The desktop's panel learns of the item through the owner of
// org.kde.StatusNotifierWatcher, with which the item registers under the bus name
// "org.kde.StatusNotifierItem-<pid>-1".
//
// Shown means: the name is owned, the item registered and its Status "Active". Hidden means: the
// name is released (the watcher drops an item whose name leaves the bus) and Status "Passive".
// Without a watcher the item stays exported and registers as soon as one takes the watcher's
// name, which is also how the icon comes back when the panel restarts.
//
// Every callback runs on the item's thread. The item knows nothing of what its menu entries do.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/util/expected.h"

namespace qm::platform {

// One picture of the icon: pixels as ARGB32 in network byte order (A, R, G, B per pixel, alpha
// not premultiplied), rows top first; `argb` holds width x height x 4 bytes.
struct SniPixmap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string argb;

    bool operator==(const SniPixmap&) const = default;
};

// One entry of the menu: a labelled item or a separator. Ids are unique and never 0 (the menu's
// root).
struct SniMenuEntry {
    std::int32_t id = 0;
    std::string label;
    bool separator = false;

    bool operator==(const SniMenuEntry&) const = default;
};

// What the item shows now.
struct SniAppearance {
    bool shown = true;
    std::string title;    // Title
    std::string tooltip;  // the ToolTip's title
    std::vector<SniMenuEntry> menu;

    bool operator==(const SniAppearance&) const = default;
};

struct SniOptions {
    std::string bus_address;
    std::string id;         // the item's Id
    std::string icon_name;  // a name of the desktop's icon theme; may be empty
    std::vector<SniPixmap> pixmaps;
    SniAppearance appearance;
    // The name of the item's thread (at most 15 bytes) and the period of `on_tick`.
    std::string thread_name = "sni-item";
    std::chrono::milliseconds tick_period{1000};
    // How long the start waits for the watcher's answer to the registration.
    std::chrono::milliseconds registration_limit{5000};

    // A left click on the icon at the screen position (Activate).
    std::function<void(std::int32_t x, std::int32_t y)> on_activate;
    // The menu is about to open (AboutToShow or the "opened" event of the root): the appearance
    // it opens with.
    std::function<SniAppearance()> on_menu_opening;
    // A menu entry was chosen (the "clicked" event of a labelled entry).
    std::function<void(std::int32_t id)> on_menu_chosen;
    // Once every tick period: the appearance the item is to have.
    std::function<SniAppearance()> on_tick;
    // The thread ended on a bus failure after the start; its text.
    std::function<void(const std::string& error)> on_failure;
};

// Why the item did not start.
struct SniStartError {
    enum class Kind : std::uint8_t {
        NoBus,    // the session bus cannot be reached or refused the objects or the name
        Refused,  // the watcher refused the registration while the item was to be shown
        Thread,   // the thread could not be started
    };
    Kind kind = Kind::NoBus;
    std::string message;
};

// The running item. Dropping it stops the thread: the name leaves the bus (so the icon goes)
// and the thread is joined.
class StatusNotifierItem {
public:
    struct Runner;
    // Connects, exports the item and its menu, registers when shown and a watcher runs, and
    // returns once the watcher answered (or `registration_limit` passed, which counts as no
    // watcher).
    static Expected<StatusNotifierItem, SniStartError> start(SniOptions options);

    StatusNotifierItem(StatusNotifierItem&&) noexcept;
    StatusNotifierItem& operator=(StatusNotifierItem&&) noexcept;
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;
    ~StatusNotifierItem();

    // The well-known name the item registers with.
    const std::string& bus_name() const;
    // Whether a watcher held the item's registration when the start returned.
    bool registered_at_start() const;

private:
    explicit StatusNotifierItem(std::unique_ptr<Runner> runner);
    std::unique_ptr<Runner> runner_;
};

// The well-known name of this process's item: "org.kde.StatusNotifierItem-<pid>-1".
std::string status_notifier_item_bus_name();

}  // namespace qm::platform
