// The data page of the management page view: the data location, clearing records with undo,
// the folder and log buttons. Its load fills the runtime status the software information shows.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "core/config/data_move.h"
#include "core/shell/open_paths/local_paths.h"
#include "core/util/text.h"
#include "ui/management/management_data_state.h"
#include "ui/management/management_page.h"
#include "ui/theme/theme_colors.h"
#include "uikit/text_element.h"

namespace qm {

using uikit::AsyncApp;
using uikit::Context;
using uikit::Div;
using uikit::px;
using uikit::Task;
using uikit::WeakEntity;
using widgets::SearchInput;

namespace {

using PageContext = Context<ManagementPage>;

// The pause between two redraws while a save runs, about five a second. It is also how long the
// redraw loop can go on after the save has ended.
constexpr std::chrono::milliseconds kMoveProgressTick{200};

// ----- Report readers (a missing key or a value of another type reads as empty or false)

std::string report_text(const Json& report, const char* key) {
    if (!report.is_object())
        return {};
    const auto found = report.find(key);
    return found != report.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool report_flag(const Json& report, const char* key) {
    if (!report.is_object())
        return false;
    const auto found = report.find(key);
    return found != report.end() && found->is_boolean() && found->get<bool>();
}

// Hands out a reference, so both callers copy the trimmed text into a string of their own before
// anything changes the input. The static empty string gives the reference something to bind to
// while no input exists.
const std::string& input_text(const ManagementPage& page, const uikit::App& app) {
    static const std::string empty;
    return page.data.path_input ? page.data.path_input->read(app).text() : empty;
}

// Does nothing until ensure_path_input has run. It leaves path_edit_generation alone: a load or a
// save that writes the field is not counted as an edit here, while the folder pick raises the
// number itself.
void set_path_text(ManagementPage& page, const std::string& text, PageContext& cx) {
    if (!page.data.path_input)
        return;
    page.data.path_input->update(cx.app(), [&](SearchInput& input, Context<SearchInput>& icx) {
        widgets::set_input_text(input, text, icx);
    });
}

void set_notice(ManagementPage& page, NoticeTone tone, std::string text) {
    page.notice = ManagementNotice{tone, std::move(text)};
}

// Empties the text but keeps the notice, so the line stays part of the page and the content below
// is not moved up by the notice's removal when an operation starts.
void clear_notice(ManagementPage& page) {
    if (page.notice)
        page.notice->text.clear();
}

// Answers from the last report taken over. Before the first load the report is no object, which
// reads as no override.
bool override_active(const ManagementPage& page) {
    return report_flag(page.data.data_location, "envOverrideActive");
}

// A running clear is not counted: data.clearing holds back the clear steps, while the path
// controls stay usable.
bool page_busy(const ManagementPage& page) {
    return page.read_only || page.loading || page.data.saving || page.data.choosing;
}

// Decides how the path, reset and legacy buttons are drawn. The operations behind them test the
// state again, since it can change between the drawing and the click.
bool page_editable(const ManagementPage& page) {
    return !page_busy(page) && !override_active(page);
}

// Called on each draw of the data page, so it returns at once unless the theme's darkness differs
// from the one last applied.
void color_path_input(ManagementPage& page, uikit::App& app) {
    if (!page.data.path_input || page.data.input_dark == page.dark)
        return;
    page.data.input_dark = page.dark;
    const ThemeTokens& palette = management_palette(page);
    page.data.path_input->update(app, [&](SearchInput& input, Context<SearchInput>& icx) {
        input.background_color = theme_color_rgba(palette.search_background);
        input.text_color = theme_color_rgba(palette.text);
        input.placeholder_color = theme_color_rgba(palette.text_muted);
        input.border_color = theme_color_rgba(palette.border_secondary);
        input.caret_color = theme_color_rgba(palette.accent);
        // Dropped along with the colors, so that no layout made before the change is kept.
        input.last_layout.reset();
        icx.notify();
    });
}

std::string data_path_placeholder() {
    return management_text("留空使用内置默认", "Leave blank for the built-in location");
}

// Makes the input once and keeps it for later loads, which preserves the text in it. The
// placeholder set here is that of the current language; render_data_page refreshes it afterwards.
void ensure_path_input(ManagementPage& page, PageContext& cx) {
    if (page.data.path_input)
        return;
    page.data.path_input = cx.app().make<SearchInput>([&](Context<SearchInput>&) {
        SearchInput input = widgets::new_search_input(cx.app());
        input.placeholder = data_path_placeholder();
        input.font_size = 13;
        input.clear_on_double_click = false;
        return input;
    });
    // A new input has to be told about a page that is already read-only: set_data_page_read_only
    // returns early when the flag does not change and would not reach it later.
    if (page.read_only) {
        page.data.path_input->update(cx.app(), [](SearchInput& input, Context<SearchInput>& icx) {
            widgets::set_input_read_only(input, true, icx);
        });
    }
}

// ----- Tasks

struct LoadedReports {
    // Empty when the load failed to find anything to say; the report readers take a value that is
    // no object as empty text and false flags.
    Json data_location;
    Json runtime_status;
};

// Works in the pattern the other tasks share: the background lambda talks to the host alone, and
// the page is touched just inside self.update after the await. The two generation numbers were
// noted at the start, so the result can tell whether the page was loaded again or the path edited
// in between.
Task<void> data_location_load_task(WeakEntity<ManagementPage> self,
                                   std::shared_ptr<const ManagementHost> host,
                                   std::uint64_t generation, std::uint64_t edit_generation,
                                   AsyncApp cx) {
    auto load = [host] {
        LoadedReports reports;
        reports.data_location = host->data_location();
        reports.runtime_status = host->runtime_status();
        return reports;
    };
    auto loading = cx.app().background().spawn(std::move(load));
    LoadedReports reports = co_await loading;
    (void)self.update(cx.app(), [&](ManagementPage& page, PageContext& pcx) {
        // A stale result changes nothing, not even the loading flag, which by then belongs to the
        // newer load.
        if (page.load_generation != generation)
            return;
        // Started at edit number 4 and finding 5, the load leaves the field's text alone but still
        // takes over the reports below. The same goes for a text that is still being composed,
        // which a write would break off.
        if (page.data.path_edit_generation == edit_generation &&
            !data_path_composing(page, pcx.app()))
            set_path_text(page, report_text(reports.data_location, "sidecarOverridePath"), pcx);
        // Moved after the path has been read from it above; the other way round the field would be
        // filled from an emptied report.
        page.data.data_location = std::move(reports.data_location);
        page.runtime_status = std::move(reports.runtime_status);
        page.loading = false;
        pcx.notify();
    });
}

// The initial folder is only a starting point for the dialog. The chosen path goes into the field
// and nowhere else: nothing is stored until the user saves.
Task<void> data_folder_pick_task(WeakEntity<ManagementPage> self,
                                 std::shared_ptr<const ManagementHost> host, std::string initial,
                                 std::uint64_t generation, std::uint64_t edit_generation,
                                 AsyncApp cx) {
    auto pick = [host, initial = std::move(initial)] {
        return host->pick_folder(Json{{"initialPath", initial}});
    };
    auto picking = cx.app().background().spawn(std::move(pick));
    Json reply = co_await picking;
    (void)self.update(cx.app(), [&](ManagementPage& page, PageContext& pcx) {
        // Cleared before the generation test, even for a stale reply. Left set, it would keep
        // browsing and saving refused and go on blocking the way out of the page.
        page.data.choosing = false;
        if (page.load_generation == generation) {
            const std::string path = report_text(reply, "path");
            if (report_flag(reply, "cancelled")) {
                // Nothing chosen: the field stays as it was.
            } else if (page.data.path_edit_generation == edit_generation &&
                       !data_path_composing(page, pcx.app()) && !path.empty()) {
                // Reached when the reply is not cancelled, names a path, and the field was neither
                // edited nor is being composed. An empty path without the cancelled flag therefore
                // changes nothing either.
                set_path_text(page, path, pcx);
                // The pick counts as an edit, so a task that noted the older number will not write
                // over the chosen path.
                page.data.path_edit_generation += 1;
            }
        }
        pcx.notify();
    });
}

// The second report is filled after a successful save; with an error in the reply it stays null,
// and the page does not read it then.
struct SaveOutcome {
    Expected<Json, std::string> reply;
    Json data_location;
};

// Saves a custom folder, the reset and the switch to the legacy directory alike; the values decide
// which. The save and the reading of the new state share one background job, so the page gets both
// in a single update.
Task<void> data_location_save_task(WeakEntity<ManagementPage> self,
                                   std::shared_ptr<const ManagementHost> host, Json values,
                                   std::uint64_t generation, std::uint64_t edit_generation,
                                   AsyncApp cx) {
    auto submit = [host, values = std::move(values)] {
        SaveOutcome outcome{
            host->update_settings_form(Json{{"configId", "dataLocation"}, {"values", values}}),
            Json()};
        // Read back from the host instead of being put together from the submitted values, so the
        // page shows the state the host now reports.
        if (outcome.reply)
            outcome.data_location = host->data_location();
        return outcome;
    };
    auto submitting = cx.app().background().spawn(std::move(submit));
    SaveOutcome outcome = co_await submitting;
    (void)self.update(cx.app(), [&](ManagementPage& page, PageContext& pcx) {
        // Cleared whatever the generation, for two reasons: the path controls would otherwise stay
        // locked, and data_move_progress_task runs until it finds this flag false.
        page.data.saving = false;
        if (page.load_generation == generation) {
            if (!outcome.reply) {
                // Kept in two places: location_error feeds data_page_error_text and lasts until
                // the next save begins, while the notice can be replaced by any other message.
                page.data.location_error = outcome.reply.error();
                set_notice(page, NoticeTone::Error, outcome.reply.error());
            } else {
                page.data.location_error.reset();
                std::string text;
                const Json& reply = *outcome.reply;
                // An iterator equal to end() stands for both a reply that is no object and one
                // without messages, so a single test covers them. The notice text then stays
                // empty.
                if (const auto messages = reply.is_object() ? reply.find("messages") : reply.end();
                    messages != reply.end() && messages->is_array()) {
                    // Joins the messages with line breaks and skips entries without a string text:
                    // the texts "A" and "B" with a malformed entry between them become "A", a line
                    // break, "B".
                    for (const Json& message : *messages) {
                        const std::string line = report_text(message, "text");
                        if (!message.is_object() || !message.contains("text") ||
                            !message["text"].is_string())
                            continue;
                        if (!text.empty())
                            text += '\n';
                        text += line;
                    }
                }
                // Set even when the reply brought no messages, so that an older notice does not
                // remain and look like the outcome of this save.
                set_notice(page, NoticeTone::Normal, std::move(text));
                // The same test as after a load: text entered while the save was running is kept,
                // and otherwise the field shows the path the host reports as stored.
                if (page.data.path_edit_generation == edit_generation &&
                    !data_path_composing(page, pcx.app()))
                    set_path_text(page, report_text(outcome.data_location, "sidecarOverridePath"),
                                  pcx);
                // Must follow set_path_text, which still reads this report.
                page.data.data_location = std::move(outcome.data_location);
            }
        }
        pcx.notify();
    });
}

// Redraws the page while a save runs, so the progress of a data move shows as it goes.
Task<void> data_move_progress_task(WeakEntity<ManagementPage> self, AsyncApp cx) {
    for (;;) {
        co_await cx.app().foreground().timer(kMoveProgressTick);
        // The flag is read in the same update that asks for the redraw, so the tick that finds the
        // save ended still redraws once and clears the progress line.
        auto running = self.update(cx.app(), [](ManagementPage& page, PageContext& pcx) {
            pcx.notify();
            return page.data.saving;
        });
        // An empty result means that the page no longer exists; a false one means that the save is
        // over. Either ends the loop.
        if (!running || !*running)
            co_return;
    }
}

// A clear step's outcome, said in the clear area.
void set_clear_outcome(ManagementPage& page, std::string text, bool error) {
    page.data.clear_outcome = ManagementDataState::ClearOutcome{std::move(text), error};
}

// One task for both directions. An undo uses clear_id and ignores non_top; a new clear does the
// reverse. The undone report is the copy taken when the button was pressed, because the page's own
// report may be replaced by the time the outcome has to be worded.
Task<void> clear_task(WeakEntity<ManagementPage> self, std::shared_ptr<const ManagementHost> host,
                      bool undo, bool non_top, std::string clear_id, Json undone,
                      std::uint64_t generation, AsyncApp cx) {
    auto request = [host, undo, non_top, clear_id = std::move(clear_id)] {
        return undo ? host->cancel_clear(Json{{"clearId", clear_id}}) : host->start_clear(non_top);
    };
    auto requesting = cx.app().background().spawn(std::move(request));
    Expected<Json, std::string> reply = co_await requesting;
    (void)self.update(cx.app(), [&](ManagementPage& page, PageContext& pcx) {
        // Cleared before the generation test: a reply that arrives after a reload must still free
        // the clear buttons.
        page.data.clearing = false;
        if (page.load_generation == generation) {
            // The outcome is said in the clear area, where the user acted, rather than in the
            // page's notice line above: that line may be scrolled out of sight, and a line
            // appearing there would move the page under the pointer.
            if (!reply) {
                // A failed undo reads the host again: when its clear is no longer pending the
                // banner goes and the user is told the records are gone, instead of a banner
                // that stays over the message.
                std::string said = reply.error();
                // Say clear "a" was to be undone. If the host still reports "a" as pending, its
                // own error is shown and the banner stays. If it reports nothing, or another id,
                // the clear has been carried out and the too-late text replaces the error.
                if (undo) {
                    page.pending_clear = page.host->pending_clear();
                    if (report_text(page.pending_clear, "clearId") !=
                        report_text(undone, "clearId"))
                        said = clear_too_late_text(undone);
                }
                // Stored for data_page_error_text; the next line hands the same words to the clear
                // area. This copy is made first because the text is moved away there.
                page.data.clear_error = said;
                set_clear_outcome(page, std::move(said), true);
            } else {
                page.data.clear_error.reset();
                page.data.confirm_clear = ClearChoice::None;
                // Read again after each success: a started clear brings up the banner this way,
                // and an undone one removes it.
                page.pending_clear = page.host->pending_clear();
                // Names the clear this reply is about, to be compared below with the one the host
                // holds as pending.
                const std::string started = report_text(*reply, "clearId");
                if (undo) {
                    set_clear_outcome(page, clear_undone_text(undone), false);
                } else if (const auto count =
                               reply->is_object() ? reply->find("itemCount") : reply->end();
                           count != reply->end() && count->is_number_integer() &&
                           count->get<std::int64_t>() == 0) {
                    // Tested before the ids are compared, so that a clear which found nothing is
                    // not reported as one whose undo time ran out. A started clear that is still
                    // pending matches none of these cases and sets no outcome, since the banner
                    // speaks for it.
                    set_clear_outcome(
                        page, management_text("没有可清空的记录。", "No records to clear."), false);
                } else if (!started.empty() &&
                           report_text(page.pending_clear, "clearId") != started) {
                    // Its undo time ran out before this page heard back (a stalled window):
                    // the user is told the clear was carried out, not shown nothing.
                    set_clear_outcome(page, clear_too_late_text(*reply), true);
                }
            }
            // Asks the next drawn frame to scroll to the clear area, after a failure as well as a
            // success. follow_clear_area uses the request up.
            page.data.reveal_clear = true;
        }
        pcx.notify();
    });
}

// A URI goes to the host as it is. A local path is checked first, and what gets opened is the path
// the check returned, not the text passed in.
Task<void> open_task(WeakEntity<ManagementPage> self, std::shared_ptr<const ManagementHost> host,
                     std::string text, bool is_uri, std::uint64_t generation, AsyncApp cx) {
    auto open = [host, text = std::move(text), is_uri]() -> Expected<void, std::string> {
        if (is_uri)
            return host->open_uri(text);
        auto checked = validate_local_path(text);
        if (!checked)
            return std::unexpected(std::move(checked.error()));
        return host->open_local_path(*checked);
    };
    auto opening = cx.app().background().spawn(std::move(open));
    Expected<void, std::string> opened = co_await opening;
    (void)self.update(cx.app(), [&](ManagementPage& page, PageContext& pcx) {
        // Success needs no message and no redraw, so only a failure that belongs to the current
        // load goes on.
        if (page.load_generation != generation || opened)
            return;
        set_notice(page, NoticeTone::Error, opened.error());
        pcx.notify();
    });
}

// ----- Drawing

// A line of text as wide as the page: a column, so that the text takes the line's width and a
// path longer than that wraps inside it (in a row the text would keep its longest word's width).
uikit::AnyElement data_line(std::string text, const std::string& color) {
    return uikit::div()
        .flex()
        .flex_col()
        .text_size(13)
        .text_color(theme_color_rgba(color))
        .child(uikit::text(std::move(text)));
}

uikit::AnyElement data_title(std::string text) {
    return uikit::div()
        .text_size(14)
        .font_weight(uikit::FontWeight::Semibold)
        .child(uikit::text(std::move(text)));
}

Div data_row() {
    return uikit::div().flex().flex_row().items_center().gap(px(8));
}

// Takes the id before the label, while render_management_button takes the label first. Both are
// strings, so the compiler does not notice a swap.
Div data_button(ManagementPage& page, std::string id, std::string label, bool enabled) {
    return render_management_button(std::move(label), std::move(id), enabled, page.read_only,
                                    management_palette(page));
}

template <class F>
Div data_clickable(Div element, PageContext& cx, F action) {
    // The listener is attached whether or not the button is drawn enabled. The action is moved
    // into it and outlives the drawing, so it should capture values and not references to locals
    // of the caller.
    element.on_click(cx.listener(
        [action = std::move(action)](ManagementPage& page, const uikit::ClickEvent&, uikit::Window&,
                                     PageContext& pcx) { action(page, pcx); }));
    return element;
}

// Draws the location from the last report and the controls to change it. Under an environment
// override the whole row of controls is left out, and a line of explanation takes its place.
Div location_block(ManagementPage& page, PageContext& cx) {
    const ThemeTokens& palette = management_palette(page);
    const Json& report = page.data.data_location;
    const bool override = override_active(page);
    const bool editable = page_editable(page);
    Div column = uikit::div().flex().flex_col().gap(px(10));
    column.child(data_title(management_text("数据位置", "Data location")));
    // The override is tested first, because a custom path may still be stored while the
    // environment decides: with both present, the line says "Environment override".
    std::string mode = override ? management_text("环境变量覆盖", "Environment override")
                       : !report_text(report, "sidecarOverridePath").empty()
                           ? management_text("自定义", "Custom")
                           : management_text("内置默认", "Built-in default");
    column.child(data_line(std::move(mode), palette.text_muted));
    column.child(
        data_line(management_text("当前生效：", "Current: ") + report_text(report, "dataRoot"),
                  palette.text));
    if (override) {
        column.child(
            data_line(management_text("环境变量已覆盖路径，无法在界面修改。",
                                      "The path is controlled by an environment variable."),
                      palette.text));
    } else {
        Div path_row = data_row().flex_wrap();
        // The input is made by the first load. Drawn before that, the row has its buttons but no
        // field.
        if (page.data.path_input)
            path_row.child(uikit::div()
                               .id("data-path-input")
                               .flex_1()
                               .min_w(px(220))
                               .rounded(6)
                               .border(1.0f)
                               .border_color(theme_color_rgba(palette.border_secondary))
                               .child(uikit::AnyView(*page.data.path_input)));
        path_row.child(data_clickable(
            data_button(page, "pick-data",
                        page.data.choosing ? management_text("选择中…", "Choosing…")
                                           : management_text("浏览", "Browse"),
                        editable),
            cx, [](ManagementPage& p, PageContext& pcx) { browse_data_folder(p, pcx); }));
        path_row.child(data_clickable(
            data_button(page, "save-data",
                        page.data.saving ? management_text("保存中…", "Saving…")
                                         : management_text("保存", "Save"),
                        editable),
            cx, [](ManagementPage& p, PageContext& pcx) {
                // The text is not final while an input method is composing, so this is tested
                // before the text is read below.
                if (data_path_composing(p, pcx.app()))
                    return;
                // The text is trimmed, so a field of blanks sends an empty dataFolder, the same
                // value that the confirmed reset sends.
                save_data_location(
                    p, Json{{"dataFolder", std::string(trim_unicode(input_text(p, pcx.app())))}},
                    pcx);
            }));
        path_row.child(data_clickable(
            data_button(page, "reset-data", management_text("恢复默认", "Restore default"),
                        editable),
            cx, [](ManagementPage& p, PageContext& pcx) {
                // The click just opens the question. The box for confirm_reset is drawn by
                // legacy_block, and its confirm button starts the actual save.
                if (p.read_only || p.data.saving || p.data.choosing || override_active(p))
                    return;
                p.data.confirm_reset = true;
                pcx.notify();
            }));
        column.child(std::move(path_row));
    }
    // Asked anew on each draw, which data_move_progress_task repeats while the save runs. When the
    // host has no progress to report, no line is drawn.
    if (page.data.saving) {
        if (const auto progress = page.host->data_move_progress())
            column.child(uikit::div()
                             .id("data-move-progress")
                             .child(data_line(data_move_progress_text(*progress), palette.accent)));
    }
    column.child(
        data_line(management_text("保存后需重启；已有数据会复制到新位置，原位置保留一份。",
                                  "A restart is required. Existing data is copied to the new "
                                  "folder and stays in the current one."),
                  palette.text_muted));
    return column;
}

// The folder buttons depend on paths in the report; the two log buttons do not and are enabled on
// any page that is not read-only.
Div folder_row(ManagementPage& page, PageContext& cx) {
    struct FolderButton {
        // Both the name of the path in the report and the end of the button's id: "logFolder"
        // gives "open-logFolder".
        const char* key;
        const char* chinese;
        const char* english;
    };
    static constexpr FolderButton kFolders[] = {
        {"dataRoot", "打开数据", "Open data"},
        {"logFolder", "日志", "Logs"},
        {"sidecarDirectory", "配置", "Configuration"},
    };
    Div folders = data_row().flex_wrap();
    for (const FolderButton& folder : kFolders) {
        std::string path = report_text(page.data.data_location, folder.key);
        // Worked out before the path is moved into the click handler below, after which its text
        // can no longer be relied on.
        const bool enabled = !path.empty();
        folders.child(
            data_clickable(data_button(page, std::string("open-") + folder.key,
                                       management_text(folder.chinese, folder.english), enabled),
                           cx, [path = std::move(path)](ManagementPage& p, PageContext& pcx) {
                               // Opens the path that was on the page when the button was drawn.
                               // The false marks it as a local path, so open_task checks it before
                               // opening.
                               open_location(p, path, false, pcx);
                           }));
    }
    folders.child(data_clickable(
        data_button(page, "latest-log", management_text("最新日志", "Latest log"), true), cx,
        [](ManagementPage& p, PageContext& pcx) {
            run_window_host_command(p, Json{{"kind", "mainHostCommand"}, {"command", "openLog"}},
                                    pcx);
        }));
    // The answer comes back through the page's notice and not through this row; a reload in the
    // meantime makes start_latest_log_copy drop it.
    folders.child(data_clickable(
        data_button(page, "copy-log", management_text("复制日志", "Copy log"), true), cx,
        [](ManagementPage& p, PageContext& pcx) { start_latest_log_copy(p, pcx); }));
    return folders;
}

// Shows the legacy directory with its switch, and below it the question for a reset that was asked
// for in location_block.
Div legacy_block(ManagementPage& page, PageContext& cx) {
    const ThemeTokens& palette = management_palette(page);
    const Json& report = page.data.data_location;
    const bool active = report_flag(report, "legacyDataRootActive");
    const std::string legacy_root = report_text(report, "legacyDataRoot");
    const std::string legacy_error = report_text(report, "legacyDataError");
    Div column = uikit::div().flex().flex_col().gap(px(10));
    Div heading = data_row();
    heading.child(data_title(management_text("旧版数据", "Legacy data")));
    // Enabled when the page can be edited, a legacy directory is known and it is not already the
    // one in use. The label changes to "In use" in the last case.
    heading.child(data_clickable(
        data_button(page, "use-legacy-data",
                    active ? management_text("正在使用", "In use")
                           : management_text("使用旧数据目录", "Use legacy data directory"),
                    page_editable(page) && !active && !legacy_root.empty()),
        cx, [](ManagementPage& p, PageContext& pcx) {
            // Looks at the report again at click time, since a load or a save may have replaced
            // the one the button was drawn from.
            const Json& r = p.data.data_location;
            if (report_text(r, "legacyDataRoot").empty() || report_flag(r, "legacyDataRootActive"))
                return;
            // Sends the switch alone, so a path typed into the field but not saved is not
            // submitted with it.
            save_data_location(p, Json{{"useLegacyDataRoot", true}}, pcx);
        }));
    column.child(std::move(heading));
    // An error comes before the path: if the report has both, the error is shown and the path is
    // not.
    if (!legacy_error.empty())
        column.child(data_line(legacy_error, palette.error));
    else if (!legacy_root.empty())
        column.child(data_line(legacy_root, palette.text_secondary));
    else
        column.child(
            data_line(management_text("未检测到旧版数据库。", "No legacy database detected."),
                      palette.text_secondary));
    column.child(data_line(active
                               ? management_text("历史、收藏和图片直接使用此目录。",
                                                 "History, favorites and images use this directory "
                                                 "directly.")
                               : management_text("切换后重启，直接使用原有历史、收藏和图片。"
                                                 "当前目录的数据会保留。",
                                                 "Restart to use the existing history, favorites "
                                                 "and images directly. The current directory is "
                                                 "retained."),
                           palette.text_muted));
    if (page.data.confirm_reset) {
        Div box = uikit::div()
                      .id("confirm-reset-box")
                      .flex()
                      .flex_col()
                      .gap(px(8))
                      .p(px(10))
                      .border(1.0f)
                      .border_color(theme_color_rgba(palette.border));
        box.child(
            data_line(management_text("恢复内置默认数据位置？保存后需重启；已有数据会复制过去，"
                                      "原位置保留一份。",
                                      "Restore the built-in data location? Restart is required; "
                                      "existing data is copied there and stays in place."),
                      palette.text));
        Div buttons = data_row();
        buttons.child(data_clickable(
            data_button(page, "cancel-reset", management_text("取消", "Cancel"), !page_busy(page)),
            cx, [](ManagementPage& p, PageContext& pcx) {
                p.data.confirm_reset = false;
                pcx.notify();
            }));
        buttons.child(data_clickable(
            data_button(page, "confirm-reset", management_text("恢复默认", "Restore default"),
                        page_editable(page)),
            cx, [](ManagementPage& p, PageContext& pcx) {
                // An empty folder stands for the built-in location, as the field's placeholder
                // says. save_data_location closes this box once its own checks pass; if it
                // refuses, the question stays open.
                save_data_location(p, Json{{"dataFolder", ""}}, pcx);
            }));
        box.child(std::move(buttons));
        column.child(std::move(box));
    }
    return column;
}

// The last frame's bounds of the element whose id ends with the segment `id`.
std::optional<uikit::Bounds> drawn_bounds(const uikit::Window& window, std::string_view id) {
    // Ids are matched by whole segments: for "clear-area", the id "page/clear-area" fits, as the
    // character at 15 - 10 - 1 = 4 is the slash, while "my-clear-area" does not. Equality is
    // tested first, because equal lengths would make that index wrap below zero.
    for (const uikit::InspectedElement& element : window.inspect()) {
        const std::string_view full = element.id;
        if (full == id || (full.ends_with(id) && full[full.size() - id.size() - 1] == '/'))
            return element.bounds;
    }
    return std::nullopt;
}

// Moves `scroll` just far enough to show `target` (window coordinates) wholly; one taller than
// the view shows from its top.
void scroll_into_view(uikit::ScrollHandle scroll, const uikit::Bounds& target,
                      uikit::Window& window) {
    // The handle has no height when no drawn element uses it, so there is no view to scroll
    // within.
    const uikit::Bounds view = scroll.bounds();
    if (view.size.height <= 0)
        return;
    float shift = 0;  // how far the content moves up
    // With a view from 0 to 400, a target from 380 to 460 gives a shift of 60, which puts its
    // bottom edge on the view's.
    if (target.bottom() > view.bottom())
        shift = target.bottom() - view.bottom();
    // Comes second so that the top edge wins. A target from 100 to 700 in a view from 0 to 400
    // first gets 300, which would put its top at -200, so the shift becomes 100. One from -50 to
    // 30 gets -50 and moves the content down.
    if (target.top() - shift < view.top())
        shift = target.top() - view.top();
    // Differences below half a pixel count as in view, so rounding in the layout does not cause
    // another redraw.
    if (std::abs(shift) < 0.5f)
        return;
    uikit::Point offset = scroll.offset();
    // The offset falls as the content moves up: a shift of 60 takes it from -100 to -160.
    offset.y -= shift;
    scroll.set_offset(offset);
    window.refresh();
}

// Once the frame is drawn: the clear area's height is kept when it grew, and the area is
// scrolled into view when one of the page's own clear steps asked for it.
void follow_clear_area(ManagementPage& page, uikit::Window& window, PageContext& cx) {
    // Taken and cleared in one step, so one request scrolls once. If it stayed set, each redraw
    // would pull the page back to this area while the user scrolls elsewhere.
    const bool reveal = std::exchange(page.data.reveal_clear, false);
    // The new bounds are known after the layout, hence the callback. It holds the page weakly, as
    // the page may be gone by then.
    window.on_next_frame([self = cx.weak_entity(), scroll = page.content_scroll, reveal](
                             uikit::Window& drawn, uikit::App& app) {
        const std::optional<uikit::Bounds> area = drawn_bounds(drawn, "clear-area");
        if (!area)
            return;
        (void)self.update(app, [&](ManagementPage& p, PageContext&) {
            // The height only grows here: after 40, 120 and 60 it stays at 120, and clear_block
            // uses it as the minimum height. No redraw is asked for, since the next one picks it
            // up.
            p.data.clear_area_height = std::max(p.data.clear_area_height, area->size.height);
        });
        if (reveal)
            scroll_into_view(scroll, *area, drawn);
    });
}

// Draws the clear buttons and, below them, the area for the question, the countdown and the
// outcome. New clears are disabled while one is pending, because the page keeps a single pending
// report and offers undo for that one.
Div clear_block(ManagementPage& page, uikit::Window& window, PageContext& cx) {
    const ThemeTokens& palette = management_palette(page);
    const bool pending = !page.pending_clear.is_null();
    Div column = uikit::div().flex().flex_col().gap(px(10));
    column.child(data_title(management_text("剪贴板维护", "Clipboard maintenance")));
    Div buttons = data_row();
    // False stands for clearing everything and true for sparing the pinned records, which gives
    // the ids "clear:false" and "clear:true".
    for (const bool non_top : {false, true}) {
        buttons.child(data_clickable(
            data_button(page, std::string("clear:") + (non_top ? "true" : "false"),
                        non_top ? management_text("清空非置顶", "Clear unpinned")
                                : management_text("清空全部", "Clear all"),
                        !page.data.clearing && !pending),
            cx, [non_top](ManagementPage& p, PageContext& pcx) {
                // The click starts no clear. It opens the question, removes the outcome of an
                // earlier clear and asks for the area to be scrolled into view, since it may lie
                // below the visible part.
                if (p.read_only || p.data.clearing || !p.pending_clear.is_null())
                    return;
                p.data.confirm_clear = non_top ? ClearChoice::Unpinned : ClearChoice::All;
                p.data.clear_outcome.reset();
                p.data.reveal_clear = true;
                pcx.notify();
            }));
    }
    buttons.child(data_clickable(
        data_button(page, "restart-data", management_text("重启程序", "Restart"), true), cx,
        [](ManagementPage& p, PageContext& pcx) {
            run_window_host_command(p, Json{{"kind", "mainHostCommand"}, {"command", "restart"}},
                                    pcx);
        }));
    column.child(std::move(buttons));
    // The confirmation, the pending clear and the outcome take turns in one area below the
    // buttons.
    Div area = uikit::div()
                   .id("clear-area")
                   .flex()
                   .flex_col()
                   .gap(px(10))
                   .min_h(px(page.data.clear_area_height));
    // A height kept from earlier is enough to draw the area, even with nothing in it. What follows
    // then does not jump when a banner or message goes away.
    bool area_used = page.data.clear_area_height > 0;
    if (page.data.confirm_clear != ClearChoice::None) {
        area_used = true;
        Div box = uikit::div()
                      .id("confirm-clear-box")
                      .flex()
                      .flex_col()
                      .gap(px(8))
                      .p(px(10))
                      .border(1.0f)
                      .border_color(theme_color_rgba(palette.error));
        box.child(
            data_line(page.data.confirm_clear == ClearChoice::All
                          ? management_text("将立即隐藏全部记录（含置顶）；约 5 秒内可撤销，"
                                            "超时后永久删除。",
                                            "Hide all records including pinned records now; "
                                            "undo within about 5 seconds before permanent "
                                            "deletion.")
                          : management_text("将立即隐藏所有非置顶记录；约 5 秒内可撤销，"
                                            "超时后永久删除。",
                                            "Hide all unpinned records now; undo within about "
                                            "5 seconds before permanent deletion."),
                      palette.text));
        Div confirm = data_row();
        confirm.child(
            data_clickable(data_button(page, "cancel-clear", management_text("取消", "Cancel"),
                                       !page.data.clearing),
                           cx, [](ManagementPage& p, PageContext& pcx) {
                               if (p.data.clearing)
                                   return;
                               p.data.confirm_clear = ClearChoice::None;
                               pcx.notify();
                           }));
        // The false means a new clear rather than an undo; which records it covers is read from
        // confirm_clear inside run_clear_action.
        confirm.child(data_clickable(
            data_button(page, "confirm-clear", management_text("确认清空", "Confirm clear"),
                        !page.data.clearing),
            cx, [](ManagementPage& p, PageContext& pcx) { run_clear_action(p, false, pcx); }));
        box.child(std::move(confirm));
        area.child(std::move(box));
    }
    if (pending) {
        area_used = true;
        // What is left of the undo time as the host counts it, on the clock its commit reads:
        // the report's wall-clock expiry would read 0 after a change of the system clock while
        // the clear can still be undone.
        const std::optional<std::chrono::milliseconds> left =
            page.host->pending_clear_time_left(report_text(page.pending_clear, "clearId"));
        // The count is written as its JSON text, so 12 shows as "12" and a report without a count
        // shows "null".
        const auto count =
            page.pending_clear.is_object() && page.pending_clear.contains("itemCount")
                ? page.pending_clear["itemCount"].dump()
                : std::string("null");
        Div banner = data_row().id("pending-clear-banner");
        // When the host gives no time for this clear, the banner counts it as 0 seconds. Otherwise
        // the time is rounded up: 4200 ms reads as 5.
        banner.child(data_line(
            management_text("待清空：", "Pending clear:") + " " + count + " · " +
                std::to_string(undo_seconds_left(left.value_or(std::chrono::milliseconds(0)))) +
                management_text(" 秒", "s"),
            palette.text));
        banner.child(data_clickable(
            data_button(page, "undo-clear", management_text("撤销", "Undo"), !page.data.clearing),
            cx, [](ManagementPage& p, PageContext& pcx) { run_clear_action(p, true, pcx); }));
        area.child(std::move(banner));
    } else if (page.data.clear_outcome && page.data.confirm_clear == ClearChoice::None) {
        area_used = true;
        area.child(
            uikit::div()
                .id("clear-outcome")
                .child(data_line(page.data.clear_outcome->text,
                                 page.data.clear_outcome->error ? palette.error : palette.accent)));
    }
    if (area_used) {
        // Follows just a drawn area, since the callback finds it by its id. A request to reveal it
        // waits in reveal_clear until a frame contains the area.
        column.child(std::move(area));
        follow_clear_area(page, window, cx);
    }
    return column;
}

}  // namespace

// ----- Operations

void start_data_location_load(ManagementPage& page, std::uint64_t generation, PageContext& cx) {
    // The input is made before the load starts, so that the result has a field to fill. The caller
    // must have put the same number into page.load_generation, or the finished load is dropped as
    // stale.
    ensure_path_input(page, cx);
    auto load = [host = page.host, generation, edit = page.data.path_edit_generation](
                    WeakEntity<ManagementPage> self, AsyncApp& app) {
        // The task is a coroutine that takes its parameters by value, so host and numbers are
        // copied into its own frame. They do not depend on the captures of this lambda once it has
        // returned.
        return data_location_load_task(std::move(self), host, generation, edit, app);
    };
    cx.spawn(std::move(load)).detach();
}

// Closes the questions and forgets the outcome and the kept height, so the clear area takes no
// room until it is used again. The saving, choosing and clearing flags are left alone, because the
// running tasks clear them themselves.
void reset_data_page_transients(ManagementPage& page) {
    page.data.confirm_reset = false;
    page.data.confirm_clear = ClearChoice::None;
    page.data.clear_outcome.reset();
    page.data.reveal_clear = false;
    page.data.clear_area_height = 0;
}

// False while there is no input. Operations that would read, replace or leave a half-composed path
// ask this first.
bool data_path_composing(const ManagementPage& page, const uikit::App& app) {
    return page.data.path_input && page.data.path_input->read(app).composing();
}

void browse_data_folder(ManagementPage& page, PageContext& cx) {
    // All these tests run before anything is changed, so a refused call leaves the notice and the
    // flags as they were.
    if (page.read_only || data_path_composing(page, cx.app()) || page.data.choosing ||
        page.data.saving || page.loading || override_active(page))
        return;
    // Set before the task is started, so a second click is refused even if it comes before the
    // dialog appears.
    page.data.choosing = true;
    clear_notice(page);
    // The dialog starts from the trimmed text of the field, saved or not. With an empty or blank
    // field it starts from the data root in use.
    std::string initial(trim_unicode(input_text(page, cx.app())));
    if (initial.empty())
        initial = report_text(page.data.data_location, "dataRoot");
    auto pick = [host = page.host, initial = std::move(initial), generation = page.load_generation,
                 edit = page.data.path_edit_generation](WeakEntity<ManagementPage> self,
                                                        AsyncApp& app) {
        return data_folder_pick_task(std::move(self), host, initial, generation, edit, app);
    };
    cx.spawn(std::move(pick)).detach();
    cx.notify();
}

// The common way in for saving a path, resetting it and switching to the legacy directory, so the
// conditions for changing the location are enforced here for all of them, whatever the buttons
// showed.
void save_data_location(ManagementPage& page, Json values, PageContext& cx) {
    if (page.read_only || data_path_composing(page, cx.app()) || page.data.saving || page.loading ||
        page.data.choosing || override_active(page))
        return;
    // Set before either task is started: it refuses a second save, and the redraw loop keeps going
    // just as long as it is true.
    page.data.saving = true;
    page.data.location_error.reset();
    clear_notice(page);
    // Also closes a question opened earlier when the save comes from another button, so it does
    // not remain after the location has changed.
    page.data.confirm_reset = false;
    auto save = [host = page.host, values = std::move(values), generation = page.load_generation,
                 edit = page.data.path_edit_generation](WeakEntity<ManagementPage> self,
                                                        AsyncApp& app) {
        return data_location_save_task(std::move(self), host, values, generation, edit, app);
    };
    cx.spawn(std::move(save)).detach();
    // A second task beside the save, as the save itself waits for the host and reports nothing
    // until it is done.
    auto tick = [](WeakEntity<ManagementPage> self, AsyncApp& app) {
        return data_move_progress_task(std::move(self), app);
    };
    cx.spawn(std::move(tick)).detach();
    cx.notify();
}

void run_clear_action(ManagementPage& page, bool undo, PageContext& cx) {
    if (page.read_only || data_path_composing(page, cx.app()) || page.data.clearing)
        return;
    // A new clear needs an open question, which also says which records it covers. An undo needs
    // none.
    if (!undo && page.data.confirm_clear == ClearChoice::None)
        return;
    // Set before the task starts, so a double click on confirm or undo sends one request.
    // clear_task resets it when the reply is in.
    page.data.clearing = true;
    page.data.clear_error.reset();
    page.data.clear_outcome.reset();
    // An undo names the clear of the report it was pressed on, and says what that clear hid.
    auto clear = [host = page.host, undo,
                  non_top = page.data.confirm_clear == ClearChoice::Unpinned,
                  clear_id = report_text(page.pending_clear, "clearId"),
                  undone = page.pending_clear, generation = page.load_generation](
                     WeakEntity<ManagementPage> self, AsyncApp& app) {
        return clear_task(std::move(self), host, undo, non_top, clear_id, undone, generation, app);
    };
    cx.spawn(std::move(clear)).detach();
    cx.notify();
}

// Returns without waiting and without a busy flag, so each click makes its own request. The noted
// generation keeps a late error off a page that was loaded again.
void open_location(ManagementPage& page, std::string text, bool is_uri, PageContext& cx) {
    if (page.read_only || text.empty())
        return;
    auto open = [host = page.host, text = std::move(text), is_uri,
                 generation = page.load_generation](WeakEntity<ManagementPage> self,
                                                    AsyncApp& app) {
        return open_task(std::move(self), host, text, is_uri, generation, app);
    };
    cx.spawn(std::move(open)).detach();
}

void set_data_page_read_only(ManagementPage& page, bool read_only, PageContext& cx) {
    if (page.read_only == read_only)
        return;
    page.read_only = read_only;
    // The input is an entity with a read-only state of its own and does not follow the page's
    // flag, so both are changed together.
    if (page.data.path_input) {
        page.data.path_input->update(cx.app(),
                                     [read_only](SearchInput& input, Context<SearchInput>& icx) {
                                         widgets::set_input_read_only(input, read_only, icx);
                                     });
    }
    cx.notify();
}

// No value means that the page may be left. A running save or clear does not block: the tasks
// clear their flags on arrival and drop the rest of a result from an older load.
std::optional<std::string> data_page_leave_block_reason(const ManagementPage& page,
                                                        const uikit::App& app) {
    if (data_path_composing(page, app))
        return management_text("请先完成数据路径的输入法组合。",
                               "Finish composing the data path first.");
    if (page.data.choosing)
        return management_text("请先完成数据文件夹选择。",
                               "Finish choosing the data folder before leaving.");
    return std::nullopt;
}

std::optional<std::string> data_page_error_text(const ManagementPage& page) {
    const auto& location = page.data.location_error;
    const auto& clear = page.data.clear_error;
    // With both errors present they are joined by a line break, the location first. With neither,
    // the last return hands back the empty clear error, which means no error.
    if (location && clear)
        return *location + "\n" + *clear;
    if (location)
        return location;
    return clear;
}

// Rounds up, so the countdown reaches 0 only when no time is left: 5000 ms gives 5, 4001 gives 5,
// 1 gives 1, and 0 or less gives 0.
std::int64_t undo_seconds_left(std::chrono::milliseconds left) {
    if (left.count() <= 0)
        return 0;
    return left.count() / 1000 + (left.count() % 1000 != 0 ? 1 : 0);
}

std::string clear_too_late_text(const Json& report) {
    const auto count = report.is_object() ? report.find("itemCount") : report.end();
    // The number is named when the JSON holds it as an unsigned integer. A missing count or one of
    // another type gets the wording without a number.
    if (count == report.end() || !count->is_number_unsigned())
        return management_text("无法撤销：清空已执行，记录已永久删除。",
                               "Too late to undo: the clear was carried out and its records "
                               "were deleted for good.");
    const std::uint64_t records = count->get<std::uint64_t>();
    const std::string number = std::to_string(records);
    return management_text("无法撤销：清空已执行，" + number + " 条记录已永久删除。",
                           "Too late to undo: the clear was carried out and " + number +
                               (records == 1 ? " record was" : " records were") +
                               " deleted for good.");
}

std::string clear_undone_text(const Json& report) {
    const auto count = report.is_object() ? report.find("itemCount") : report.end();
    // Takes signed counts too, but not negative ones: -1 read as unsigned would become
    // 18446744073709551615. An unsigned count skips the signed reading, which a very large one
    // would not fit.
    if (count == report.end() || !count->is_number_integer() ||
        (!count->is_number_unsigned() && count->get<std::int64_t>() < 0)) {
        return management_text("已撤销清空。", "Clear canceled.");
    }
    const std::uint64_t records = count->get<std::uint64_t>();
    const std::string number = std::to_string(records);
    return management_text(
        "已撤销清空，恢复了 " + number + " 条记录。",
        "Clear undone: " + number + (records == 1 ? " record restored." : " records restored."));
}

std::string data_move_progress_text(const DataMoveProgress& progress) {
    const auto megabytes = [](std::uint64_t bytes) {
        // Whole megabytes of 1048576 bytes, rounded down: 5767168 bytes, which is 5.5, shows as 5,
        // and less than one shows as 0. The file counts beside it show movement while the
        // megabytes stand still.
        return std::to_string(bytes / (1024 * 1024));
    };
    return management_text("正在迁移数据：", "Moving data: ") + megabytes(progress.bytes_done) +
           " / " + megabytes(progress.bytes_total) + " MB, " + std::to_string(progress.files_done) +
           " / " + std::to_string(progress.files_total) + management_text(" 个文件", " files");
}

uikit::AnyElement render_data_page(ManagementPage& page, uikit::Window& window, PageContext& cx) {
    // Colors and placeholder are brought up to date before the blocks are drawn, because the input
    // outlives changes of theme and language. The blocks themselves are built anew from the page
    // on each draw.
    color_path_input(page, cx.app());
    if (page.data.path_input)
        keep_input_placeholder(*page.data.path_input, data_path_placeholder(), cx.app());
    return uikit::div()
        .id("management-data-page")
        .flex()
        .flex_col()
        .gap(px(10))
        .p(px(14))
        .text_color(theme_color_rgba(management_palette(page).text))
        .child(location_block(page, cx))
        .child(folder_row(page, cx))
        .child(legacy_block(page, cx))
        .child(clear_block(page, window, cx));
}

}  // namespace qm
