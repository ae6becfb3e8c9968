#pragma once
// The kept failed category saves (the failed map of CategorySaveState) as the windows use them:
// their summary for the quit gate, the lookup of one by write id for a recovery into an editor,
// the list of them, and the settings window's replacement of a category list (a new save, or the
// replacement of a kept failed save of its own session). A kept save belongs to the data root
// it was made for and to the editing session that made it; every operation that applies one
// checks both.
//
// All of these run on the UI thread and take the state's mutex only for their lookups, except
// category_save_failure_message, whose caller already holds it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "ui/filters/category_save_worker.h"
#include "uikit/app.h"

namespace qm {

// A kept failed save without its writer and key.
struct FailedCategorySaveSummary {
    std::string save_text;
    std::string draft_text;
    std::string data_root_text;
    std::string error;
    std::uint64_t write_id = 0;

    bool operator==(const FailedCategorySaveSummary&) const = default;
};

// With the state's mutex held by the caller: none when nothing is kept, else one line per kept
// save in ascending session key, "Category save failed #<write id>: <error>" (the UI language's
// label), joined by line feeds.
std::optional<std::string> category_save_failure_message(const CategorySaveState& state);

// The kept save with `write_id` (its writer shared): "No failed category save with this ID."
// when there is none, "Categories are still saving. Wait before restoring the draft." while a
// save of its session is in flight (UI-language texts).
Expected<FailedCategorySave, std::string> get_failed_category_save(CategorySaveState& state,
                                                                   std::uint64_t write_id);

// Every kept save, in ascending session key.
std::vector<FailedCategorySaveSummary> list_failed_category_saves(CategorySaveState& state);

// The settings window's replacement of its category list with `category_text` (the same text is
// saved and kept as the draft). Without `replace` a new save of `session_key` written to `host`;
// with it the kept save `write_id` is replaced through its own writer, refused when it belongs to
// another session or another data root (or the lookup's refusal). Otherwise submit's answer.
Expected<AcceptedCategorySave, std::string> submit_category_replacement(
    uikit::App& app, CategorySaveState& state, std::uint64_t session_key, bool replace,
    std::uint64_t write_id, std::shared_ptr<const CategoryTabsHost> host,
    std::string_view category_text);

// The host's data root as UTF-8 text (bytes that are not UTF-8 become U+FFFD).
std::string read_data_root_text(const CategoryTabsHost& host);

// Whether `text` is the host's data root text, byte for byte.
bool is_current_data_root(const CategoryTabsHost& host, std::string_view text);

}  // namespace qm
