#pragma once
// The domain rules shipped with the program (assets/domain_rules.json, built in): a JSON document
// (CR LF line ends, two-space indentation) with "source", "version", "ambiguousFileSuffixes" and
// "tlds", the last being the list of top-level domains as published, lower-cased, "xn--" forms for
// the others.

#include <string_view>

namespace qm {

// The embedded domain-rule document, as UTF-8 JSON text.
std::string_view domain_rule_document();

}  // namespace qm
