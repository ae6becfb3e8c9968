#pragma once
// This device's LAN identity for one run, loaded or made the first time something needs it. A
// new RSA key takes from a quarter of a second to most of one on a small machine, so the start
// only says where the identity lives: the key is made when LAN sharing first runs (its listener
// asks for the certificate) or when a caller first asks for the device id, whichever comes
// first. Every caller that asks while it is being made waits for that one making; none sees an
// empty id in the meantime.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>

#include "core/lan/identity/lan_identity.h"

namespace qm {

class LanIdentityKeeper {
public:
    // Told once the identity is there (or none could be made), with how long the loading or
    // making took.
    using Ready = std::function<void(std::chrono::milliseconds took)>;

    // The identity beside `identity_path` (load_or_create_lan_identity), at its first use.
    LanIdentityKeeper(std::filesystem::path identity_path, LanIdentityOptions options,
                      Ready on_ready = {});
    // An identity already at hand.
    explicit LanIdentityKeeper(LocalLanIdentity identity);

    LanIdentityKeeper(const LanIdentityKeeper&) = delete;
    LanIdentityKeeper& operator=(const LanIdentityKeeper&) = delete;

    // The identity, loaded or made on the caller's thread at the first call; the same record
    // for the whole run. Empty when no key could be made (the run then has no LAN identity,
    // and no later call tries again).
    const LocalLanIdentity& identity() const;
    // Whether the identity is there already, without loading or making it.
    bool ready() const { return ready_.load(std::memory_order_acquire); }

private:
    void load() const;

    std::filesystem::path identity_path_;
    LanIdentityOptions options_;
    Ready on_ready_;
    mutable std::once_flag once_;
    mutable std::atomic<bool> ready_{false};
    mutable LocalLanIdentity identity_;
};

}  // namespace qm
