#pragma once
// Reading the parameters of router operations with uniform failure texts, and the small list
// and value transformations single operations need. Every failure here refuses the request
// itself, which the router reports as BAD_REQUEST.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/history/service/sequential_paste_toasts.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

// The string member `key` of `params` exactly as stored (not trimmed) when it holds at least
// one character; else `key` followed by " is required.".
OperationResult<std::string> read_required_string_param(const Json& params, std::string_view key);

// The "ids" of `params`: every string element trimmed, blank ones and other kinds dropped, in
// order with repeats kept; empty when there is no such array. Never fails.
std::vector<std::string> read_request_ids(const Json& params);

// The same, but "Request body is required." for null params and "ids is empty." when no
// usable id remains.
OperationResult<std::vector<std::string>> require_request_ids(const Json& params);

// The pieces of `text` between occurrences of `a` or `b` whose trimmed form is not empty, in
// order and untrimmed (views into `text`).
std::vector<std::string_view> split_nonblank_pieces(std::string_view text, char a, char b);

// The ids of the entries with a non-blank id in sequential-paste order: creation time, then
// sub-index, both ascending, equal keys in input order.
std::vector<std::string> order_sequential_paste_ids(std::span<const SequentialPasteCandidateRow> entries);

// A copy of `value` whose object keys, at every depth, begin with their first character
// lower-cased (full Unicode mapping); key order kept, a later key that becomes equal to an
// earlier one replaces that one's value in its place.
Json camel_case_keys(const Json& value);

}  // namespace qm
