#pragma once
// What the history window's item actions and its pin-tool probe ask of the host beyond the core
// operations of HistoryItemOperations: one typed operation each, with the reply value the window
// reads or the failure text shown to the user unchanged. The composition builds the
// implementation over the host's operations, bound to the process's host, and hands it to the
// window (ClipboardPreviewOptions::host_operations); a window built without one has
// unavailable_history_host_operations().
//
// Every operation blocks (the store, the desktop), so the window calls them on its background
// executor, never on the UI thread.

#include <memory>
#include <string>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// An operation's reply: its JSON value, or the error text shown to the user unchanged.
using HistoryHostReply = Expected<Json, std::string>;

class HistoryHostOperations {
public:
    virtual ~HistoryHostOperations() = default;

    // Adds the history item `id` to the favorites.
    virtual HistoryHostReply favorite_item(const std::string& id) const = 0;
    // Deletes the history item `id`.
    virtual HistoryHostReply delete_item(const std::string& id) const = 0;
    // Pins the history item `id`, or unpins it.
    virtual HistoryHostReply toggle_pin(const std::string& id) const = 0;
    // Makes one history item of each line of the text item `id`.
    virtual HistoryHostReply split_lines(const std::string& id) const = 0;
    // Makes one history item of each file of the file item `id`.
    virtual HistoryHostReply split_files(const std::string& id) const = 0;
    // Removes the duplicates from the whole history.
    virtual HistoryHostReply remove_duplicates() const = 0;
    // Shows the favorite panel at the favorite `favorite_id`.
    virtual HistoryHostReply show_favor_panel(const std::string& favorite_id) const = 0;
    // Which screen-pin tools are there ("snipasteAvailable", "pixPinAvailable").
    virtual HistoryHostReply pin_tool_status() const = 0;
};

// The operations of a window built without the host's: every one fails with "The history
// operation router is not available in this process.".
std::shared_ptr<const HistoryHostOperations> unavailable_history_host_operations();

}  // namespace qm
