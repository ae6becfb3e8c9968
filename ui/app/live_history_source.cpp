/*
 * Backs the history list with the running host service, turning the list's page and clip settings
 * calls into calls on that service. Failures come back as plain text that the list can show. The
 * settings calls first test the service's stopped flag and answer with a fixed shutdown message
 * once it is set.
 */
#include "ui/app/live_history_source.h"

#include <string>
#include <utility>

#include "core/config/service/clip_config_service.h"
#include "ui/app/history_pages.h"
#include "ui/app/native_host_service.h"

namespace qm {
namespace {

constexpr std::string_view kShuttingDown = "Native host is shutting down.";

class LiveHistorySource final : public HistoryListSource {
public:
    explicit LiveHistorySource(std::shared_ptr<NativeHostService> service)
        : service_(std::move(service)) {}

    bool is_live() const override { return true; }

    Expected<HistoryPage, std::string> load_page(const HistoryQuery& query,
                                                 std::string_view search_text, std::uint64_t skip,
                                                 std::uint64_t take) override {
        return load_history_page(*service_, query, search_text, skip, take);
    }

    // The settings service serialises updates under its own write lock.
    Expected<void, std::string> update_clip_config(const Json& fields) override {
        // A test at entry only: a shutdown that begins after it does not interrupt the update
        // below.
        if (service_->stopped.load())
            return std::unexpected(std::string(kShuttingDown));
        auto updated = update_clip_config_request(service_->host, fields);
        // Only the message of the request's error fits this interface's string error; its other
        // details are dropped here.
        if (!updated)
            return std::unexpected(std::move(updated.error().message));
        return {};
    }

    Expected<Json, std::string> read_clip_config() override {
        if (service_->stopped.load())
            return std::unexpected(std::string(kShuttingDown));
        return get_clip_config(service_->host);
    }

private:
    // Shared ownership keeps the service object alive as long as the list holds this source, even
    // after the service has stopped; it must not be null, as the calls dereference it unchecked.
    std::shared_ptr<NativeHostService> service_;
};

}  // namespace

std::shared_ptr<HistoryListSource> make_live_history_source(
    std::shared_ptr<NativeHostService> service) {
    return std::make_shared<LiveHistorySource>(std::move(service));
}

}  // namespace qm
