/*
 * Measures a leaf in characters: a literal's UTF-8 text counts by code points rather than bytes,
 * and a class counts one even when empty.
 */
#include "core/text_actions/regex_tree.h"

#include "core/util/utf.h"

namespace qm {

std::size_t regex_leaf_width(const RegexLeaf& leaf) {
    switch (leaf.kind) {
        case RegexLeaf::Kind::Empty:
        case RegexLeaf::Kind::Assertion:
            return 0;
        case RegexLeaf::Kind::Literal:
            return scalar_count(leaf.text);
        case RegexLeaf::Kind::AnyCharacter:
        case RegexLeaf::Kind::Class:
            return 1;
    }
    return 0;
}

}  // namespace qm
