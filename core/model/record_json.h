#pragma once
// Internal to the clip and favorite record codecs: the date members of the writers, the strict
// field readers, and reading a record's text from its object form or its positional array form.
// Every failure is the JSON case of CoreError with a message naming the field.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/clip_kind.h"
#include "core/util/core_error.h"
#include "core/util/json.h"
#include "core/util/json_mapping.h"
#include "core/util/time.h"

namespace qm::record_json {

// One date member of a record, for the check below.
struct DateMember {
    std::string_view key;
    std::optional<Instant> date;
};
// Fails naming the first date outside the record date range (or with a sub-second part out of
// 0..999'999'999): its text would not read back, so such a record is not written.
Result<void> check_record_dates(std::initializer_list<DateMember> dates);
// Writes a date member (absent as null); the date has passed check_record_dates.
void write_date_field(JsonWriter& writer, std::string_view key, const std::optional<Instant>& date);

// A capacity guess for a record's JSON text, from its text and list members: member names,
// punctuation, dates and hashes take about 400 bytes more; escapes are rare.
inline std::size_t text_size(const std::string& text) {
    return text.size();
}
inline std::size_t text_size(const std::optional<std::string>& text) {
    return text ? text->size() + 8 : 0;
}
inline std::size_t text_size(const std::vector<std::string>& list) {
    std::size_t size = 0;
    for (const std::string& entry : list) {
        size += entry.size() + 3;
    }
    return size;
}
template <typename... Members>
std::size_t estimated_json_size(const Members&... members) {
    return 400 + (text_size(members) + ...);
}

// Field readers: each accepts exactly the JSON type its field allows. Optional values accept
// null as absent; nothing else is coerced.
Result<void> read_field(const Json& value, std::string_view key, std::string& out);
Result<void> read_field(const Json& value, std::string_view key, std::optional<std::string>& out);
Result<void> read_field(const Json& value, std::string_view key, std::vector<std::string>& out);
Result<void> read_field(const Json& value, std::string_view key, bool& out);
Result<void> read_field(const Json& value, std::string_view key, std::int32_t& out);
Result<void> read_field(const Json& value, std::string_view key, Instant& out);
Result<void> read_field(const Json& value, std::string_view key, std::optional<Instant>& out);
Result<void> read_field(const Json& value, std::string_view key, ClipKind& out);

// The stored records' messages: "missing field `id`", "duplicate field `id`", ...; a field
// reader's message already names its field.
struct StoredRecordWording {
    CoreError missing_field(std::string_view key) const;
    CoreError duplicate_field(std::string_view key) const;
    CoreError too_many_values(std::size_t fields, std::size_t found) const;
    CoreError not_a_record(const Json& value) const;
    CoreError in_field(CoreError error, std::string_view key) const;
};

// One member of a stored record's JSON form (see FieldRule).
template <typename Record>
using StoredField = FieldRule<Record, CoreError>;

namespace detail {

template <auto Member>
Result<void> read_member(const Json& value, std::string_view key,
                         typename MemberRecord<decltype(Member)>::type& record) {
    return read_field(value, key, record.*Member);
}

}  // namespace detail

// How the record member `Member` is read under `key`; `fill_default` (may be null) sets a
// default for an absent member that is not the struct's.
template <auto Member>
constexpr StoredField<typename MemberRecord<decltype(Member)>::type> field(
    std::string_view key, Absent absent,
    void (*fill_default)(typename MemberRecord<decltype(Member)>::type&) = nullptr) {
    return {key, {}, &detail::read_member<Member>, absent, fill_default};
}

// Reads a record from a JSON text holding an object or an array of the values in field order
// (read_record_fields); `fields` lists the members in the record's declared order.
template <typename Record, std::size_t N>
Result<Record> read_record(std::string_view text,
                           const std::array<StoredField<Record>, N>& fields) {
    auto parsed = parse_json_strict(text);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    return read_record_fields(*parsed, fields, Record{}, StoredRecordWording{});
}

}  // namespace qm::record_json
