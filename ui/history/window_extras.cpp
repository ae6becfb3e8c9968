/*
 * Does the history window's slower side work: loading process-filter presets, the background
 * picture and process icons, opening the two editors, and applying changed display settings. The
 * loads share one path: a job object that owns its inputs runs on the background executor, a
 * coroutine awaits it, and the result is applied to the view on the window through a weak entity.
 * Since the view can change during the wait, results are checked against state in view.extras,
 * such as the overlay generation or the icon size, before they are used. Preset reads and saves go
 * through one write queue per App. The icon lookup at the end touches only the file system and
 * environment, never the view, so it can run in the background.
 */
#include "ui/history/window_extras.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/config/service/clip_config_service.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/config/ui_language/unavailable.h"
#include "core/util/atomic_file.h"
#include "core/util/image/fitted_image.h"
#include "core/util/image/rgba_image.h"
#include "core/util/operation_error.h"
#include "ui/content/icon_rasterizer.h"
#include "ui/history/clip_config_writes.h"
#include "ui/history/clipboard_preview.h"
#include "ui/history/history_keyboard.h"
#include "ui/history/history_list_view.h"
#include "ui/lists/list_appearance.h"
#include "ui/native/focus_handoff.h"
#include "ui/widgets/overlay_scrollbar.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// --- The App's preset write queue ---

struct PresetWriteQueueGlobal {
    // Made together with the global and shared by pointer, so a background job or an editor's
    // writer keeps the queue alive on its own.
    std::shared_ptr<ProcessPresetWriteQueue> queue = std::make_shared<ProcessPresetWriteQueue>();
};

// The App's record of preset saves, registered with the quit gate for as long as it lives.
struct PresetWriteRegistryGlobal {
    std::shared_ptr<ProcessPresetWriteRegistry> registry;
    QuitWriterRegistration registration;
};

// --- Process-filter presets ---

// The clipboard window's session as the host records it: a re-bound window (another handle or
// a new show session) is not the one the overlay was asked for.
using HistoryWindowSession = HostWindowSession;

// The background job of a preset load, made outside the coroutine that awaits it.
struct PresetLoadJob {
    std::shared_ptr<ProcessPresetWriteQueue> queue;
    ProcessPresetReader reader;

    // Runs on the background executor and reads nothing of the view: the queue and the reader are
    // all it needs, and it owns both.
    Expected<ProcessPresetSnapshot, std::string> operator()() const {
        return read_process_presets_body(*queue, reader);
    }
};

// Whether the process-filter overlay may still open once the presets arrived.
bool overlay_may_open(const ClipboardPreview& view, const HistoryWindowSession& asked_for) {
    // The test of view.live must stay ahead of the calls below, which go through it. The load may
    // have taken a while, so the user can have moved to the favorites page, started to quit, or
    // collapsed the window since asking.
    if (view.favorites_mode || view.quit.quitting || !view.live)
        return false;
    if (view.live->operations->window_session() != asked_for)
        return false;
    return !view.live->operations->window_collapsed();
}

// The preset writer of one opened editor: saves under the App's write queue against the
// revision the window read last (its own baseline, moved on by each save it makes).
ProcessPresetListWriter editor_preset_writer(std::shared_ptr<ProcessPresetWriteQueue> queue,
                                             std::string revision, SaveProcessFilterPresets save) {
    // Held by pointer because a lambda's captures are const when it is called, while a save has to
    // move the revision on. Copies of the writer share this one baseline, so a second save is
    // compared with the revision the first one left, whichever copy makes it.
    auto baseline = std::make_shared<ProcessPresetBaseline>();
    baseline->revision = std::move(revision);
    return [queue = std::move(queue), baseline = std::move(baseline),
            save = std::move(save)](const std::vector<ProcessPreset>& presets) {
        return save_process_presets(*queue, *baseline, save, presets);
    };
}

void apply_process_filter_outcome(ClipboardPreview& view, const ProcessFilterEditorOutcome& outcome,
                                  uikit::Window& window, uikit::Context<ClipboardPreview>& cx) {
    using Kind = ProcessFilterEditorOutcome::Kind;
    // Saved leaves the editor open: this branch returns before close_modal. The preset list and
    // the enabled id are set in one update and before the reload, so the reload sees the new
    // filter and never an id from one list paired with another.
    if (outcome.kind == Kind::Saved) {
        // The saved list is the stored one: the bar shows it at once, with the preset the
        // editor enabled as the list's process filter.
        if (view.list) {
            view.list->update(cx.app(),
                              [&](HistoryListView& list, uikit::Context<HistoryListView>& lcx) {
                                  list.config.process_presets = outcome.presets;
                                  list.active_process_preset_id = outcome.enabled_id;
                                  lcx.notify();
                              });
        }
        reload_history_list(view, window, cx, ReloadTiming::AtOnceWhenQuiet);
        cx.notify();
        return;
    }
    // Finished: the add is complete and the editor goes; Dismissed: it went already.
    if (close_modal(view, cx))
        focus_history_list(view, window, cx);  // the list takes the keys back
}

// The open process filter editor's catalogue shows the icons the list loaded: each one is
// handed over once per editor, when the editor opens and when an icon arrives while it is open.
void hand_icons_to_process_filter_editor(ClipboardPreview& view, uikit::App& app) {
    if (!view.list)
        return;
    // Entries without a picture are passed over and not recorded, so a name whose picture arrives
    // later is still handed over. A recorded name is not sent again to the same editor, even if
    // its icon was dropped from the cache and loaded once more.
    for (const auto& [name, entry] : view.list->read(app).process_icons) {
        if (!entry.image || view.extras.editor_icon_names.contains(name))
            continue;
        view.extras.editor_icon_names.insert(name);
        view.process_filter_editor->set_process_filter_icon(name, entry.image, entry.recolor, app);
    }
}

// Opens the process filter editor over the list with the window's presets; a refusal ends the
// overlay with its text on the window's error line.
void open_process_filter_overlay(ClipboardPreview& view, uikit::Window& window,
                                 uikit::Context<ClipboardPreview>& cx) {
    // A new editor knows no icons yet. Without this clear, names given to the previous editor
    // would be skipped and their icons would not show in this one.
    view.extras.editor_icon_names.clear();
    ProcessFilterEditorRequest request = view.live->operations->process_filter_editor_request();
    if (view.list) {
        // The list's own presets and active id replace what the host's request carried. The one
        // caller runs apply_preset_snapshot just before, so these are the presets read a moment
        // ago, and preset_revision below belongs to the same read.
        const HistoryListView& list = view.list->read(cx.app());
        request.presets = list.config.process_presets;
        request.enabled_id = list.active_process_preset_id;
    }
    request.writer = editor_preset_writer(
        process_preset_write_queue(cx.app()), view.extras.preset_revision,
        view.extras.preset_saver
            ? view.extras.preset_saver
            : SaveProcessFilterPresets(
                  [host = view.live->operations](const Json& r) -> Expected<Json, std::string> {
                      return host->save_process_filter_presets(r);
                  }));
    request.tokens = view.tokens;
    request.dark = view.dark;
    // The event can come long after this call, so it holds a weak view and a window handle instead
    // of references. If either is gone, the outcome is ignored.
    request.on_event = [self = cx.weak_entity(), handle = window.handle()](
                           const ProcessFilterEditorOutcome& outcome, uikit::App& app) {
        (void)update_view_on_window(
            self, handle, app,
            [&](ClipboardPreview& v, uikit::Window& w, uikit::Context<ClipboardPreview>& vcx) {
                apply_process_filter_outcome(v, outcome, w, vcx);
            });
    };
    auto opened = view.process_filter_editor->open_process_filter_editor(request, window, cx.app());
    if (!opened) {
        view.modal_open = false;
        view.error_message = std::move(opened.error());
        return;
    }
    view.modal_open = true;
    // An opened editor may still bring a message. Hence the two steps: the outer value says
    // whether it opened, the inner one holds the optional text for the error line.
    if (*opened)
        view.error_message = std::move(**opened);
    // Gives the new editor the icons loaded so far; those that arrive later reach it through
    // store_process_icon while modal_open is set.
    hand_icons_to_process_filter_editor(view, cx.app());
}

void apply_preset_snapshot(ClipboardPreview& view, ProcessPresetSnapshot snapshot,
                           uikit::Window& window, uikit::Context<ClipboardPreview>& cx) {
    // Runs when a read succeeded; a failed read leaves the earlier presets, revision and flags
    // untouched.
    view.extras.presets_loaded = true;
    view.extras.presets_initialized = snapshot.initialized;
    view.extras.preset_revision = snapshot.revision;
    if (view.list) {
        view.list->update(cx.app(), [&](HistoryListView& list, uikit::Context<HistoryListView>&) {
            list.config.process_presets = std::move(snapshot.presets);
            const auto& presets = list.config.process_presets;
            // A preset can have been removed since the last read. With "b" active and only "a" and
            // "c" in the new list, none_of is true and the active id is cleared. This comes before
            // the reload below, so the list is not filtered by a preset that no longer exists.
            if (list.active_process_preset_id &&
                std::none_of(presets.begin(), presets.end(), [&](const ProcessPreset& preset) {
                    return preset.id == *list.active_process_preset_id;
                })) {
                list.active_process_preset_id.reset();
            }
        });
    }
    reload_history_list(view, window, cx);
}

// The parameters are taken by value because they must live in the coroutine's frame across the
// wait; references to the caller's objects could dangle once it resumes. After the wait the view
// is touched only inside update_view_on_window.
uikit::Task<void> process_presets_task(uikit::WeakEntity<ClipboardPreview> view,
                                       uikit::AnyWindowHandle window, std::uint64_t generation,
                                       HistoryWindowSession session, PresetLoadJob job,
                                       uikit::AsyncApp cx) {
    auto load = cx.app().background().spawn(std::move(job));
    Expected<ProcessPresetSnapshot, std::string> result = co_await load;
    update_view_on_window(
        view, window, cx.app(),
        [&](ClipboardPreview& v, uikit::Window& w, uikit::Context<ClipboardPreview>& vcx) {
            if (v.extras.overlay_generation != generation)
                return;  // the overlay was closed meanwhile, or a later refresh owns it
            // Read before the flag is cleared, and read now rather than at the start:
            // set_spa_overlay_open can set modal_pending while the load runs. A refresh begun
            // without an overlay then still ends by opening one.
            const bool open_request = v.modal_pending;
            v.extras.overlay_refresh_pending = false;
            v.modal_pending = false;
            if (!result) {
                v.error_message = std::move(result.error());
            } else {
                apply_preset_snapshot(v, std::move(*result), w, vcx);
                if (open_request && overlay_may_open(v, session))
                    open_process_filter_overlay(v, w, vcx);
            }
            // Called after both outcomes, because modal_pending was cleared above and the overlay
            // may have opened or failed. The focus hand-off that follows checks for itself whether
            // an overlay is open.
            sync_host_overlay_state(v);
            vcx.notify();
            schedule_overlay_focus_handoff(generation, w, vcx);
        });
}

ProcessPresetReader host_preset_reader(std::shared_ptr<const HistoryWindowOperations> host) {
    return [host = std::move(host)] { return host->process_filter_presets(); };
}

// --- Window background picture ---

// The background job of a picture load, made outside the coroutine that awaits it.
struct BackgroundLoadJob {
    BackgroundImageLoader loader;
    BackgroundLoadRequest request;

    BackgroundLoadResult operator()() const { return loader(request); }
};

uikit::Task<void> window_background_task(uikit::WeakEntity<ClipboardPreview> view,
                                         uikit::AnyWindowHandle window, BackgroundLoadJob job,
                                         uikit::AsyncApp cx) {
    auto load = cx.app().background().spawn(std::move(job));
    BackgroundLoadResult result = co_await load;
    update_view_on_window(
        view, window, cx.app(),
        [&](ClipboardPreview& v, uikit::Window& w, uikit::Context<ClipboardPreview>& vcx) {
            // This task is finishing (it runs on to its end): the next request starts its own.
            v.extras.background_load_task = uikit::Task<void>();
            // The theme is checked again only when the result changed the picture state, since the
            // theme depends on the picture as well as on the settings.
            if (apply_window_background_result(v.extras.window_background, std::move(result),
                                               v.ui_preferences)) {
                check_theme_mode_change(v, w, vcx);
                vcx.notify();
            }
            // While this load ran, start_window_background_load turned newer requests away because
            // the task was still valid. This call picks up one left pending, and returns at once
            // when there is none.
            start_window_background_load(v, w, vcx);
        });
}

// --- Display settings ---

// Whether a written object holds list-appearance keys alone (the list settings' patches).
bool list_appearance_fields_only(const Json& fields) {
    // An empty object counts as false: with no keys to judge by, the caller takes the full path
    // and resets the list. A patch of "clipListLayoutDensity" alone gives true; together with a
    // key not named below it gives false.
    if (!fields.is_object() || fields.empty())
        return false;
    return std::ranges::all_of(fields.items(), [](const auto& item) {
        const std::string& key = item.key();
        return key == "clipListAppearanceSlot" || key == "clipListLayoutDensity" ||
               key == "clipListCustomAppearance";
    });
}

// --- Process icons ---

// The background job of one icon load, made outside the coroutine that awaits it.
struct IconLoadJob {
    ProcessIconSource source;
    std::string name;
    std::uint32_t size = 0;

    ProcessIconResult operator()() const { return measure_process_icon_body(source, name, size); }
};

void store_process_icon(ClipboardPreview& view, const std::string& name, ProcessIconResult result,
                        uikit::App& app) {
    WindowExtrasState& extras = view.extras;
    ProcessIconEntry entry;
    // Bytes that do not make an image end up like no bytes at all: the entry has no image and is
    // marked missing.
    if (result.png) {
        if (auto image = uikit::Image::from_bytes(std::move(*result.png)))
            entry.image = std::make_shared<const uikit::Image>(std::move(*image));
    }
    entry.missing = !entry.image;
    entry.recolor = entry.image && result.tone == ProcessIconTone::Dark;
    view.list->update(app, [&](HistoryListView& list, uikit::Context<HistoryListView>& lcx) {
        // A missing icon is stored too. load_process_icons_step skips names it finds in this map,
        // so a process without an icon is not looked up again at each step, but only after its
        // entry was evicted or the icon size changed.
        list.process_icons[name] = std::move(entry);
        extras.icon_order.push_back(name);
        // Bounded by insertion order; a name stored twice leaves with its first queue entry.
        while (extras.icon_order.size() > kIconCacheLimit) {
            const auto found = list.process_icons.find(extras.icon_order.front());
            if (found != list.process_icons.end())
                list.process_icons.erase(found);
            extras.icon_order.pop_front();
        }
        lcx.notify();
    });
    // The new icon is already in the list's map here, which is where the hand-over reads it from.
    if (view.modal_open)
        hand_icons_to_process_filter_editor(view, app);
}

uikit::Task<void> process_icon_task(uikit::WeakEntity<ClipboardPreview> view,
                                    uikit::AnyWindowHandle window, IconLoadJob job,
                                    uikit::AsyncApp cx) {
    // Copied before the job is moved into the background spawn; after that, job.name can no longer
    // be relied on.
    const std::string name = job.name;
    const std::uint32_t size = job.size;
    auto load = cx.app().background().spawn(std::move(job));
    ProcessIconResult result = co_await load;
    update_view_on_window(
        view, window, cx.app(),
        [&](ClipboardPreview& v, uikit::Window&, uikit::Context<ClipboardPreview>& vcx) {
            // The name leaves the in-flight set before the size is tested, so an outdated result
            // also frees its slot. Example: a 16 px load ends after the window moved to scale 2
            // and icon_size_px is 32. The picture is dropped, and the next step may ask for the
            // name at 32.
            const auto in_flight = v.extras.icon_loads_in_flight.find(name);
            if (in_flight != v.extras.icon_loads_in_flight.end())
                v.extras.icon_loads_in_flight.erase(in_flight);
            if (v.extras.icon_size_px != size || !v.list)
                return;  // asked at another scale: the name may be asked again at this one
            store_process_icon(v, name, std::move(result), vcx.app());
            vcx.notify();
        });
}

// The source processes of the rows in view, in list order: a row counts when its laid-out
// bounds meet the viewport, or, not measured yet, when it is among the first rows.
std::vector<std::string> visible_row_processes(const HistoryListView& list) {
    std::vector<std::string> names;
    const auto rows = list.rows();
    const uikit::ListState& state = list.list.list_state;
    const auto viewport = state.viewport_bounds();
    // Before the first layout the visible range may be empty, so at least the first
    // kUnmeasuredIconRows rows are looked at; min keeps the end within the list when it has fewer
    // rows.
    const std::size_t last =
        std::min(rows.size(), std::max(kUnmeasuredIconRows, state.visible_range().end));
    std::size_t counted = 0;
    for (std::size_t ix = 0; ix < last && counted < kIconRowsPerStep; ++ix) {
        const auto bounds = state.laid_out_item_bounds(ix);
        const bool in_view = bounds && viewport && bounds->intersects(*viewport);
        // A row with a known height that lies outside the viewport is not early: once measured,
        // only its bounds decide.
        const bool early = !state.item_height(ix) && ix < kUnmeasuredIconRows;
        if (!in_view && !early)
            continue;
        // Counts rows, not distinct names. Repeated and empty names are returned as well;
        // load_process_icons_step sorts them out.
        ++counted;
        names.push_back(rows[ix].item.source_process_name);
    }
    return names;
}

// --- Desktop icon lookup ---

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    // Changes A to Z alone, whatever the locale, so the bytes of UTF-8 letters beyond ASCII pass
    // through unchanged and compare exactly. The unsigned parameter keeps those bytes from turning
    // negative.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return lower;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    return ascii_lower(a) == ascii_lower(b);
}

// The process name without the ".exe" its key form carries.
std::string process_base_name(std::string_view process) {
    std::string_view base = process;
    while (!base.empty() && (base.front() == ' ' || base.front() == '\t'))
        base.remove_prefix(1);
    while (!base.empty() && (base.back() == ' ' || base.back() == '\t'))
        base.remove_suffix(1);
    // The ending is matched in either case and a name must remain in front of it: " Foo.EXE "
    // becomes "Foo", while ".exe" alone has just 4 bytes and stays as it is.
    if (base.size() > 4 && ascii_iequal(base.substr(base.size() - 4), ".exe"))
        base.remove_suffix(4);
    return std::string(base);
}

// A name that can stand for a file name: no path separators, no parent references.
bool safe_file_name(std::string_view name) {
    // The literal is given with its length of 2 so that the NUL byte belongs to the searched set;
    // as a plain C string it would end after the slash. The name is later joined into paths, where
    // a slash would lead out of the intended folder.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The folders searched for entries and icons, in order of precedence: the user's data folder, then
// the system ones. An environment variable that is set but empty counts as unset.
std::vector<fs::path> xdg_data_dirs() {
    std::vector<fs::path> dirs;
    if (const char* home_data = std::getenv("XDG_DATA_HOME"); home_data && *home_data) {
        dirs.emplace_back(home_data);
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        dirs.emplace_back(fs::path(home) / ".local/share");
    }
    const char* data = std::getenv("XDG_DATA_DIRS");
    std::string_view list = (data && *data) ? data : "/usr/local/share:/usr/share";
    // Splits at colons and drops empty parts: "/a::/b" gives "/a" and "/b". After a trailing colon
    // the rest is empty, which ends the loop.
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::string_view entry = list.substr(0, colon);
        if (!entry.empty())
            dirs.emplace_back(std::string(entry));
        if (colon == std::string_view::npos)
            break;
        list.remove_prefix(colon + 1);
    }
    return dirs;
}

// In bytes: 4u << 20 is 4,194,304 and 256u << 10 is 262,144. The scan limit below counts directory
// entries.
constexpr std::uintmax_t kIconFileLimit = 4u << 20;
constexpr std::uintmax_t kDesktopEntryLimit = 256u << 10;
constexpr std::size_t kDesktopEntriesScanned = 4096;

std::optional<std::string> read_small_file(const fs::path& path, std::uintmax_t limit) {
    std::error_code error;
    // Regular files only: a folder cannot be read as one, and reading a pipe could block the
    // background job.
    if (!fs::is_regular_file(path, error))
        return std::nullopt;
    const auto size = fs::file_size(path, error);
    if (error || size > limit)
        return std::nullopt;
    auto bytes = read_file_if_exists(path);
    // The size is tested again on the bytes really read, because the file may have grown since
    // file_size was asked.
    if (!bytes || !*bytes || (*bytes)->size() > limit)
        return std::nullopt;
    return std::move(**bytes);
}

// The keys of a desktop entry's main group that the lookup reads.
struct DesktopEntryKeys {
    std::string icon;
    std::string exec_name;  // the command's file name
    std::string wm_class;
};

// Reads line by line and keeps the last value of a repeated key. Keys must match exactly, so a
// translated "Icon[de]" is not taken for "Icon", and a line starting with "#" yields a key that
// matches nothing.
DesktopEntryKeys read_desktop_entry(std::string_view text) {
    DesktopEntryKeys keys;
    bool main_group = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.starts_with('[')) {
            // Other groups, such as the extra actions of an entry, can have their own Icon and
            // Exec lines. Turning the flag off at each other header keeps them from replacing the
            // main group's values.
            main_group = line == "[Desktop Entry]";
            continue;
        }
        if (!main_group)
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ')
            key.remove_suffix(1);
        std::string_view value = line.substr(equals + 1);
        while (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        if (key == "Icon") {
            keys.icon = std::string(value);
        } else if (key == "StartupWMClass") {
            keys.wm_class = std::string(value);
        } else if (key == "Exec") {
            // Takes the command up to the first space, strips a pair of quotes and keeps what
            // follows the last slash: "/usr/bin/foo" in quotes followed by %U gives foo. The
            // result is a bare name that can be compared with the process.
            std::string_view command = value.substr(0, value.find(' '));
            if (command.size() >= 2 && command.front() == '"' && command.back() == '"')
                command = command.substr(1, command.size() - 2);
            const std::size_t slash = command.rfind('/');
            keys.exec_name =
                std::string(slash == std::string_view::npos ? command : command.substr(slash + 1));
        }
    }
    return keys;
}

// The icon the desktop entries give a process: an entry named after it first, then one whose
// command or window class is the process.
std::optional<std::string> desktop_entry_icon(const std::vector<fs::path>& dirs,
                                              std::string_view base) {
    for (const fs::path& dir : dirs) {
        // Tries the name as given and then in lower case, since file names are usually
        // case-sensitive here. An entry found without an Icon line does not end the search. The
        // name goes into a path, so the caller must have passed it through safe_file_name.
        for (const std::string& name : {std::string(base), ascii_lower(base)}) {
            if (auto text = read_small_file(dir / "applications" / (name + ".desktop"),
                                            kDesktopEntryLimit)) {
                DesktopEntryKeys keys = read_desktop_entry(*text);
                if (!keys.icon.empty())
                    return keys.icon;
            }
        }
    }
    // One count for all folders, and it includes files that are not desktop entries, so the whole
    // scan stays bounded however many folders there are. A folder that is absent or fails midway
    // ends its own loop, and the next one is tried.
    std::size_t scanned = 0;
    for (const fs::path& dir : dirs) {
        std::error_code error;
        for (fs::directory_iterator it(dir / "applications", error), end; !error && it != end;
             it.increment(error)) {
            if (++scanned > kDesktopEntriesScanned)
                return std::nullopt;
            if (it->path().extension() != ".desktop")
                continue;
            const auto text = read_small_file(it->path(), kDesktopEntryLimit);
            if (!text)
                continue;
            DesktopEntryKeys keys = read_desktop_entry(*text);
            if (!keys.icon.empty() &&
                (ascii_iequal(keys.exec_name, base) || ascii_iequal(keys.wm_class, base))) {
                return keys.icon;
            }
        }
    }
    return std::nullopt;
}

// The theme's sizes, nearest to the wanted one first (larger before smaller on a tie).
std::vector<std::uint32_t> icon_sizes_by_closeness(std::uint32_t wanted) {
    std::vector<std::uint32_t> sizes{16, 22, 24, 32, 48, 64, 96, 128, 256, 512};
    std::stable_sort(sizes.begin(), sizes.end(), [wanted](std::uint32_t a, std::uint32_t b) {
        // Subtracts the smaller from the larger, as an unsigned difference below zero would wrap
        // to a huge distance. Wanted 20: 22 is 2 away, 24 and 16 are both 4 away and the larger
        // goes first, so the order begins 22, 24, 16, 32.
        const auto da = a > wanted ? a - wanted : wanted - a;
        const auto db = b > wanted ? b - wanted : wanted - b;
        return da != db ? da < db : a > b;
    });
    return sizes;
}

std::optional<fs::path> find_icon_file(const std::vector<fs::path>& dirs, std::string_view icon,
                                       std::uint32_t size) {
    // An absolute path is used exactly as written, or not at all: no theme folder is searched for
    // it. Other values are joined into paths below and must pass safe_file_name first.
    if (icon.starts_with('/')) {
        std::error_code error;
        if (fs::is_regular_file(fs::path(icon), error))
            return fs::path(icon);
        return std::nullopt;
    }
    if (!safe_file_name(icon))
        return std::nullopt;
    const std::string name(icon);
    const auto sizes = icon_sizes_by_closeness(size);
    // Folder precedence outranks size: each folder is searched through all its sizes and its
    // scalable picture before the next. A 512 px icon in the user's folder therefore wins over an
    // exact match in a system folder. The pixmaps folders come after all theme folders.
    for (const fs::path& dir : dirs) {
        const fs::path theme = dir / "icons" / "hicolor";
        for (const std::uint32_t side : sizes) {
            const std::string folder = std::to_string(side) + "x" + std::to_string(side);
            const fs::path png = theme / folder / "apps" / (name + ".png");
            std::error_code error;
            if (fs::is_regular_file(png, error))
                return png;
        }
        const fs::path svg = theme / "scalable" / "apps" / (name + ".svg");
        std::error_code error;
        if (fs::is_regular_file(svg, error))
            return svg;
    }
    for (const fs::path& dir : dirs) {
        for (const char* extension : {".png", ".svg", ".xpm"}) {
            const fs::path pixmap = dir / "pixmaps" / (name + extension);
            std::error_code error;
            if (fs::is_regular_file(pixmap, error))
                return pixmap;
        }
    }
    return std::nullopt;
}

// The picture of an icon file as PNG of `size` pixels on its longer side; SVG passes the
// bounded rasteriser first.
std::optional<std::vector<std::uint8_t>> fitted_icon_png(const fs::path& file, std::uint32_t size) {
    auto bytes = read_small_file(file, kIconFileLimit);
    if (!bytes || bytes->empty())
        return std::nullopt;
    std::string raster = std::move(*bytes);
    // Decided by the file's extension, not its content. The rasterised result replaces the SVG
    // bytes in the same buffer, so both kinds take the same decoding and fitting steps below.
    if (file.extension() == ".svg") {
        auto icon = rasterize_svg_icon(std::vector<std::uint8_t>(raster.begin(), raster.end()));
        if (!icon)
            return std::nullopt;
        const auto png = (*icon)->bytes();
        raster.assign(png.begin(), png.end());
    }
    // Bounds what an icon may cost to decode: 4096 x 4096 pixels at 4 bytes each are 67,108,864
    // bytes, exactly 64u << 20.
    constexpr ImageDecodeLimits kLimits{.max_side = 4096, .max_allocation_bytes = 64u << 20};
    auto fitted = png_fitted_to_square(raster, kLimits, size);
    if (!fitted)
        return std::nullopt;
    return std::vector<std::uint8_t>(fitted->png.begin(), fitted->png.end());
}

}  // namespace

// --- Presets ---

std::shared_ptr<ProcessPresetWriteQueue> process_preset_write_queue(uikit::App& app) {
    // Made on first use and then kept in the App, so each caller gets the same queue. That
    // identity matters: reads and saves hold each other off only when they lock the same mutex.
    if (!app.has_global<PresetWriteQueueGlobal>())
        app.set_global(PresetWriteQueueGlobal{});
    return app.global<PresetWriteQueueGlobal>().queue;
}

std::shared_ptr<ProcessPresetWriteRegistry> process_preset_write_registry(uikit::App& app) {
    // The quit writer is registered once, on the first call, and the registration is stored next
    // to the registry. Later calls return the stored registry without registering again.
    if (!app.has_global<PresetWriteRegistryGlobal>()) {
        auto registry = shared_process_preset_write_registry(app);
        QuitWriterRegistration registration = register_quit_writer(
            app, QuitWriterKind::ProcessPresets, process_preset_quit_writer(registry));
        app.set_global(PresetWriteRegistryGlobal{registry, std::move(registration)});
    }
    return app.global<PresetWriteRegistryGlobal>().registry;
}

Expected<ProcessPresetSnapshot, std::string> read_process_presets_body(
    ProcessPresetWriteQueue& queue, const ProcessPresetReader& reader) {
    // The guard is held until the reply has been read and parsed, so a save under the same queue
    // cannot fall between them and the revision matches the presets. The call can wait for a
    // running save, which is why it is made from a background job. A reader's error is returned as
    // it is.
    auto guard = queue.mutex.lock();
    if (!guard)
        return std::unexpected(std::string("Process preset write queue is unavailable."));
    QM_ASSIGN_OR_RETURN(const Json reply, reader());
    return parse_process_preset_snapshot(reply);
}

// Starts a preset refresh; the overlay itself opens at the end of it, in process_presets_task.
// With `open` false and no refresh running, the presets are read anew and no overlay follows. Does
// nothing in design preview, which has no host to ask.
void set_spa_overlay_open(ClipboardPreview& view, bool open, uikit::Window& window,
                          uikit::Context<ClipboardPreview>& cx) {
    if (view.preview_mode())
        return;
    WindowExtrasState& extras = view.extras;
    if (extras.overlay_refresh_pending) {
        // The running refresh opens the overlay when it ends.
        if (open) {
            view.modal_pending = true;
            sync_host_overlay_state(view);
            cx.notify();
        }
        return;
    }
    view.tick.presets_reload_pending = false;  // this refresh reads the presets anew
    view.modal_pending = open;
    extras.overlay_refresh_pending = true;
    // The task keeps this number and compares it when it ends. If a later refresh has raised it
    // from 4 to 5 by then, the result of 4 is dropped whole, errors included.
    const std::uint64_t generation = ++extras.overlay_generation;
    sync_host_overlay_state(view);
    // A reader set in extras takes the place of the host's. The job owns whichever is used, so it
    // does not depend on the view while it runs.
    PresetLoadJob job{
        process_preset_write_queue(cx.app()),
        extras.preset_reader ? extras.preset_reader : host_preset_reader(view.live->operations)};
    // Recorded at the time of asking: overlay_may_open compares it with the session at the end, so
    // a window bound anew in between does not get an overlay it never asked for.
    const HistoryWindowSession session = view.live->operations->window_session();
    extras.presets_task =
        cx.spawn([window = window.handle(), generation, session, job = std::move(job)](
                     uikit::WeakEntity<ClipboardPreview> self, uikit::AsyncApp& app) mutable {
            return process_presets_task(std::move(self), window, generation, session,
                                        std::move(job), app);
        });
    if (open)
        cx.notify();  // the overlay shows its loading card meanwhile
}

void schedule_overlay_focus_handoff(std::uint64_t generation, uikit::Window& window,
                                    uikit::Context<ClipboardPreview>& cx) {
    // Deferred until the current update is over, so the host is asked for the focus while no
    // update of this view is running. The overlay can have closed or been refreshed by then, hence
    // the new check of generation and modal_open.
    cx.app().defer(
        [view = cx.weak_entity(), handle = window.handle(), generation](uikit::App& app) {
            update_view_on_window(
                view, handle, app,
                [&](ClipboardPreview& v, uikit::Window& w, uikit::Context<ClipboardPreview>& vcx) {
                    if (v.extras.overlay_generation != generation || !v.modal_open)
                        return;  // a newer refresh took over, or the overlay is closed
                    // The process-filter editor is not built in this process, so no open overlay
                    // names a focus target of its own: only the host's hand-off runs.
                    if (v.preview_mode())
                        return;
                    if (auto handed = v.live->operations->request_focus(w); !handed) {
                        v.error_message = std::move(handed.error());
                        vcx.notify();
                    }
                });
        });
}

// --- The category-tab editor ---

void open_category_editor(ClipboardPreview& view, uikit::Window& window,
                          uikit::Context<ClipboardPreview>& cx) {
    // No editor is opened once the quit has begun: it would add a new view for the quit to deal
    // with.
    if (view.quit.quitting)
        return;
    if (view.preview_mode()) {
        with_history_list(
            view, window, cx.app(),
            [](HistoryListView& l, uikit::Window& lw, uikit::Context<HistoryListView>& lcx) {
                l.show_view_notice(
                    std::string(process_ui_text("设计预览不连接设置",
                                                "Settings are unavailable in design preview")),
                    lw, lcx);
            });
        return;
    }
    // At most one category editor at a time: an earlier one is closed and its quit view released
    // before the new one takes their places.
    drop_category_editor(view, cx.app());
    CategoryEditorRequest request = view.live->operations->category_editor_request();
    request.tokens = view.tokens;
    request.dark = view.dark;
    request.on_end = [self = cx.weak_entity(), handle = window.handle()](
                         CategoryEditorOutcome outcome, uikit::App& app) {
        (void)update_view_on_window(
            self, handle, app,
            [&](ClipboardPreview& v, uikit::Window& w, uikit::Context<ClipboardPreview>& vcx) {
                end_category_editor(v, outcome, w, vcx);
            });
    };
    auto opened = view.category_editor->open_category_tab_editor(request, window, cx.app());
    if (!opened) {
        view.error_message = std::move(opened.error());
    } else {
        view.category_editor_open = true;
        // Lets the quit flow reach the open editor. It is set and reset together with
        // category_editor_open, in end_category_editor and drop_category_editor too.
        view.quit.category_editor = std::move(opened->quit_view);
        if (opened->message)
            view.error_message = std::move(*opened->message);
    }
    // Needed after a refusal as well, since the drop above may have closed an editor the host
    // still counts as open.
    sync_host_overlay_state(view);
    cx.notify();
}

void end_category_editor(ClipboardPreview& view, CategoryEditorOutcome outcome,
                         uikit::Window& window, uikit::Context<ClipboardPreview>& cx) {
    // Flag and quit view are cleared before the sync, so that the host is told the state without
    // the editor. The editor reports its own end here, so nothing closes it from this side.
    view.category_editor_open = false;
    view.quit.category_editor.reset();
    sync_host_overlay_state(view);
    focus_history_list(view, window, cx);  // the list takes the keys back
    if (outcome == CategoryEditorOutcome::Saved) {
        // The tabs are renewed before the list is reloaded, so the reload works with the saved
        // tabs. Any other outcome changed nothing stored, and the focus alone returns to the list.
        refresh_category_tabs(view, window, cx);
        reload_history_list(view, window, cx, ReloadTiming::AtOnceWhenQuiet);
        with_history_list(
            view, window, cx.app(),
            [](HistoryListView& l, uikit::Window& lw, uikit::Context<HistoryListView>& lcx) {
                l.show_view_notice(
                    std::string(process_ui_text("分类标签已保存", "Category tabs saved")), lw, lcx);
            });
    }
    cx.notify();
}

void drop_category_editor(ClipboardPreview& view, uikit::App& app) {
    // Does nothing when no editor is known. Neither the host's overlay state nor the focus is
    // handled here; the caller has to do that, as open_category_editor does with its sync at the
    // end.
    if (!view.category_editor_open && !view.quit.category_editor)
        return;
    view.category_editor_open = false;
    view.quit.category_editor.reset();
    view.category_editor->close_category_editor(app);
}

void hide_history_window_view(ClipboardPreview& view, uikit::Window& window,
                           uikit::Context<ClipboardPreview>& cx) {
    // The scroll state is reset before the window goes, so a list that is shown again does not
    // keep the old position. A design preview has no host to hide it, so its window is removed
    // instead.
    if (view.list)
        reset_list_scroll_state(*view.list->read(cx.app()).scroll_cell);
    if (view.preview_mode()) {
        window.remove_window();
        return;
    }
    // The host's hide of the window: its answer is not looked at, since
    // the window has nothing to do when the host cannot hide it.
    view.live->operations->hide_window();
}

// --- Background picture ---

void sync_window_background(ClipboardPreview& view, const Json& settings, uikit::Window& window,
                            uikit::Context<ClipboardPreview>& cx) {
    // Remembered from before the sync, to notice a picture that the new settings take away. The
    // theme is then checked at once, because no load follows that would do it. A newly wanted
    // picture has its theme check when its load ends.
    const bool had_picture = view.extras.window_background.loaded != nullptr;
    (void)sync_window_background_image(view.extras.window_background, settings);
    if (had_picture && !view.extras.window_background.loaded) {
        check_theme_mode_change(view, window, cx);
        cx.notify();
    }
    start_window_background_load(view, window, cx);
}

void start_window_background_load(ClipboardPreview& view, uikit::Window& window,
                                  uikit::Context<ClipboardPreview>& cx) {
    WindowExtrasState& extras = view.extras;
    // One load at a time: with a task running, the request just stays pending, and
    // window_background_task calls here again when it ends. Of several quick changes, only the
    // request pending at that moment is loaded.
    if (extras.background_load_task.is_valid() || view.preview_mode() ||
        !extras.window_background.pending) {
        return;
    }
    BackgroundLoadJob job{extras.background_loader, *extras.window_background.pending};
    if (!job.loader) {
        // Holds the host by its shared pointer, so it outlives the background call even if the
        // view is closed meanwhile.
        job.loader = [host = view.live->operations](const BackgroundLoadRequest& request) {
            return host->load_window_background(request);
        };
    }
    extras.background_load_task =
        cx.spawn([window = window.handle(), job = std::move(job)](
                     uikit::WeakEntity<ClipboardPreview> self, uikit::AsyncApp& app) mutable {
            return window_background_task(std::move(self), window, std::move(job), app);
        });
}

// --- Display settings ---

Json merge_setting_overrides(const Json& config, const Json& overrides) {
    // Overrides win key by key and are not merged deeper: {"a":1,"b":{"x":1}} with {"b":{"y":2}}
    // gives {"a":1,"b":{"y":2}}. A config that is not an object counts as empty, and overrides
    // that are not one are ignored.
    Json merged = config.is_object() ? config : Json::object();
    if (overrides.is_object()) {
        for (const auto& [key, value] : overrides.items())
            merged[key] = value;
    }
    return merged;
}

void refresh_display_settings(ClipboardPreview& view, const Json& config, uikit::Window& window,
                              uikit::Context<ClipboardPreview>& cx) {
    if (view.preview_mode())
        return;
    // Settings written by the user but still pending are laid over the config just read. Without
    // them, a refresh that comes before the write is stored would briefly bring the old values
    // back.
    view.ui_preferences = merge_setting_overrides(
        config, pending_clip_config_overrides(cx.app(), view.live->list_source));
    // The picture first: the theme follows the effective settings (and their picture).
    sync_window_background(view, view.ui_preferences, window, cx);
    check_theme_mode_change(view, window, cx);
    with_history_list(
        view, window, cx.app(),
        [&](HistoryListView& list, uikit::Window& w, uikit::Context<HistoryListView>& lcx) {
            list.apply_user_settings(view.ui_preferences, w, lcx);
        });
    // This window embeds no favorites view whose display settings would follow; the Pinned tab
    // and the sort-after-paste flag are read with the category tabs.
    refresh_category_tabs(view, window, cx);
    cx.notify();
}

std::function<void(const Json& fields, uikit::App&)> clip_config_write_refresh(
    uikit::WeakEntity<ClipboardPreview> view, uikit::AnyWindowHandle window) {
    // The function can be called long after it was made, so it holds the view weakly and reads the
    // config afresh at each call; `fields` only decides whether the list must be reset.
    return [view = std::move(view), window](const Json& fields, uikit::App& app) {
        update_view_on_window(
            view, window, app,
            [&](ClipboardPreview& v, uikit::Window& w, uikit::Context<ClipboardPreview>& vcx) {
                if (v.preview_mode())
                    return;
                refresh_display_settings(v, v.live->operations->clip_config(), w, vcx);
                if (list_appearance_fields_only(fields))
                    return;  // the list re-measured in place when the patch was made
                with_history_list(v, w, vcx.app(),
                                  [](HistoryListView& list, uikit::Window&,
                                     uikit::Context<HistoryListView>& lcx) {
                                      // Other settings can change what the rows look like, so the
                                      // scroll state is reset and the list state starts again with
                                      // the current row count, which must match the rows it will
                                      // measure.
                                      if (list.scroll_cell)
                                          reset_list_scroll_state(*list.scroll_cell);
                                      list.list.list_state.reset(list.rows().size());
                                      lcx.notify();
                                  });
            });
    };
}

// --- Icons ---

std::uint32_t process_icon_size(double scale) {
    // A scale that is not finite, zero or negative falls back to the size at scale 1.
    if (!std::isfinite(scale) || scale <= 0)
        return 16;
    // Scale 1.25 gives 20 and 1.5 gives 24. A very small scale, such as 0.01, rounds to 0, for
    // which desktop_process_icon returns nothing. The cap is tested on the double, before the
    // cast, as a value too large for the integer could not be converted.
    const double size = std::round(16.0 * scale);  // halves away from zero
    return size >= 4096 ? 4096 : static_cast<std::uint32_t>(size);
}

bool is_dark_icon(std::span<const std::uint8_t> encoded) {
    const std::string_view bytes(reinterpret_cast<const char*>(encoded.data()), encoded.size());
    const auto image = rgba_from_image(bytes, 1024);
    // A picture that cannot be decoded counts as not dark, so it is drawn without recolouring.
    if (!image)
        return false;
    double weights = 0;
    double luma = 0;
    const std::string& pixels = image->pixels;
    // Four bytes a pixel, red, green, blue, alpha; the condition leaves out an incomplete pixel at
    // the end. Nearly transparent pixels are skipped, because their colour is hardly seen and
    // would distort the average.
    for (std::size_t at = 0; at + 3 < pixels.size(); at += 4) {
        const auto alpha = static_cast<unsigned char>(pixels[at + 3]);
        if (alpha <= 32)
            continue;
        const double w = alpha / 255.0;
        const double r = static_cast<unsigned char>(pixels[at]);
        const double g = static_cast<unsigned char>(pixels[at + 1]);
        const double b = static_cast<unsigned char>(pixels[at + 2]);
        weights += w;
        // Each pixel counts by its opacity, and the three factors add up to 1, so the average lies
        // between 0 and 1. An opaque grey of 80 gives about 0.314 and is dark; one of 90 gives
        // about 0.353 and is not.
        luma += w * (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255.0;
    }
    // An icon with no pixel opaque enough has no weight; testing that first avoids a division by
    // zero and gives false.
    return weights > 0 && luma / weights < 0.35;
}

ProcessIconResult measure_process_icon_body(const ProcessIconSource& source,
                                            std::string_view process, std::uint32_t size) {
    ProcessIconResult result;
    result.png = source(process, size);
    // Decoding the picture for its tone costs time, so it is done here in the background job, and
    // only when there is a picture.
    if (result.png)
        result.tone = is_dark_icon(*result.png) ? ProcessIconTone::Dark : ProcessIconTone::Light;
    return result;
}

void load_process_icons_step(ClipboardPreview& view, uikit::Window& window,
                             uikit::Context<ClipboardPreview>& cx) {
    if (view.preview_mode() || !view.list)
        return;
    WindowExtrasState& extras = view.extras;
    const std::uint32_t size = process_icon_size(window.scale_factor());
    // Icons are rendered for one pixel size, so a new scale makes the cached ones useless. Map and
    // insertion order must be emptied together, or old queue entries would evict new icons. Loads
    // still running are left alone; process_icon_task discards them by their size.
    if (size != extras.icon_size_px) {
        extras.icon_size_px = size;
        extras.icon_order.clear();
        view.list->update(cx.app(),
                          [](HistoryListView& list, uikit::Context<HistoryListView>& lcx) {
                              if (!list.process_icons.empty()) {
                                  list.process_icons.clear();
                                  lcx.notify();
                              }
                          });
    }
    if (extras.icon_loads_in_flight.size() >= kMaxIconLoadsInFlight)
        return;
    const HistoryListView& list = view.list->read(cx.app());
    // With the process hidden in the rows, no icon is loaded at all.
    if (!resolve_row_appearance(read_list_appearance(list.config.user_settings)).show_process)
        return;
    const std::vector<std::string> names = visible_row_processes(list);
    for (const std::string& name : names) {
        // Tested again for each name, because every pass can add a load. Names left over are taken
        // up by a later step, when slots are free.
        if (extras.icon_loads_in_flight.size() >= kMaxIconLoadsInFlight)
            break;
        // The insert stands last on purpose: a name that is empty or already cached must not enter
        // the in-flight set, as no task would take it out again. Two rows of the same process
        // start one load, since the second insert reports false.
        if (name.empty() || list.process_icons.contains(name) ||
            !extras.icon_loads_in_flight.insert(name).second) {
            continue;
        }
        IconLoadJob job{
            extras.icon_source ? extras.icon_source : ProcessIconSource(&desktop_process_icon),
            name, size};
        // Detached because nobody waits for it: the in-flight set tracks the load, and the weak
        // entity lets the result go when the view is gone.
        cx.spawn([window = window.handle(), job = std::move(job)](
                     uikit::WeakEntity<ClipboardPreview> self, uikit::AsyncApp& app) mutable {
              return process_icon_task(std::move(self), window, std::move(job), app);
          }).detach();
    }
}

std::optional<std::vector<std::uint8_t>> desktop_process_icon(std::string_view process,
                                                              std::uint32_t pixel_size) {
    const std::string base = process_base_name(process);
    // The check comes before any path is built, since the base name is joined into the paths of
    // desktop entries and icons.
    if (!safe_file_name(base) || pixel_size == 0)
        return std::nullopt;
    const std::vector<fs::path> dirs = xdg_data_dirs();
    std::vector<std::string> icons;
    if (auto icon = desktop_entry_icon(dirs, base))
        icons.push_back(std::move(*icon));
    // Candidates in order of trust in the match: for "Foo.exe" the icon named by a desktop entry,
    // then "Foo", then "foo". The lower-case form is added only when it differs, to save a second
    // identical search.
    icons.push_back(base);
    if (ascii_lower(base) != base)
        icons.push_back(ascii_lower(base));
    for (const std::string& icon : icons) {
        if (const auto file = find_icon_file(dirs, icon, pixel_size)) {
            // A file that cannot be read or decoded does not end the lookup; the next candidate
            // name is tried.
            if (auto png = fitted_icon_png(*file, pixel_size))
                return png;
        }
    }
    return std::nullopt;
}

}  // namespace qm
