#pragma once
// Whether a query typed further can only find fewer records: when it does, the next search may
// look only at the records the previous one found. Pure and safe on parallel workers.

#include <string_view>

namespace qm {

// True only when every record that the prepared query `narrower` matches (through the history's
// matchers, whichever text and kind) is also matched by the prepared query `broader`; false
// whenever that is not certain (the answer may be false for such a pair). It is true for a
// blank `broader`, for equal queries, and when `narrower` extends `broader` without changing
// which matchers apply to it: both already trimmed and in NFKC form, spaced by U+0020 only, and
// neither the word-initials nor the gapped-ideograph matcher turning on by the added characters
// (so "lo" to "lor" and "zh" to "zho" narrow, "l" to "lo" and "中" to "中国" do not).
bool query_narrows(std::string_view broader, std::string_view narrower);

}  // namespace qm
