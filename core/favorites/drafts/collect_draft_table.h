#pragma once
// The collect drafts: favorites built from captured content that wait, in memory only, for the
// user to pick their folder. A draft lives 30 minutes from its last use; expired drafts are
// dropped when a reader sweeps the table. The table has its own lock, which comes before the
// HostState lock; a commit holds it through its store work so that a draft is stored once.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/favor_record.h"

namespace qm {

// How long a draft stays after it was created or last used.
inline constexpr std::chrono::seconds kCollectDraftLifetime{1800};

struct CollectDraft {
    FavorRecord record;  // its parent is set only when it is committed
    std::chrono::steady_clock::time_point expires_at;
};

class CollectDraftTable {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The steady clock unless a test hands in its own.
    explicit CollectDraftTable(Clock clock = {});

    // The table held under its lock for one operation.
    class Access {
    public:
        // Removes every draft whose expiry is at or before now (the clock read once).
        void sweep();
        // Keeps the record under the id (replacing a draft of the same id), alive for the
        // lifetime from now.
        void put(std::string id, FavorRecord record);
        // A copy of the draft's record after its expiry was moved to the lifetime from now;
        // none when the table holds no such draft.
        std::optional<FavorRecord> renew(std::string_view id);
        // Drops the draft; whether there was one.
        bool remove(std::string_view id);

    private:
        friend class CollectDraftTable;
        explicit Access(CollectDraftTable& table) : table_(table), lock_(table.mutex_) {}
        CollectDraftTable& table_;
        std::unique_lock<std::mutex> lock_;
    };

    Access lock() { return Access(*this); }

private:
    std::chrono::steady_clock::time_point now() const;

    Clock clock_;
    std::mutex mutex_;
    std::map<std::string, CollectDraft, std::less<>> drafts_;
};

}  // namespace qm
