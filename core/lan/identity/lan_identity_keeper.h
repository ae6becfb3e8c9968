#pragma once
// This device's LAN identity for one run, loaded or made the first time something needs it. A
// new RSA key takes from a quarter of a second to most of one on a small machine, so the start
// only says where the identity lives: the key is made when LAN sharing first runs (its listener
// asks for the certificate), on a thread of its own right after a start with LAN sharing or
// phone sync on, or when a caller first asks for the device id, whichever comes first. Every
// caller that asks while it is being made waits for that one making; none sees an empty id in
// the meantime. A caller asks with no lock held that another thread takes (the LAN state's, the
// phone-sync fields'): it takes the keeper under the lock and asks after releasing it.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/lan/identity/lan_identity.h"
#include "core/util/expected.h"

namespace qm {

class LanIdentityKeeper {
public:
    // Told once the identity is there (or none could be made), with how long the loading or
    // making took.
    using Ready = std::function<void(std::chrono::milliseconds took)>;
    // What loads or makes the identity: load_or_create_lan_identity unless told otherwise.
    using Make = std::function<Expected<LocalLanIdentity, std::string>(
        const std::filesystem::path& identity_path, const LanIdentityOptions& options)>;

    // The identity beside `identity_path` (load_or_create_lan_identity), at its first use.
    LanIdentityKeeper(std::filesystem::path identity_path, LanIdentityOptions options,
                      Ready on_ready = {}, Make make = {});
    // An identity already at hand.
    explicit LanIdentityKeeper(LocalLanIdentity identity);
    // Waits for a making started by make_in_background.
    ~LanIdentityKeeper();

    LanIdentityKeeper(const LanIdentityKeeper&) = delete;
    LanIdentityKeeper& operator=(const LanIdentityKeeper&) = delete;

    // The identity, loaded or made on the caller's thread at the first call (or waited for
    // while another thread makes it); the same record for the whole run. Empty when no key
    // could be made (the run then has no LAN identity, and no later call tries again).
    const LocalLanIdentity& identity() const;
    // Whether the identity is there already, without loading or making it.
    bool ready() const { return ready_.load(std::memory_order_acquire); }
    // Waits until the identity is there, without loading or making it: for a making that
    // another thread runs or will run.
    void wait_until_ready() const { ready_.wait(false, std::memory_order_acquire); }

    // Loads or makes the identity on a thread of the keeper's own when nothing has yet, so that
    // the first caller finds it there; a second call does nothing.
    void make_in_background() const;

private:
    void load() const;

    std::filesystem::path identity_path_;
    LanIdentityOptions options_;
    Ready on_ready_;
    Make make_;
    mutable std::once_flag once_;
    mutable std::atomic<bool> ready_{false};
    mutable LocalLanIdentity identity_;
    mutable std::once_flag background_once_;
    mutable std::thread background_;
};

}  // namespace qm
