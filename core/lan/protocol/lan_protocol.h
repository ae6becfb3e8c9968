#pragma once
// The small rules both sides of the LAN protocol share: bearer tokens and identifiers in
// requests, the texts made from a peer's error reply, the storage-error prefix, MIME types of
// files, the cut of a file name that is too long for the disk and the encoding of identifiers
// in URL paths.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

inline constexpr std::string_view kPairingTokenEmpty = "配对令牌不能为空。";
inline constexpr std::string_view kPairingTokenMalformed = "配对令牌格式无效。";
inline constexpr std::string_view kPairingTokenTooShort = "配对令牌长度不足。";
inline constexpr std::string_view kLanIdentifierInvalid = "标识符格式无效。";
// A receiver's refusal of an attachment over its maxIncomingFileSizeBytes (at prepare, 400).
inline constexpr std::string_view kLanAttachmentOverLimitRefusal = "附件超过本机接收上限。";

// The longest identifier, in bytes.
inline constexpr std::size_t kMaxLanIdentifierBytes = 128;

// A token, trimmed, must be canonical standard base64 (padding required, no stray bits) of at
// least 32 bytes.
Expected<void, std::string> validate_pairing_token(std::string_view token);

// An identifier (not trimmed): 1 to 128 bytes of ASCII letters, digits, "-" and "_". Answers
// the text unchanged, or "标识符格式无效。".
Expected<std::string, std::string> validate_lan_identifier(std::string_view text);

// The reason phrase of a reply status: 400 "Bad Request", 401 "Unauthorized", 403 "Forbidden",
// 404 "Not Found", 405 "Method Not Allowed", 507 "Insufficient Storage", any other
// "Internal Server Error".
std::string_view lan_reason_phrase(int status);

// What a peer's refusal means, in this device's words and UI language, with the status after
// it: "The device refused the request (403)." / "对方设备拒绝了该请求（403）。". Every status the
// protocol uses has its own sentence (5xx one for all, any other status one more); a problem
// document whose "detail" is one of the protocol's own refusal texts that tells the user what
// to do (a refused pairing code, a token no longer accepted, an attachment over the limit) has
// a sentence of its own. The reply's body is never shown: a peer chooses it.
std::string describe_peer_http_status(int status, Json body);
// The same for a reply body as text (a JSON problem document, or anything).
std::string describe_peer_http_status_text(int status, std::string_view body);

// The text without a leading "io:" (exactly those three characters).
std::string strip_io_prefix(std::string_view text);

// The MIME type of a file by its name's extension (ASCII case ignored): txt, pdf, png, jpg/jpeg,
// gif, bmp, zip, json, webp; "application/octet-stream" for any other, none, or a name whose
// only dot is its first character.
std::string lan_mime_type_for_path(std::string_view path);

// A file name of at most `max_bytes` bytes: the name itself when it fits, else cut at a UTF-8
// character boundary. The cut falls in the stem, so the extension (from the last dot that does
// not start the name, at most 32 bytes with its dot) still says what the file is.
std::string cut_lan_file_name(std::string name, std::size_t max_bytes);

// The UTF-8 bytes with every byte but A-Z a-z 0-9 "-._~" written as "%XX" (upper-case hex).
std::string percent_encode_path_segment(std::string_view text);

}  // namespace qm
