#pragma once
// Internal to the clip and favorite record codecs: the date members of the writers, the strict
// field readers, and the one routine that reads a record from its object form or its positional
// array form. Every failure is the JSON case of CoreError with a message naming the field.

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

// Whether an absent member fails the read or leaves (or sets) the field's default.
enum class Absent { Fails, Defaults };

// One member of a record's JSON form: its key, how its value is read into the record, and what
// an absent member means. `fill_default` (may be null) sets a default that is not the struct's.
template <typename Record>
struct FieldRule {
    std::string_view key;
    Result<void> (*read)(const Json& value, std::string_view key, Record& record);
    Absent absent;
    void (*fill_default)(Record& record) = nullptr;
};

namespace detail {

template <typename T>
struct MemberOf;
template <typename Record, typename T>
struct MemberOf<T Record::*> {
    using type = Record;
};

template <auto Member>
Result<void> read_member(const Json& value, std::string_view key,
                         typename MemberOf<decltype(Member)>::type& record) {
    return read_field(value, key, record.*Member);
}

Result<Json> parse_record_text(std::string_view text);
CoreError missing_field(std::string_view key);
CoreError duplicate_field(std::string_view key);
CoreError too_many_values(std::size_t expected, std::size_t found);

}  // namespace detail

// How the record member `Member` is read under `key`.
template <auto Member>
constexpr FieldRule<typename detail::MemberOf<decltype(Member)>::type> field(
    std::string_view key, Absent absent,
    void (*fill_default)(typename detail::MemberOf<decltype(Member)>::type&) = nullptr) {
    return {key, &detail::read_member<Member>, absent, fill_default};
}

// Reads a record from a JSON text holding an object (members in any order, unknown keys skipped,
// a key given twice fails) or an array of the values in field order (missing trailing values
// count as absent members; more values than fields fail). `fields` lists the members in the
// record's declared order. Nothing is partly read: on failure no record is returned.
template <typename Record, std::size_t N>
Result<Record> read_record(std::string_view text, const std::array<FieldRule<Record>, N>& fields) {
    auto parsed = detail::parse_record_text(text);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    const Json& root = *parsed;
    Record record{};
    std::array<bool, N> seen{};

    if (root.is_object()) {
        for (const auto& [key, value] : root.items()) {
            for (std::size_t i = 0; i < N; ++i) {
                if (fields[i].key != key) {
                    continue;
                }
                if (seen[i]) {
                    return std::unexpected(detail::duplicate_field(key));
                }
                seen[i] = true;
                if (auto read = fields[i].read(value, fields[i].key, record); !read) {
                    return std::unexpected(std::move(read.error()));
                }
                break;
            }
        }
    } else {
        if (root.size() > N) {
            return std::unexpected(detail::too_many_values(N, root.size()));
        }
        for (std::size_t i = 0; i < root.size(); ++i) {
            seen[i] = true;
            if (auto read = fields[i].read(root[i], fields[i].key, record); !read) {
                return std::unexpected(std::move(read.error()));
            }
        }
    }

    for (std::size_t i = 0; i < N; ++i) {
        if (seen[i]) {
            continue;
        }
        if (fields[i].absent == Absent::Fails) {
            return std::unexpected(detail::missing_field(fields[i].key));
        }
        if (fields[i].fill_default != nullptr) {
            fields[i].fill_default(record);
        }
    }
    return record;
}

}  // namespace qm::record_json
