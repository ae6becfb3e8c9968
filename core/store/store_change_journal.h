#pragma once
// A short record of the clip rows this process wrote itself, so that the history's in-memory
// copies can re-read just those rows instead of reloading every one.
//
// Each entry holds the ids a write touched and the store change stamps read under the store
// lock right before and right after it. A copy taken at stamp S0 is brought to the store's stamp
// S by re-reading the ids of an unbroken chain of entries S0 -> ... -> S. Anything the journal
// did not see breaks the chain: a write through other code moves the stamp between two entries,
// a commit by another connection moves the data version, and entries pushed out by the bound are
// gone. A broken chain means "reload".

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm {

// (rows changed through this connection since it was opened, the file's data version). Two
// equal stamps read under the store lock mean that nothing was written through this connection
// and no other connection committed in between.
using StoreChangeStamp = std::pair<std::int64_t, std::int64_t>;

class StoreChangeJournal {
public:
    // Entries kept; older ones are dropped first.
    static constexpr std::size_t kMaxEntries = 256;
    // Ids kept over all entries; a write touching more clears the journal (a reload is as cheap).
    static constexpr std::size_t kMaxIds = 4096;

    // Records a write of the ids between the two stamps. A write during which another
    // connection committed (the data version moved) is not a link: the journal is cleared.
    void record(const StoreChangeStamp& before, const StoreChangeStamp& after,
                std::vector<std::string> ids);
    // Forgets every entry (a write whose effect on clip rows is unknown).
    void clear();
    // The ids written between the two stamps when an unbroken chain of entries links them (none
    // written when they are equal); none when the chain is broken. Ids may repeat.
    std::optional<std::vector<std::string>> ids_between(const StoreChangeStamp& from,
                                                        const StoreChangeStamp& to) const;

private:
    struct Entry {
        StoreChangeStamp before;
        StoreChangeStamp after;
        std::vector<std::string> ids;
    };
    std::deque<Entry> entries_;
    std::size_t id_count_ = 0;
};

}  // namespace qm
