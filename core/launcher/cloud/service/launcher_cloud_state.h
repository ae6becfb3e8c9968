#pragma once
// The cloud storage of the connected launcher, as a diagnostic: its protocol version and the
// stored sync manifest (the loopback API's cloud-sync health route), and the favorites'
// cloud-sync status (the router method favor.cloudSync.status.get). Cloud sync of the
// favorites is switched off on the host side, so both always report it disabled with the
// withdrawn notice as the reason. The English hints and errors exist only in English.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "core/util/json.h"

namespace qm {

struct LauncherLinkContext;

// The key of the sync manifest in the launcher's cloud storage.
inline constexpr std::string_view kCloudManifestKey = "oru/states/sync/manifest";
// The launcher methods asked and how long each answer is waited for.
inline constexpr std::string_view kLauncherProtocolVersionMethod = "ulvoran.getProtocolVersion";
inline constexpr std::string_view kLauncherReadCloudStateMethod = "ulvoran.readCloudState";
inline constexpr std::chrono::milliseconds kLauncherProtocolVersionTimeout{2000};
inline constexpr std::chrono::milliseconds kLauncherReadCloudStateTimeout{8000};
// The cloud sync of the favorites needs a launcher protocol version above this one.
inline constexpr std::int64_t kLastProtocolVersionWithoutCloudSync = 7;

// The hints and errors of the cloud state.
inline constexpr std::string_view kCloudStateNotConnectedHint =
    "Start Galvorine in Ulvoran and wait for the Corvo pipe connection.";
inline constexpr std::string_view kCloudStateInvalidVersionError =
    "Invalid Ulvoran protocol version.";
inline constexpr std::string_view kCloudStateInvalidResponseError = "Invalid cloud state response.";
inline constexpr std::string_view kCloudStateUnreachableHint =
    "Ensure Ulvoran is logged in and network is available.";
inline constexpr std::string_view kCloudStateManifestEmptyHint =
    "CloudState reachable; manifest empty.";

// Asks the launcher session a call would use for its protocol version (2 s), then, on the same
// session, for the manifest (8 s), and reports what it learned in one of four forms, members
// in this order:
// - no session: {"ok": false, "rpcConnected": false, "hint"};
// - the version call failed: {"ok": false, "rpcConnected": true, "error": its text};
// - the version is no integer that fits 64 signed bits (a fraction such as 8.0 included):
//   {"ok": false, "rpcConnected": true, "error": "Invalid Ulvoran protocol version."};
// - else {"ok", "rpcConnected", "protocolVersion", "cloudSyncSupported" (version above 7),
//   "cloudSyncHostEnabled" false, "cloudSyncDisabledReason", "manifestKey", "manifestFound"
//   (a manifest text not blank after trimming), "manifestLength" (its UTF-16 units, 0 without
//   one), "manifest" (the text when `include_manifest` and there is one, else null),
//   "cloudError", "hint"}, where a text manifest is "ok" with no hint, a null one "ok" with the
//   empty-manifest hint, and a failed call or any other answer not "ok", with its text or
//   "Invalid cloud state response." as "cloudError" and the unreachable hint.
// Never fails; blocks up to both time-outs, so it runs on a blocking worker, never on a window's
// thread or the connection's.
Json read_launcher_cloud_state(const LauncherLinkContext& link, bool include_manifest);

// {"rpcConnected" (a launcher session a call would use exists), "cloudSyncHostEnabled" false,
// "cloudSyncDisabledReason" and "hint" the withdrawn notice, "autoSyncEnabled" false,
// "lastAutoSyncUtc", "status", "error" null}. Never fails and never calls the launcher.
Json get_cloud_sync_status(const LauncherLinkContext& link);

}  // namespace qm
