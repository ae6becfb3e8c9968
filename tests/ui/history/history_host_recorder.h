#pragma once
// The history window's host operations as a test hears them: every call is handed to `heard`
// with the operation's name and what it was given (the ids, the favorite, as a JSON object); an
// answer from `heard` is the operation's reply, none hands the call to `next` (the process's
// own operations, or the unavailable ones).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/history/history_host_operations.h"

namespace qm::test {

class HeardHistoryHost final : public HistoryHostOperations {
public:
    using Heard =
        std::function<std::optional<HistoryHostReply>(std::string_view name, const Json& params)>;

    HeardHistoryHost(Heard heard, std::shared_ptr<const HistoryHostOperations> next)
        : heard_(std::move(heard)),
          next_(next ? std::move(next) : unavailable_history_host_operations()) {}

    HistoryHostReply favorite_item(const std::string& id) const override {
        return hear("favorite_item", Json{{"id", id}}, [&] { return next_->favorite_item(id); });
    }
    HistoryHostReply delete_item(const std::string& id) const override {
        return hear("delete_item", Json{{"id", id}}, [&] { return next_->delete_item(id); });
    }
    HistoryHostReply toggle_pin(const std::string& id) const override {
        return hear("toggle_pin", Json{{"id", id}}, [&] { return next_->toggle_pin(id); });
    }
    HistoryHostReply split_lines(const std::string& id) const override {
        return hear("split_lines", Json{{"id", id}}, [&] { return next_->split_lines(id); });
    }
    HistoryHostReply split_files(const std::string& id) const override {
        return hear("split_files", Json{{"id", id}}, [&] { return next_->split_files(id); });
    }
    HistoryHostReply remove_duplicates() const override {
        return hear("remove_duplicates", Json::object(),
                    [&] { return next_->remove_duplicates(); });
    }
    HistoryHostReply show_favor_panel(const std::string& favorite_id) const override {
        return hear("show_favor_panel", Json{{"favorId", favorite_id}},
                    [&] { return next_->show_favor_panel(favorite_id); });
    }
    HistoryHostReply pin_tool_status() const override {
        return hear("pin_tool_status", Json::object(), [&] { return next_->pin_tool_status(); });
    }

private:
    template <typename Next>
    HistoryHostReply hear(std::string_view name, const Json& params, Next&& next) const {
        if (std::optional<HistoryHostReply> answered = heard_(name, params))
            return std::move(*answered);
        return next();
    }

    Heard heard_;
    std::shared_ptr<const HistoryHostOperations> next_;
};

}  // namespace qm::test
