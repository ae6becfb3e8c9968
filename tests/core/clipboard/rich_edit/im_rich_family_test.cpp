#include "core/clipboard/rich_edit/im_rich_family.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

TEST(ImRichFamily, ClassifiesMessengerProcesses) {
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
    for (const ImRichFamily family :
         {ImRichFamily::Qq, ImRichFamily::Wechat, ImRichFamily::Wework, ImRichFamily::Unknown}) {
        EXPECT_EQ(parse_im_rich_family_name(im_rich_family_name(family)), family);
    }
    EXPECT_EQ(im_rich_family_name(ImRichFamily::Wework), "wework");
}

TEST(ImRichFamily, GroupsFamilies) {
    EXPECT_FALSE(is_wechat_family(ImRichFamily::Qq));
    EXPECT_FALSE(is_wechat_family(ImRichFamily::Unknown));
    EXPECT_TRUE(is_wechat_family(ImRichFamily::Wechat));
    EXPECT_TRUE(is_wechat_family(ImRichFamily::Wework));
}

TEST(ImRichFamily, DetectsTheFamilyOfARichText) {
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
    EXPECT_EQ(envelope->data(), text.data() + 8);

    EXPECT_EQ(find_rich_edit_envelope("a<WeChatRichEditFormat />b"), "<WeChatRichEditFormat />");
    EXPECT_EQ(find_rich_edit_envelope("no envelope"), std::nullopt);
    EXPECT_EQ(find_rich_edit_envelope("<QQRichEditFormat>"), std::nullopt);
}

}  // namespace
}  // namespace qm
