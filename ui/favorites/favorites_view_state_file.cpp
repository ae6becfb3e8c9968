/*
 * Loads the saved favorites page state from a JSON file, installs it in the view, and writes later
 * changes back in the background. Loading runs as a background job that reads, parses and
 * sanitises the file into a shared store; the result is then applied to the view, or its error
 * becomes the notice. A change goes the other way: the view's record is published to the store,
 * and after a short delay a background job writes the store out until the saved revision matches
 * the published one. The JSON readers report a bad value by throwing StateReadError, which
 * parse_favorites_view_state turns into an error result, so they must run inside its try block.
 */
#include "ui/favorites/favorites_view_state_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "core/util/atomic_file.h"
#include "core/util/json.h"
#include "ui/favorites/favorites_view.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;
using View = NativeFavoritesView;
using ViewStateLoad = Expected<std::shared_ptr<FavoritesViewStateStore>, std::string>;

constexpr std::chrono::milliseconds kSaveDelay{100};

// --- reading ---------------------------------------------------------------------------------

struct StateReadError {
    std::string text;
};

// Throwing spares the nested readers from passing errors upward. Being noreturn, it also lets
// read_layout end on this call without a return value.
[[noreturn]] void fail_read(std::string text) {
    throw StateReadError{std::move(text)};
}

// The pointer refers into `object` and lasts no longer than it does. A member holding JSON null
// still counts as present, so callers that accept null must test for it themselves; a null pointer
// means the member is absent and the caller keeps its default.
const Json* state_member(const Json& object, std::string_view key) {
    const auto found = object.find(std::string(key));
    return found == object.end() ? nullptr : &*found;
}

// The caller evaluates the type test and passes the outcome as `ok`; `key` and `expected` go into
// the message alone.
void expect_type(const Json& value, bool ok, std::string_view key, std::string_view expected) {
    if (!ok) {
        fail_read(fmt::format("invalid type: {} for `{}`, expected {}",
                              json_type_description(value), key, expected));
    }
}

// Three spellings are accepted for the sidebar layouts and two for the others, while saving writes
// the hyphenated lower-case form. So "SidebarTree" reads as 2 and is saved again as
// "sidebar-tree". The numbers must agree with favorites_layout_file_name.
std::uint8_t read_layout(const Json& value, std::string_view key) {
    expect_type(value, value.is_string(), key, "a layout name");
    // This reference is valid because the type check above has already thrown for anything but a
    // string.
    const std::string& name = value.get_ref<const std::string&>();
    if (name == "sidebar-list" || name == "SidebarList" || name == "sidebarList")
        return 0;
    if (name == "tree" || name == "Tree")
        return 1;
    if (name == "sidebar-tree" || name == "SidebarTree" || name == "sidebarTree")
        return 2;
    if (name == "list" || name == "List")
        return 3;
    fail_read(
        fmt::format("unknown layout `{}` for `{}`, expected one of `sidebar-list`, `tree`, "
                    "`sidebar-tree`, `list`",
                    name, key));
}

bool read_bool(const Json& value, std::string_view key) {
    expect_type(value, value.is_boolean(), key, "a boolean");
    return value.get<bool>();
}

// One element of the wrong type fails the whole read; nothing is skipped. An empty array gives an
// empty list, which for a path means the root.
std::vector<std::string> read_strings(const Json& value, std::string_view key) {
    expect_type(value, value.is_array(), key, "an array of strings");
    std::vector<std::string> strings;
    strings.reserve(value.size());
    for (const Json& element : value) {
        expect_type(element, element.is_string(), key, "a string");
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

FavoriteIdPathSet read_path_set(const Json& value, std::string_view key) {
    expect_type(value, value.is_array(), key, "an array of paths");
    FavoriteIdPathSet paths;
    for (const Json& element : value) {
        // The set sorts the paths and merges duplicates, so neither their order in the file nor a
        // repeated path matters.
        paths.insert(read_strings(element, key));
    }
    return paths;
}

float read_offset(const Json& value) {
    expect_type(value, value.is_number(), "offset", "a number");
    const double number = value.get<double>();
    // The range is tested on the double, before the cast, because converting a value that float
    // cannot hold is undefined behaviour. 1e39 is refused here, while 20000 passes and is left to
    // the sanitiser, whose limit is 16384.
    if (!std::isfinite(number) || std::abs(number) > std::numeric_limits<float>::max()) {
        fail_read(fmt::format("number {} out of range for `offset`", value.dump()));
    }
    return static_cast<float>(number);
}

ScrollAnchor read_anchor(const Json& value) {
    expect_type(value, value.is_object(), "scrollAnchor", "an object or null");
    ScrollAnchor anchor;
    if (const Json* path = state_member(value, "path"))
        anchor.path = read_strings(*path, "path");
    if (const Json* offset = state_member(value, "offset"))
        anchor.offset = read_offset(*offset);
    return anchor;
}

// Missing members keep the defaults of ContextState: an entry without "layout" belongs to layout
// 0, and one without "folder" to the root. Null is accepted for "selected" and "scrollAnchor", the
// two members that are written as null when unset.
ContextState read_context(const Json& value) {
    expect_type(value, value.is_object(), "contexts", "a context object");
    ContextState context;
    if (const Json* layout = state_member(value, "layout"))
        context.layout = read_layout(*layout, "layout");
    if (const Json* folder = state_member(value, "folder"))
        context.folder = read_strings(*folder, "folder");
    if (const Json* expanded = state_member(value, "expanded"))
        context.expanded = read_path_set(*expanded, "expanded");
    if (const Json* selected = state_member(value, "selected"); selected && !selected->is_null()) {
        FavoriteIdPath path = read_strings(*selected, "selected");
        // An empty path names the root, which is not a row, so it is read as no selection.
        if (!path.empty())
            context.selected = std::move(path);
    }
    if (const Json* anchor = state_member(value, "scrollAnchor"); anchor && !anchor->is_null())
        context.scroll_anchor = read_anchor(*anchor);
    return context;
}

FavoriteDisplay read_display(const Json& value) {
    expect_type(value, value.is_object(), "display", "an object");
    FavoriteDisplay display;
    if (const Json* detailed = state_member(value, "detailed"))
        display.detailed = read_bool(*detailed, "detailed");
    if (const Json* time = state_member(value, "showTime"))
        display.show_time = read_bool(*time, "showTime");
    if (const Json* count = state_member(value, "showCount"))
        display.show_count = read_bool(*count, "showCount");
    // The list read here replaces the default hover actions instead of adding to them; an empty
    // array leaves the rows with none.
    if (const Json* hover = state_member(value, "hover"))
        display.hover = read_strings(*hover, "hover");
    return display;
}

// --- writing ---------------------------------------------------------------------------------

Json path_json(const FavoriteIdPath& path) {
    Json array = Json::array();
    for (const std::string& id : path)
        array.push_back(id);
    return array;
}

Json path_set_json(const FavoriteIdPathSet& paths) {
    Json array = Json::array();
    for (const FavoriteIdPath& path : paths)
        array.push_back(path_json(path));
    return array;
}

// The shortest decimal that reads back as the same 32-bit float, with a fraction ("12.5",
// "0.0").
Json offset_json(float offset) {
    // Going through text keeps the file short. The float nearest 12.1 widened directly to double
    // would print as 12.100000381469727, whereas its shortest text "12.1" parsed as a double
    // prints as 12.1 and still reads back as the same float.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, offset);
    // to_chars writes no terminating zero, so the string is built from the end pointer it returns;
    // strtod needs the terminator.
    std::string text(buffer, written.ptr);
    return Json(std::strtod(text.c_str(), nullptr));
}

std::string save_error(const std::filesystem::path& path, std::string_view error) {
    return fmt::format("保存收藏界面状态 {} 失败：{}", path.string(), error);
}

}  // namespace

std::string_view favorites_layout_file_name(std::uint8_t layout) {
    switch (layout) {
        case 1:
            return "tree";
        case 2:
            return "sidebar-tree";
        case 3:
            return "list";
        // Covers layout 0 and also any number outside the four layouts, so the name written is one
        // that read_layout accepts.
        default:
            return "sidebar-list";
    }
}

Expected<std::string, std::string> favorites_view_state_to_text(const FavoritesViewState& state) {
    Json root = Json::object();
    // The format version is written as a constant, whatever `state.version` holds.
    root["version"] = 1;
    root["layout"] = favorites_layout_file_name(state.layout);
    root["activeFolder"] = path_json(state.active_folder);
    root["sidebarExpanded"] = path_set_json(state.sidebar_expanded);
    Json contexts = Json::array();
    for (const ContextState& context : state.contexts) {
        Json entry = Json::object();
        entry["layout"] = favorites_layout_file_name(context.layout);
        entry["folder"] = path_json(context.folder);
        entry["expanded"] = path_set_json(context.expanded);
        entry["selected"] = context.selected ? path_json(*context.selected) : Json(nullptr);
        if (context.scroll_anchor) {
            Json anchor = Json::object();
            anchor["path"] = path_json(context.scroll_anchor->path);
            anchor["offset"] = offset_json(context.scroll_anchor->offset);
            entry["scrollAnchor"] = std::move(anchor);
        } else {
            entry["scrollAnchor"] = nullptr;
        }
        contexts.push_back(std::move(entry));
    }
    root["contexts"] = std::move(contexts);
    Json display = Json::object();
    display["detailed"] = state.display.detailed;
    display["showTime"] = state.display.show_time;
    display["showCount"] = state.display.show_count;
    display["hover"] = state.display.hover;
    root["display"] = std::move(display);
    // Serialising can throw, for instance on an id that is not valid UTF-8; the caller then gets
    // an error text instead of an exception.
    try {
        return dump_json_pretty(root, 2);
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

// Accepts any version that fits 32 bits; refusing newer ones is left to the loader. Members that
// are absent keep their defaults, and unknown ones are ignored, so they are gone after the next
// save. The record returned has not been sanitised.
Expected<FavoritesViewState, std::string> parse_favorites_view_state(std::string_view text) {
    auto parsed = parse_json_strict(text);
    if (!parsed)
        return std::unexpected(parsed.error().detail);
    const Json& root = *parsed;
    try {
        expect_type(root, root.is_object(), "the state", "an object");
        FavoritesViewState state;
        if (const Json* version = state_member(root, "version")) {
            const std::optional<std::uint32_t> number = integer_in_range<std::uint32_t>(*version);
            if (!number)
                fail_read(
                    fmt::format("invalid value {} for `version`, expected an integer from 0 to "
                                "4294967295",
                                version->dump()));
            state.version = *number;
        }
        if (const Json* layout = state_member(root, "layout"))
            state.layout = read_layout(*layout, "layout");
        if (const Json* active = state_member(root, "activeFolder"))
            state.active_folder = read_strings(*active, "activeFolder");
        if (const Json* sidebar = state_member(root, "sidebarExpanded"))
            state.sidebar_expanded = read_path_set(*sidebar, "sidebarExpanded");
        if (const Json* contexts = state_member(root, "contexts")) {
            expect_type(*contexts, contexts->is_array(), "contexts", "an array");
            for (const Json& context : *contexts)
                state.contexts.push_back(read_context(context));
        }
        if (const Json* display = state_member(root, "display"))
            state.display = read_display(*display);
        return state;
    } catch (const StateReadError& error) {
        return std::unexpected(error.text);
    }
}

ViewStateLoad load_favorites_view_state(const std::filesystem::path& config_folder) {
    const std::filesystem::path path = config_folder / kFavoritesViewStateFileName;
    const auto read_error = [&](std::string_view error) {
        return std::unexpected(fmt::format("读取收藏界面状态 {} 失败：{}", path.string(), error));
    };
    FavoritesViewState state;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        // A file that does not exist is no error: the defaults are used, and the store still gets
        // its path, so a later save can create the file. Any other failure to open is reported.
        if (errno != ENOENT)
            return read_error(os_error_text(errno));
    } else {
        std::string bytes;
        // The extra byte detects an oversized file without reading all of it. A file of exactly
        // the limit leaves that byte unfilled and passes; a longer one fills the buffer and is
        // refused.
        bytes.resize(kFavoritesViewStateMaxBytes + 1);
        std::size_t total = 0;
        while (total < bytes.size()) {
            const std::size_t got = std::fread(bytes.data() + total, 1, bytes.size() - total, file);
            // fread returns 0 both at the end of the file and on an error, which ferror tells
            // apart after the loop.
            if (got == 0)
                break;
            total += got;
        }
        const bool failed = std::ferror(file) != 0;
        // Copied before fclose, which may change errno.
        const int error = errno;
        std::fclose(file);
        if (failed)
            return read_error(os_error_text(error));
        if (total > kFavoritesViewStateMaxBytes)
            return std::unexpected(fmt::format("收藏界面状态 {} 超过大小限制", path.string()));
        bytes.resize(total);
        auto parsed = parse_favorites_view_state(bytes);
        if (!parsed)
            return read_error(parsed.error());
        // Refusing the file keeps a later format from being overwritten, since no store for its
        // path is handed to the view. The check follows parsing, so a newer file with a value
        // unknown here fails earlier with a parse error.
        if (parsed->version >= 2)
            return std::unexpected(
                fmt::format("收藏界面状态 {} 的版本 {} 暂不支持", path.string(), parsed->version));
        state = std::move(*parsed);
    }
    // Runs on the defaults too, so what gets published is within the limits in either case.
    sanitize_favorites_view_state(state);
    auto store = std::make_shared<FavoritesViewStateStore>();
    store->path = path;
    // Both revisions stay 0, so the loaded record counts as saved. Even if sanitising altered it,
    // nothing is written until a differing record is published.
    store->published = std::move(state);
    return store;
}

// Gives true when at least one write was made and false when there was nothing to write or the
// store has no path. On an error `saved_revision` stays behind `revision`, so the next call tries
// again. `save_mutex` is taken before `state_mutex`; code that needs both must keep that order to
// avoid a deadlock.
Expected<bool, std::string> save_favorites_view_state(FavoritesViewStateStore& store) {
    if (!store.path)
        return false;
    const std::filesystem::path& path = *store.path;
    const std::lock_guard save_lock(store.save_mutex);
    bool wrote = false;
    // Repeats until no newer revision is waiting. If revision 5 is being written while the view
    // publishes 6, the round ends with saved_revision 5, and the next one finds 6 and writes
    // again.
    while (true) {
        FavoritesViewState copy;
        std::uint64_t revision = 0;
        {
            const std::lock_guard lock(store.state_mutex);
            if (store.revision == store.saved_revision)
                return wrote;
            // The record and its revision are copied under one lock so that they belong together.
            // Serialising and file work then run unlocked, and the UI thread can publish
            // meanwhile.
            copy = store.published;
            revision = store.revision;
        }
        auto text = favorites_view_state_to_text(copy);
        if (!text)
            return std::unexpected(fmt::format("保存收藏界面状态失败：{}", text.error()));
        if (text->size() > kFavoritesViewStateMaxBytes)
            return std::unexpected(std::string("收藏界面状态超过大小限制"));
        // The temporary file is made beside the target (with its folder when missing), flushed
        // and moved over it with retries while the target is busy; on failure the old file
        // stays and the temporary file is removed.
        auto temp = write_temp_file_beside(path, *text);
        if (!temp)
            return std::unexpected(save_error(path, temp.error()));
        if (auto moved = replace_file_with_retry(*temp, path); !moved)
            return std::unexpected(save_error(path, moved.error()));
        {
            const std::lock_guard lock(store.state_mutex);
            // Stores the revision that was copied, not the current one, which may have moved on
            // during the write and would then be marked saved without reaching the file.
            store.saved_revision = revision;
        }
        wrote = true;
    }
}

// --- the view --------------------------------------------------------------------------------

void apply_loaded_favorites_view_state(View& view, ViewStateLoad result, Window& window,
                                       Context<View>& cx) {
    // On failure the view keeps the store and the record it had before; the steps below run on
    // that record, so the page still becomes usable.
    if (result) {
        view.view_state_store = std::move(*result);
        const std::lock_guard lock(view.view_state_store->state_mutex);
        view.view_state = view.view_state_store->published;
        view.view_state_failure.reset();
    } else {
        // The notice copies the text first, because the next line moves it away.
        view.notice = result.error();
        view.view_state_failure = std::move(result.error());
    }
    // Set before view_layout is asked, since the list's field is the source for the current
    // layout.
    view.list.layout = view.view_state.layout;
    const FavoritesLayout layout = view_layout(view);
    if (layout == FavoritesLayout::SidebarList || layout == FavoritesLayout::SidebarTree) {
        // A folder requested for opening takes precedence over the remembered one, so
        // `open_folder_id` is then left as it is. Otherwise the last id of the active path becomes
        // the current folder: for the path [a, b] that is b, and for the empty path there is none.
        if (!view.open_request_folder) {
            const FavoriteIdPath& active = view.view_state.active_folder;
            view.list.open_folder_id =
                active.empty() ? std::nullopt : std::optional<std::string>(active.back());
        }
    } else {
        view.list.open_folder_id.reset();
    }
    if (view.open_request_folder) {
        // The path is derived from the current folder's id. In the layouts without a sidebar that
        // id was cleared just above, which makes the path the root.
        set_favorites_active_folder(
            view, view.list.open_folder_id ? favorite_context_path(view, *view.list.open_folder_id)
                                           : FavoriteIdPath{});
    } else {
        // Passing the record's own value back is not redundant: the call also brings the list's
        // `navigation_path` in line, which copying the record did not do.
        set_favorites_active_folder(view, view.view_state.active_folder);
    }
    view.sidebar_expanded = FavoriteIdPathHashSet(view.view_state.sidebar_expanded.begin(),
                                                  view.view_state.sidebar_expanded.end());
    // Set after the record, layout and folder are in place, because it permits capturing; any
    // earlier, and the view's initial state could be recorded over the loaded one. The context is
    // restored next, before the reload rebuilds the rows.
    view.state_loaded = true;
    restore_folder_context(view);
    reload_favorites_view(view, kFavoritesReloadDelay, window, cx);
    cx.notify();
}

namespace {

// Waits 100 ms, saves in the background and shows a failure as the view's notice.
uikit::Task<void> run_favorites_view_state_save(uikit::WeakEntity<View> weak,
                                                std::shared_ptr<FavoritesViewStateStore> store,
                                                uikit::AsyncApp cx) {
    // The store is read after the wait, so changes published in the meantime go into the same
    // write.
    co_await cx.app().foreground().timer(kSaveDelay);
    // The job is a named local: a capturing temporary inside the await is destroyed twice by
    // this compiler when the frame is dropped at that suspension.
    auto job = [store]() { return save_favorites_view_state(*store); };
    Expected<bool, std::string> outcome = co_await cx.app().background().spawn(std::move(job));
    // Success needs no message, whether or not a write was needed. After a failure the store is
    // still unsaved, and the next queued save tries again.
    if (outcome)
        co_return;
    (void)weak.update(cx.app(), [&](View& v, Context<View>& vcx) {
        v.notice = outcome.error();
        vcx.notify();
    });
}

// Reads the file in the background and installs the result in the view.
uikit::Task<void> run_favorites_view_state_load(uikit::WeakEntity<View> weak,
                                                std::shared_ptr<const std::filesystem::path> folder,
                                                uikit::AnyWindowHandle window, uikit::AsyncApp cx) {
    // The job holds its own reference to the folder path and does not touch the view, which
    // belongs to the UI thread.
    auto job = [folder]() { return load_favorites_view_state(*folder); };
    ViewStateLoad loaded = co_await cx.app().background().spawn(std::move(job));
    (void)window.update(cx.app(), [&](Window& w, App& app) {
        (void)weak.update(app, [&](View& v, Context<View>& vcx) {
            apply_loaded_favorites_view_state(v, std::move(loaded), w, vcx);
        });
    });
}

}  // namespace

// The view must already have a store, as the pointer is used unchecked. Publishing comes first, so
// that the `unsaved` test sees the latest change; when nothing differs, no task is started.
void queue_favorites_view_state_save(View& view, Context<View>& cx) {
    sync_favorites_view_state(view);
    std::shared_ptr<FavoritesViewStateStore> store = view.view_state_store;
    if (!store->path || !store->unsaved())
        return;
    view.view_state_save_task =
        cx.spawn([store](uikit::WeakEntity<View> weak, uikit::AsyncApp& app) mutable {
            return run_favorites_view_state_save(std::move(weak), std::move(store), app);
        });
}

void start_favorites_view_state(View& view, Window& window, Context<View>& cx) {
    // Copied on the UI thread, so that the background job does not read the view's field.
    auto folder = std::make_shared<const std::filesystem::path>(view.config_folder);
    view.view_state_load_task =
        cx.spawn([folder, handle = window.handle()](uikit::WeakEntity<View> weak,
                                                    uikit::AsyncApp& app) mutable {
            return run_favorites_view_state_load(std::move(weak), std::move(folder), handle, app);
        });
}

// Publishes the last changes but writes nothing itself. The caller can pass the store to
// save_favorites_view_state, which waits for a save in progress and then writes what is still
// missing.
std::shared_ptr<FavoritesViewStateStore> favorites_view_state_for_exit(View& view) {
    sync_favorites_view_state(view);
    return view.view_state_store;
}

}  // namespace qm
