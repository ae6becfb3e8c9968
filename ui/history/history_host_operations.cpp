/*
 * Stands in for the host's operations when a window has none: each call ignores its arguments and
 * returns the same error, so callers need no null check and handle it like any failed operation.
 */
#include "ui/history/history_host_operations.h"

#include "core/config/ui_language/unavailable.h"

namespace qm {
namespace {

// Fills the error side of the reply, so no caller gets a JSON value from here.
HistoryHostReply unavailable() {
    return std::unexpected(operation_unavailable_message("The history operation router"));
}

class UnavailableHistoryHostOperations final : public HistoryHostOperations {
public:
    HistoryHostReply favorite_item(const std::string&) const override { return unavailable(); }
    HistoryHostReply delete_item(const std::string&) const override { return unavailable(); }
    HistoryHostReply toggle_pin(const std::string&) const override { return unavailable(); }
    HistoryHostReply split_lines(const std::string&) const override { return unavailable(); }
    HistoryHostReply split_files(const std::string&) const override { return unavailable(); }
    HistoryHostReply remove_duplicates() const override { return unavailable(); }
    HistoryHostReply show_favor_panel(const std::string&) const override { return unavailable(); }
    HistoryHostReply pin_tool_status() const override { return unavailable(); }
};

}  // namespace

// The object has no state, so one instance can serve several windows.
std::shared_ptr<const HistoryHostOperations> unavailable_history_host_operations() {
    return std::make_shared<const UnavailableHistoryHostOperations>();
}

}  // namespace qm
