#pragma once
// A record's JSON form, declared once: the list of its fields (key, member, and the options of
// reading and writing) drives the record's strict reader, its writers and any other walk over
// its members. Each family of records (the stored records, the settings, the built-in
// documents) brings a form: a struct whose static overloads read and write one member type
// (`read`, `to_json`, `write`), so a field's handling follows from its member's type; a record
// file extends its family's form for the types only it has (nested records, enumerations).
//
//   constexpr std::tuple kUserFields{
//       field("SaveReOpenHistory", &UserSettings::save_re_open_history).required(),
//       field("ReOpenHistoryLimit", &UserSettings::re_open_history_limit),
//   };
//   Json object = record_json::to_json_object<SettingsForm>(settings, kUserFields);
//   auto read = record_json::read_record_fields<SettingsForm>(value, kUserFields,
//                                                             UserSettings{}, wording);

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/utf.h"

namespace qm::record_json {

// Whether a field missing from the JSON fails the read or keeps the record's value.
enum class Absent { Fails, Defaults };

// When the writers write a field.
enum class Written {
    Always,
    Never,         // read, never written
    WhenNotEmpty,  // an empty list or an absent optional value is left out
};

// One field of a record's JSON form: its key, the member that holds it, a second exact spelling
// the reader accepts too (empty for none), what a missing field means, a default for a missing
// field that is not the record's own (may be null), and when the writers write it.
template <typename Record, typename T>
struct Field {
    using RecordType = Record;
    using ValueType = T;

    std::string_view key;
    T Record::*member;
    std::string_view alt_key{};
    Absent absent = Absent::Defaults;
    void (*fill_default)(Record&) = nullptr;
    Written written = Written::Always;

    // A missing field fails the read.
    constexpr Field required() const {
        Field copy = *this;
        copy.absent = Absent::Fails;
        return copy;
    }
    // The reader takes `spelling` as this field too (the writers use the key).
    constexpr Field also_read_as(std::string_view spelling) const {
        Field copy = *this;
        copy.alt_key = spelling;
        return copy;
    }
    // A missing field is set by `fill` rather than kept.
    constexpr Field missing_set_by(void (*fill)(Record&)) const {
        Field copy = *this;
        copy.fill_default = fill;
        return copy;
    }
    // Read, never written.
    constexpr Field read_only() const {
        Field copy = *this;
        copy.written = Written::Never;
        return copy;
    }
    // Left out by the writers while the member is empty.
    constexpr Field omitted_when_empty() const {
        Field copy = *this;
        copy.written = Written::WhenNotEmpty;
        return copy;
    }
};

// The field `key` held by `member`: `field("id", &ClipRecord::id)`.
template <typename Record, typename T>
constexpr Field<Record, T> field(std::string_view key, T Record::*member) {
    return {key, member};
}

// The same list with every field required.
template <typename List>
constexpr List all_required(List list) {
    std::apply([](auto&... field) { ((field.absent = Absent::Fails), ...); }, list);
    return list;
}

// A field list is a std::tuple of fields in the order of the record's JSON form (the array form
// follows it too), or a std::array of them when they share one member type.
template <typename List>
inline constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<List>>;

// Calls `visit(field)` for each field in order.
template <typename List, typename Visit>
constexpr void for_each_field(const List& list, Visit&& visit) {
    std::apply([&](const auto&... field) { (visit(field), ...); }, list);
}

namespace detail {

template <typename List, typename Visit, std::size_t... I>
constexpr auto visit_field(const List& list, std::size_t index, Visit& visit,
                           std::index_sequence<I...>) {
    decltype(visit(std::get<0>(list))) result{};
    ((I == index && (result = visit(std::get<I>(list)), true)) || ...);
    return result;
}

}  // namespace detail

// The result of `visit(field)` for the field at `index` (below the field count).
template <typename List, typename Visit>
constexpr auto visit_field(const List& list, std::size_t index, Visit&& visit) {
    return detail::visit_field(list, index, visit, std::make_index_sequence<field_count<List>>{});
}

// Whether `key` names the field: its key or its second spelling.
template <typename F>
constexpr bool names_field(const F& field, std::string_view key) {
    return field.key == key || (!field.alt_key.empty() && field.alt_key == key);
}

// The index of the field that `key` names, or the field count.
template <typename List>
constexpr std::size_t field_index(const List& list, std::string_view key) {
    std::size_t index = 0;
    bool found = false;
    for_each_field(list, [&](const auto& field) {
        if (!found && !(found = names_field(field, key))) {
            ++index;
        }
    });
    return index;
}

// The key of the field at `index` (below the field count).
template <typename List>
constexpr std::string_view field_key(const List& list, std::size_t index) {
    return visit_field(list, index, [](const auto& field) { return field.key; });
}

// Whether the writers write `field` of `record` (see Written).
template <typename F>
bool is_written(const F& field, const typename F::RecordType& record) {
    switch (field.written) {
        case Written::Always:
            return true;
        case Written::Never:
            return false;
        case Written::WhenNotEmpty:
            break;
    }
    const auto& value = record.*field.member;
    if constexpr (requires { value.empty(); }) {
        return !value.empty();
    } else if constexpr (requires { value.has_value(); }) {
        return value.has_value();
    } else {
        return true;  // a value that cannot be empty
    }
}

// The key of the first written text member that is not valid UTF-8 (a JSON text cannot hold
// it), or none.
template <typename Record, typename List>
std::optional<std::string_view> first_invalid_text(const Record& record, const List& list) {
    std::optional<std::string_view> invalid;
    for_each_field(list, [&](const auto& field) {
        if constexpr (std::is_same_v<typename std::remove_cvref_t<decltype(field)>::ValueType,
                                     std::string>) {
            if (!invalid && is_written(field, record) && !is_valid_utf8(record.*field.member)) {
                invalid = field.key;
            }
        }
    });
    return invalid;
}

// The record as a JSON object: each written field under its key, its value `Form::to_json` of
// the member.
template <typename Form, typename Record, typename List>
Json to_json_object(const Record& record, const List& list) {
    Json object = Json::object();
    for_each_field(list, [&](const auto& field) {
        if (is_written(field, record)) {
            object[std::string(field.key)] = Form::to_json(record.*field.member);
        }
    });
    return object;
}

// Writes the record as a compact JSON object: each written field under its key, its value
// written by `Form::write(writer, member)`.
template <typename Form, typename Record, typename List>
void write_object(JsonWriter& writer, const Record& record, const List& list) {
    writer.begin_object();
    for_each_field(list, [&](const auto& field) {
        if (is_written(field, record)) {
            writer.key(field.key);
            Form::write(writer, record.*field.member);
        }
    });
    writer.end_object();
}

// The messages of a family of records, so that each family keeps its own wording.
template <typename Wording, typename Error>
concept RecordWording = requires(const Wording& wording, const Json& value, std::string_view key,
                                 std::size_t count, Error error) {
    { wording.missing_field(key) } -> std::same_as<Error>;    // a required field
    { wording.duplicate_field(key) } -> std::same_as<Error>;  // given twice, in any spelling
    // An array with more values (`found`) than the record has fields (`fields`).
    { wording.too_many_values(count, count) } -> std::same_as<Error>;
    { wording.not_a_record(value) } -> std::same_as<Error>;  // neither an object nor an array
    // A field reader's error, as the record's reader reports it.
    { wording.in_field(std::move(error), key) } -> std::same_as<Error>;
};

template <typename Wording>
using WordingError = decltype(std::declval<const Wording&>().missing_field(std::string_view{}));

// Reads `record` (holding the values that missing fields keep) from an object (members in any
// order, matched by exact key; unknown keys skipped; a field given twice fails) or an array of
// the values in field order (missing trailing values count as missing fields; more values than
// fields fail). A value is read by `Form::read(value, key, member)`. Nothing is partly read: on
// failure no record is returned.
template <typename Form, typename Record, typename List, typename Wording>
Expected<Record, WordingError<Wording>> read_record_fields(const Json& value, const List& list,
                                                           Record record, const Wording& wording) {
    using Error = WordingError<Wording>;
    static_assert(RecordWording<Wording, Error>);
    constexpr std::size_t kCount = field_count<List>;
    std::array<bool, kCount> seen{};
    const auto read_one = [&](std::size_t index, const Json& field_value) {
        seen[index] = true;
        return visit_field(list, index, [&](const auto& field) -> Expected<void, Error> {
            auto read = Form::read(field_value, field.key, record.*field.member);
            if (!read) {
                return std::unexpected(wording.in_field(std::move(read.error()), field.key));
            }
            return {};
        });
    };

    if (value.is_object()) {
        for (const auto& [key, field_value] : value.items()) {
            const std::size_t index = field_index(list, key);
            if (index == kCount) {
                continue;
            }
            if (seen[index]) {
                return std::unexpected(wording.duplicate_field(field_key(list, index)));
            }
            if (auto read = read_one(index, field_value); !read) {
                return std::unexpected(std::move(read.error()));
            }
        }
    } else if (value.is_array()) {
        if (value.size() > kCount) {
            return std::unexpected(wording.too_many_values(kCount, value.size()));
        }
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (auto read = read_one(i, value[i]); !read) {
                return std::unexpected(std::move(read.error()));
            }
        }
    } else {
        return std::unexpected(wording.not_a_record(value));
    }

    Expected<void, Error> missing;
    for_each_field(list, [&, index = std::size_t{0}](const auto& field) mutable {
        if (missing && !seen[index]) {
            if (field.absent == Absent::Fails) {
                missing = std::unexpected(wording.missing_field(field.key));
            } else if (field.fill_default != nullptr) {
                field.fill_default(record);
            }
        }
        ++index;
    });
    if (!missing) {
        return std::unexpected(std::move(missing.error()));
    }
    return record;
}

}  // namespace qm::record_json
