#pragma once
// The LAN settings: whether LAN sharing is on, the port, the name shown to other devices, where
// received files go, the largest incoming file and how many deliveries run at once. Kept in
// LanShare/settings.json beside the peers file; the writer replaces the whole file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct DataLayout;

inline constexpr std::uint16_t kDefaultLanPort = 29766;
// The one port the LAN listener never uses (it belongs to another program of the family).
inline constexpr std::uint16_t kReservedLanPort = 28766;
inline constexpr std::int64_t kDefaultMaxIncomingFileSizeBytes = 2147483648;  // 2 GiB
inline constexpr std::int32_t kDefaultMaxParallelDeliveries = 3;
inline constexpr std::int32_t kMinParallelDeliveries = 1;
inline constexpr std::int32_t kMaxParallelDeliveries = 8;
// The longest device alias, in characters (Unicode scalar values).
inline constexpr std::size_t kMaxDeviceAliasChars = 64;
// The alias when neither the settings nor the computer give one.
inline constexpr std::string_view kUnnamedDeviceAlias = "未命名设备";

inline constexpr std::string_view kLanSettingsFileName = "settings.json";

struct LanSettings {
    bool enabled = false;
    std::string device_alias;
    std::uint16_t port = kDefaultLanPort;
    std::string inbox_folder;
    std::int64_t max_incoming_file_size_bytes = kDefaultMaxIncomingFileSizeBytes;
    std::int32_t max_parallel_deliveries = kDefaultMaxParallelDeliveries;

    bool operator==(const LanSettings&) const = default;
};

// The defaults: off, port 29766, the layout's LanShare/Inbox folder, 2 GiB, 3 deliveries, and
// the given alias (the host's default device name).
LanSettings default_lan_settings(const DataLayout& layout, std::string device_alias);

// The alias rule: trimmed of Unicode white space; when that leaves nothing, the computer name
// as it is (when given), else "未命名设备"; then cut to its first 64 characters.
// `computer_name` is COMPUTERNAME as lan_computer_name (core/lan/identity) reads it.
std::string normalize_device_alias(std::string_view alias,
                                   const std::optional<std::string>& computer_name);

// Applies the rules every settings record ends with: the alias normalised, a port of 0 made
// 29766, a largest incoming file below 1 made 2 GiB, parallel deliveries clamped to 1..8.
void normalize_lan_settings(LanSettings& settings, const std::optional<std::string>& computer_name);

// settings.json's path: the peers file's folder joined with "settings.json" (the bare name when
// the peers file path has no folder).
std::filesystem::path lan_settings_path(const std::filesystem::path& peers_file);

// Reads settings.json over what `settings` holds. A file that cannot be read or is not JSON
// changes nothing (not even the alias is normalised). Otherwise each known key of an object
// with a value of its type is taken (a port only within 1..65535 and not 28766, the inbox
// folder trimmed, the byte limit and delivery count as integers within 64 bits), the others are
// skipped, and normalize_lan_settings runs whatever the value was.
void load_lan_settings(LanSettings& settings, const std::filesystem::path& settings_file,
                       const std::optional<std::string>& computer_name);

// The six fields in the file's order: enabled, deviceAlias, port, inboxFolder,
// maxIncomingFileSizeBytes, maxParallelDeliveries.
Json lan_settings_json(const LanSettings& settings);

// Writes the six fields to settings.json (replacing the whole file); fails with
// "保存局域网设置失败: " followed by the writer's text.
Expected<void, std::string> save_lan_settings(const LanSettings& settings,
                                              const std::filesystem::path& settings_file);

}  // namespace qm
