/*
 * Pins how messenger rich text is told apart by family and rewritten for another one. The first
 * tests cover the parts: the family from a process name, from a stored name and from the text, and
 * the envelope cut out of its surroundings. The next ones parse a document, convert it in place
 * and render it, checking counts, exact bytes and that a failure leaves it untouched. The last
 * ones run the whole path through convert_im_rich_for_target, which gives back the input when it
 * cannot convert, and look at the warnings it logs.
 */
#include "core/clipboard/rich_edit/im_rich_family.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/clipboard/rich_edit/captured_warnings.h"

namespace qm {
namespace {

TEST(ImRichFamily, ClassifiesMessengerProcesses) {
    // Only the last path component counts and it has to match as a whole, so a folder named QQ and
    // qqbrowser.exe give Unknown. Case is ignored in the name but not in the suffix: .exe and .EXE
    // are dropped, .Exe is not. The lower-case suffix goes first, so qq.EXE.exe ends as qq, while
    // qq.exe.EXE is left as qq.exe and is not recognised.
    const std::vector<std::pair<std::string, ImRichFamily>> cases = {
        {"WeChat.exe", ImRichFamily::Wechat},
        {"C:\\Apps\\WeChat\\WeChat.exe", ImRichFamily::Wechat},
        {"D:/apps/Weixin.exe", ImRichFamily::Wechat},
        {" weixin.EXE ", ImRichFamily::Wechat},
        {"WeChat.exe.exe", ImRichFamily::Wechat},
        {"/usr/bin/wechat", ImRichFamily::Wechat},
        {"QQ.EXE", ImRichFamily::Qq},
        {"TIM.exe", ImRichFamily::Qq},
        {"qq.EXE.exe", ImRichFamily::Qq},
        {"WXWork.exe", ImRichFamily::Wework},
        {"qq.Exe", ImRichFamily::Unknown},
        {"qq.exe.EXE", ImRichFamily::Unknown},
        {"", ImRichFamily::Unknown},
        {".exe", ImRichFamily::Unknown},
        {"C:\\QQ\\", ImRichFamily::Unknown},
        {"qqbrowser.exe", ImRichFamily::Unknown},
        {"WeCom.exe", ImRichFamily::Unknown},
    };
    for (const auto& [path, family] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(classify_im_process(path), family);
    }
}

TEST(ImRichFamily, ReadsStoredFamilyNames) {
    // Case and surrounding blanks are ignored, and the blanks include the three-byte ideographic
    // space. WeCom is not accepted as another word for wework.
    const std::vector<std::pair<std::string, ImRichFamily>> cases = {
        {"WeChat", ImRichFamily::Wechat}, {" QQ ", ImRichFamily::Qq},
        {"wework", ImRichFamily::Wework}, {"\xE3\x80\x80WEWORK\n", ImRichFamily::Wework},
        {"WeCom", ImRichFamily::Unknown}, {"unknown", ImRichFamily::Unknown},
        {"", ImRichFamily::Unknown},
    };
    for (const auto& [text, family] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_im_rich_family_name(text), family);
    }
    // What is written for a family has to read back as that family, Unknown included.
    for (const ImRichFamily family :
         {ImRichFamily::Qq, ImRichFamily::Wechat, ImRichFamily::Wework, ImRichFamily::Unknown}) {
        EXPECT_EQ(parse_im_rich_family_name(im_rich_family_name(family)), family);
    }
    // The round trip above would still pass if the word were changed, so the stored spelling is
    // fixed here.
    EXPECT_EQ(im_rich_family_name(ImRichFamily::Wework), "wework");
}

// Wechat and Wework share one numbering of element types, which is why converting between them
// leaves the text alone.
TEST(ImRichFamily, GroupsFamilies) {
    EXPECT_FALSE(is_wechat_family(ImRichFamily::Qq));
    EXPECT_FALSE(is_wechat_family(ImRichFamily::Unknown));
    EXPECT_TRUE(is_wechat_family(ImRichFamily::Wechat));
    EXPECT_TRUE(is_wechat_family(ImRichFamily::Wework));
}

TEST(ImRichFamily, DetectsTheFamilyOfARichText) {
    // An Info element decides for Qq, even inside a WeChat envelope or next to a type-1 image.
    // Without it a WeChat envelope means Wechat. A QQ envelope alone says nothing; then an image
    // with a file path decides, type 1 for Wechat and type 3 for Qq. A type 3 without a path,
    // plain text and broken XML all give Unknown.
    const std::vector<std::pair<std::string, ImRichFamily>> cases = {
        {"<QQRichEditFormat><Info version='1'/><EditElement type='1' filepath='a.png'/>"
         "</QQRichEditFormat>",
         ImRichFamily::Qq},
        {"<WeChatRichEditFormat><Info/></WeChatRichEditFormat>", ImRichFamily::Qq},
        {"<WeChatRichEditFormat><EditElement type='0'>x</EditElement></WeChatRichEditFormat>",
         ImRichFamily::Wechat},
        {"<WeChatRichEditFormat/>", ImRichFamily::Wechat},
        {"<QQRichEditFormat><EditElement type='1' filepath='a.png'/></QQRichEditFormat>",
         ImRichFamily::Wechat},
        {"<QQRichEditFormat><EditElement type='3' filepath='a.png'/></QQRichEditFormat>",
         ImRichFamily::Qq},
        {"<QQRichEditFormat><EditElement type='3'/></QQRichEditFormat>", ImRichFamily::Unknown},
        {"<QQRichEditFormat><EditElement type='0'>x</EditElement></QQRichEditFormat>",
         ImRichFamily::Unknown},
        {"<QQRichEditFormat/>", ImRichFamily::Unknown},
        {"not xml at all", ImRichFamily::Unknown},
        {"<QQRichEditFormat><EditElement type='1'></QQRichEditFormat>", ImRichFamily::Unknown},
    };
    for (const auto& [text, family] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(detect_rich_edit_family(text), family);
    }
}

TEST(ImRichFamily, FindsTheEnvelopeAsASliceOfTheText) {
    const std::string text =
        "<?xml?>\n<QQRichEditFormat><EditElement type='0'>x</EditElement></ QQRichEditFormat >"
        "tail";
    const std::optional<std::string_view> envelope = find_rich_edit_envelope(text);
    ASSERT_TRUE(envelope.has_value());
    EXPECT_EQ(*envelope,
              "<QQRichEditFormat><EditElement type='0'>x</EditElement></ QQRichEditFormat >");
    // The prefix with its line break is 8 bytes long. Comparing addresses proves that the result
    // is a view into text and no copy, so it must not outlive the string.
    EXPECT_EQ(envelope->data(), text.data() + 8);

    EXPECT_EQ(find_rich_edit_envelope("a<WeChatRichEditFormat />b"), "<WeChatRichEditFormat />");
    EXPECT_EQ(find_rich_edit_envelope("no envelope"), std::nullopt);
    // An envelope that is opened and not closed is no envelope, so a cut-off text is not taken for
    // a shorter one.
    EXPECT_EQ(find_rich_edit_envelope("<QQRichEditFormat>"), std::nullopt);
}

// A known process wins even when the text says otherwise: TIM.exe with a WeChat text is Qq. An
// unknown process leaves it to the text, and a text that gives no answer ends at Qq, so these
// calls do not yield Unknown.
TEST(ImRichSourceFamily, ProcessThenTextThenQq) {
    const std::string wechat_text =
        "<WeChatRichEditFormat><EditElement type='0'>x</EditElement></WeChatRichEditFormat>";
    const std::string silent_text = "<QQRichEditFormat/>";
    EXPECT_EQ(im_rich_source_family("WXWork.exe", wechat_text), ImRichFamily::Wework);
    EXPECT_EQ(im_rich_source_family("TIM.exe", wechat_text), ImRichFamily::Qq);
    EXPECT_EQ(im_rich_source_family("notepad.exe", wechat_text), ImRichFamily::Wechat);
    EXPECT_EQ(im_rich_source_family("", silent_text), ImRichFamily::Qq);
    EXPECT_EQ(im_rich_source_family("", "not xml"), ImRichFamily::Qq);
}

// Plain joining without escaping, so the body has to be XML already and its bytes reach the parser
// as written.
std::string qq_envelope(std::string_view body) {
    return "<QQRichEditFormat>" + std::string(body) + "</QQRichEditFormat>";
}

std::string wechat_envelope(std::string_view body) {
    return "<WeChatRichEditFormat>" + std::string(body) + "</WeChatRichEditFormat>";
}

TEST(ImRichConversion, RetypesElementsAndRenamesTheEnvelope) {
    struct Case {
        const char* name;
        std::string text;
        // The family the text is parsed under; it decides what the type numbers mean before the
        // conversion.
        ImRichFamily hint;
        ImRichFamily target;
        std::string after;
        // First the elements given a new type number, then the objects kept because no mapping is
        // known for them.
        ConversionCounts counts;
    };
    // Each element is mapped once from its source number, so a file going from 4 to 3 is not taken
    // for an image and turned into 1. In the first case a.png and f.zip are retyped and the emoji
    // is kept, which gives {2, 1}; b.png already has the wanted 1 and counts in neither. In the
    // case with {0, 5} the five are types x, 6 and 9, the Other element and the loose text;
    // comment and white space do not count. The values 01 and +1 read as 1 and keep their
    // spelling.
    const Case cases[] = {
        {"qq to wechat: image 3 -> 1, file 4 -> 3; Info, emoji and type-1 image stay",
         qq_envelope("<Info version='1'/><EditElement type='0'>hi</EditElement>"
                     "<EditElement type='3' filepath='a.png'/>"
                     "<EditElement type=\"4\" filepath=\"f.zip\"></EditElement>"
                     "<EditElement type='2' id='e'/><EditElement type='1' filepath='b.png'/>"),
         ImRichFamily::Qq,
         ImRichFamily::Wechat,
         wechat_envelope("<Info version='1'/><EditElement type='0'>hi</EditElement>"
                         "<EditElement type='1' filepath='a.png'/>"
                         "<EditElement type=\"3\" filepath=\"f.zip\"></EditElement>"
                         "<EditElement type='2' id='e'/><EditElement type='1' filepath='b.png'/>"),
         {2, 1}},
        {"wechat to qq: image 1 -> 3, file 3 -> 4, no Info added",
         wechat_envelope("<EditElement type='1' filepath='a.png'/>"
                         "<EditElement type='3' filepath='f.zip'/>"),
         ImRichFamily::Wechat,
         ImRichFamily::Qq,
         qq_envelope("<EditElement type='3' filepath='a.png'/>"
                     "<EditElement type='4' filepath='f.zip'/>"),
         {2, 0}},
        {"unknown target counts as qq",
         wechat_envelope("<EditElement type='1' filepath='a.png'/>"),
         ImRichFamily::Wechat,
         ImRichFamily::Unknown,
         qq_envelope("<EditElement type='3' filepath='a.png'/>"),
         {1, 0}},
        {"the spaces go with the old value",
         wechat_envelope("<EditElement type=' 1 ' filepath='a.png'/>"),
         ImRichFamily::Wechat,
         ImRichFamily::Qq,
         qq_envelope("<EditElement type='3' filepath='a.png'/>"),
         {1, 0}},
        {"an escaped value is replaced whole",
         wechat_envelope("<EditElement type='&#49;' filepath='a.png'/>"),
         ImRichFamily::Wechat,
         ImRichFamily::Qq,
         qq_envelope("<EditElement type='3' filepath='a.png'/>"),
         {1, 0}},
        {"a value that reads as the wanted number stays as written",
         qq_envelope("<EditElement type='01' filepath='a.png'/><EditElement type='+1'/>"),
         ImRichFamily::Qq,
         ImRichFamily::Wechat,
         wechat_envelope("<EditElement type='01' filepath='a.png'/><EditElement type='+1'/>"),
         {0, 0}},
        {"objects without a mapping are preserved and counted; decorations are not",
         qq_envelope("<!--c-->\n <EditElement type='x' filepath='a.png'/><EditElement type='6' "
                     "fileid='f'/><Other/>text<EditElement type='9'/>"),
         ImRichFamily::Qq,
         ImRichFamily::Wechat,
         wechat_envelope("<!--c-->\n <EditElement type='x' filepath='a.png'/><EditElement "
                         "type='6' fileid='f'/><Other/>text<EditElement type='9'/>"),
         {0, 5}},
        {"an empty-element envelope stays empty",
         "<?xml?><WeChatRichEditFormat/>tail",
         ImRichFamily::Wechat,
         ImRichFamily::Qq,
         "<?xml?><QQRichEditFormat/>tail",
         {0, 0}},
        {"attributes of the envelope and spaced close tags keep their bytes",
         "<p><QQRichEditFormat a='QQRichEditFormat'>\n</ QQRichEditFormat ></p>",
         ImRichFamily::Qq,
         ImRichFamily::Wework,
         "<p><WeChatRichEditFormat a='QQRichEditFormat'>\n</ WeChatRichEditFormat ></p>",
         {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A text that does not parse makes value() throw, which fails the test here before
        // anything is converted.
        RichEditDocument document = parse_rich_edit_document(c.text, c.hint).value();
        const auto counts = convert_rich_edit_family(document, c.target);
        ASSERT_TRUE(counts.has_value()) << fmt_rich_edit_error(counts.error());
        EXPECT_EQ(*counts, c.counts);
        EXPECT_EQ(render_rich_edit_document(document), c.after);
        // The document has to end up with a definite family, so Unknown is stored as Qq.
        const ImRichFamily target = c.target == ImRichFamily::Unknown ? ImRichFamily::Qq : c.target;
        EXPECT_EQ(document.family, target);
        // The converted document is what a parse of its text under the target finds.
        const RichEditDocument reparsed = parse_rich_edit_document(c.after, target).value();
        // The conversion changes name and tags in the existing document. Comparing them with a new
        // parse shows that no field was left behind, which the rendered text alone might not
        // reveal.
        EXPECT_EQ(document.envelope_name, reparsed.envelope_name);
        EXPECT_EQ(document.open_tag, reparsed.open_tag);
        EXPECT_EQ(document.close_tag, reparsed.close_tag);
        EXPECT_EQ(document.self_closing_slash, reparsed.self_closing_slash);
        // Has to stop the test on a mismatch, since the loop indexes both lists with one counter.
        ASSERT_EQ(document.nodes.size(), reparsed.nodes.size());
        for (std::size_t i = 0; i < document.nodes.size(); ++i) {
            if (document.nodes[i].kind == RichEditNodeKind::Emoji ||
                document.nodes[i].kind == RichEditNodeKind::Other) {
                continue;  // left as they were, classified under the source family
            }
            EXPECT_EQ(document.nodes[i].kind, reparsed.nodes[i].kind) << document.nodes[i].text;
            EXPECT_EQ(document.nodes[i].file_path, reparsed.nodes[i].file_path);
            EXPECT_EQ(document.nodes[i].id, reparsed.nodes[i].id);
        }
    }
}

TEST(ImRichConversion, WithinAFamilyOnlyTheFamilyChanges) {
    struct Case {
        std::string text;
        ImRichFamily hint;
        ImRichFamily target;
    };
    // The third text holds a type 7 that would be counted as kept in a real conversion, and the
    // last a type-1 image that would be out of place in Qq. Neither is touched or counted when no
    // change of family takes place.
    const Case cases[] = {
        {wechat_envelope("<EditElement type='1' filepath='a.png'/>"), ImRichFamily::Wechat,
         ImRichFamily::Wework},
        {wechat_envelope("<EditElement type='3' filepath='a.doc'/>"), ImRichFamily::Wework,
         ImRichFamily::Wechat},
        {qq_envelope("<EditElement type='3' filepath='a.png'/><EditElement type='7'/>"),
         ImRichFamily::Qq, ImRichFamily::Qq},
        {qq_envelope("<EditElement type='1' filepath='a.png'/>"), ImRichFamily::Qq,
         ImRichFamily::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RichEditDocument document = parse_rich_edit_document(c.text, c.hint).value();
        const std::vector<RichEditNode> nodes = document.nodes;
        const auto counts = convert_rich_edit_family(document, c.target);
        ASSERT_TRUE(counts.has_value());
        EXPECT_EQ(*counts, ConversionCounts{});
        // Byte for byte the input, so nothing is normalised along the way.
        EXPECT_EQ(render_rich_edit_document(document), c.text);
        EXPECT_EQ(document.family, c.target == ImRichFamily::Unknown ? ImRichFamily::Qq : c.target);
        EXPECT_EQ(document.nodes.size(), nodes.size());
    }
}

TEST(ImRichConversion, AFailureChangesNothing) {
    // The image would become type 1 if the conversion went through, so an element rewritten before
    // the failure would be visible.
    const std::string text = qq_envelope("<EditElement type='3' filepath='a.png'/>");
    // A close tag that no longer names the envelope (a document changed by hand).
    {
        RichEditDocument document = parse_rich_edit_document(text, ImRichFamily::Qq).value();
        document.close_tag = "</Other>";
        // A full copy taken after the damage, so that the comparison is with the state just before
        // the call.
        const RichEditDocument before = document;
        const auto counts = convert_rich_edit_family(document, ImRichFamily::Wechat);
        ASSERT_FALSE(counts.has_value());
        EXPECT_EQ(counts.error(), RichEditError::invalid_xml(
                                      0, "validated envelope closing name no longer exists"));
        // Envelope and nodes are checked after the error, because a failure found at the closing
        // tag must not leave the opening tag or the elements already changed.
        EXPECT_EQ(render_rich_edit_document(document), render_rich_edit_document(before));
        EXPECT_EQ(document.family, ImRichFamily::Qq);
        EXPECT_EQ(document.nodes[0].text, before.nodes[0].text);
        EXPECT_EQ(document.envelope_name, "QQRichEditFormat");
    }
    // An open tag that does not carry the name, or is gone: refused, never out of range.
    for (const char* open_tag : {"", "<", "<QQRich"}) {
        RichEditDocument document = parse_rich_edit_document(text, ImRichFamily::Qq).value();
        document.open_tag = open_tag;
        const auto counts = convert_rich_edit_family(document, ImRichFamily::Wechat);
        ASSERT_FALSE(counts.has_value()) << open_tag;
        EXPECT_EQ(document.open_tag, open_tag);
        EXPECT_EQ(document.family, ImRichFamily::Qq);
    }
}

TEST(ImRichOutput, ConvertsForThePasteTargetOrKeepsTheText) {
    // Carries an Info element, so the text by itself is recognised as Qq when the process is no
    // messenger.
    const std::string qq_text = qq_envelope(
        "<Info/><EditElement type='3' filepath='a.png'/><EditElement type='4' filepath='f'/>");
    const std::string as_wechat = wechat_envelope(
        "<Info/><EditElement type='1' filepath='a.png'/><EditElement type='3' filepath='f'/>");
    // Without an Info element and a known process, a type-1 image says wechat.
    const std::string ambiguous = qq_envelope("<EditElement type='1' filepath='a.png'/>");
    struct Case {
        const char* name;
        std::string text;
        std::string process;
        ImRichFamily target;
        std::string after;
    };
    // The ambiguous text shows what the source family changes. Under TIM.exe it is Qq, where a
    // type-1 image is already what Wechat wants, so only the envelope is renamed. Without a
    // process it is Wechat, and the image goes from 1 to 3 for Qq. The last three cases fail at
    // different depths, with no envelope, an unclosed one, and a sound one around a broken
    // element, and each returns its input.
    const Case cases[] = {
        {"qq for wechat", qq_text, "QQ.exe", ImRichFamily::Wechat, as_wechat},
        {"qq for qq", qq_text, "QQ.exe", ImRichFamily::Qq, qq_text},
        {"family from the text", qq_text, "explorer.exe", ImRichFamily::Wechat, as_wechat},
        {"family from the process over the text", ambiguous, "TIM.exe", ImRichFamily::Wechat,
         wechat_envelope("<EditElement type='1' filepath='a.png'/>")},
        {"family from the text when the process says nothing", ambiguous, "", ImRichFamily::Qq,
         qq_envelope("<EditElement type='3' filepath='a.png'/>")},
        {"a text that says nothing counts as qq",
         qq_envelope("<EditElement type='0'>x</EditElement>"), "", ImRichFamily::Wechat,
         wechat_envelope("<EditElement type='0'>x</EditElement>")},
        {"blank", " \r\n\t", "WeChat.exe", ImRichFamily::Qq, " \r\n\t"},
        {"empty", "", "WeChat.exe", ImRichFamily::Qq, ""},
        {"not a rich text", "plain <b>text</b>", "QQ.exe", ImRichFamily::Wechat,
         "plain <b>text</b>"},
        {"unclosed", "<QQRichEditFormat><EditElement type='3' filepath='a.png'/>", "QQ.exe",
         ImRichFamily::Wechat, "<QQRichEditFormat><EditElement type='3' filepath='a.png'/>"},
        {"a broken node", qq_envelope("<EditElement type='0'>a<b></EditElement>"), "QQ.exe",
         ImRichFamily::Wechat, qq_envelope("<EditElement type='0'>a<b></EditElement>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convert_im_rich_for_target(c.text, c.process, c.target), c.after);
    }
}

TEST(ImRichOutput, WarningsTellWhatWasKept) {
    using test::CapturedWarnings;
    {
        // Has to exist before the call, because it replaces the default logger while it lives. The
        // block ends its life, so the next part starts with an empty list.
        const CapturedWarnings warnings;
        // The text is 41 bytes long, 18 for the envelope tag, 22 for the element tag and one
        // letter, so the byte named in the warning is its very end.
        const std::string broken = "<QQRichEditFormat><EditElement type='0'>x";
        EXPECT_EQ(convert_im_rich_for_target(broken, "QQ.exe", ImRichFamily::Wechat), broken);
        // Stops the test when nothing was logged, since the first line is read next.
        ASSERT_EQ(warnings.lines().size(), 1u);
        EXPECT_EQ(warnings.lines()[0],
                  "stowlark_core::im_rich: IM rich output kept unparseable complete original "
                  "payload error=Invalid rich-edit XML at byte 41: unclosed element");
    }
    {
        const CapturedWarnings warnings;
        // The emoji and the type 6 are the two objects counted; Info and the comment are not.
        const std::string text =
            qq_envelope("<Info/><EditElement type='2'/><EditElement type='6' fileid='x'/><!--c-->");
        convert_im_rich_for_target(text, "TIM.exe", ImRichFamily::Wechat);
        // Comparing the whole list also shows that one warning covers both objects.
        EXPECT_EQ(warnings.lines(),
                  std::vector<std::string>{
                      "stowlark_core::im_rich: IM rich cross-family output retained objects "
                      "without a known type mapping source=qq target=wechat "
                      "preserved_objects=2"});
    }
    // A clean conversion, a same-family output and a blank text are no fault.
    const CapturedWarnings quiet;
    convert_im_rich_for_target(qq_envelope("<EditElement type='3' filepath='a'/>"), "QQ.exe",
                               ImRichFamily::Wechat);
    // The same emoji would be reported as kept in a conversion to Wechat. With Qq as source and
    // target nothing is mapped, so nothing is lost and nothing is said.
    convert_im_rich_for_target(qq_envelope("<EditElement type='2'/>"), "QQ.exe", ImRichFamily::Qq);
    // Blank text does not parse as a rich text either, but it must not be reported the way the
    // broken one above is.
    convert_im_rich_for_target(" ", "", ImRichFamily::Qq);
    EXPECT_TRUE(quiet.lines().empty());
}

}  // namespace
}  // namespace qm
