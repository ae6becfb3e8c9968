/*
 * Puts a tray icon with a menu on the session bus and answers the panel's calls from a thread of
 * its own. start() launches Runner::run, which connects, exports two vtables and waits for the
 * first registration answer before it hands back a StartReport. From then on pump() drives that
 * thread: incoming calls, ticks, changes of the watcher and the owner's callbacks. The Server
 * lives on that thread alone and needs no lock; a stop reaches it through an atomic flag and an
 * eventfd. New appearances go through Server::apply, which emits the signals and retries the
 * registration.
 */
#include "platform/linux/status_notifier_item.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "core/util/atomic_file.h"
#include "platform/linux/sd_bus_helpers.h"

namespace qm::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

// What the start learned of the watcher.
enum class StartOutcome : std::uint8_t { Registered, NotRegistered, Refused };

// Passed once from the item's thread to start(). An empty `error` with `registered` false is a
// successful start whose item no watcher has taken yet.
struct StartReport {
    std::optional<SniStartError> error;
    bool registered = false;
};

// A menu label as the D-Bus menu reads it: a single "_" marks an access key there, so every one
// is doubled to stand for itself.
std::string menu_label(std::string_view label) {
    // "save_as" becomes "save__as", which the panel shows with one underscore and without an
    // access key.
    std::string escaped;
    for (const char c : label) {
        escaped += c;
        if (c == '_') {
            escaped += '_';
        }
    }
    return escaped;
}

// An empty list of names asks for every property, so it matches whatever is tested.
bool wanted(const std::vector<std::string>& names, std::string_view name) {
    if (names.empty()) {
        return true;
    }
    for (const std::string& candidate : names) {
        if (candidate == name) {
            return true;
        }
    }
    return false;
}

// Reads an "as" argument and appends it to `out`. sd-bus allocates both the array and each string
// for the caller, so each string is freed once copied and the array last; an empty list may come
// back as a null array, which the loop accepts.
int read_strings(sd_bus_message* message, std::vector<std::string>& out) {
    char** strings = nullptr;
    const int r = sd_bus_message_read_strv(message, &strings);
    if (r < 0) {
        return r;
    }
    for (char** s = strings; s != nullptr && *s != nullptr; ++s) {
        out.emplace_back(*s);
        free(*s);
    }
    free(strings);
    return 0;
}

// An "ai" argument (menu entry ids).
int read_ids(sd_bus_message* message, std::vector<std::int32_t>& out) {
    const void* data = nullptr;
    std::size_t size = 0;
    const int r = sd_bus_message_read_array(message, 'i', &data, &size);
    if (r < 0) {
        return r;
    }
    // The size is in bytes: 12 bytes are three ids. `data` points into the message, so the ids are
    // copied out to outlast it, and the copy is skipped when there are none.
    out.resize(size / sizeof(std::int32_t));
    if (!out.empty()) {
        std::memcpy(out.data(), data, out.size() * sizeof(std::int32_t));
    }
    return r;
}

// Appends `ids` as an "ai" value.
int append_ids(sd_bus_message* reply, const std::vector<std::int32_t>& ids) {
    // An empty vector still writes an empty array, which the reply's signature requires.
    return sd_bus_message_append_array(reply, 'i', ids.data(), ids.size() * sizeof(std::int32_t));
}

// The item's state on its thread; every sd-bus callback gets it as user data.
struct Server {
    Server(const SniOptions& options_in, std::string bus_name_in, sd_bus* bus_in)
        : options(options_in),
          bus_name(std::move(bus_name_in)),
          bus(bus_in),
          appearance(options_in.appearance) {}

    // Held by reference: the options live in the Runner, which joins the thread before they are
    // destroyed.
    const SniOptions& options;
    const std::string bus_name;
    // Borrowed from Runner::run, whose handle is declared before the Server and so closes the
    // connection after it.
    sd_bus* bus;
    SniAppearance appearance;
    // The menu's version, sent with each layout. It grows when apply() sees a different menu, and
    // menu_opening compares it to learn whether that happened.
    std::uint32_t revision = 1;
    // Kept apart from `registered`: when the watcher goes away the item is no longer registered
    // but still owns its name, so the next registration need not request it again.
    bool name_owned = false;
    bool registered = false;
    bool registration_pending = false;
    // False once the watcher's name is known to have no owner; true again when it gets one.
    bool watcher_present = true;
    // The answer to the first registration, for the start.
    std::optional<StartOutcome> first_outcome;
    // The text that goes with `first_outcome`; later failures do not overwrite it.
    std::string refusal;
    // The slot of the registration call in flight. Releasing it cancels the callback, so a late
    // answer cannot reach a newer registration.
    SlotHandle registration_call;
    std::string failure;

    // The pointer leads into `appearance.menu` and dangles once apply() replaces the appearance,
    // so it must not be kept across a callback that can do so. With duplicate ids the first entry
    // is found.
    const SniMenuEntry* entry(std::int32_t id) const {
        for (const SniMenuEntry& e : appearance.menu) {
            if (e.id == id) {
                return &e;
            }
        }
        return nullptr;
    }

    // NewStatus is declared with one string argument and the other item signals with none, so the
    // presence of `status` selects the signature.
    void emit_item_signal(const char* member, const char* status = nullptr) {
        if (status != nullptr) {
            sd_bus_emit_signal(bus, kItemPath, kItemInterface, member, "s", status);
        } else {
            sd_bus_emit_signal(bus, kItemPath, kItemInterface, member, "");
        }
    }

    // Giving up the name also ends the registration, since the watcher knows the item by that
    // name. It may be called repeatedly: without a name it just clears the flag.
    void release_name() {
        if (name_owned) {
            sd_bus_release_name(bus, bus_name.c_str());
            name_owned = false;
        }
        registered = false;
    }

    // `absent`: no watcher runs; `silent`: it did not answer in time (tried again later, as
    // when no watcher runs; a slow panel is no refusal).
    void registration_answered(bool ok, bool absent, std::string message, bool silent = false) {
        // The flag and the slot are cleared before anything else, so that a later change or tick
        // can start a new attempt whatever this answer was.
        registration_pending = false;
        registration_call.reset();
        if (ok && !appearance.shown) {
            // Hidden while the answer was on its way: the name goes again.
            release_name();
            ok = false;
        }
        registered = ok;
        // With the watcher marked absent, apply() stops asking on each tick; on_owner_changed sets
        // the flag again when an owner appears.
        if (absent) {
            watcher_present = false;
        }
        if (!first_outcome) {
            // Just the first answer decides the start. A missing or silent watcher counts as
            // NotRegistered, with which the start succeeds and the item waits; any other error
            // counts as Refused and makes the start fail.
            first_outcome = ok                 ? StartOutcome::Registered
                            : absent || silent ? StartOutcome::NotRegistered
                                               : StartOutcome::Refused;
            refusal = std::move(message);
        }
    }

    // Receives the watcher's reply or, when the limit passes, an error reply that sd-bus makes
    // itself. It sorts errors by name into absent, silent and refused. It returns 0 in each case
    // because the outcome is recorded in the Server, not reported through sd-bus.
    static int on_registration_reply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
        auto& server = *static_cast<Server*>(userdata);
        const sd_bus_error* error = sd_bus_message_get_error(reply);
        if (error == nullptr) {
            server.registration_answered(true, false, {});
            return 0;
        }
        const std::string_view name = error->name ? error->name : "";
        // These two names mean that nobody holds the watcher's name, which is the expected reply
        // when no watcher runs, as the call forbids starting one.
        const bool absent = name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
                            name == "org.freedesktop.DBus.Error.NameHasNoOwner";
        const bool silent = name == "org.freedesktop.DBus.Error.NoReply" ||
                            name == "org.freedesktop.DBus.Error.Timeout";
        server.registration_answered(
            false, absent, std::string(name) + ": " + (error->message ? error->message : ""),
            silent);
        return 0;
    }

    // Owns the name and asks the watcher to take the item; the answer comes later.
    void request_registration() {
        // One call at a time: ticks may come while an answer is outstanding, and a second call
        // would replace the slot of the first.
        if (registration_pending) {
            return;
        }
        if (!name_owned) {
            // This call blocks for the bus daemon's reply. With no flags set it neither queues for
            // a name held by another connection nor takes it over, but fails.
            const int r = sd_bus_request_name(bus, bus_name.c_str(), 0);
            if (r < 0) {
                registration_answered(
                    false, false, "cannot own the bus name " + bus_name + ": " + os_error_text(-r));
                return;
            }
            name_owned = true;
        }
        sd_bus_message* raw = nullptr;
        int r = sd_bus_message_new_method_call(bus, &raw, kWatcherName, kWatcherPath,
                                               kWatcherInterface, "RegisterStatusNotifierItem");
        const MessageHandle call(raw);
        // A watcher that is not running is not to be started for us.
        r = r < 0 ? r : sd_bus_message_set_auto_start(call.get(), 0);
        r = r < 0 ? r : sd_bus_message_append(call.get(), "s", bus_name.c_str());
        sd_bus_slot* slot = nullptr;
        // sd-bus takes the limit in microseconds, so 2 seconds become 2000000. A limit of 0 would
        // select sd-bus's default timeout instead of none.
        const auto limit =
            std::chrono::duration_cast<std::chrono::microseconds>(options.registration_limit);
        r = r < 0 ? r
                  : sd_bus_call_async(bus, &slot, call.get(), on_registration_reply, this,
                                      static_cast<std::uint64_t>(limit.count()));
        if (r < 0) {
            registration_answered(false, false,
                                  "cannot call the StatusNotifierWatcher: " + os_error_text(-r));
            return;
        }
        // The slot is adopted only after the call was queued; from here on registration_answered
        // or on_owner_changed clears the pending state.
        registration_call.reset(slot);
        registration_pending = true;
    }

    // Brings the item to `next`, announcing what changed.
    void apply(SniAppearance next) {
        // The new appearance is in place before any signal goes out, so the property getters
        // already serve the new values when a panel reacts by reading them. The old one is kept
        // just for the comparisons below.
        const SniAppearance previous = std::exchange(appearance, std::move(next));
        if (appearance.title != previous.title) {
            emit_item_signal("NewTitle");
        }
        if (appearance.tooltip != previous.tooltip) {
            emit_item_signal("NewToolTip");
        }
        if (appearance.menu != previous.menu) {
            // The revision is raised first so that the signal carries the number GetLayout will
            // return: the first change announces 2. The final 0 names the root as the parent, so
            // the whole menu is to be read again.
            ++revision;
            sd_bus_emit_signal(bus, kMenuPath, kMenuInterface, "LayoutUpdated", "ui", revision, 0);
        }
        if (appearance.shown != previous.shown) {
            // "Passive" is announced while the name is still owned; only then is the name
            // released, which removes the item from the watcher's view. When the item is shown
            // again, the registration below takes the name anew.
            emit_item_signal("NewStatus", appearance.shown ? "Active" : "Passive");
            if (!appearance.shown) {
                release_name();
            }
        }
        // A refused or lost registration is tried again on every change and every tick.
        if (appearance.shown && !registered && watcher_present) {
            request_registration();
        }
    }

    // Runs when the watcher's name changes hands. The match rule already filters on that name; the
    // comparison here also drops messages that do not read as three strings.
    static int on_owner_changed(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto& server = *static_cast<Server*>(userdata);
        const char* name = nullptr;
        const char* old_owner = nullptr;
        const char* new_owner = nullptr;
        if (sd_bus_message_read(message, "sss", &name, &old_owner, &new_owner) < 0 ||
            std::string_view(name) != kWatcherName) {
            return 0;
        }
        // Whatever the watcher knew of the item went with it.
        server.registered = false;
        // An empty new owner means that the watcher left; a filled one means that it started or
        // was replaced, and each new watcher must be told of the item again.
        server.watcher_present = new_owner != nullptr && *new_owner != '\0';
        if (server.watcher_present && server.appearance.shown) {
            // A call still in flight was meant for the previous watcher. Its slot is dropped so
            // that its answer is not taken for the new one's, and the pending flag must be cleared
            // or request_registration would return at once.
            server.registration_pending = false;
            server.registration_call.reset();
            server.request_registration();
        }
        return 0;
    }
};

// Valid for callbacks registered with a Server as user data, as Runner::run does for both vtables.
Server& server_of(void* userdata) {
    return *static_cast<Server*>(userdata);
}

// --- org.kde.StatusNotifierItem ---

int get_fixed_text(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                   void* userdata, sd_bus_error*) {
    // One getter serves five string properties and picks the value by property name. Title and
    // Status come from the current appearance, the others stay fixed for the life of the item. A
    // property added to the vtable with this getter needs a branch here, or it reads as an empty
    // string.
    Server& server = server_of(userdata);
    const std::string_view name(property);
    std::string value;
    if (name == "Category") {
        value = "ApplicationStatus";
    } else if (name == "Id") {
        value = server.options.id;
    } else if (name == "Title") {
        value = server.appearance.title;
    } else if (name == "Status") {
        value = server.appearance.shown ? "Active" : "Passive";
    } else if (name == "IconName") {
        value = server.options.icon_name;
    }
    return sd_bus_message_append(reply, "s", value.c_str());
}

// Writes an array of width, height and pixel bytes. Each step runs only while `r` is not negative,
// so the first error is kept and returned, a pattern used throughout these replies. No pixmaps
// still gives an empty array, as the signature needs one.
int append_pixmaps(sd_bus_message* reply, const std::vector<SniPixmap>& pixmaps) {
    int r = sd_bus_message_open_container(reply, 'a', "(iiay)");
    for (const SniPixmap& pixmap : pixmaps) {
        r = r < 0 ? r : sd_bus_message_open_container(reply, 'r', "iiay");
        r = r < 0 ? r : sd_bus_message_append(reply, "ii", pixmap.width, pixmap.height);
        r = r < 0 ? r
                  : sd_bus_message_append_array(reply, 'y', pixmap.argb.data(), pixmap.argb.size());
        r = r < 0 ? r : sd_bus_message_close_container(reply);
    }
    return r < 0 ? r : sd_bus_message_close_container(reply);
}

int get_icon_pixmap(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                    void* userdata, sd_bus_error*) {
    return append_pixmaps(reply, server_of(userdata).options.pixmaps);
}

int get_empty_pixmap(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                     sd_bus_error*) {
    return append_pixmaps(reply, {});
}

int get_empty_text(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                   sd_bus_error*) {
    return sd_bus_message_append(reply, "s", "");
}

// The four fields are icon name, icon pixmaps, title and text. The appearance's tooltip goes into
// the title field and the rest stay empty, but all must be written, in this order, for the
// structure to match its signature.
int get_tooltip(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                void* userdata, sd_bus_error*) {
    Server& server = server_of(userdata);
    int r = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
    r = r < 0 ? r : sd_bus_message_append(reply, "s", "");
    r = r < 0 ? r : append_pixmaps(reply, {});
    r = r < 0 ? r : sd_bus_message_append(reply, "ss", server.appearance.tooltip.c_str(), "");
    return r < 0 ? r : sd_bus_message_close_container(reply);
}

int get_window_id(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                  sd_bus_error*) {
    return sd_bus_message_append(reply, "i", 0);
}

// False tells the panel that the item handles activation itself, so a click is sent to Activate
// instead of just opening the menu. A D-Bus boolean is passed to sd-bus as an int.
int get_item_is_menu(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                     sd_bus_error*) {
    return sd_bus_message_append(reply, "b", 0);
}

int get_menu_path(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                  sd_bus_error*) {
    return sd_bus_message_append(reply, "o", kMenuPath);
}

int method_activate(sd_bus_message* message, void* userdata, sd_bus_error*) {
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (const int r = sd_bus_message_read(message, "ii", &x, &y); r < 0) {
        return r;
    }
    // Answered first: the click's work may take a while and the panel is not to wait for it.
    const int r = sd_bus_reply_method_return(message, "");
    // The callback runs on the item's thread, so no other bus call is answered and no tick runs
    // until it returns.
    if (const auto& activate = server_of(userdata).options.on_activate) {
        activate(x, y);
    }
    return r;
}

// A middle click, a right click where the panel shows no D-Bus menu, and the wheel do nothing.
int method_ignored(sd_bus_message* message, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(message, "");
}

// The item's interface as sd-bus exports it; each signature must agree with what its getter
// appends. The properties marked constant do not change while the item lives, whereas Title,
// Status and ToolTip follow the appearance and are announced by their own signals, so they carry
// no such flag. The unprivileged flag opens the methods to callers without sd-bus's privilege
// check.
const sd_bus_vtable kItemVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", get_fixed_text, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Id", "s", get_fixed_text, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Title", "s", get_fixed_text, 0, 0),
    SD_BUS_PROPERTY("Status", "s", get_fixed_text, 0, 0),
    SD_BUS_PROPERTY("WindowId", "i", get_window_id, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconName", "s", get_fixed_text, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", get_icon_pixmap, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "s", get_empty_text, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("OverlayIconName", "s", get_empty_text, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", get_empty_pixmap, 0,
                    SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconName", "s", get_empty_text, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", get_empty_pixmap, 0,
                    SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionMovieName", "s", get_empty_text, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", get_tooltip, 0, 0),
    SD_BUS_PROPERTY("ItemIsMenu", "b", get_item_is_menu, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Menu", "o", get_menu_path, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("Activate", "ii", "", method_activate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", method_ignored, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ContextMenu", "ii", "", method_ignored, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Scroll", "is", "", method_ignored, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("NewTitle", "", 0),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
    SD_BUS_SIGNAL("NewOverlayIcon", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL("NewStatus", "s", 0),
    SD_BUS_VTABLE_END,
};

// --- com.canonical.dbusmenu ---

// Appends the wanted properties of the root (id 0) or of one entry.
int append_properties(sd_bus_message* reply, const SniMenuEntry* entry,
                      const std::vector<std::string>& names) {
    // The kind of node decides which properties exist: the root just says that it has children, a
    // separator just gives its type, and an ordinary entry gives label, enabled and visible.
    // method_get_property repeats this split for single reads, so the two must change together.
    int r = sd_bus_message_open_container(reply, 'a', "{sv}");
    if (entry == nullptr) {
        if (wanted(names, "children-display")) {
            r = r < 0 ? r
                      : sd_bus_message_append(reply, "{sv}", "children-display", "s", "submenu");
        }
    } else if (entry->separator) {
        if (wanted(names, "type")) {
            r = r < 0 ? r : sd_bus_message_append(reply, "{sv}", "type", "s", "separator");
        }
    } else {
        if (wanted(names, "label")) {
            const std::string label = menu_label(entry->label);
            r = r < 0 ? r : sd_bus_message_append(reply, "{sv}", "label", "s", label.c_str());
        }
        if (wanted(names, "enabled")) {
            r = r < 0 ? r : sd_bus_message_append(reply, "{sv}", "enabled", "b", 1);
        }
        if (wanted(names, "visible")) {
            r = r < 0 ? r : sd_bus_message_append(reply, "{sv}", "visible", "b", 1);
        }
    }
    return r < 0 ? r : sd_bus_message_close_container(reply);
}

// One layout node "(ia{sv}av)": the root carries the entries as children while `depth` allows.
int append_layout(sd_bus_message* reply, const Server& server, const SniMenuEntry* entry,
                  std::int32_t depth, const std::vector<std::string>& names) {
    int r = sd_bus_message_open_container(reply, 'r', "ia{sv}av");
    r = r < 0 ? r : sd_bus_message_append(reply, "i", entry == nullptr ? 0 : entry->id);
    r = r < 0 ? r : append_properties(reply, entry, names);
    r = r < 0 ? r : sd_bus_message_open_container(reply, 'a', "v");
    // Only the root has children, so the recursion is one level deep. Depth 0 gives the root alone
    // and depth 1 the root with its entries; a negative depth, which stands for no limit, is never
    // 0 here and so includes them too. An entry writes an empty child array.
    if (entry == nullptr && depth != 0) {
        for (const SniMenuEntry& child : server.appearance.menu) {
            // The child array holds variants, so each child node is wrapped in one that names the
            // node's full signature.
            r = r < 0 ? r : sd_bus_message_open_container(reply, 'v', "(ia{sv}av)");
            r = r < 0 ? r : append_layout(reply, server, &child, depth - 1, names);
            r = r < 0 ? r : sd_bus_message_close_container(reply);
        }
    }
    r = r < 0 ? r : sd_bus_message_close_container(reply);
    return r < 0 ? r : sd_bus_message_close_container(reply);
}

// The node of an id: the root for 0, an entry, or none.
bool find_node(const Server& server, std::int32_t id, const SniMenuEntry*& node) {
    // The result, not the pointer, tells whether the id exists: for the root `node` is null and
    // the result true, for an unknown id `node` is null and the result false. Since 0 is always
    // the root, an entry with id 0 could not be reached.
    node = id == 0 ? nullptr : server.entry(id);
    return id == 0 || node != nullptr;
}

// Fills the error and returns its negative errno; when a method handler returns that, sd-bus sends
// the error as the reply.
int unknown_id(sd_bus_error* error, std::int32_t id) {
    return sd_bus_error_setf(error, kInvalidArgs, "The menu has no item %d.", id);
}

int method_get_layout(sd_bus_message* message, void* userdata, sd_bus_error* error) {
    Server& server = server_of(userdata);
    std::int32_t parent = 0;
    std::int32_t depth = 0;
    std::vector<std::string> names;
    // Arguments must be read in the order of the signature "iias": the parent, the depth, then the
    // property names.
    int r = sd_bus_message_read(message, "ii", &parent, &depth);
    r = r < 0 ? r : read_strings(message, names);
    if (r < 0) {
        return r;
    }
    const SniMenuEntry* node = nullptr;
    if (!find_node(server, parent, node)) {
        return unknown_id(error, parent);
    }
    sd_bus_message* raw = nullptr;
    r = sd_bus_message_new_method_return(message, &raw);
    // The handle takes the message at once, so it is released on every path below; when the
    // creation failed it holds null and does nothing.
    const MessageHandle reply(raw);
    r = r < 0 ? r : sd_bus_message_append(reply.get(), "u", server.revision);
    r = r < 0 ? r : append_layout(reply.get(), server, node, depth, names);
    // Without a bus argument, sd-bus sends the reply on the connection the message belongs to.
    return r < 0 ? r : sd_bus_send(nullptr, reply.get(), nullptr);
}

int method_get_group_properties(sd_bus_message* message, void* userdata, sd_bus_error*) {
    Server& server = server_of(userdata);
    std::vector<std::int32_t> ids;
    std::vector<std::string> names;
    int r = read_ids(message, ids);
    r = r < 0 ? r : read_strings(message, names);
    if (r < 0) {
        return r;
    }
    if (ids.empty()) {
        // No ids ask for every item.
        ids.push_back(0);
        for (const SniMenuEntry& e : server.appearance.menu) {
            ids.push_back(e.id);
        }
    }
    sd_bus_message* raw = nullptr;
    r = sd_bus_message_new_method_return(message, &raw);
    const MessageHandle reply(raw);
    r = r < 0 ? r : sd_bus_message_open_container(reply.get(), 'a', "(ia{sv})");
    for (const std::int32_t id : ids) {
        const SniMenuEntry* node = nullptr;
        if (!find_node(server, id, node)) {
            continue;  // unknown ids are left out, as the menu protocol says
        }
        r = r < 0 ? r : sd_bus_message_open_container(reply.get(), 'r', "ia{sv}");
        r = r < 0 ? r : sd_bus_message_append(reply.get(), "i", id);
        r = r < 0 ? r : append_properties(reply.get(), node, names);
        r = r < 0 ? r : sd_bus_message_close_container(reply.get());
    }
    r = r < 0 ? r : sd_bus_message_close_container(reply.get());
    return r < 0 ? r : sd_bus_send(nullptr, reply.get(), nullptr);
}

// Answers one property of one node as a variant. Each branch checks the kind of node as well as
// the name, so a label asked of a separator, or any property the node does not carry, ends in the
// error at the bottom.
int method_get_property(sd_bus_message* message, void* userdata, sd_bus_error* error) {
    Server& server = server_of(userdata);
    std::int32_t id = 0;
    const char* name = nullptr;
    if (const int r = sd_bus_message_read(message, "is", &id, &name); r < 0) {
        return r;
    }
    const SniMenuEntry* node = nullptr;
    if (!find_node(server, id, node)) {
        return unknown_id(error, id);
    }
    const std::string_view property(name);
    if (property == "label" && node != nullptr && !node->separator) {
        return sd_bus_reply_method_return(message, "v", "s", menu_label(node->label).c_str());
    }
    if (property == "type" && node != nullptr && node->separator) {
        return sd_bus_reply_method_return(message, "v", "s", "separator");
    }
    if (property == "children-display" && node == nullptr) {
        return sd_bus_reply_method_return(message, "v", "s", "submenu");
    }
    if ((property == "enabled" || property == "visible") && node != nullptr && !node->separator) {
        return sd_bus_reply_method_return(message, "v", "b", 1);
    }
    return sd_bus_error_setf(error, kInvalidArgs, "The item %d has no property %s.", id, name);
}

// The menu is opening: the owner gives the appearance it opens with. True when the layout
// changed by it.
bool menu_opening(Server& server) {
    if (!server.options.on_menu_opening) {
        return false;
    }
    // apply() raises the revision only for a different menu, so a new title or tooltip alone does
    // not count as a layout change. Without a callback the present menu simply stands.
    const std::uint32_t before = server.revision;
    server.apply(server.options.on_menu_opening());
    return server.revision != before;
}

// One event of the menu; the work it asks for runs after the reply, through `after`.
enum class EventWork : std::uint8_t { None, Opening, Chosen };
// Only the root's "opened" and a click on an entry that is no separator lead to work; other events
// are accepted and ignored. The result is a plain value, so it stays usable after the reply and
// after the menu was replaced.
EventWork classify_event(const Server& server, std::int32_t id, std::string_view event) {
    if (id == 0 && event == "opened") {
        return EventWork::Opening;
    }
    const SniMenuEntry* entry = server.entry(id);
    if (event == "clicked" && entry != nullptr && !entry->separator) {
        return EventWork::Chosen;
    }
    return EventWork::None;
}

// Runs the owner's callbacks on the item's thread. A chosen entry is passed on by id alone,
// because an earlier event of the same group may have replaced the menu it was found in.
void run_event(Server& server, EventWork work, std::int32_t id) {
    if (work == EventWork::Opening) {
        menu_opening(server);
    } else if (work == EventWork::Chosen && server.options.on_menu_chosen) {
        server.options.on_menu_chosen(id);
    }
}

int method_event(sd_bus_message* message, void* userdata, sd_bus_error* error) {
    Server& server = server_of(userdata);
    std::int32_t id = 0;
    const char* event = nullptr;
    int r = sd_bus_message_read(message, "is", &id, &event);
    // The event's data and timestamp are not used, but skipping them still checks that they are
    // there.
    r = r < 0 ? r : sd_bus_message_skip(message, "vu");
    if (r < 0) {
        return r;
    }
    const SniMenuEntry* node = nullptr;
    if (!find_node(server, id, node)) {
        return unknown_id(error, id);
    }
    const EventWork work = classify_event(server, id, event);
    // The reply goes out before the owner's callback, so a slow action does not hold up the panel;
    // the reply's result is returned afterwards.
    r = sd_bus_reply_method_return(message, "");
    run_event(server, work, id);
    return r;
}

// Reads the whole group before doing any work, so a malformed message runs none of its events.
// Given "opened" for 0, "clicked" for entry 7 and any event for an unknown 9, the reply lists 9,
// and then the menu opens and 7 is chosen, in the order they came.
int method_event_group(sd_bus_message* message, void* userdata, sd_bus_error*) {
    Server& server = server_of(userdata);
    std::vector<std::pair<std::int32_t, EventWork>> work;
    std::vector<std::int32_t> errors;
    int r = sd_bus_message_enter_container(message, 'a', "(isvu)");
    while (r >= 0) {
        r = sd_bus_message_enter_container(message, 'r', "isvu");
        // Zero marks the end of the array and is no error, so the array is then left normally; a
        // negative value skips that and is returned.
        if (r <= 0) {
            break;
        }
        std::int32_t id = 0;
        const char* event = nullptr;
        r = sd_bus_message_read(message, "is", &id, &event);
        r = r < 0 ? r : sd_bus_message_skip(message, "vu");
        r = r < 0 ? r : sd_bus_message_exit_container(message);
        if (r < 0) {
            break;
        }
        const SniMenuEntry* node = nullptr;
        if (find_node(server, id, node)) {
            work.emplace_back(id, classify_event(server, id, event));
        } else {
            errors.push_back(id);
        }
    }
    r = r < 0 ? r : sd_bus_message_exit_container(message);
    if (r < 0) {
        return r;
    }
    sd_bus_message* raw = nullptr;
    r = sd_bus_message_new_method_return(message, &raw);
    const MessageHandle reply(raw);
    r = r < 0 ? r : append_ids(reply.get(), errors);
    r = r < 0 ? r : sd_bus_send(nullptr, reply.get(), nullptr);
    // This runs even when sending the reply failed: the user's click was read and is still carried
    // out.
    for (const auto& [id, kind] : work) {
        run_event(server, kind, id);
    }
    return r;
}

int method_about_to_show(sd_bus_message* message, void* userdata, sd_bus_error* error) {
    Server& server = server_of(userdata);
    std::int32_t id = 0;
    if (const int r = sd_bus_message_read(message, "i", &id); r < 0) {
        return r;
    }
    const SniMenuEntry* node = nullptr;
    if (!find_node(server, id, node)) {
        return unknown_id(error, id);
    }
    // Unlike an event, this runs the owner's callback before the reply, because the reply must say
    // whether the panel should read the layout again. For an ordinary entry the answer is false
    // without a callback.
    const bool changed = id == 0 && menu_opening(server);
    return sd_bus_reply_method_return(message, "b", static_cast<int>(changed));
}

int method_about_to_show_group(sd_bus_message* message, void* userdata, sd_bus_error*) {
    Server& server = server_of(userdata);
    std::vector<std::int32_t> ids;
    int r = read_ids(message, ids);
    if (r < 0) {
        return r;
    }
    std::vector<std::int32_t> updates;
    std::vector<std::int32_t> errors;
    for (const std::int32_t id : ids) {
        const SniMenuEntry* node = nullptr;
        if (!find_node(server, id, node)) {
            errors.push_back(id);
        } else if (id == 0 && menu_opening(server)) {
            updates.push_back(id);
        }
    }
    sd_bus_message* raw = nullptr;
    r = sd_bus_message_new_method_return(message, &raw);
    const MessageHandle reply(raw);
    r = r < 0 ? r : append_ids(reply.get(), updates);
    r = r < 0 ? r : append_ids(reply.get(), errors);
    return r < 0 ? r : sd_bus_send(nullptr, reply.get(), nullptr);
}

int get_menu_version(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                     sd_bus_error*) {
    return sd_bus_message_append(reply, "u", 3U);
}

// Shared by two properties: TextDirection gives "ltr", and Status, the other one using it, gives
// "normal".
int get_menu_text(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                  void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "s",
                                 std::string_view(property) == "TextDirection" ? "ltr" : "normal");
}

int get_menu_theme_path(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                        void*, sd_bus_error*) {
    // For an array the argument after the signature is the element count, so 0 writes an empty
    // list.
    return sd_bus_message_append(reply, "as", 0);
}

// The menu's interface. For methods the first signature is the arguments and the second the reply;
// the handlers above read and append in exactly that order, and sd-bus rejects calls whose
// arguments do not match. The properties are fixed; changes to the entries are announced through
// LayoutUpdated.
const sd_bus_vtable kMenuVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Version", "u", get_menu_version, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("TextDirection", "s", get_menu_text, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", get_menu_text, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "as", get_menu_theme_path, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", method_get_layout,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", method_get_group_properties,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetProperty", "is", "v", method_get_property, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Event", "isvu", "", method_event, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", method_event_group, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShow", "i", "b", method_about_to_show, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", method_about_to_show_group,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
    SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
    SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
    SD_BUS_VTABLE_END,
};

// Runs sd-bus until `until` holds or a stop is asked; then also every tick. The bus failure's
// text, or nothing.
std::optional<std::string> pump(Server& server, int wake_fd, const std::atomic<bool>& stop,
                                const std::function<bool()>& until,
                                std::optional<Clock::time_point> deadline, bool ticking) {
    Clock::time_point next_tick = Clock::now() + server.options.tick_period;
    // A stop, a fulfilled `until` and a passed deadline all return nothing, so a caller that needs
    // to tell them apart must look at the server's state.
    while (!stop.load()) {
        int r = 0;
        // Each call handles at most a little work and returns more than zero while there may be
        // more. The queue must be drained before waiting, because messages already read into
        // sd-bus's buffers would not make the descriptor readable. `until` is checked after each
        // step so that the start returns as soon as its answer is in.
        while ((r = sd_bus_process(server.bus, nullptr)) > 0) {
            if (until && until()) {
                return std::nullopt;
            }
        }
        if (r < 0) {
            return "the session bus connection failed: " + os_error_text(-r);
        }
        // Checked once more for a condition that already held before anything was processed, as
        // when request_registration failed at once and recorded its outcome.
        if (until && until()) {
            return std::nullopt;
        }
        Clock::time_point now = Clock::now();
        if (deadline && now >= *deadline) {
            return std::nullopt;
        }
        if (ticking && now >= next_tick) {
            // A late tick is not made up for: the next one is a full period away.
            next_tick = now + server.options.tick_period;
            if (server.options.on_tick) {
                server.apply(server.options.on_tick());
            }
            // Goes round again instead of waiting: the tick may have queued signals or a
            // registration call, and `now` is stale after the owner's callback.
            continue;
        }
        // The earliest of the next tick, the deadline and sd-bus's own timeout ends the wait; the
        // maximum stands for none of them.
        Clock::time_point wake = ticking ? next_tick : Clock::time_point::max();
        if (deadline) {
            wake = std::min(wake, *deadline);
        }
        std::uint64_t bus_timeout = UINT64_MAX;
        if (sd_bus_get_timeout(server.bus, &bus_timeout) >= 0 && bus_timeout != UINT64_MAX) {
            // The bus's own timeout is on CLOCK_MONOTONIC, as the steady clock is.
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            const std::uint64_t mono_now = static_cast<std::uint64_t>(ts.tv_sec) * 1000000 +
                                           static_cast<std::uint64_t>(ts.tv_nsec) / 1000;
            // The bus timeout is an absolute time in microseconds: at 5000000 a timeout of 5250000
            // leaves 250 ms. One already past leaves 0, since the unsigned subtraction would wrap
            // around. Honouring it is what lets the registration limit expire on a silent bus.
            const auto left =
                std::chrono::microseconds(bus_timeout > mono_now ? bus_timeout - mono_now : 0);
            wake = std::min(wake, now + left);
        }
        int timeout_ms = -1;
        if (wake != Clock::time_point::max()) {
            // Rounded up, so 0.4 ms waits 1 ms rather than polling with 0 and spinning until the
            // time comes. The wait is cut to one minute, which keeps it within an int; waking
            // early merely repeats the loop.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                std::max(wake - now, Clock::duration(0)));
            timeout_ms = static_cast<int>(std::min<std::int64_t>(left.count(), 60000));
        }
        pollfd fds[2] = {
            {.fd = sd_bus_get_fd(server.bus),
             .events = static_cast<short>(sd_bus_get_events(server.bus)),
             .revents = 0},
            {.fd = wake_fd, .events = POLLIN, .revents = 0},
        };
        // An interrupted wait is no failure: `revents` keeps its initial 0 and the loop starts
        // over.
        if (::poll(fds, 2, timeout_ms) < 0 && errno != EINTR) {
            return "waiting on the session bus failed: " + os_error_text(errno);
        }
        if ((fds[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            // Reading resets the eventfd's counter; otherwise each later poll would return at
            // once. The stop itself is seen at the top of the loop.
            [[maybe_unused]] const ssize_t n = ::read(wake_fd, &count, sizeof count);
        }
    }
    return std::nullopt;
}

}  // namespace

std::string status_notifier_item_bus_name() {
    // Process 4242 gets "org.kde.StatusNotifierItem-4242-1". The last number is fixed, so two
    // items in one process would ask for the same name.
    return "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
}

// Owns what the thread uses. It lives on the heap so that its address, which the thread holds,
// stays the same when the StatusNotifierItem is moved.
struct StatusNotifierItem::Runner {
    SniOptions options;
    std::string bus_name = status_notifier_item_bus_name();
    int wake_fd = -1;
    std::atomic<bool> stop{false};
    bool registered_at_start = false;
    std::thread thread;

    // Stops and joins the thread, so no callback runs after the item is gone. It must not run on
    // that thread, for example from a callback, as a thread cannot join itself.
    ~Runner() {
        if (thread.joinable()) {
            // The flag is set before the wake-up is written: the other way round the thread could
            // consume the wake-up, still find no stop and go back to waiting.
            stop.store(true);
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wake_fd, &one, sizeof one);
            thread.join();
        }
        if (wake_fd >= 0) {
            ::close(wake_fd);
        }
    }

    // The thread's body. Each path sets `report` exactly once, since start() blocks on it; after
    // that the promise may be gone and must not be touched.
    void run(std::promise<StartReport>& report) {
        // Linux limits a thread name to 15 characters and a terminator and rejects longer ones, so
        // the name is cut.
        pthread_setname_np(pthread_self(), options.thread_name.substr(0, 15).c_str());
        auto connected = connect_bus(options.bus_address);
        if (!connected) {
            report.set_value({SniStartError{SniStartError::Kind::NoBus, connected.error()}});
            return;
        }
        const BusHandle bus = std::move(*connected);
        // The order of the locals matters: the slots declared below are released first, then the
        // Server they point to, and the connection last.
        Server server(options, bus_name, bus.get());

        sd_bus_slot* raw = nullptr;
        int r = sd_bus_add_object_vtable(bus.get(), &raw, kItemPath, kItemInterface, kItemVtable,
                                         &server);
        const SlotHandle item_slot(raw);
        // Cleared before each call: if the next one is skipped after an error, the next handle
        // would otherwise own the previous slot a second time.
        raw = nullptr;
        r = r < 0 ? r
                  : sd_bus_add_object_vtable(bus.get(), &raw, kMenuPath, kMenuInterface,
                                             kMenuVtable, &server);
        const SlotHandle menu_slot(raw);
        raw = nullptr;
        const std::string owner_rule =
            std::string(
                "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                "member='NameOwnerChanged',arg0='") +
            kWatcherName + "'";
        r = r < 0 ? r
                  : sd_bus_add_match(bus.get(), &raw, owner_rule.c_str(), Server::on_owner_changed,
                                     &server);
        const SlotHandle owner_slot(raw);
        if (r < 0) {
            report.set_value({SniStartError{
                SniStartError::Kind::NoBus,
                "cannot export the tray icon on the session bus: " + os_error_text(-r)}});
            return;
        }

        // A hidden item is exported but not registered; its start succeeds with `registered`
        // false, and the first appearance that shows it makes the request. Both vtables and the
        // owner match are in place by now, so a watcher that reads the item at once finds it.
        if (server.appearance.shown) {
            server.request_registration();
            // The call's own limit answers first; this one only guards against a lost answer.
            const auto deadline =
                Clock::now() + options.registration_limit + std::chrono::seconds(1);
            const auto failed = pump(
                server, wake_fd, stop, [&] { return server.first_outcome.has_value(); }, deadline,
                false);
            if (failed) {
                report.set_value({SniStartError{SniStartError::Kind::NoBus, *failed}});
                return;
            }
            if (server.first_outcome == StartOutcome::Refused) {
                server.release_name();
                report.set_value({SniStartError{SniStartError::Kind::Refused, server.refusal}});
                return;
            }
        }
        // If the guard deadline passed without an outcome, this still reports success, with the
        // item unregistered.
        report.set_value({std::nullopt, server.registered});

        // Runs until the Runner is destroyed or the connection fails. Ticks begin only here, so
        // the owner's tick callback is not called while start() is still waiting.
        if (auto failed = pump(server, wake_fd, stop, {}, std::nullopt, true)) {
            if (options.on_failure) {
                options.on_failure(*failed);
            }
        }
        server.release_name();
    }
};

// Blocks until the thread has reported, which takes at most about the registration limit plus a
// second once the connection is up and the name is owned. The local promise can be lent to the
// thread by reference because of this wait.
Expected<StatusNotifierItem, SniStartError> StatusNotifierItem::start(SniOptions options) {
    auto runner = std::make_unique<Runner>();
    runner->options = std::move(options);
    runner->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (runner->wake_fd < 0) {
        return std::unexpected(
            SniStartError{SniStartError::Kind::Thread, "eventfd: " + os_error_text(errno)});
    }
    std::promise<StartReport> promise;
    std::future<StartReport> reported = promise.get_future();
    try {
        runner->thread = std::thread([raw = runner.get(), &promise] { raw->run(promise); });
    } catch (const std::system_error& error) {
        // No thread exists here, so the Runner's destructor skips the join and just closes the
        // eventfd.
        return std::unexpected(SniStartError{SniStartError::Kind::Thread, error.what()});
    }
    const StartReport report = reported.get();
    if (report.error) {
        // The thread ends by itself after reporting an error; joining here leaves the destructor
        // nothing to stop.
        runner->thread.join();
        return std::unexpected(*report.error);
    }
    runner->registered_at_start = report.registered;
    return StatusNotifierItem(std::move(runner));
}

StatusNotifierItem::StatusNotifierItem(std::unique_ptr<Runner> runner)
    : runner_(std::move(runner)) {}
StatusNotifierItem::StatusNotifierItem(StatusNotifierItem&&) noexcept = default;
// Replacing the Runner destroys the one held before, so an assignment waits for the old item's
// thread to end. A moved-from item has no Runner, and the getters below must not be called on it.
StatusNotifierItem& StatusNotifierItem::operator=(StatusNotifierItem&&) noexcept = default;
StatusNotifierItem::~StatusNotifierItem() = default;

const std::string& StatusNotifierItem::bus_name() const {
    return runner_->bus_name;
}

// A snapshot from the start; later registrations and a watcher that leaves do not change it.
bool StatusNotifierItem::registered_at_start() const {
    return runner_->registered_at_start;
}

}  // namespace qm::platform
