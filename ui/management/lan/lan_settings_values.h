#pragma once
// The values behind the LAN page's devices drawer and settings form, free of the page entity so
// that both the page and its tests use one rule each:
//
// - how the LAN status and the peer list are read (leniently: a missing member or one of another
//   JSON type reads as empty text, false, or "off");
// - the pairing-code digits of a code input and the device ids that get a code input;
// - the device-name and port fields: the name cut while typing, the texts the form remembers,
//   and the settings object that Save and the sharing switch send to lan.config.update.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "ui/management/lan/lan_message_view.h"

namespace qm {

// The port the form falls back to when neither the field nor the status gives one.
inline constexpr std::uint64_t kLanDefaultPort = 29766;
// The device name's limit: UTF-16 code units while typing, characters in the request.
inline constexpr std::size_t kLanDeviceAliasLimit = 64;

// ----- Reading the status and the peers (lan_json_text and lan_json_flag: lan_message_view.h)

// Sharing is on: the status's "enabled" is the boolean true.
bool lan_sharing_enabled(const Json& status);
// The "code" string of the status's "pairingCode" object; empty when any of it is missing.
std::string lan_pairing_code_text(const Json& status);
// The number of peer entries whose "paired" is true (0 for a value that is not an array).
std::size_t lan_paired_count(const Json& peers);

// ----- Pairing codes

// The ASCII digits 0-9 of `text` in order, every other character skipped, stopping after the
// sixth: 0 to 6 characters. The code is complete when it has exactly 6.
std::string pairing_code_digits(std::string_view text);
bool pairing_code_complete(std::string_view text);

// The key of a peer-list row: its "deviceId" text (an entry without a string id has the empty
// id), followed by "|" and its lower-cased fingerprint when the row says another device shares
// its id ("sameDeviceId"), so that every row has a key of its own.
std::string lan_peer_row_key(const Json& peer);

// The distinct row keys of the peer list, ascending: the rows that have a pairing-code input.
std::set<std::string> lan_code_input_ids(const Json& peers);

// ----- Texts of the drawer (UI language at the call)

// "已配对 N 台设备" / "N paired devices" for N above 0, else "还没有配对设备" / "No paired
// devices yet".
std::string lan_paired_devices_subtitle(std::size_t paired_count);
// "已配对" / "Paired" when the peer is paired (online or not), else "可配对" / "Available to
// pair" when it is online, else "离线" / "Offline".
std::string lan_peer_state_label(const Json& peer);
// The placeholder of a pairing-code field: "6 位配对码" / "6-digit code" (the field is 106 px
// wide, which the longer English would overflow).
std::string lan_pairing_code_placeholder();

// ----- The settings form

// The device-name field's text after a change: the longest prefix of whole characters whose
// UTF-16 length is at most kLanDeviceAliasLimit.
std::string cut_device_alias_input(std::string_view text);

// The port the request carries for the port field's `text`: trimmed, one leading "+" dropped,
// the leading run of ASCII digits taken when it is non-empty and fits in 64 bits; otherwise the
// status's "port" when that is a non-negative integer, else kLanDefaultPort. No range check:
// the host refuses a port outside 1-65535 with its own message.
std::uint64_t lan_port_for_request(std::string_view text, const Json& status);

// The complete settings object, keys in this order: "enabled" (as given), "deviceAlias" (the
// name's first kLanDeviceAliasLimit characters, not trimmed), "port" (lan_port_for_request),
// and "inboxFolder", "maxIncomingFileSizeBytes", "maxParallelDeliveries" copied from the status
// (null when absent).
Json lan_config_update_params(bool enabled, std::string_view alias_text, std::string_view port_text,
                              const Json& status);

// The texts a fill from `status` writes into the two fields: its "deviceAlias" when that is a
// string (else empty), and its "port" in decimal when that is a non-negative integer (else
// "29766"). A status that is not an object gives the empty name and "29766".
struct LanFormTexts {
    std::string alias;
    std::string port;
    bool operator==(const LanFormTexts&) const = default;
};
LanFormTexts lan_form_texts_from_status(const Json& status);

// What the form remembers of its two fields.
struct LanFormMemory {
    // The texts last written into the fields or read from them.
    std::string alias_text;
    std::string port_text;
    // Set by a capture that sees a change; cleared only when a successful settings update fills
    // the form again.
    bool edited = false;
    // Grows with every capture that changes the texts; loads and actions remember it when they
    // start, and their fill is skipped when it has moved since.
    std::uint64_t generation = 0;
};

// A capture of the fields' current texts: when either differs from the remembered one, both are
// stored, `edited` is set and `generation` grows (true returned); otherwise nothing changes.
bool capture_lan_form_texts(LanFormMemory& memory, std::string_view alias_text,
                            std::string_view port_text);

// Whether a status load may fill the fields: nothing typed since the page's last fill
// (`edited` clear), no capture since the load started, and no composition in either field.
bool lan_status_load_may_fill(const LanFormMemory& memory, std::uint64_t generation_at_start,
                              bool composing);
// Whether a successful settings reply may fill the fields (and clear `edited`): no capture since
// the action started and no composition in either field.
bool lan_config_reply_may_fill(const LanFormMemory& memory, std::uint64_t generation_at_start,
                               bool composing);

// Stores the fill's texts as the remembered ones (the caller sets them into the fields).
void remember_lan_form_fill(LanFormMemory& memory, const LanFormTexts& texts);

}  // namespace qm
