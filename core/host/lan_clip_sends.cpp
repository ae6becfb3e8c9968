#include "core/host/lan_clip_sends.h"

#include "core/config/ui_language/process_ui_language.h"

namespace qm {

LanClipSends::~LanClipSends() = default;

LanSendReplyReceiver UnavailableLanClipSends::submit_lan_clip_items_send(
    const HostCore&, std::vector<std::string>) const {
    auto [sender, receiver] = make_lan_send_reply();
    // The one place the user meets this refusal is the history window's error line: it says
    // what they can do instead.
    sender.send(std::unexpected(std::string(process_ui_text(
        "此版本不能发送到局域网中的其他设备。请复制该项，再用其他程序发送到那台设备。",
        "This version cannot send to other devices on the LAN. Copy the item and send it to the "
        "other device with another program."))));
    return std::move(receiver);
}

}  // namespace qm
