/*
 * Exercises the way a message from another device is taken in: a plain text in one call, a message
 * with files in three steps. Those steps are prepare, an upload for each declared file, and a
 * commit that moves the staged files into the inbox folder of the current month and stores the
 * message. They work on the fixture's shared host and LAN state, so each step depends on what the
 * earlier ones left there. Separate table tests pin down how a declared file name becomes the name
 * used on disk.
 */
#include "core/lan/service/lan_incoming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/lan/peers/peer_requests.h"
#include "core/util/hash.h"
#include "tests/core/lan/lan_host_fixture.h"
#include "tests/support/json_keys.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so the bytes come back unchanged. A file that cannot be opened yields an
// empty string, which then fails the comparison with the non-empty text a test expects.
std::string read_saved_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LanIncoming : public test::LanHostFixture {
protected:
    // The handlers take this id as an argument and the request body repeats it. The expected
    // conversation "dm:peer-1" and the staging folder are built from it too, so the values have to
    // change together.
    static constexpr std::string_view kSender = "peer-1";

    // Builds the body a sending device would post. With the default "direct" the message lands in
    // the conversation named after the sender; "group" puts it into "all". The attachments default
    // to an empty array, not to null.
    Json request(std::string id, Json attachments = Json::array(),
                 std::string target_kind = "direct") {
        return {{"id", std::move(id)},
                {"senderDeviceId", kSender},
                {"senderAlias", "Laptop"},
                {"targetKind", std::move(target_kind)},
                {"text", "hello there"},
                {"createdAtUtc", format_rfc3339_utc(now_utc())},
                {"attachments", std::move(attachments)}};
    }
    // Size and hash are computed from the content, so an upload of the same content agrees with
    // what was declared: "abc" is announced with 3 bytes and the hash of those three bytes.
    static Json attachment(std::string id, std::string name, std::string_view content) {
        return {{"id", std::move(id)},
                {"name", std::move(name)},
                {"mimeType", "text/plain"},
                {"sizeBytes", content.size()},
                {"sha256", sha256_hex(content)}};
    }
    // Opens the receive session that uploads and the commit rely on. The assertion leaves this
    // helper alone on failure, not the calling test, so a failed prepare also shows up as failures
    // in the steps after it.
    void prepare(const Json& body) {
        const auto prepared = prepare_lan_receive(*host_.store, *lan_.state, kSender, body);
        ASSERT_TRUE(prepared.has_value()) << prepared.error();
    }
    // Message and attachment id must be ones declared in an earlier prepare. The content's own
    // size is passed as its length, so the two cannot disagree.
    void upload(std::string_view message, std::string_view id, std::string_view content) {
        const auto uploaded =
            handle_peer_attachment_upload(lan_, kSender, message, id, content, content.size());
        ASSERT_TRUE(uploaded.has_value()) << uploaded.error();
    }
    // The first seven characters of an RFC 3339 time are year and month, so "2026-03-01T08:15:30Z"
    // gives the folder "2026-03". The month is that of UTC, not of the local time zone.
    fs::path month_folder() const {
        const std::string now = format_rfc3339_utc(now_utc());
        return layout_.lan_inbox / now.substr(0, 7);
    }
};

// Names are limited to 180 bytes, not characters, and a cut must not leave half a UTF-8 character
// behind. Each row pairs a declared name with the name it must be saved under.
TEST(IncomingAttachmentName, KeepsTheLastOrdinaryComponentSafeAndShort) {
    const std::string two_hundred = std::string(199, 'a') + "é";  // 201 bytes
    // Together these make a stem of 1 + 100 * 2 = 201 bytes and its expected cut of 1 + 87 * 2 =
    // 175. An 88th "é" would end at byte 177, one past the 176 available, so it goes as a whole
    // and the saved name has 179 bytes with ".txt".
    std::string accented_stem = "b";
    std::string accented_cut = "b";
    for (int i = 0; i < 100; ++i) {
        accented_stem += "é";
        // 176 bytes are left for the stem beside ".txt": "b" and 87 two-byte characters.
        if (i < 87) {
            accented_cut += "é";
        }
    }
    // Both slash and backslash separate components, whatever the platform. A last component of
    // ".." is not used as a name: "folder/.." stays in one piece with its separator replaced.
    // Control and direction characters become one underscore per character, not per byte, so the
    // two-byte U+0085 gives a single "_". The joiner U+200D is kept. For ".tar.gz" the last part
    // alone counts as extension: 177 + 3 = 180 bytes.
    const std::pair<std::string, std::string> cases[] = {
        {"  report.pdf  ", "report.pdf"},
        {"..\\..\\secret.txt", "secret.txt"},
        {"../../etc/passwd", "passwd"},
        {"C:\\Users\\x\\a.txt", "a.txt"},
        {"a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h"},
        {"folder/..", "folder_.."},
        {two_hundred, std::string(180, 'a')},
        {std::string(179, 'a') + "é", std::string(179, 'a')},
        // A cut shortens the stem and keeps the extension.
        {std::string(296, 'r') + ".pdf", std::string(176, 'r') + ".pdf"},
        {accented_stem + ".txt", accented_cut + ".txt"},
        {"../" + std::string(200, 'n') + ".tar.gz", std::string(177, 'n') + ".gz"},
        // What follows a leading dot or a dot too far back is no extension: cut as it stands.
        {"." + std::string(299, 'h'), "." + std::string(179, 'h')},
        {"a." + std::string(298, 'x'), "a." + std::string(178, 'x')},
        {"x\nrm -rf ~\n.txt", "x_rm -rf ~_.txt"},
        {"\x1b[31m.txt", "_[31m.txt"},
        {"\u202Egnp.exe", "_gnp.exe"},
        {"a\rb\tc\x7f\u0085d.txt", "a_b_c__d.txt"},
        {"\u2066x\u2069\u200E\u200F\u061C\u202A\u2028.png", "_x______.png"},
        {"report\u200D\u00E9.txt", "report\u200D\u00E9.txt"},
        {"\u202E", "_"},
    };
    for (const auto& [declared, saved] : cases) {
        EXPECT_EQ(incoming_attachment_file_name(declared), saved) << declared;
    }
}

// Empty, blank, "." and ".." leave nothing to name a file by, also after the surrounding spaces
// are trimmed, so a fixed text stands in. A name of dots must not get through, since on disk it
// would mean a folder.
TEST(IncomingAttachmentName, TheNameOfANamelessFileIsInTheUiLanguage) {
    const std::pair<UiLanguageCode, std::string> languages[] = {
        {UiLanguageCode::Chinese, "未命名文件"}, {UiLanguageCode::English, "Unnamed file"}};
    for (const auto& [language, unnamed] : languages) {
        // Created inside the loop so that each expected text is checked under its own language.
        const test::ScopedProcessLanguage scoped(language);
        for (const char* declared : {"", "   ", ".", "..", " .. "}) {
            EXPECT_EQ(incoming_attachment_file_name(declared), unnamed) << declared;
        }
    }
}

// Covers first delivery, repeated delivery and a group message in turn. The parts share one store,
// which is why the group message needs a new id.
TEST_F(LanIncoming, TheTextPathStoresOneIncomingMessageOnceAndAnnouncesIt) {
    const Json body = request("t1");
    const auto reply = handle_peer_text_message(lan_, kSender, body);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(reply->at("delivered"), true);
    const Json message = stored("t1").value();
    // The vectors are compared in order, so a missing, an added or a moved key fails here.
    EXPECT_EQ(test::keys_of(message),
              (std::vector<std::string>{"id", "conversationId", "senderDeviceId", "senderAlias",
                                        "direction", "targetKind", "text", "status", "createdAtUtc",
                                        "receivedAtUtc", "isRead", "attachments", "deliveries"}));
    EXPECT_EQ(message.at("conversationId"), "dm:peer-1");
    EXPECT_EQ(message.at("senderAlias"), "Laptop");
    EXPECT_EQ(message.at("direction"), "incoming");
    EXPECT_EQ(message.at("status"), "received");
    EXPECT_EQ(message.at("isRead"), false);
    // The sender is told the same receive time that is stored, so both devices can show one value.
    EXPECT_EQ(message.at("receivedAtUtc"), reply->at("receivedAtUtc"));
    EXPECT_EQ(message.at("attachments"), Json::array());
    EXPECT_EQ(message.at("deliveries"), Json::array());
    // Reading the events also empties the queue. The later check for no events therefore speaks
    // about the repeated message alone.
    EXPECT_EQ(
        events(),
        (std::vector<HostEvent>{
            {"lan.share.changed", Json{{"messageId", "t1"}, {"conversationId", "dm:peer-1"}}}}));

    // A sender that missed the reply sends the same id again. It must hear "delivered" once more,
    // while the store keeps one row and nothing new is announced.
    const auto again = handle_peer_text_message(lan_, kSender, body);
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(again->at("delivered"), true);
    EXPECT_EQ(stored_count(), 1u);
    EXPECT_TRUE(events().empty());

    // A group message is filed under "all" instead of the sender's own conversation, though the
    // sender is the same.
    const auto group =
        handle_peer_text_message(lan_, kSender, request("t2", Json::array(), "group"));
    ASSERT_TRUE(group.has_value()) << group.error();
    EXPECT_EQ(stored("t2")->at("conversationId"), "all");
}

// The refusal has to come before anything is changed: neither a receive session nor a stored
// message may remain from a request that carries files.
TEST_F(LanIncoming, TheTextPathRefusesAttachmentsAndOpensNoSession) {
    const Json body = request("t1", Json::array({attachment("a1", "a.txt", "abc")}));
    const auto reply = handle_peer_text_message(lan_, kSender, body);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "文字消息快速通道不接受附件。");
    // The sessions have a lock of their own inside the locked LAN state, so looking at them takes
    // both locks.
    EXPECT_TRUE(lan_.state->lock()->receive_sessions->lock()->sessions.empty());
    EXPECT_EQ(stored_count(), 0u);
}

// Each attachment meets a different situation: "a.txt" is taken, for the second file both "b.txt"
// and the fallback "b1-b.txt" are taken, and "c.txt" is free. The file keeps its plain name if it
// can and gets its attachment id as prefix if it cannot.
TEST_F(LanIncoming, ACommitMovesTheFilesIntoTheMonthFolderWithoutReplacingAny) {
    // The folder must exist before the older files are written, because an output stream does not
    // create directories. Each stream is a temporary that closes at the end of its statement, so
    // the contents are on disk before the commit runs.
    fs::create_directories(month_folder());
    std::ofstream(month_folder() / "a.txt") << "older a";
    std::ofstream(month_folder() / "b.txt") << "older b";
    std::ofstream(month_folder() / "b1-b.txt") << "older b1";
    const Json body = request("m1", Json::array({attachment("a1", "a.txt", "first"),
                                                 attachment("b1", "sub/../b.txt", "second"),
                                                 attachment("c1", "..\\c.txt", "third")}));
    prepare(body);
    upload("m1", "a1", "first");
    upload("m1", "b1", "second");

    // Two of three files have arrived, so the commit is refused with a count of 1 missing. The
    // session has to survive this refusal, as the upload and the second commit below continue it.
    const auto early = handle_peer_commit(lan_, kSender, "m1");
    ASSERT_FALSE(early.has_value());
    EXPECT_EQ(early.error(), "仍有 1 个附件未上传。");

    upload("m1", "c1", "third");
    const auto committed = handle_peer_commit(lan_, kSender, "m1");
    ASSERT_TRUE(committed.has_value()) << committed.error();

    const Json attachments = stored("m1").value().at("attachments");
    ASSERT_EQ(attachments.size(), 3u);
    // The stored name stays "a.txt" though the file on disk is "a1-a.txt"; the local path is what
    // leads to the file.
    EXPECT_EQ(attachments[0].at("name"), "a.txt");
    EXPECT_EQ(fs::path(attachments[0].at("localPath").get<std::string>()),
              month_folder() / "a1-a.txt");
    EXPECT_EQ(attachments[1].at("name"), "b.txt");
    // With both expected names taken, the test leaves open which third name is chosen. It requires
    // that neither older file is used, and the content check below proves the new file is really
    // there.
    EXPECT_NE(fs::path(attachments[1].at("localPath").get<std::string>()),
              month_folder() / "b.txt");
    EXPECT_NE(fs::path(attachments[1].at("localPath").get<std::string>()),
              month_folder() / "b1-b.txt");
    EXPECT_EQ(fs::path(attachments[2].at("localPath").get<std::string>()),
              month_folder() / "c.txt");
    EXPECT_EQ(attachments[2].at("status"), "received");
    EXPECT_EQ(read_saved_file(attachments[0].at("localPath").get<std::string>()), "first");
    EXPECT_EQ(read_saved_file(attachments[1].at("localPath").get<std::string>()), "second");
    // The older files must still hold their own text, which shows that no move wrote over them.
    EXPECT_EQ(read_saved_file(month_folder() / "a.txt"), "older a");
    EXPECT_EQ(read_saved_file(month_folder() / "b.txt"), "older b");
    EXPECT_EQ(read_saved_file(month_folder() / "b1-b.txt"), "older b1");
    // The staging folder is gone with the session.
    EXPECT_FALSE(fs::exists(lan_share() / "Temp" / std::string(kSender) / "m1"));

    // A repeated commit (the sender lost the reply) is answered again without a session.
    const auto repeated = handle_peer_commit(lan_, kSender, "m1");
    ASSERT_TRUE(repeated.has_value()) << repeated.error();
    EXPECT_EQ(repeated->at("delivered"), true);
    EXPECT_EQ(stored_count(), 1u);
}

// Carries the name rules through a whole receive: the cleaned name must appear both in the stored
// message and on disk, not just in the function's result.
TEST_F(LanIncoming, ReceivedFilesAreFiledUnderNamesWithoutControlsOrBidiOverrides) {
    const Json body = request("n1", Json::array({attachment("a1", "x\nrm -rf ~\n.txt", "one"),
                                                 attachment("b1", "\x1b[31m.txt", "two"),
                                                 attachment("c1", "\u202Egnp.exe", "three")}));
    prepare(body);
    upload("n1", "a1", "one");
    upload("n1", "b1", "two");
    upload("n1", "c1", "three");
    const auto committed = handle_peer_commit(lan_, kSender, "n1");
    ASSERT_TRUE(committed.has_value()) << committed.error();

    const Json attachments = stored("n1").value().at("attachments");
    ASSERT_EQ(attachments.size(), 3u);
    const std::string expected[] = {"x_rm -rf ~_.txt", "_[31m.txt", "_gnp.exe"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(attachments[i].at("name"), expected[i]);
        EXPECT_EQ(fs::path(attachments[i].at("localPath").get<std::string>()),
                  month_folder() / expected[i]);
    }
    // Listing the folder shows that no further file was left under a raw name. Directory order is
    // unspecified, hence the sort; in byte order "[" comes before "g", so "_[31m.txt" leads.
    std::vector<std::string> filed;
    for (const auto& entry : fs::directory_iterator(month_folder())) {
        filed.push_back(entry.path().filename().string());
    }
    std::sort(filed.begin(), filed.end());
    EXPECT_EQ(filed, (std::vector<std::string>{"_[31m.txt", "_gnp.exe", "x_rm -rf ~_.txt"}));
}

// What the user of an English UI receives: a long name filed with its extension, a nameless file
// under an English name, and two files of one name under two names on disk while the stored
// message keeps the declared name of each (the pages and phones read it).
TEST_F(LanIncoming, ReceivedFilesKeepTheirExtensionAndANamelessOneIsNamedInTheUiLanguage) {
    // Set before the first request, so the whole receive runs under the language in which the
    // fallback name is expected.
    const test::ScopedProcessLanguage english(UiLanguageCode::English);
    // 296 + 4 = 300 bytes. The limit of 180 leaves 176 for the stem beside ".pdf".
    const std::string long_name = std::string(296, 'r') + ".pdf";
    const Json body = request("e1", Json::array({attachment("a1", long_name, "long"),
                                                 attachment("b1", "  ..  ", "nameless"),
                                                 attachment("c1", "dup.txt", "first dup"),
                                                 attachment("d1", "dup.txt", "second dup")}));
    prepare(body);
    for (const auto& [id, content] :
         {std::pair{"a1", "long"}, std::pair{"b1", "nameless"}, std::pair{"c1", "first dup"},
          std::pair{"d1", "second dup"}}) {
        upload("e1", id, content);
    }
    const auto committed = handle_peer_commit(lan_, kSender, "e1");
    ASSERT_TRUE(committed.has_value()) << committed.error();

    const Json attachments = stored("e1").value().at("attachments");
    ASSERT_EQ(attachments.size(), 4u);
    const std::string names[] = {std::string(176, 'r') + ".pdf", "Unnamed file", "dup.txt",
                                 "dup.txt"};
    // The two arrays differ in the last entry alone: "dup.txt" was already used by c1 of the same
    // message, so d1 is filed with its id in front. Files of one commit must avoid each other just
    // as they avoid older ones.
    const std::string filed[] = {names[0], names[1], "dup.txt", "d1-dup.txt"};
    const std::string contents[] = {"long", "nameless", "first dup", "second dup"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(attachments[i].at("name"), names[i]) << i;
        const fs::path saved(attachments[i].at("localPath").get<std::string>());
        EXPECT_EQ(saved, month_folder() / filed[i]) << i;
        // The content check ties each path to its own upload, so two swapped duplicates would be
        // noticed.
        EXPECT_EQ(read_saved_file(saved), contents[i]) << i;
    }
}

// An id that was neither prepared nor stored gets an error, unlike the repeated commit of a stored
// message, which is answered as delivered.
TEST_F(LanIncoming, ACommitWithoutASessionFails) {
    const auto committed = handle_peer_commit(lan_, kSender, "never");
    ASSERT_FALSE(committed.has_value());
    EXPECT_EQ(committed.error(), "接收会话不存在或已过期。");
}

}  // namespace
}  // namespace qm
