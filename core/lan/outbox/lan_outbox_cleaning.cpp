/*
 * Deletes the staged copies of messages that no longer need them, either for one message by id or
 * for the whole Outbox folder at once. The sweep first gathers the ids of parsed messages with an
 * open delivery, then removes each directory whose name is not among them. Within a parsed
 * message, a delivery that cannot be read as ended counts as open, so its copies stay.
 */
#include "core/lan/outbox/lan_outbox_cleaning.h"

#include <set>
#include <system_error>

#include "core/lan/outbox/lan_delivery_edits.h"
#include "core/lan/protocol/lan_attachment_staging.h"
#include "core/lan/protocol/lan_protocol.h"

namespace qm {

namespace {

bool delivery_ended(const Json& delivery) {
    if (!delivery.is_object()) {
        return false;
    }
    const auto status = delivery.find("status");
    return (status != delivery.end() && status->is_string() &&
            (*status == "delivered" || *status == "canceled")) ||
           lan_delivery_failed_for_good(delivery);
}

}  // namespace

bool lan_message_deliveries_ended(const Json& message) {
    if (!message.is_object()) {
        return false;
    }
    const auto deliveries = message.find("deliveries");
    if (deliveries == message.end() || !deliveries->is_array()) {
        return false;
    }
    for (const Json& delivery : *deliveries) {
        if (!delivery_ended(delivery)) {
            return false;
        }
    }
    // An empty array gets here too: a message without deliveries counts as ended and keeps no
    // copies.
    return true;
}

void remove_lan_outbox_copies(const std::filesystem::path& lan_share_folder,
                              std::string_view message_id) {
    if (!validate_lan_identifier(message_id)) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(lan_outbox_folder(lan_share_folder, message_id), ignored);
}

void clean_lan_outbox(const std::filesystem::path& lan_share_folder,
                      const std::vector<std::string>& payloads) {
    std::set<std::string, std::less<>> open;
    for (const std::string& payload : payloads) {
        auto message = parse_json(payload, DuplicateKeys::KeepLast);
        if (!message || !message->is_object()) {
            continue;
        }
        const auto id = message->find("id");
        if (id != message->end() && id->is_string() && !lan_message_deliveries_ended(*message)) {
            open.insert(id->get<std::string>());
        }
    }
    // A missing Outbox folder sets the error, and then there is nothing to clean.
    std::error_code error;
    std::filesystem::directory_iterator entries(lan_share_folder / "Outbox", error);
    if (error) {
        return;
    }
    // Collected first and removed after the walk, since whether a directory iterator notices
    // entries deleted under it is unspecified.
    std::vector<std::filesystem::path> gone;
    for (const auto& entry : entries) {
        std::error_code ignored;
        // symlink_status does not follow links, so a link to a directory is passed over like a
        // plain file.
        if (entry.symlink_status(ignored).type() != std::filesystem::file_type::directory) {
            continue;
        }
        if (!open.contains(entry.path().filename().string())) {
            gone.push_back(entry.path());
        }
    }
    for (const auto& folder : gone) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

}  // namespace qm
