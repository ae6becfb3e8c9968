#include "ui/management/lan/lan_page_host.h"

#include "core/lan/protocol/lan_texts.h"

namespace qm {
namespace {

LanHostReply lan_service_unavailable() {
    return std::unexpected(lan_ui_text(lan_texts::kServiceUnavailable));
}

class UnavailableLanPageHost final : public LanPageHost {
public:
    LanHostReply status() const override { return lan_service_unavailable(); }
    LanHostReply peers() const override { return lan_service_unavailable(); }
    LanHostReply conversations() const override { return lan_service_unavailable(); }
    LanHostReply messages(const std::string&, std::size_t) const override {
        return lan_service_unavailable();
    }
    LanHostReply update_config(const Json&) const override { return lan_service_unavailable(); }
    LanHostReply refresh_pairing_code() const override { return lan_service_unavailable(); }
    LanHostReply discover_peers() const override { return lan_service_unavailable(); }
    LanHostReply pair_peer(const std::string&, const std::string&,
                           const std::string&) const override {
        return lan_service_unavailable();
    }
    LanHostReply forget_peer(const std::string&) const override {
        return lan_service_unavailable();
    }
    LanHostReply send_message(const std::string&, const std::string&,
                              const std::vector<std::string>&) const override {
        return lan_service_unavailable();
    }
    LanHostReply send_clip_items(const std::vector<std::string>&) const override {
        return lan_service_unavailable();
    }
    LanHostReply retry_message(const std::string&) const override {
        return lan_service_unavailable();
    }
    LanHostReply cancel_message(const std::string&) const override {
        return lan_service_unavailable();
    }
    LanHostReply open_attachment(const std::string&) const override {
        return lan_service_unavailable();
    }
    LanHostReply reveal_attachment(const std::string&) const override {
        return lan_service_unavailable();
    }
    LanHostReply mark_conversation_read(const std::string&) const override {
        return lan_service_unavailable();
    }
};

}  // namespace

std::shared_ptr<const LanPageHost> unavailable_lan_page_host() {
    return std::make_shared<const UnavailableLanPageHost>();
}

}  // namespace qm
