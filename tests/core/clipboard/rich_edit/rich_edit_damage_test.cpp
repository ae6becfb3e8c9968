// Damaged messenger XML, as a clipboard may carry it: every cut and every single-byte change of
// a few real-shaped documents goes through the parser, every edit, both family conversions and
// the paste output. None may crash; a failure leaves the document as it was; a success leaves
// a document that parses again to the same text.

#include <gtest/gtest.h>

#include <spdlog/spdlog.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/rich_edit/im_rich_family.h"
#include "core/clipboard/rich_edit/rich_edit_document.h"
#include "core/clipboard/rich_edit/rich_edit_edits.h"

namespace qm {
namespace {

const char* const kSeeds[] = {
    "<?xml version=\"1.0\"?>\r\n<QQRichEditFormat><Info version=\"1001\"></Info>"
    "<EditElement type=\"0\">a &amp; b<![CDATA[ <c> ]]><!--n--></EditElement>"
    "<EditElement type=\"3\" filepath=\"C:\\Q\\a.png\" shortcut=\"\"></EditElement>"
    "<EditElement type='4' filepath='D:/f &quot;x&quot;.zip'/>\n"
    "<EditElement type=\"6\" fileid=\"smile\"/><EditElement type=\"0\"/></QQRichEditFormat>",
    "<html><body><WeChatRichEditFormat><EditElement type=\"1\" filepath=\"/a.png\"/>"
    "<EditElement type=\"0\"><![CDATA[x]]]]><![CDATA[>y]]></EditElement>"
    "<EditElement type=\"3\" filepath=\"/f.doc\"></EditElement><x a='1'><y/></x>"
    "</WeChatRichEditFormat></body></html>",
    "<!DOCTYPE q [<!ENTITY e '>'>]><QQRichEditFormat\n/>",
};

std::vector<std::string> damaged_inputs() {
    const char kBytes[] = {'<', '>', '/', '"', '\'', '&', ';', '=', ' ', '\0', '\x80', '\xFF'};
    std::vector<std::string> inputs;
    for (const std::string_view seed : kSeeds) {
        for (std::size_t i = 0; i <= seed.size(); ++i) {
            inputs.emplace_back(seed.substr(0, i));
            if (i == seed.size()) {
                break;
            }
            std::string without(seed);
            without.erase(i, 1);
            inputs.push_back(std::move(without));
            for (const char byte : kBytes) {
                std::string changed(seed);
                changed[i] = byte;
                inputs.push_back(changed);
                std::string inserted(seed);
                inserted.insert(i, 1, byte);
                inputs.push_back(std::move(inserted));
            }
        }
    }
    return inputs;
}

// The rendered text of a document whose edit succeeded must parse to the same text.
void expect_sound(const RichEditDocument& document, const std::string& input, const char* what) {
    const std::string rendered = render_rich_edit_document(document);
    const auto reparsed = parse_rich_edit_document(rendered, document.family);
    ASSERT_TRUE(reparsed.has_value())
        << what << " of " << testing::PrintToString(input) << " gave "
        << testing::PrintToString(rendered) << ": " << fmt_rich_edit_error(reparsed.error());
    EXPECT_EQ(render_rich_edit_document(*reparsed), rendered) << what;
}

// Silences the log while it lives: the paste output warns for every text it keeps, and
// thousands of warnings are not the point here.
class QuietLog {
public:
    QuietLog() : level_(spdlog::get_level()) { spdlog::set_level(spdlog::level::off); }
    ~QuietLog() { spdlog::set_level(level_); }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

private:
    spdlog::level::level_enum level_;
};

template <typename Edit>
void check_edit(const RichEditDocument& parsed, const std::string& input, const char* what,
                Edit edit) {
    RichEditDocument document = parsed;
    const std::string before = render_rich_edit_document(document);
    const bool changed = edit(document);
    if (changed) {
        expect_sound(document, input, what);
    } else {
        EXPECT_EQ(render_rich_edit_document(document), before) << what;
        EXPECT_EQ(document.nodes.size(), parsed.nodes.size()) << what;
        EXPECT_EQ(document.next_node_id, parsed.next_node_id) << what;
    }
}

TEST(RichEditDamage, DamagedDocumentsNeverBreakTheEditsOrTheConversion) {
    const QuietLog quiet;
    std::size_t parsed_count = 0;
    for (const std::string& input : damaged_inputs()) {
        for (const ImRichFamily hint : {ImRichFamily::Unknown, ImRichFamily::Wework}) {
            const Expected<RichEditDocument, RichEditError> parsed =
                parse_rich_edit_document(input, hint);
            // Whatever comes of it, the paste output hands back a text.
            (void)convert_im_rich_for_target(input, "", ImRichFamily::Wechat);
            (void)detect_rich_edit_family(input);
            if (!parsed) {
                continue;
            }
            ++parsed_count;
            ASSERT_EQ(render_rich_edit_document(*parsed), input);
            const std::uint64_t missing = parsed->next_node_id + 5;
            for (const ImRichFamily target : {ImRichFamily::Qq, ImRichFamily::Wechat}) {
                check_edit(*parsed, input, "conversion", [&](RichEditDocument& d) {
                    return convert_rich_edit_family(d, target).has_value();
                });
            }
            for (const RichEditNode& node : parsed->nodes) {
                const std::uint64_t id = node.id;
                check_edit(*parsed, input, "set text", [&](RichEditDocument& d) {
                    return set_rich_edit_text(d, id, "n<]]>&").has_value();
                });
                check_edit(*parsed, input, "set path", [&](RichEditDocument& d) {
                    return set_rich_edit_element_path(d, id, "/p'\"&<.png").has_value();
                });
                check_edit(*parsed, input, "delete", [&](RichEditDocument& d) {
                    return delete_rich_edit_node(d, id).has_value();
                });
                check_edit(*parsed, input, "move", [&](RichEditDocument& d) {
                    return move_rich_edit_node(d, id, std::nullopt).has_value();
                });
                check_edit(*parsed, input, "insert", [&](RichEditDocument& d) {
                    return insert_rich_edit_object(d, id, "/n.png", 3).has_value();
                });
            }
            check_edit(*parsed, input, "insert at the end", [&](RichEditDocument& d) {
                return insert_rich_edit_text(d, std::nullopt, "t").has_value();
            });
            check_edit(*parsed, input, "insert before a missing node", [&](RichEditDocument& d) {
                return insert_rich_edit_text(d, missing, "t").has_value();
            });
        }
    }
    // The damage must leave plenty that still parses, or the edits were never exercised.
    EXPECT_GT(parsed_count, 1000u);
}

}  // namespace
}  // namespace qm
