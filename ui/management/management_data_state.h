#pragma once
// The data page's state inside ManagementPage (data location report, path input, its flags and
// confirmations, clearing) and the operations of the page: the data-location load, the folder
// choice, the save of a new location, clearing records with undo, and opening folders and
// links (the copy of the latest log is latest_log.cpp).
//
// Every operation checks the page state, spawns a task whose blocking part calls one host
// operation on the background executor, and applies the result on the UI thread only while the
// page's load_generation is unchanged (a page switch or a reload drops it). The busy flag of a
// pick, save or clear is cleared when its task ends in either case.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/config/data_move.h"
#include "core/util/json.h"
#include "ui/widgets/search_input.h"
#include "uikit/app.h"
#include "uikit/entity.h"

namespace qm {

struct ManagementPage;

// Which clear the confirmation box shows.
enum class ClearChoice : std::uint8_t { None, All, Unpinned };

struct ManagementDataState {
    // The last data-location report; null until the first load ends.
    Json data_location;
    // The folder the user wants ("留空使用内置默认" / "Leave blank for the built-in location");
    // made by the first load, disabled while the page is read-only.
    std::optional<uikit::Entity<widgets::SearchInput>> path_input;
    // Bumped when a picked folder is written into the path input: loads and saves that started
    // before never overwrite it.
    std::uint64_t path_edit_generation = 0;
    // The message of the last failed save, and of the last failed clear or undo.
    std::optional<std::string> location_error;
    std::optional<std::string> clear_error;
    bool saving = false;
    bool choosing = false;
    bool confirm_reset = false;
    bool clearing = false;
    ClearChoice confirm_clear = ClearChoice::None;
    // What the last clear or undo of the page came to, said under the clear buttons where the
    // user acted; none before the first and once a new clear is chosen.
    struct ClearOutcome {
        std::string text;
        bool error = false;
    };
    std::optional<ClearOutcome> clear_outcome;
    // The page's own clear steps scroll the clear area into view once it is drawn.
    bool reveal_clear = false;
    // The tallest the clear area was drawn since the page showed: it keeps that height, so that
    // nothing moves under the pointer when a confirmation closes or a pending clear ends.
    float clear_area_height = 0;
    // The palette the path input was last coloured with (dark or not); none before.
    std::optional<bool> input_dark;
};

// Starts the data-location load of generation `generation` (the page's load_generation after
// refresh_data_location bumped it); its result (data-location report, runtime status) is applied
// only while the generation is unchanged, and clears `loading`.
void start_data_location_load(ManagementPage& page, std::uint64_t generation,
                              uikit::Context<ManagementPage>& cx);

// A page switch: confirmations closed (confirm_clear to none, confirm_reset off), the clear's
// outcome and the clear area's kept height dropped.
void reset_data_page_transients(ManagementPage& page);

// The folder choice of `pick-data`: the system folder dialog starting at the path input's folder
// (else the folder in effect); a chosen folder goes into the path input, not saved.
void browse_data_folder(ManagementPage& page, uikit::Context<ManagementPage>& cx);

// Submits `values` as the "dataLocation" settings form: {"dataFolder": text} or
// {"useLegacyDataRoot": true}. The host confirms with the user, moves the data and restarts;
// its messages become the notice, a failure the error notice and location_error.
void save_data_location(ManagementPage& page, Json values, uikit::Context<ManagementPage>& cx);

// `confirm-clear` (undo false: starts the confirmed clear) and `undo-clear` (undo true: cancels
// the pending clear named by the last report).
void run_clear_action(ManagementPage& page, bool undo, uikit::Context<ManagementPage>& cx);

// Opens a folder or file (is_uri false) or a link (is_uri true) with the desktop's opener; a
// failure becomes the error notice.
void open_location(ManagementPage& page, std::string text, bool is_uri,
                   uikit::Context<ManagementPage>& cx);

// The embedding window's read-only switch: stored, and the path input disabled with it.
void set_data_page_read_only(ManagementPage& page, bool read_only,
                             uikit::Context<ManagementPage>& cx);

// Why an embedding window may not leave the page now: the path input composes, or the folder
// choice is open; none otherwise.
std::optional<std::string> data_page_leave_block_reason(const ManagementPage& page,
                                                        const uikit::App& app);

// location_error and clear_error, those present, joined by a line feed; none when neither is.
std::optional<std::string> data_page_error_text(const ManagementPage& page);

// Whether the path input holds an input-method composition.
bool data_path_composing(const ManagementPage& page, const uikit::App& app);

// The whole seconds shown for `left` of the undo time, rounded up, never below 0.
std::int64_t undo_seconds_left(std::chrono::milliseconds left);

// What the page says when the clear `report` (a pending-clear report) was carried out before an
// undo could reach it: that the records are gone, and how many when the report counts them.
std::string clear_too_late_text(const Json& report);

// What a successful undo of the clear `report` (the pending-clear report the undo named) says:
// how many records came back ("Clear undone: 3 records restored."), or only that the clear was
// undone when the report holds no count.
std::string clear_undone_text(const Json& report);
// "<done> / <total> MB" and the file counts of a running data move, for the page's progress
// line.
std::string data_move_progress_text(const DataMoveProgress& progress);

}  // namespace qm
