/*
 * Checks that one list of field descriptions drives reading a record from JSON, writing it back
 * and looking its fields up. The list ties each key to a member of Sample; SampleForm converts
 * single values and SampleWording words the errors. read_sample joins the three for the reading
 * tests, while the writing tests hand the list and SampleForm to the writers directly. The order
 * of the list matters throughout: it sets the positions of the array form, the order of written
 * members and the field indexes.
 */
#include "core/util/json_mapping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace qm {
namespace {

using record_json::field;

// Expected rows list all five values in this member order, so a new member must be added at the
// end or the rows changed with it.
struct Sample {
    std::string revision;  // read, never written
    std::string name;
    std::optional<std::string> note;
    std::vector<std::string> tags;
    // The initial 7 differs from the -1 that count_missing sets, so a read that skipped the hook
    // would show.
    std::int32_t count = 7;

    bool operator==(const Sample&) const = default;
};

// Runs when the input has no count, in place of leaving the member as it was.
void count_missing(Sample& sample) {
    sample.count = -1;
}

// Each entry carries its own rule: revision is read but not written, name must be present and has
// a second spelling, empty tags are left out of the output, and a missing count calls the hook.
constexpr std::tuple kSampleFields{
    field("revision", &Sample::revision).read_only(),
    field("name", &Sample::name).required().also_read_as("Name"),
    field("note", &Sample::note),
    field("tags", &Sample::tags).omitted_when_empty(),
    field("count", &Sample::count).missing_set_by(&count_missing),
};

// Reads strings, lists of strings and integers without coercion; absent optionals are null.
struct SampleForm {
    // The key is not needed here, since SampleWording adds it to the error afterwards. On failure
    // the output keeps its earlier value.
    static Expected<void, std::string> read(const Json& value, std::string_view, std::string& out) {
        if (!value.is_string()) {
            return std::unexpected("not a string");
        }
        out = value.get<std::string>();
        return {};
    }
    // Null empties the optional. Any other value goes to the string overload, which fills the
    // string that emplace has just made; if that fails, the optional is left holding an empty
    // string.
    static Expected<void, std::string> read(const Json& value, std::string_view key,
                                            std::optional<std::string>& out) {
        if (value.is_null()) {
            out.reset();
            return {};
        }
        return read(value, key, out.emplace());
    }
    static Expected<void, std::string> read(const Json& value, std::string_view,
                                            std::vector<std::string>& out) {
        if (!value.is_array()) {
            return std::unexpected("not a list");
        }
        out = value.get<std::vector<std::string>>();
        return {};
    }
    // nlohmann's is_number_integer is true for signed and unsigned values alike, so both 3 and -3
    // pass, while 3.0 and "3" are refused.
    static Expected<void, std::string> read(const Json& value, std::string_view,
                                            std::int32_t& out) {
        if (!value.is_number_integer()) {
            return std::unexpected("not an integer");
        }
        out = value.get<std::int32_t>();
        return {};
    }
    // Serves the plain members; for an optional, overload resolution prefers the non-template
    // function below.
    template <typename T>
    static Json to_json(const T& value) {
        return Json(value);
    }
    static Json to_json(const std::optional<std::string>& value) { return optional_to_json(value); }
    static void write(JsonWriter& writer, const std::string& text) { writer.string(text); }
    static void write(JsonWriter& writer, const std::optional<std::string>& text) {
        writer.optional_string(text);
    }
    static void write(JsonWriter& writer, const std::vector<std::string>& texts) {
        writer.string_array(texts);
    }
    static void write(JsonWriter& writer, std::int32_t number) { writer.integer(number); }
};

// The tests compare these texts word for word. A reader's own error is wrapped by in_field, which
// turns "not an integer" into "count: not an integer".
struct SampleWording {
    std::string missing_field(std::string_view key) const { return "missing " + std::string(key); }
    std::string duplicate_field(std::string_view key) const { return "twice " + std::string(key); }
    // The list's size comes first in the arguments but last in the text: 5 fields and 6 values
    // give "6 values for 5".
    std::string too_many_values(std::size_t fields, std::size_t found) const {
        return std::to_string(found) + " values for " + std::to_string(fields);
    }
    std::string not_a_record(const Json& value) const { return "not a record: " + value.dump(); }
    std::string in_field(std::string error, std::string_view key) const {
        return std::string(key) + ": " + error;
    }
};

// Json::parse throws on malformed text, so the cases must be valid JSON. Reading starts from a
// default Sample, whose values stay for fields that are missing and have no rule of their own.
Expected<Sample, std::string> read_sample(std::string_view text) {
    return record_json::read_record_fields<SampleForm>(Json::parse(text), kSampleFields, Sample{},
                                                       SampleWording{});
}

TEST(JsonMapping, ReadsObjectsAndArraysByTheFieldList) {
    struct Case {
        std::string_view text;
        Sample expected;
    };
    // In the array ["r","n","x"] the three values fill revision, name and note; tags stays empty
    // and count becomes -1.
    const Case cases[] = {
        // Any member order, unknown keys skipped, a missing count set by its default.
        {R"({"tags":["a"],"other":1,"name":"n","revision":"r"})", {"r", "n", {}, {"a"}, -1}},
        // The second spelling reads the same field.
        {R"({"Name":"n","note":null,"count":3})", {"", "n", std::nullopt, {}, 3}},
        // The array form follows the list; missing trailing values keep or take defaults.
        {R"(["r","n","x"])", {"r", "n", "x", {}, -1}},
        {R"(["r","n",null,["t"],4])", {"r", "n", std::nullopt, {"t"}, 4}},
    };
    for (const Case& c : cases) {
        const auto read = read_sample(c.text);
        ASSERT_TRUE(read.has_value()) << c.text << ": " << read.error();
        EXPECT_EQ(*read, c.expected) << c.text;
    }
}

TEST(JsonMapping, ReadFailuresNameTheField) {
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    // Errors use the main key whichever spelling was read, so "Name" after "name" is reported as
    // name twice. The array ["r"] fills revision alone and so lacks the name.
    const Case cases[] = {
        {R"({"note":"x"})", "missing name"},
        {R"({"name":"a","Name":"b"})", "twice name"},  // one field in two spellings
        {R"({"name":"a","count":"3"})", "count: not an integer"},
        {R"(["r"])", "missing name"},
        {R"(["r","n",null,[],1,2])", "6 values for 5"},
        {R"("text")", R"(not a record: "text")"},
    };
    for (const Case& c : cases) {
        const auto read = read_sample(c.text);
        ASSERT_FALSE(read.has_value()) << c.text;
        EXPECT_EQ(read.error(), c.error) << c.text;
    }
}

TEST(JsonMapping, WritersFollowTheListAndItsWritingRules) {
    // The two samples differ in the optional note and in the tags: an absent note is still written
    // as null, whereas empty tags drop the whole member.
    const Sample empty_tags{"r", "n", std::nullopt, {}, 5};
    const Sample with_tags{"r", "n", "x", {"t"}, 5};
    EXPECT_EQ(dump_json_compact(record_json::to_json_object<SampleForm>(empty_tags, kSampleFields)),
              R"({"name":"n","note":null,"count":5})");
    EXPECT_EQ(dump_json_compact(record_json::to_json_object<SampleForm>(with_tags, kSampleFields)),
              R"({"name":"n","note":"x","tags":["t"],"count":5})");
    // The streaming writer must give the same text, byte for byte, as building a Json object and
    // dumping it.
    for (const Sample& sample : {empty_tags, with_tags}) {
        std::string out;
        JsonWriter writer(out);
        record_json::write_object<SampleForm>(writer, sample, kSampleFields);
        EXPECT_EQ(
            out, dump_json_compact(record_json::to_json_object<SampleForm>(sample, kSampleFields)));
    }
}

TEST(JsonMapping, FieldWalksVisitEveryFieldInOrder) {
    std::vector<std::string_view> keys;
    record_json::for_each_field(kSampleFields, [&](const auto& f) { keys.push_back(f.key); });
    EXPECT_EQ(keys, (std::vector<std::string_view>{"revision", "name", "note", "tags", "count"}));
    // Either spelling finds index 1. Letter case counts, so "NAME" is not found and gives 5, the
    // size of the list.
    EXPECT_EQ(record_json::field_index(kSampleFields, "Name"), 1u);
    EXPECT_EQ(record_json::field_index(kSampleFields, "NAME"), 5u);
    EXPECT_EQ(record_json::field_key(kSampleFields, 3), "tags");
}

}  // namespace
}  // namespace qm
