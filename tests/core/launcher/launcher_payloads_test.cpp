#include "core/launcher/payloads/launcher_payloads.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/core/launcher/nrbf_stream_builder.h"

namespace qm {
namespace {

using test::backing_field;
using test::NrbfBytes;
using test::NrbfMember;
using test::string_members;

constexpr std::uint8_t kClassWithMembersAndTypes = 5;
constexpr std::uint8_t kSystemClassWithMembers = 2;
constexpr std::uint8_t kClassWithMembers = 3;
constexpr std::int32_t kLibrary = 2;

std::string bytes_of(std::initializer_list<int> values) {
    std::string bytes;
    for (const int value : values) {
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// The marker and a stream holding one string object.
std::string serialized_string(std::string_view text) {
    return NrbfBytes().marker().header(1).object_string(1, text).end().bytes();
}

// --- Text shapes

struct TextCase {
    const char* name;
    std::string bytes;
    std::optional<std::string> text;
};

TEST(DecodeDragPayloadText, ReadsEachShapeAndRefusesBrokenOnes) {
    const std::vector<TextCase> cases = {
        {"empty", "", std::nullopt},
        {"odd UTF-16 (second byte 0)", bytes_of({0x41, 0x00, 0x42}), std::nullopt},
        {"UTF-16 A", bytes_of({0x41, 0x00}), "A"},
        {"UTF-16 mark alone", bytes_of({0xFF, 0xFE}), std::nullopt},
        {"UTF-8 mark alone", bytes_of({0xEF, 0xBB, 0xBF}), std::nullopt},
        {"UTF-16 up to the first 0 unit", bytes_of({'a', 0, 'b', 0, 0, 0, 'c', 0}), "ab"},
        {"UTF-16 with mark", bytes_of({0xFF, 0xFE, 'h', 0, 'i', 0}), "hi"},
        {"UTF-16 surrogate pair", bytes_of({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}),
         "\xF0\x9F\x98\x80"},
        {"UTF-16 lone high surrogate", bytes_of({'a', 0, 0x3D, 0xD8}), std::nullopt},
        {"UTF-16 high surrogate before a letter", bytes_of({0xFF, 0xFE, 0x3D, 0xD8, 'a', 0}),
         std::nullopt},
        {"UTF-16 lone low surrogate", bytes_of({0xFF, 0xFE, 0x00, 0xDE, 'a', 0}), std::nullopt},
        {"UTF-16 Chinese with mark", bytes_of({0xFF, 0xFE, 0x2D, 0x4E, 0x87, 0x65}), "中文"},
        {"Chinese UTF-16 without mark is no UTF-8", bytes_of({0x2D, 0x4E, 0x87, 0x65}),
         std::nullopt},
        {"UTF-8 text", "héllo", "héllo"},
        {"UTF-8 with mark", "\xEF\xBB\xBFtext", "text"},
        {"UTF-8 up to the first 0 byte", std::string("ab\0cd", 5), "ab"},
        {"UTF-8 malformed", bytes_of({'a', 'b', 0xC3, 0x28}), std::nullopt},
        {"UTF-8 leading 0 byte", std::string("\0\x01z", 3), std::nullopt},
        {"serialized one letter", serialized_string("x"), "x"},
        {"serialized with zeros after the end", serialized_string("xyz") + std::string(7, '\0'),
         "xyz"},
        {"serialized with a non-zero byte after the end", serialized_string("x") + "\x01",
         std::nullopt},
        {"marker and plain UTF-8", std::string(kSerializedObjectMarker) + "plain text here!!!!!!!!",
         std::nullopt},
        {"serialized empty string", serialized_string(""), std::nullopt},
        {"serialized string whose id is not the root",
         NrbfBytes().marker().header(1).object_string(2, "x").end().bytes(), std::nullopt},
        {"serialized without MessageEnd",
         NrbfBytes().marker().header(1).object_string(1, "xy").zeros(4).bytes(), std::nullopt},
        {"serialized with HeaderId 0",
         NrbfBytes().marker().header(1, 0).object_string(1, "xy").end().bytes(), std::nullopt},
        {"serialized non-UTF-8 string",
         NrbfBytes().marker().header(1).object_string(1, "\xC3\x28").end().bytes(), std::nullopt},
        {"serialized string cut short",
         NrbfBytes().marker().header(1).byte(6).i32(1).byte(40).raw("short").end().bytes(),
         std::nullopt},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(decode_drag_payload_text(c.bytes), c.text) << c.name;
    }
}

TEST(DecodeDragPayloadText, TakesUpToThirtyTwoMebibytes) {
    std::string bytes(kLauncherPayloadMaxBytes, 'a');
    const std::optional<std::string> text = decode_drag_payload_text(bytes);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), kLauncherPayloadMaxBytes);
    bytes.push_back('a');
    EXPECT_EQ(decode_drag_payload_text(bytes), std::nullopt);
    EXPECT_EQ(parse_action_drag_object(bytes), std::nullopt);
}

// --- Action items as text

TEST(ParseActionDragObject, DecodedTextDecidesAlone) {
    const std::string spaced = "  {\"Id\" : \"act-1\", \"Title\": \"T\", \"Extra\": [1, 2]}\n";
    EXPECT_EQ(parse_action_drag_object(spaced), spaced);

    std::string utf16;
    for (const char c : std::string_view("{\"Id\":\"u16\"}")) {
        utf16.push_back(c);
        utf16.push_back('\0');
    }
    EXPECT_EQ(parse_action_drag_object(utf16), "{\"Id\":\"u16\"}");
    EXPECT_EQ(parse_action_drag_object(serialized_string("{\"id\":\"s1\"}")), "{\"id\":\"s1\"}");

    for (const char* refused : {"{\"Title\":\"no id\"}", "act-1", "[\"act-1\"]", "\"act-1\"",
                                "{\"Id\":\"\"}", "{\"Id\":\"a\\u0001b\"}", "{not json"}) {
        EXPECT_EQ(parse_action_drag_object(refused), std::nullopt) << refused;
    }
    EXPECT_EQ(parse_action_drag_object(""), std::nullopt);
}

// --- Serialized action items

// The root action item (object 1) of type ClassWithMembersAndTypes in library 2 with the given
// members; `values` writes their values, `after` the top-level records after it.
std::string action_item_stream(const std::vector<NrbfMember>& members,
                               const std::function<void(NrbfBytes&)>& values,
                               const std::function<void(NrbfBytes&)>& after = {},
                               bool with_marker = true) {
    NrbfBytes stream;
    if (with_marker) {
        stream.marker();
    }
    stream.header(1).library(kLibrary).class_record(kClassWithMembersAndTypes, 1,
                                                    kLauncherActionItemClass, members, kLibrary);
    values(stream);
    if (after) {
        after(stream);
    }
    return stream.end().bytes();
}

struct ActionCase {
    const char* name;
    std::string bytes;
    std::optional<std::string> json;
};

TEST(ParseActionDragObject, ReadsSerializedActionItems) {
    const std::vector<ActionCase> cases = {
        {"backing-field Id and Title",
         action_item_stream(string_members({"Id", "Title"}),
                            [](NrbfBytes& s) { s.object_string(3, "a1").object_string(4, "Hi"); }),
         R"({"Id":"a1","Title":"Hi"})"},
        {"without the marker",
         action_item_stream(
             string_members({"Id"}), [](NrbfBytes& s) { s.object_string(3, "a1"); }, {}, false),
         R"({"Id":"a1"})"},
        {"plain member names",
         action_item_stream(
             {{"Id", 1, {}}, {"Icon", 1, {}}},
             [](NrbfBytes& s) { s.object_string(3, "a1").object_string(4, "i.png"); }),
         R"({"Id":"a1","Icon":"i.png"})"},
        {"null Title left out",
         action_item_stream(string_members({"Id", "Title"}),
                            [](NrbfBytes& s) { s.object_string(3, "a1").null(); }),
         R"({"Id":"a1"})"},
        {"members written in the fixed order",
         action_item_stream(
             string_members({"SharedActionId", "TemplateId", "Icon", "Description", "Title", "Id"}),
             [](NrbfBytes& s) {
                 s.object_string(3, "s").object_string(4, "t").object_string(5, "i");
                 s.object_string(6, "d").object_string(7, "T").object_string(8, "a1");
             }),
         R"({"Id":"a1","Title":"T","Description":"d","Icon":"i","TemplateId":"t","SharedActionId":"s"})"},
        {"Title referring to an earlier string",
         action_item_stream(string_members({"Id", "Title"}),
                            [](NrbfBytes& s) { s.object_string(3, "same").reference(3); }),
         R"({"Id":"same","Title":"same"})"},
        {"the first of two members that resolve to one key decides",
         action_item_stream({{"Title", 1, {}}, {backing_field("Title"), 1, {}}, {"Id", 1, {}}},
                            [](NrbfBytes& s) {
                                s.object_string(3, "first").object_string(4, "second");
                                s.object_string(5, "a1");
                            }),
         R"({"Id":"a1","Title":"first"})"},
        {"other members of any type are skipped",
         action_item_stream({{"Id", 1, {}}, {"Count", 0, "\x08"}, {"Tags", 6, {}}},
                            [](NrbfBytes& s) {
                                s.object_string(3, "a1").i32(42);
                                s.byte(17).i32(4).i32(2).object_string(5, "x").null();
                            }),
         R"({"Id":"a1"})"},
        {"Int32 Title",
         action_item_stream({{"Id", 1, {}}, {"Title", 0, "\x08"}},
                            [](NrbfBytes& s) { s.object_string(3, "a1").i32(7); }),
         std::nullopt},
        {"Title given as a typed primitive record",
         action_item_stream(string_members({"Id", "Title"}),
                            [](NrbfBytes& s) { s.object_string(3, "a1").primitive_typed_i32(7); }),
         std::nullopt},
        {"Title naming an array",
         action_item_stream(string_members({"Id", "Title"}),
                            [](NrbfBytes& s) { s.object_string(3, "a1").byte(17).i32(4).i32(0); }),
         std::nullopt},
        {"missing Id",
         action_item_stream(string_members({"Title"}),
                            [](NrbfBytes& s) { s.object_string(3, "T"); }),
         std::nullopt},
        {"blank Id",
         action_item_stream(string_members({"Id"}), [](NrbfBytes& s) { s.object_string(3, "  "); }),
         std::nullopt},
    };
    for (const ActionCase& c : cases) {
        EXPECT_EQ(parse_action_drag_object(c.bytes), c.json) << c.name;
    }
}

// A drag object (root 1) whose "Action" member holds what `action` writes; `after` writes the
// top-level records that follow it.
std::string drag_object_stream(std::string_view action_name,
                               const std::function<void(NrbfBytes&)>& action,
                               const std::function<void(NrbfBytes&)>& after = {}) {
    NrbfBytes stream;
    stream.marker().header(1).library(kLibrary);
    std::string class_info;
    {
        NrbfBytes info;
        info.string(kLauncherActionItemClass).i32(kLibrary);
        class_info = info.bytes();
    }
    stream.class_record(kClassWithMembersAndTypes, 1, kLauncherActionDragObjectClass,
                        {{std::string(action_name), 4, class_info}}, kLibrary);
    action(stream);
    if (after) {
        after(stream);
    }
    return stream.end().bytes();
}

void write_item(NrbfBytes& s, std::int32_t id, std::string_view action_id,
                std::int32_t first_string) {
    s.class_record(kClassWithMembersAndTypes, id, kLauncherActionItemClass,
                   string_members({"Id", "Title"}), kLibrary);
    s.object_string(first_string, action_id).object_string(first_string + 1, "Item");
}

TEST(ParseActionDragObject, FollowsTheDragObjectsAction) {
    const std::vector<ActionCase> cases = {
        {"item in place",
         drag_object_stream("Action", [](NrbfBytes& s) { write_item(s, 5, "d1", 6); }),
         R"({"Id":"d1","Title":"Item"})"},
        {"backing-field Action",
         drag_object_stream(backing_field("Action"),
                            [](NrbfBytes& s) { write_item(s, 5, "d2", 6); }),
         R"({"Id":"d2","Title":"Item"})"},
        {"reference to an item written later",
         drag_object_stream(
             "Action", [](NrbfBytes& s) { s.reference(5); },
             [](NrbfBytes& s) { write_item(s, 5, "late", 6); }),
         R"({"Id":"late","Title":"Item"})"},
        {"item declared through an earlier class record",
         drag_object_stream(
             "Action", [](NrbfBytes& s) { s.reference(9); },
             [](NrbfBytes& s) {
                 write_item(s, 5, "first", 6);
                 s.class_with_id(9, 5).object_string(10, "reused").null();
             }),
         R"({"Id":"reused"})"},
        {"reference to an id that occurs nowhere",
         drag_object_stream("Action", [](NrbfBytes& s) { s.reference(77); }), std::nullopt},
        {"Action naming a string",
         drag_object_stream("Action", [](NrbfBytes& s) { s.object_string(5, "{\"Id\":\"x\"}"); }),
         std::nullopt},
        {"null Action", drag_object_stream("Action", [](NrbfBytes& s) { s.null(); }), std::nullopt},
        {"no Action member",
         drag_object_stream("Item", [](NrbfBytes& s) { write_item(s, 5, "d1", 6); }), std::nullopt},
        {"Action of another class",
         drag_object_stream("Action",
                            [](NrbfBytes& s) {
                                s.class_record(kClassWithMembersAndTypes, 5, "Other.Class",
                                               string_members({"Id"}), kLibrary);
                                s.object_string(6, "o1");
                            }),
         std::nullopt},
    };
    for (const ActionCase& c : cases) {
        EXPECT_EQ(parse_action_drag_object(c.bytes), c.json) << c.name;
    }
}

// --- The reader's rules and limits

// A valid item (Id "a1") with one more member "Extra" of binary type Object whose value `extra`
// writes; `after` writes top-level records before MessageEnd.
std::string item_with_extra(const std::function<void(NrbfBytes&)>& extra,
                            const std::function<void(NrbfBytes&)>& after = {}) {
    return action_item_stream(
        {{backing_field("Id"), 1, {}}, {"Extra", 2, {}}},
        [&](NrbfBytes& s) {
            s.object_string(3, "a1");
            extra(s);
        },
        after);
}

// `depth` class records nested through their member "Next", the innermost holding null.
void nested_chain(NrbfBytes& s, int depth, std::int32_t first_id) {
    for (int i = 0; i < depth; ++i) {
        s.class_record(kSystemClassWithMembers, first_id + i, "Chain", {{"Next", 2, {}}});
    }
    s.null();
}

void wide_class(NrbfBytes& s, int members) {
    std::vector<NrbfMember> names;
    for (int i = 0; i < members; ++i) {
        names.push_back({"m" + std::to_string(i), 2, {}});
    }
    s.class_record(kSystemClassWithMembers, 10, "Wide", names);
    for (int i = 0; i < members; ++i) {
        s.null();
    }
}

void object_array_of_nulls(NrbfBytes& s, std::int32_t id, std::int32_t length) {
    s.byte(16).i32(id).i32(length).byte(14).i32(length);
}

void strings(NrbfBytes& s, std::int32_t first_id, int count) {
    for (int i = 0; i < count; ++i) {
        s.object_string(first_id + i, "s");
    }
}

struct RuleCase {
    const char* name;
    std::string bytes;
    bool accepted;
};

TEST(ParseActionDragObject, KeepsEveryLimitOfTheObjectReader) {
    const auto null_extra = [](NrbfBytes& s) { s.null(); };
    const std::vector<RuleCase> cases = {
        {"plain item", item_with_extra(null_extra), true},
        {"records nested 64 deep", item_with_extra([](NrbfBytes& s) { nested_chain(s, 63, 10); }),
         true},
        {"records nested 65 deep", item_with_extra([](NrbfBytes& s) { nested_chain(s, 64, 10); }),
         false},
        {"class of 4096 members", item_with_extra([](NrbfBytes& s) { wide_class(s, 4096); }), true},
        {"class of 4097 members", item_with_extra([](NrbfBytes& s) { wide_class(s, 4097); }),
         false},
        {"32,768 objects",
         item_with_extra(null_extra, [](NrbfBytes& s) { strings(s, 100, 32766); }), true},
        {"32,769 string objects",
         item_with_extra(null_extra, [](NrbfBytes& s) { strings(s, 100, 32767); }), false},
        {"array of 200,000 nulls",
         item_with_extra([](NrbfBytes& s) { object_array_of_nulls(s, 10, 200000); }), true},
        {"array of 262,145 elements",
         item_with_extra([](NrbfBytes& s) { object_array_of_nulls(s, 10, 262145); }), false},
        {"two arrays beyond the unit budget",
         item_with_extra([](NrbfBytes& s) { object_array_of_nulls(s, 10, 131072); },
                         [](NrbfBytes& s) { object_array_of_nulls(s, 11, 131072); }),
         false},
        {"null count above the element count",
         item_with_extra([](NrbfBytes& s) { s.byte(16).i32(10).i32(3).byte(14).i32(4); }), false},
        {"nulls passing the element count",
         item_with_extra([](NrbfBytes& s) { s.byte(16).i32(10).i32(3).null().byte(13).byte(3); }),
         false},
        {"elements of nulls, records and a library", item_with_extra([](NrbfBytes& s) {
             s.byte(17).i32(10).i32(5).byte(13).byte(2).library(8, "Lib").object_string(11, "e");
             s.byte(13).byte(0).reference(3).null();
         }),
         true},
        {"rectangular 256 by 256", item_with_extra([](NrbfBytes& s) {
             s.byte(7).i32(10).byte(2).i32(2).i32(256).i32(256).byte(2).byte(14).i32(65536);
         }),
         true},
        {"rectangular product above the limit", item_with_extra([](NrbfBytes& s) {
             s.byte(7).i32(10).byte(2).i32(2).i32(1024).i32(257).byte(2).byte(14).i32(1);
         }),
         false},
        {"single array of rank 2", item_with_extra([](NrbfBytes& s) {
             s.byte(7).i32(10).byte(0).i32(2).i32(1).i32(1).byte(2).null();
         }),
         false},
        {"rank 33", item_with_extra([](NrbfBytes& s) {
             s.byte(7).i32(10).byte(2).i32(33);
             for (int i = 0; i < 33; ++i) {
                 s.i32(1);
             }
             s.byte(2).null();
         }),
         false},
        {"offset array with its lower bounds and primitive elements",
         item_with_extra([](NrbfBytes& s) {
             s.byte(7).i32(10).byte(3).i32(1).i32(2).i32(-5).byte(0).byte(8).i32(1).i32(2);
         }),
         true},
        {"array type 6",
         item_with_extra([](NrbfBytes& s) { s.byte(7).i32(10).byte(6).i32(1).i32(0).byte(2); }),
         false},
        {"primitive array of booleans",
         item_with_extra([](NrbfBytes& s) { s.byte(15).i32(10).i32(2).byte(1).byte(0).byte(1); }),
         true},
        {"boolean 2",
         item_with_extra([](NrbfBytes& s) { s.byte(15).i32(10).i32(1).byte(1).byte(2); }), false},
        {"chars of one to three bytes", item_with_extra([](NrbfBytes& s) {
             s.byte(15).i32(10).i32(3).byte(3).raw("a").raw("\xC3\xA9").raw("\xE4\xB8\xAD");
         }),
         true},
        {"char with a broken continuation",
         item_with_extra([](NrbfBytes& s) { s.byte(15).i32(10).i32(1).byte(3).raw("\xC3\x28"); }),
         false},
        {"four-byte char", item_with_extra([](NrbfBytes& s) {
             s.byte(15).i32(10).i32(1).byte(3).raw("\xF0\x9F\x98\x80");
         }),
         false},
        {"decimal as a string",
         item_with_extra([](NrbfBytes& s) { s.byte(8).byte(5).string("12.5"); }), true},
        {"primitive type 4", item_with_extra([](NrbfBytes& s) { s.byte(8).byte(4).i32(0); }),
         false},
        {"primitive type 17", item_with_extra([](NrbfBytes& s) { s.byte(8).byte(17).i32(0); }),
         false},
        {"member binary type 8",
         action_item_stream({{"Id", 1, {}}, {"Bad", 8, {}}},
                            [](NrbfBytes& s) { s.object_string(3, "a1").null(); }),
         false},
        {"member primitive type 0",
         action_item_stream({{"Id", 1, {}}, {"Bad", 0, std::string(1, '\0')}},
                            [](NrbfBytes& s) { s.object_string(3, "a1").byte(0); }),
         false},
        {"member class in an undeclared library",
         action_item_stream({{"Id", 1, {}}, {"Obj", 4, NrbfBytes().string("C").i32(9).bytes()}},
                            [](NrbfBytes& s) { s.object_string(3, "a1").null(); }),
         false},
        {"library before a member value",
         item_with_extra([](NrbfBytes& s) { s.library(5, "Other").null(); }), true},
        {"MessageEnd as a member value", item_with_extra([](NrbfBytes& s) { s.end().end(); }),
         false},
        {"null run as a member value", item_with_extra([](NrbfBytes& s) { s.byte(13).byte(1); }),
         false},
        {"member reference 0", item_with_extra([](NrbfBytes& s) { s.reference(0); }), false},
        {"repeated member names",
         action_item_stream({{"Id", 1, {}}, {"Id", 1, {}}},
                            [](NrbfBytes& s) { s.object_string(3, "a1").object_string(4, "a2"); }),
         false},
        {"repeated object id",
         item_with_extra(null_extra, [](NrbfBytes& s) { s.object_string(3, "again"); }), false},
        {"object id 0", item_with_extra(null_extra, [](NrbfBytes& s) { s.object_string(0, "z"); }),
         false},
        {"library declared twice",
         item_with_extra(null_extra, [](NrbfBytes& s) { s.library(kLibrary, "Again"); }), false},
        {"library id 0", item_with_extra(null_extra, [](NrbfBytes& s) { s.library(0, "Zero"); }),
         false},
        {"class with members in an undeclared library",
         item_with_extra(null_extra,
                         [](NrbfBytes& s) {
                             s.class_record(kClassWithMembers, 20, "C", {{"x", 2, {}}}, 7).null();
                         }),
         false},
        {"class with members in a declared library",
         item_with_extra(
             null_extra,
             [](NrbfBytes& s) {
                 s.class_record(kClassWithMembers, 20, "C", {{"x", 2, {}}}, kLibrary).null();
             }),
         true},
        {"class id reusing metadata that does not exist",
         item_with_extra(null_extra, [](NrbfBytes& s) { s.class_with_id(20, 99); }), false},
        {"top-level member reference",
         item_with_extra(null_extra, [](NrbfBytes& s) { s.reference(3); }), false},
        {"top-level null", item_with_extra(null_extra, [](NrbfBytes& s) { s.null(); }), false},
        {"string length whose fifth byte passes 7", item_with_extra([](NrbfBytes& s) {
             s.byte(6).i32(10).raw(bytes_of({0xFF, 0xFF, 0xFF, 0xFF, 0x08}));
         }),
         false},
        {"non-UTF-8 class name", item_with_extra([](NrbfBytes& s) {
             s.class_record(kSystemClassWithMembers, 10, "\xFF\xFE", {});
         }),
         false},
    };
    for (const RuleCase& c : cases) {
        EXPECT_EQ(parse_action_drag_object(c.bytes).has_value(), c.accepted) << c.name;
    }
}

TEST(ParseActionDragObject, ChecksTheStreamAroundTheRecords) {
    const std::string item = item_with_extra([](NrbfBytes& s) { s.null(); });
    ASSERT_TRUE(parse_action_drag_object(item));
    EXPECT_TRUE(parse_action_drag_object(item + std::string(9, '\0')));
    EXPECT_FALSE(parse_action_drag_object(item + "\x01"));
    // Without MessageEnd.
    EXPECT_FALSE(parse_action_drag_object(item.substr(0, item.size() - 1)));

    const auto with_header = [](std::int32_t root, std::int32_t header_id, std::int32_t major,
                                std::int32_t minor) {
        NrbfBytes s;
        s.marker().header(root, header_id, major, minor).library(kLibrary);
        s.class_record(kClassWithMembersAndTypes, 1, kLauncherActionItemClass,
                       string_members({"Id"}), kLibrary);
        return s.object_string(3, "a1").end().bytes();
    };
    EXPECT_TRUE(parse_action_drag_object(with_header(1, -1, 1, 0)));
    EXPECT_FALSE(parse_action_drag_object(with_header(0, -1, 1, 0)));
    EXPECT_FALSE(parse_action_drag_object(with_header(1, 0, 1, 0)));
    EXPECT_FALSE(parse_action_drag_object(with_header(1, -1, 2, 0)));
    EXPECT_FALSE(parse_action_drag_object(with_header(1, -1, 1, 1)));
    // A root id that names no object of the stream, and a root that is a string.
    EXPECT_FALSE(parse_action_drag_object(with_header(5, -1, 1, 0)));
    EXPECT_FALSE(parse_action_drag_object(with_header(3, -1, 1, 0)));
    // The header alone.
    EXPECT_FALSE(parse_action_drag_object(NrbfBytes().marker().header(1).bytes()));
}

}  // namespace
}  // namespace qm
