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

// True when `broader` is one ASCII letter or digit and `narrower` extends it as query_narrows
// asks, but for the word-initials matcher, which turns on with the second letter ("r" to "re",
// "z" to "zg"). Every record that `narrower` matches is then matched by `broader` too, but for
// a record whose kind's texts are written other than in their NFKC form: a word-initials match
// begins at an ASCII unit equal to `broader` but for its case, which the fuzzy tests find by
// containment in the same NFKC form, while the kind's test looks for `broader` in the text as
// written, where that unit may be written otherwise ("Ｒｅｐｏｒｔ.png" holds no "r").
bool query_narrows_but_for_initials(std::string_view broader, std::string_view narrower);
// Whether query_narrows_but_for_initials can hold for `broader` and some query.
bool query_may_narrow_but_for_initials(std::string_view broader);

}  // namespace qm
