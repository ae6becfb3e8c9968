#pragma once
// The LAN texts this device shows its own user, each in Chinese and English and chosen by the
// process's UI language at the moment the text is made. Texts that travel to other devices in
// replies stay in the one language the protocol gives them; a text a peer sends is never shown
// as it came (describe_peer_http_status says what a refusal means in this device's words).
// A text made once and shown later (a stored delivery's reason, a failure the operation worker
// keeps, a notice or a list the page holds) is shown through lan_shown_text, which says it again
// in the UI language of the moment.

#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// One text in both languages.
struct LanText {
    std::string_view chinese;
    std::string_view english;
};

// The text in the resolved UI language.
std::string lan_ui_text(LanText text);

namespace lan_texts {

// The title of the conversation with every paired device.
inline constexpr LanText kAllDevices{"所有设备", "All devices"};
// The name shown for a device that announces none.
inline constexpr LanText kUnnamedDevice{"未命名设备", "Unnamed device"};
// Put after the alias of a paired device whose certificate is no longer the pinned one.
inline constexpr LanText kIdentityChangedSuffix{"（身份已更改）", " (identity changed)"};

// Method failures the LAN page shows.
inline constexpr LanText kSharingRequired{"请先启用局域网互传。", "Turn on LAN sharing first."};
inline constexpr LanText kNoPairedDevice{"还没有已配对设备。", "No device is paired yet."};
inline constexpr LanText kTargetNotPaired{"目标设备尚未配对。", "The target device is not paired."};
inline constexpr LanText kMessageTooLong{"消息正文过长。", "The message is too long."};
inline constexpr LanText kTooManyAttachments{"附件数量过多。", "Too many attachments."};
// A file that grew between the size it was checked at and the end of its copy.
inline constexpr LanText kAttachmentGrew{"待发送的文件在复制时变大了，请重新发送。",
                                         "The file grew while it was being copied; send it again."};
// A file over the limit a target device announced, and that device's refusal of one.
inline constexpr LanText kAttachmentOverDeviceLimit{"附件超过对方设备的接收上限",
                                                    "An attachment is larger than the device accepts"};
inline constexpr LanText kAttachmentNotAFile{
    "附件不是普通文件，无法发送。", "The attachment is not a regular file and cannot be sent."};
inline constexpr LanText kNothingToSend{"请输入消息或选择文件。",
                                        "Type a message or choose a file."};
inline constexpr LanText kFoldersNotSent{"[文件夹未自动发送] ", "[Folders not sent] "};
inline constexpr LanText kPortOutOfRange{"端口必须在 1 到 65535 之间。",
                                         "The port must be between 1 and 65535."};
inline constexpr LanText kAttachmentRecordMissing{"附件记录不存在。",
                                                  "The attachment is not on record."};
inline constexpr LanText kMessageGone{"该消息已不存在。", "The message no longer exists."};
inline constexpr LanText kAttachmentFileMissing{"附件文件不存在。",
                                                "The attachment's file is missing."};
inline constexpr LanText kSettingsSaveFailed{"保存局域网设置失败: ",
                                             "Saving the LAN settings failed: "};
inline constexpr LanText kPeersSaveFailed{"保存配对设备失败: ",
                                          "Saving the paired devices failed: "};

// Delivery states' reasons the message list shows.
inline constexpr LanText kSendInterrupted{"上次发送被中断，已自动重试",
                                          "The last send was interrupted and is retried"};
inline constexpr LanText kDeliveryCanceled{"已取消", "Canceled"};
inline constexpr LanText kStagedCopyGone{"待发送的文件已不存在，请重新发送。",
                                         "The files to send are gone; send them again."};
inline constexpr LanText kBadPeerAddress{"无效的对端地址。", "The device's address is invalid."};
inline constexpr LanText kPeerUnreachable{"无法连接局域网设备。",
                                          "The LAN device could not be reached."};
inline constexpr LanText kPeerReplyTooLarge{"局域网设备的响应过大。",
                                            "The LAN device's reply is too large."};
// The client's check of an address, also the refusal a peer is sent, is made in Chinese only
// (kPeerBaseUrlInvalid); it is shown in the UI language through lan_shown_text.
inline constexpr LanText kPeerAddressNotHttps{
    "局域网设备地址必须是带端口的 HTTPS 地址。",
    "The LAN device's address must be an HTTPS address with a port."};
inline constexpr LanText kEmptyPeerAddress{"局域网设备地址不能为空。",
                                           "The LAN device has no address."};
inline constexpr LanText kInvalidFingerprint{"设备证书指纹无效。",
                                             "The device's certificate fingerprint is invalid."};
inline constexpr LanText kInvalidRequestHeader{"局域网请求头无效。",
                                               "A LAN request header is invalid."};
inline constexpr LanText kFileShrank{"待发送的文件在发送时变短了。",
                                     "The file got shorter while it was being sent."};

// Pairing failures the LAN page shows.
inline constexpr LanText kPeerAddressUnreadable{"无法解析对端地址。",
                                                "The device's address cannot be read."};
inline constexpr LanText kPairingIdentityMismatch{
    "配对响应的设备身份或证书指纹不匹配。",
    "The pairing reply names another device or certificate fingerprint."};
inline constexpr LanText kPeerNotDiscovered{"尚未发现该设备，请先扫描。",
                                            "Peer not discovered. Scan first."};
inline constexpr LanText kPeerIdShared{
    "有多台设备使用此设备 ID，请按证书指纹选择要配对的设备。",
    "More than one device announces this device id: choose the one to pair by its certificate "
    "fingerprint."};
inline constexpr LanText kPairTimedOut{"配对超时。", "Pairing timed out."};
inline constexpr LanText kPairingCodeRefused{"配对码无效或已过期。",
                                             "The pairing code is wrong or has expired."};
inline constexpr LanText kPeerTooOld{
    "对方设备的版本过旧，无法安全配对，请先更新。",
    "The other device runs an older version that cannot pair safely; update it first."};

// The peer HTTPS client's failures.
inline constexpr LanText kInvalidDnsName{"局域网设备的主机名无效。",
                                         "The LAN device's host name is invalid."};
inline constexpr LanText kIncompleteResponse{"局域网设备的响应不完整。",
                                             "The LAN device's reply is incomplete."};

// The listener's causes a user can act on, put in place of the system's words for them.
inline constexpr LanText kPortInUse{"该端口已被其他程序占用，请换一个端口。",
                                    "another program uses the port; choose another one."};
inline constexpr LanText kPortNotPermitted{"没有使用该端口的权限，请换一个端口。",
                                           "this user may not use the port; choose another one."};

// The page's and its operation worker's own failures.
inline constexpr LanText kServiceUnavailable{"此进程中没有局域网互传服务。",
                                             "LAN sharing is not available in this process."};
inline constexpr LanText kStatusLoadFailed{"读取局域网互传状态失败",
                                           "Failed to load LAN sharing status"};
inline constexpr LanText kWorkerUnavailable{"局域网操作线程不可用",
                                            "LAN operation worker unavailable"};
inline constexpr LanText kWorkerFailed{"局域网操作线程失败", "LAN operation worker failed"};
inline constexpr LanText kAlreadyRetrying{"该请求正在重试",
                                          "This request is already being retried."};
inline constexpr LanText kSendRequestGone{"原发送请求已失效",
                                          "Original send request is no longer available."};

}  // namespace lan_texts

// "局域网监听失败（端口 P）：" / "LAN listener failed (port P): " followed by the cause.
std::string lan_listener_failure_text(std::uint16_t port, std::string_view cause);

// What a peer's refusal with HTTP `status` means, in this device's words: the meaning of the
// protocol's refusal text `detail` when it is one that tells more than the status, else the
// status's.
LanText lan_peer_refusal_meaning(int status, std::string_view detail);
// "<meaning>（N）。" / "<meaning> (N)." in the resolved UI language.
std::string lan_peer_refusal_text(LanText meaning, int status);

// `made` as the UI language says it now: a LAN text made earlier in either language (one of
// lan_texts, a refusal with its status, a listener failure with its port, a failed save with
// its cause, a missing clipboard item, an alias with the changed-identity suffix) in the
// resolved UI language; any other text (a name, a system's message) as it is.
std::string lan_shown_text(std::string_view made);

}  // namespace qm
