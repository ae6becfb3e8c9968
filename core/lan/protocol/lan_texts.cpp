/*
 * Makes LAN texts in the current UI language and recognises texts made earlier, in either
 * language, to make them again. For a peer's refusal, the detail or else the status selects a
 * meaning, and the status is then framed after it. lan_shown_text goes the other way: it tries
 * whole texts, refusals, listener failures, leading texts, clipboard items and changed identities
 * in turn, and returns what it does not recognise unchanged. Making and recognising share the same
 * constants, so changing a wording also stops texts stored in the old wording from being
 * recognised.
 */
#include "core/lan/protocol/lan_texts.h"

#include <array>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/lan/model/lan_message.h"
#include "core/lan/protocol/lan_addresses.h"
#include "core/lan/protocol/lan_protocol.h"

namespace qm {

namespace {

// The texts stored or sent in Chinese that lan_shown_text says again are these texts' Chinese.
static_assert(kPeerBaseUrlInvalid == lan_texts::kPeerAddressNotHttps.chinese);
// These constants are defined apart from lan_texts. If only one side's wording changed, stored
// texts would no longer match and would stay in Chinese under an English UI; the assertion stops
// the build instead.
static_assert(kLanSendCanceled == lan_texts::kDeliveryCanceled.chinese);
static_assert(kLanSendInterrupted == lan_texts::kSendInterrupted.chinese);

// Every whole text of lan_texts, each recognised in either language when it is shown again.
constexpr std::array kWholeTexts{
    lan_texts::kAllDevices,
    lan_texts::kUnnamedDevice,
    lan_texts::kSharingRequired,
    lan_texts::kNoPairedDevice,
    lan_texts::kTargetNotPaired,
    lan_texts::kMessageTooLong,
    lan_texts::kTooManyAttachments,
    lan_texts::kAttachmentGrew,
    lan_texts::kAttachmentNotAFile,
    lan_texts::kAttachmentOverDeviceLimit,
    lan_texts::kNothingToSend,
    lan_texts::kPortOutOfRange,
    lan_texts::kAttachmentRecordMissing,
    lan_texts::kAttachmentFileMissing,
    lan_texts::kMessageGone,
    lan_texts::kSendInterrupted,
    lan_texts::kDeliveryCanceled,
    lan_texts::kStagedCopyGone,
    lan_texts::kBadPeerAddress,
    lan_texts::kPeerUnreachable,
    lan_texts::kPeerReplyTooLarge,
    lan_texts::kPeerAddressNotHttps,
    lan_texts::kEmptyPeerAddress,
    lan_texts::kInvalidFingerprint,
    lan_texts::kInvalidRequestHeader,
    lan_texts::kFileShrank,
    lan_texts::kPeerAddressUnreadable,
    lan_texts::kPairingIdentityMismatch,
    lan_texts::kPeerNotDiscovered,
    lan_texts::kPairTimedOut,
    lan_texts::kPairingCodeRefused,
    lan_texts::kPeerTooOld,
    lan_texts::kInvalidDnsName,
    lan_texts::kIncompleteResponse,
    lan_texts::kPortInUse,
    lan_texts::kPortNotPermitted,
    lan_texts::kServiceUnavailable,
    lan_texts::kStatusLoadFailed,
    lan_texts::kWorkerUnavailable,
    lan_texts::kWorkerFailed,
    lan_texts::kAlreadyRetrying,
    lan_texts::kSendRequestGone,
};

// The texts that begin a longer one (what follows is a cause, a list of names).
constexpr std::array kLeadingTexts{
    lan_texts::kSettingsSaveFailed,
    lan_texts::kPeersSaveFailed,
    lan_texts::kFoldersNotSent,
};

// What a refusal status means, in this device's words.
LanText refusal_of_status(int status) {
    // The meanings carry no final full stop, because lan_peer_refusal_text puts the status and the
    // stop after them. A new case with its own meaning also needs its status in kRefusalStatuses,
    // or shown_refusal will not recognise the text made from it.
    switch (status) {
        case 400:
            return {"对方设备无法接受该请求", "The device could not accept the request"};
        case 401:
            return {"对方设备未认可本机，请重新配对",
                    "The device did not recognise this device; pair again"};
        case 403:
            return {"对方设备拒绝了该请求", "The device refused the request"};
        case 404:
            return {"对方设备找不到所请求的内容", "The device did not find what was asked for"};
        case 409:
            return {"该请求与对方设备的当前状态冲突，请稍后重试",
                    "The request conflicts with the device's current state; try again later"};
        case 413:
            return {"内容超过对方设备的接收上限", "The content is larger than the device accepts"};
        case 426:
            return {"对方设备使用另一版本的局域网互传，请将两台设备都更新",
                    "The device uses another version of LAN sharing; update both devices"};
        case 429:
            return {"对方设备正忙，请稍后重试", "The device is busy; try again later"};
        case 507:
            return {"对方设备无法保存内容，存储空间可能已满",
                    "The device could not store the content; its storage may be full"};
        default:
            break;
    }
    // 507 has already returned above with its storage sentence; the rest of the 5xx range shares
    // this one.
    if (status >= 500 && status <= 599) {
        return {"对方设备处理请求时出错", "The device failed while handling the request"};
    }
    // Reached by every status without a case outside 500 to 599, including 0, which shown_refusal
    // passes to obtain this meaning.
    return {"对方设备返回了意外的状态", "The device answered with an unexpected status"};
}

// The statuses whose meanings differ (every other status means what one of these means).
constexpr std::array kRefusalStatuses{400, 401, 403, 404, 409, 413, 426, 429, 500, 599};

// The refusal texts of the protocol that tell the user more than their status does, each with
// this device's words for it. Any other text a peer sends is not shown.
constexpr std::array<std::pair<std::string_view, LanText>, 11> kKnownRefusals{{
    {"配对码无效或已过期。",
     {"对方设备不接受该配对码：配对码错误或已过期",
      "The device did not accept the pairing code: it is wrong or has expired"}},
    {"该配对码错误尝试过多，已停用；请在此设备上换一个新配对码。",
     {"对方设备的配对码错误尝试过多，已停用：请在对方设备上换一个新配对码",
      "The device's pairing code took too many wrong tries and pairs nobody now: take a new "
      "code on that device"}},
    {"配对尝试过于频繁，请稍后再试。",
     {"本机向对方设备的配对尝试过于频繁，请稍等片刻再试",
      "This device tried to pair with the device too often; wait a moment and try again"}},
    {"正在进行的配对过多，请稍后再试。",
     {"对方设备正在进行的配对过多，请稍后重试",
      "The device has too many pairings under way; try again later"}},
    {"配对会话已失效，请重新配对。",
     {"对方设备的这次配对已失效，请重新配对",
      "The device's pairing exchange ended before it was finished; pair again"}},
    {"设备尚未配对。",
     {"对方设备尚未与本机配对，请重新配对",
      "The device is not paired with this device; pair again"}},
    {"设备令牌无效。",
     {"对方设备不再接受本机的令牌，请重新配对",
      "The device no longer accepts this device's token; pair again"}},
    {"设备身份已更改，请重新发现并配对。",
     {"对方设备记录的本机身份已不同，请重新发现并配对",
      "The device knows this device by another identity; discover and pair again"}},
    {kLanAttachmentOverLimitRefusal, lan_texts::kAttachmentOverDeviceLimit},
    {"附件 SHA-256 校验失败。",
     {"对方设备收到的附件与其 SHA-256 不符",
      "The attachment the device received does not match its SHA-256"}},
    {"请求正文过大。",
     {"内容超过对方设备的接收上限", "The content is larger than the device accepts"}},
}};

// A missing clipboard item's text around its id: the history's words, and the Chinese ones.
constexpr LanText kClipItemMissingBefore{"找不到剪贴板条目 ", "Clipboard item "};
// The English pieces carry the spaces around the id, while the Chinese suffix has none; both are
// matched exactly when the id is cut out again.
constexpr LanText kClipItemMissingAfter{"。", " was not found."};

// The listener failure's text around its port.
constexpr LanText kListenerFailedBefore{"局域网监听失败（端口 ", "LAN listener failed (port "};
// The cause follows directly, so the English form ends in a space and the Chinese one in a
// full-width colon.
constexpr LanText kListenerFailedAfter{"）：", "): "};

// The refusal's status after its meaning.
constexpr LanText kRefusalStatusBefore{"（", " ("};
// The closing bracket and the full stop form one piece, so removing it from the end leaves just
// the digits.
constexpr LanText kRefusalStatusAfter{"）。", ")."};

// The whole text must be one decimal number that fits an int: "403" gives 403, while "403 ",
// "+403", an empty text and an overflowing number give none. A minus sign is accepted, so a caller
// with a narrower range checks it itself.
std::optional<int> whole_number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// `text` without `prefix` in the language whose prefix it starts with; none when neither.
std::optional<std::string_view> after_either(std::string_view text, LanText prefix) {
    // An empty form is skipped because every text starts with it, which would make it match
    // anything. The view returned points into the caller's text.
    for (const std::string_view form : {prefix.chinese, prefix.english}) {
        if (!form.empty() && text.starts_with(form))
            return text.substr(form.size());
    }
    return std::nullopt;
}

// `text` without `suffix` in the language whose suffix it ends with; none when neither.
std::optional<std::string_view> before_either(std::string_view text, LanText suffix) {
    // As in after_either, an empty form would match every text and is skipped.
    for (const std::string_view form : {suffix.chinese, suffix.english}) {
        if (!form.empty() && text.ends_with(form))
            return text.substr(0, text.size() - form.size());
    }
    return std::nullopt;
}

// A refusal text made in either language, said again.
std::optional<std::string> shown_refusal(std::string_view made) {
    // Collects each meaning a refusal may have been made from, then looks for one that begins the
    // text and is followed by a framed number. "The device refused the request (403)." loses its
    // meaning, then " (", then ").", which leaves 403; under a Chinese UI it is made again as
    // "对方设备拒绝了该请求（403）。".
    std::vector<LanText> meanings;
    for (const int status : kRefusalStatuses)
        meanings.push_back(refusal_of_status(status));
    // 0 has no sentence of its own, so this adds the one for unexpected statuses.
    meanings.push_back(refusal_of_status(0));
    for (const auto& [wire, meaning] : kKnownRefusals)
        meanings.push_back(meaning);
    for (const LanText& meaning : meanings) {
        // A meaning that matches without a proper frame after it does not end the search; the next
        // one is tried.
        const std::optional<std::string_view> rest = after_either(made, meaning);
        if (!rest)
            continue;
        const std::optional<std::string_view> framed = after_either(*rest, kRefusalStatusBefore);
        if (!framed)
            continue;
        const std::optional<std::string_view> number = before_either(*framed, kRefusalStatusAfter);
        // The number comes from the text, not from the status that supplied the meaning, so a text
        // made for 503 keeps 503 although 500 stands for that sentence in the list.
        if (const std::optional<int> status = number ? whole_number(*number) : std::nullopt)
            return lan_peer_refusal_text(meaning, *status);
    }
    return std::nullopt;
}

}  // namespace

std::string lan_ui_text(LanText text) {
    // The language is asked for at each call and the result is a new string, so a text kept by a
    // caller does not follow a later language change by itself; lan_shown_text does that.
    return process_ui_string(text.chinese, text.english);
}

std::string lan_listener_failure_text(std::uint16_t port, std::string_view cause) {
    // The cause is appended as given. A caller that wants it in the UI language converts it first,
    // as lan_shown_text does.
    return lan_ui_text(kListenerFailedBefore) + std::to_string(port) +
           lan_ui_text(kListenerFailedAfter) + std::string(cause);
}

LanText lan_peer_refusal_meaning(int status, std::string_view detail) {
    // The detail must equal a protocol text exactly, and it then wins over the status. A 400 with
    // the over-limit refusal says that an attachment is larger than the device accepts, not that
    // the request could not be accepted.
    for (const auto& [wire, known] : kKnownRefusals) {
        if (wire == detail)
            return known;
    }
    return refusal_of_status(status);
}

std::string lan_peer_refusal_text(LanText meaning, int status) {
    return lan_ui_text(meaning) + lan_ui_text(kRefusalStatusBefore) + std::to_string(status) +
           lan_ui_text(kRefusalStatusAfter);
}

std::string lan_shown_text(std::string_view made) {
    // Equality with the entire text is required here. A text such as kAttachmentOverDeviceLimit
    // can also occur with a status after it; that form is left to shown_refusal.
    for (const LanText& text : kWholeTexts) {
        if (made == text.chinese || made == text.english)
            return lan_ui_text(text);
    }
    if (std::optional<std::string> refusal = shown_refusal(made))
        return std::move(*refusal);
    if (const auto rest = after_either(made, kListenerFailedBefore)) {
        // The piece after the port is searched for in both languages, since the text may have been
        // made under either one. The first occurrence is used, so a cause that contains the same
        // characters does not move the split.
        for (const std::string_view after :
             {kListenerFailedAfter.chinese, kListenerFailedAfter.english}) {
            const std::size_t at = rest->find(after);
            if (at == std::string_view::npos)
                continue;
            const std::optional<int> port = whole_number(rest->substr(0, at));
            // The range is checked before the cast, which would otherwise turn 65537 into port 1.
            // The cause may itself be a LAN text, such as kPortInUse, so it is shown again too.
            if (port && *port > 0 && *port <= 65535)
                return lan_listener_failure_text(static_cast<std::uint16_t>(*port),
                                                 lan_shown_text(rest->substr(at + after.size())));
        }
    }
    for (const LanText& leading : kLeadingTexts) {
        // The recursion gets only what follows a non-empty prefix, so the text shrinks at each
        // step and it ends. "Saving the LAN settings failed: " changes language, while a system
        // message after it stays as it was.
        if (const auto rest = after_either(made, leading))
            return lan_ui_text(leading) + lan_shown_text(*rest);
    }
    if (const auto rest = after_either(made, kClipItemMissingBefore)) {
        // The frame without an id between its halves is not taken as this text and goes on to the
        // checks below.
        if (const auto id = before_either(*rest, kClipItemMissingAfter); id && !id->empty())
            return lan_ui_text(kClipItemMissingBefore) + std::string(*id) +
                   lan_ui_text(kClipItemMissingAfter);
    }
    if (const auto alias = before_either(made, lan_texts::kIdentityChangedSuffix)) {
        // An alias is a name and is kept as it is, except for the placeholder of an unnamed
        // device, which is itself a LAN text: "Unnamed device (identity changed)" becomes
        // "未命名设备（身份已更改）" under a Chinese UI.
        const bool unnamed = *alias == lan_texts::kUnnamedDevice.chinese ||
                             *alias == lan_texts::kUnnamedDevice.english;
        return (unnamed ? lan_ui_text(lan_texts::kUnnamedDevice) : std::string(*alias)) +
               lan_ui_text(lan_texts::kIdentityChangedSuffix);
    }
    // Reached by names and system messages, so callers can pass a text without knowing whether it
    // was made here.
    return std::string(made);
}

}  // namespace qm
