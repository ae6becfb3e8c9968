#pragma once
// One row of the LAN page's message list: the group header, the bubble with the text, the
// attachments (a preview for pictures, a file chip for every file) and the progress bar, and for
// an outgoing message the status line with the delivery count, the failure reasons and the
// Retry / Cancel buttons. The row is a pure function of what it is given; the page hands in its
// state and the behaviours of its clicks.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "ui/preview/design_tokens.h"
#include "ui/preview/theme_tokens.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/image.h"

namespace qm {

// The page's picture of an image attachment as its cache holds it: no entry yet (still
// loading), a decoded picture, or an entry without one (the load failed).
struct LanAttachmentPicture {
    enum class State : std::uint8_t { Loading, Ready, Failed };
    State state = State::Loading;
    std::shared_ptr<const uikit::RenderImage> image;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The four actions of a row's buttons.
enum class LanRowAction : std::uint8_t { OpenAttachment, RevealAttachment, Retry, Cancel };

struct LanMessageRowInputs {
    std::span<const Json> messages;
    std::span<const Json> conversations;
    std::string_view selected_conversation_id;
    // A page action runs: every button is drawn faded and ignores clicks, previews too.
    bool busy = false;
    const ThemeTokens* palette = nullptr;
    const DesignTokens* theme = nullptr;
    bool dark = false;
    // The picture of an image attachment (its "localPath" and "sha256"); asking also starts its
    // load when one is due. Unset: every picture is still loading.
    std::function<LanAttachmentPicture(const std::string& path, const std::string& signature)>
        picture;
    // A button's click (`id`: the attachment's or the message's id), only while not busy.
    std::function<void(LanRowAction action, const std::string& id, uikit::App& app)> act;
    // A click on a preview, only while not busy: the attachment (a copy) to show large.
    std::function<void(const Json& attachment, uikit::App& app)> open_preview;
};

// The row of messages[index]; an empty element at or beyond the end.
uikit::AnyElement build_lan_message_row(const LanMessageRowInputs& inputs, std::size_t index);

}  // namespace qm
