#include "ui/management/lan/lan_page_host.h"

#include "core/lan/protocol/lan_texts.h"

namespace qm {
namespace {

LanHostReply lan_service_unavailable() {
    return std::unexpected(lan_ui_text(lan_texts::kServiceUnavailable));
}

class UnavailableLanPageHost final : public LanPageHost {
public:
    LanHostReply status(const HostCore&) const override { return lan_service_unavailable(); }
    LanHostReply peers(const HostCore&) const override { return lan_service_unavailable(); }
    LanHostReply conversations(const HostCore&) const override { return lan_service_unavailable(); }
    LanHostReply messages(const HostCore&, const std::string&, std::size_t) const override {
        return lan_service_unavailable();
    }
    LanHostReply update_config(const HostCore&, const Json&) const override {
        return lan_service_unavailable();
    }
    LanHostReply refresh_pairing_code(const HostCore&) const override {
        return lan_service_unavailable();
    }
    LanHostReply discover_peers(const HostCore&) const override {
        return lan_service_unavailable();
    }
    LanHostReply pair_peer(const HostCore&, const std::string&, const std::string&,
                           const std::string&) const override {
        return lan_service_unavailable();
    }
    LanHostReply forget_peer(const HostCore&, const std::string&) const override {
        return lan_service_unavailable();
    }
    LanHostReply send_message(const HostCore&, const std::string&, const std::string&,
                              const std::vector<std::string>&) const override {
        return lan_service_unavailable();
    }
    LanHostReply send_clip_items(const HostCore&, const std::vector<std::string>&) const override {
        return lan_service_unavailable();
    }
    LanHostReply retry_message(const HostCore&, const std::string&) const override {
        return lan_service_unavailable();
    }
    LanHostReply cancel_message(const HostCore&, const std::string&) const override {
        return lan_service_unavailable();
    }
    LanHostReply open_attachment(const HostCore&, const std::string&) const override {
        return lan_service_unavailable();
    }
    LanHostReply reveal_attachment(const HostCore&, const std::string&) const override {
        return lan_service_unavailable();
    }
    LanHostReply mark_conversation_read(const HostCore&, const std::string&) const override {
        return lan_service_unavailable();
    }
};

}  // namespace

std::shared_ptr<const LanPageHost> unavailable_lan_page_host() {
    return std::make_shared<const UnavailableLanPageHost>();
}

}  // namespace qm
