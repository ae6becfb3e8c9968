/*
 * Drives the receiving side of a LAN transfer from the parsed prepare request to commit or cancel.
 * A prepare opens a session in the store and makes a staging folder, uploads fill both, and a
 * commit or cancel takes the session out again; uploads and commits without an open session are
 * refused. The fixture holds one store over a temporary folder, and the tests compare its session
 * map with what lies on disk. A repeated prepare resumes the open session, so tests that open
 * several variants under one message id clear the map in between.
 */
#include "core/lan/peers/receive_sessions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/lan/identity/lan_identity.h"
#include "core/util/json.h"
#include "core/util/text.h"
#include "core/util/time.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

// 2 GiB in bytes, one more than a signed 32-bit integer can hold, so limits and sizes have to
// travel as std::int64_t.
constexpr std::int64_t kLimit = 2'147'483'648;

// Size and digest are computed from the content, so uploading the same bytes later passes both
// checks. Tests that need a false declaration overwrite single fields of the result.
Json attachment_json(std::string_view id, std::string_view content) {
    Json attachment = Json::object();
    attachment["id"] = std::string(id);
    attachment["name"] = std::string(id) + ".txt";
    attachment["mimeType"] = "text/plain";
    attachment["sizeBytes"] = static_cast<std::int64_t>(content.size());
    attachment["sha256"] = lan_sha256_hex(content);
    return attachment;
}

class ReceiveSessions : public ::testing::Test {
protected:
    // A prepare body of the sender "peer-1" for message "msg-1", created now.
    Json body(Json attachments = Json::array(), std::string text = "hello") const {
        Json request = Json::object();
        request["id"] = "msg-1";
        request["senderDeviceId"] = "peer-1";
        request["senderAlias"] = "Laptop";
        request["targetKind"] = "direct";
        request["text"] = std::move(text);
        // The same instant is handed to open_receive_session as the current time, so a default
        // body lies exactly zero seconds from now.
        request["createdAtUtc"] = format_rfc3339_utc(now_);
        request["attachments"] = std::move(attachments);
        return request;
    }

    // Parses and opens in one step. A request that does not even parse is reported as a test
    // failure here, so it cannot pass for a refusal by the session checks.
    Expected<Json, std::string> open(const Json& request, std::string_view sender = "peer-1",
                                     bool already_stored = false, std::int64_t limit = kLimit) {
        auto parsed = parse_lan_prepare_request(request);
        EXPECT_TRUE(parsed.has_value()) << parsed.error();
        // EXPECT_TRUE records a failure but goes on, so this return is what keeps an empty result
        // from being dereferenced below.
        if (!parsed) {
            return std::unexpected(parsed.error());
        }
        return open_receive_session(store_, *parsed, sender, already_stored, limit, now_);
    }

    // Gives the refusal text, or an empty string when the open succeeded after all; the caller's
    // comparison with a message then fails as well.
    std::string refusal(const Json& request, std::string_view sender = "peer-1",
                        std::int64_t limit = kLimit) {
        const auto opened = open(request, sender, false, limit);
        // The streamed operand is evaluated only when the expectation fails, which is when a value
        // is there to dereference.
        EXPECT_FALSE(opened.has_value()) << dump_json_compact(*opened);
        return opened ? std::string() : opened.error();
    }

    // The length passed along always equals the content's own, so only the attachment's
    // declaration can disagree with it. Tests of a wrong length call store_received_attachment
    // themselves.
    Expected<void, std::string> upload(std::string_view attachment_id, std::string_view content,
                                       std::string_view message_id = "msg-1",
                                       std::string_view sender = "peer-1") {
        return store_received_attachment(store_, sender, message_id, attachment_id, content,
                                         content.size());
    }

    // Staging is laid out as Temp, then sender id, then message id. Both ids become folder names,
    // which is why their format matters.
    std::filesystem::path staging() const {
        return folder_ / "LanShare" / "Temp" / "peer-1" / "msg-1";
    }

    test::TempFolder folder_;
    // Built from folder_, which therefore has to be declared first: members are initialised in the
    // order of their declaration.
    LanReceiveSessionStore store_{folder_ / "LanShare", {}};
    // Read once per test, so the limits in CreationTimeWindow can be met to the second however
    // long the test runs.
    const Instant now_ = now_utc();
};

TEST(PrepareRequestReading, ObjectWithDefaultsAndArrayForms) {
    // Only the id, the sender and the time are given: the other fields take defaults, and a key
    // the parser does not know is passed over.
    const auto minimal = parse_lan_prepare_request(
        Json::parse(R"({"id":"m","senderDeviceId":"d","createdAtUtc":"2025-03-01T10:00:00+02:00",)"
                    R"("unknown":[1]})"));
    ASSERT_TRUE(minimal.has_value()) << minimal.error();
    EXPECT_EQ(minimal->sender_alias, "");
    EXPECT_EQ(minimal->target_kind, "direct");
    EXPECT_EQ(minimal->text, "");
    EXPECT_TRUE(minimal->attachments.empty());
    // 10:00 at +02:00 is 08:00 UTC. Midnight of that day is 1'740'787'200, and 8 * 3600 = 28'800
    // more gives this value.
    EXPECT_EQ(minimal->created_at_utc, (Instant{1'740'816'000, 0}));

    // In the array form the fields go by position. The attachments come last and may be left off,
    // so six elements are as good as seven.
    const auto six = parse_lan_prepare_request(
        Json::parse(R"(["m","d","A","group","t","2025-03-01T08:00:00Z"])"));
    ASSERT_TRUE(six.has_value()) << six.error();
    EXPECT_EQ(six->target_kind, "group");
    const auto seven = parse_lan_prepare_request(
        Json::parse(R"(["m","d","A","group","t","2025-03-01T08:00:00Z",[]])"));
    EXPECT_TRUE(seven.has_value());
}

TEST(PrepareRequestReading, RefusalsNameWhatIsWrong) {
    // Two things are wrong here, the absent id and the unreadable time, so only the refusal is
    // checked and not which of them it names.
    const auto missing =
        parse_lan_prepare_request(Json::parse(R"({"senderDeviceId":"d","createdAtUtc":"x"})"));
    ASSERT_FALSE(missing.has_value());

    const auto no_id = parse_lan_prepare_request(
        Json::parse(R"({"senderDeviceId":"d","createdAtUtc":"2025-03-01T08:00:00Z"})"));
    ASSERT_FALSE(no_id.has_value());
    EXPECT_NE(no_id.error().find("`id`"), std::string::npos) << no_id.error();

    // Five elements end before the time, which has no default. The message names the full count of
    // 7, although 6 are accepted.
    const auto five = parse_lan_prepare_request(Json::parse(R"(["m","d","A","group","t"])"));
    ASSERT_FALSE(five.has_value());
    EXPECT_NE(five.error().find("struct LanPrepareMessageRequest with 7 elements"),
              std::string::npos)
        << five.error();
    const auto eight = parse_lan_prepare_request(
        Json::parse(R"(["m","d","A","group","t","2025-03-01T08:00:00Z",[],1])"));
    ASSERT_FALSE(eight.has_value());
    EXPECT_NE(eight.error().find("with 7 elements"), std::string::npos);

    const auto number = parse_lan_prepare_request(Json(5));
    ASSERT_FALSE(number.has_value());
    EXPECT_NE(number.error().find("expected struct LanPrepareMessageRequest"), std::string::npos)
        << number.error();

    // An attachment that cannot be read refuses the whole request; it is not dropped from the
    // list.
    const auto bad_attachment = parse_lan_prepare_request(
        Json::parse(R"({"id":"m","senderDeviceId":"d","createdAtUtc":"2025-03-01T08:00:00Z",)"
                    R"("attachments":[{"id":"a","name":"n","sizeBytes":1.5,"sha256":"x"}]})"));
    EXPECT_FALSE(bad_attachment.has_value());
    // The default text stands in for an absent key only. A value of the wrong type is an error
    // that names the field.
    const auto text_number = parse_lan_prepare_request(Json::parse(
        R"({"id":"m","senderDeviceId":"d","createdAtUtc":"2025-03-01T08:00:00Z","text":3})"));
    ASSERT_FALSE(text_number.has_value());
    EXPECT_NE(text_number.error().find("`text`"), std::string::npos);
}

// The id, the sender, the target kind and the empty text would each be refused in a new session.
// The reply still succeeds, so already_stored is decided before all those checks.
TEST_F(ReceiveSessions, StoredMessageIsCommittedWhateverElseTheRequestHolds) {
    Json request = body(Json::array(), "");
    request["targetKind"] = "nonsense";
    request["id"] = "not an id!";
    const auto reply = open(request, "another-device", /*already_stored=*/true);
    ASSERT_TRUE(reply.has_value());
    // Comparing the dumped text fixes the order of the keys too, along with the empty session id.
    EXPECT_EQ(dump_json_compact(*reply),
              R"({"alreadyCommitted":true,"sessionId":"","requiredAttachmentIds":[]})");
    EXPECT_TRUE(store_.sessions.empty());
}

TEST_F(ReceiveSessions, NewSessionAsksForEveryAttachmentAndMakesItsFolder) {
    const auto reply =
        open(body(Json::array({attachment_json("a1", "one"), attachment_json("a2", "two")})));
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ((*reply)["alreadyCommitted"], false);
    const std::string session_id = (*reply)["sessionId"].get<std::string>();
    EXPECT_EQ(session_id.size(), 32u);
    // npos means that no character lies outside the set, so the id is 32 lower-case hex digits.
    EXPECT_EQ(session_id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(dump_json_compact((*reply)["requiredAttachmentIds"]), R"(["a1","a2"])");
    // The folder is made by the prepare itself, before any upload arrives.
    EXPECT_TRUE(std::filesystem::is_directory(staging()));
    // The key joins sender and message id with a colon, so two senders may use the same message id
    // without meeting.
    ASSERT_TRUE(store_.sessions.contains("peer-1:msg-1"));
    EXPECT_EQ(store_.sessions.at("peer-1:msg-1").sender_alias, "Laptop");
}

TEST_F(ReceiveSessions, RefusalsInCheckOrder) {
    // The body names peer-1 while the caller is peer-2; the two have to agree before anything else
    // in the request counts.
    EXPECT_EQ(refusal(body(), "peer-2"), "发送设备身份不匹配。");
    Json bad_id = body();
    bad_id["id"] = "msg.1";
    EXPECT_EQ(refusal(bad_id), "标识符格式无效。");
    EXPECT_EQ(refusal(body(Json::array(), "")), "消息不能为空。");
    Json kind = body();
    // Kinds are compared with their case: "group" is a kind and "Group" is not. The parser lets
    // both through, and the refusal comes from opening the session.
    kind["targetKind"] = "Group";
    EXPECT_EQ(refusal(kind), "消息目标类型无效。");
    // A text of blanks is a text.
    EXPECT_TRUE(open(body(Json::array(), "   ")).has_value());
}

TEST_F(ReceiveSessions, SenderIdThatIsNoIdentifierIsRefusedBeforeAFolderIsMade) {
    Json request = body();
    request["senderDeviceId"] = "../..";
    // Body and caller agree on "../..", so the identity check passes and the identifier check has
    // to refuse. Used as a folder name, this id would lead out of Temp.
    EXPECT_EQ(refusal(request, "../.."), "标识符格式无效。");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "LanShare" / "Temp"));
    EXPECT_TRUE(store_.sessions.empty());
}

TEST_F(ReceiveSessions, TextAndAttachmentCountLimits) {
    // 1'048'576 is 1024 * 1024, the longest text accepted; one character more is refused below.
    EXPECT_TRUE(open(body(Json::array(), std::string(1'048'576, 'x'))).has_value());
    // Every request of this test has the key "peer-1:msg-1". Without the clear, the next open
    // would meet the session still standing.
    store_.sessions.clear();
    EXPECT_EQ(refusal(body(Json::array(), std::string(1'048'577, 'x'))), "消息正文过长。");

    Json hundred = Json::array();
    for (int i = 0; i < 100; ++i) {
        hundred.push_back(attachment_json("a" + std::to_string(i), "x"));
    }
    EXPECT_TRUE(open(body(hundred)).has_value());
    store_.sessions.clear();
    // The ids a0 to a99 are taken, so a100 is new: the count of 101 is what gets refused, not a
    // repeated id.
    hundred.push_back(attachment_json("a100", "x"));
    EXPECT_EQ(refusal(body(hundred)), "附件数量过多。");
}

TEST_F(ReceiveSessions, CreationTimeWindow) {
    // Moves only the seconds and keeps the nanoseconds of now_, so the distance to the current
    // time is the offset itself.
    const auto at = [&](std::int64_t offset_seconds) {
        Json request = body();
        request["createdAtUtc"] =
            format_rfc3339_utc(Instant{now_.seconds + offset_seconds, now_.nanos});
        return request;
    };
    // 43'200 seconds are 12 hours ahead, and that limit still counts as valid.
    EXPECT_TRUE(open(at(43'200)).has_value());
    store_.sessions.clear();
    EXPECT_EQ(refusal(at(43'201)), "消息时间无效。");
    // 315'360'000 seconds are 3650 days of 86'400 seconds. This limit is inclusive too.
    EXPECT_TRUE(open(at(-315'360'000)).has_value());
    store_.sessions.clear();
    EXPECT_EQ(refusal(at(-315'360'001)), "消息时间无效。");
}

TEST_F(ReceiveSessions, AttachmentChecks) {
    const auto one = [&](Json attachment) { return body(Json::array({std::move(attachment)})); };

    Json at_limit = attachment_json("a", "");
    // Only the declared size is compared with the limit here. The content is empty, but no upload
    // follows that could notice.
    at_limit["sizeBytes"] = 1000;
    EXPECT_TRUE(open(one(at_limit), "peer-1", false, 1000).has_value());
    store_.sessions.clear();
    at_limit["sizeBytes"] = 1001;
    EXPECT_EQ(refusal(one(at_limit), "peer-1", 1000), "附件超过本机接收上限。");
    Json negative = attachment_json("a", "");
    // A negative size gets the same refusal as one that is too large.
    negative["sizeBytes"] = -1;
    EXPECT_EQ(refusal(one(negative)), "附件超过本机接收上限。");

    Json upper = attachment_json("a", "x");
    // Upper-case hex digits are accepted as a digest.
    upper["sha256"] = ascii_upper(upper["sha256"].get<std::string>());
    EXPECT_TRUE(open(one(upper)).has_value());
    store_.sessions.clear();
    Json short_digest = attachment_json("a", "x");
    // A digest has 64 digits. 63 and 65 valid ones miss that by one each way, so the length alone
    // is wrong.
    short_digest["sha256"] = std::string(63, 'a');
    EXPECT_EQ(refusal(one(short_digest)), "附件 SHA-256 格式无效。");
    short_digest["sha256"] = std::string(65, 'a');
    EXPECT_EQ(refusal(one(short_digest)), "附件 SHA-256 格式无效。");
    Json bad_id = attachment_json("a b", "x");
    EXPECT_EQ(refusal(one(bad_id)), "标识符格式无效。");

    // The repeated id is refused before the second one's size is looked at.
    Json repeated = attachment_json("a", "x");
    // Taken alone, -5 would bring the size refusal, as -1 does above. Getting the other message
    // proves the order of the checks.
    repeated["sizeBytes"] = -5;
    EXPECT_EQ(refusal(body(Json::array({attachment_json("a", "x"), repeated}))), "附件标识重复。");
}

TEST_F(ReceiveSessions, RepeatedPrepareResumesTheFirstSession) {
    const Json attachments =
        Json::array({attachment_json("a1", "one"), attachment_json("a2", "two")});
    const auto first = open(body(attachments));
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(upload("a1", "one").has_value());

    // The second declaration changes nothing in the session, not even its text.
    const auto second = open(body(attachments, "changed"));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ((*second)["sessionId"], (*first)["sessionId"]);
    // What is required is what was declared less what is stored: a1 has arrived, so a2 is left.
    EXPECT_EQ(dump_json_compact((*second)["requiredAttachmentIds"]), R"(["a2"])");
    EXPECT_EQ(store_.sessions.at("peer-1:msg-1").text, "hello");

    ASSERT_TRUE(upload("a2", "two").has_value());
    const auto third = open(body(attachments));
    EXPECT_EQ(dump_json_compact((*third)["requiredAttachmentIds"]), "[]");
}

TEST_F(ReceiveSessions, UploadIsStoredAfterSizeAndDigestChecks) {
    ASSERT_TRUE(open(body(Json::array({attachment_json("a1", "content")}))).has_value());

    // "zz" is a well-formed id that was not declared, which is told apart from an ill-formed one
    // and from an absent session.
    EXPECT_EQ(upload("zz", "content").error(), "附件不属于当前消息。");
    EXPECT_EQ(upload("a1", "content", "msg-2").error(), "接收会话不存在或已过期。请重新准备消息。");
    // The session is looked up by sender and message together, so one peer cannot upload into
    // another's session.
    EXPECT_EQ(upload("a1", "content", "msg-1", "peer-2").error(),
              "接收会话不存在或已过期。请重新准备消息。");
    EXPECT_EQ(upload("a.1", "content").error(), "标识符格式无效。");
    // The declaration says 7 bytes. Here the announced length is 8, which is refused although the
    // body itself has 7.
    EXPECT_EQ(store_received_attachment(store_, "peer-1", "msg-1", "a1", "content", 8).error(),
              "附件长度与声明不一致。");
    // The announced length is right this time, but the body brings 8 bytes; the next case brings
    // 6.
    EXPECT_EQ(store_received_attachment(store_, "peer-1", "msg-1", "a1", "content!", 7).error(),
              "附件内容超过声明大小。");
    EXPECT_EQ(store_received_attachment(store_, "peer-1", "msg-1", "a1", "conten", 7).error(),
              "附件内容不完整。");
    // The same 7 bytes in length, so nothing but the digest can tell the difference.
    EXPECT_EQ(upload("a1", "CONTENT").error(), "附件 SHA-256 校验失败。");
    // After all these refusals neither a file nor an entry may be left, and the session stays open
    // for the correct upload.
    EXPECT_TRUE(std::filesystem::is_empty(staging()));
    EXPECT_TRUE(store_.sessions.at("peer-1:msg-1").stored_attachments.empty());

    ASSERT_TRUE(upload("a1", "content").has_value());
    EXPECT_EQ(test::read_test_file(staging() / "a1.part"), "content");
    EXPECT_EQ(store_.sessions.at("peer-1:msg-1").stored_attachments.at("a1"),
              staging() / "a1.part");
    // Uploaded again: replaced, still one entry.
    ASSERT_TRUE(upload("a1", "content").has_value());
    EXPECT_EQ(store_.sessions.at("peer-1:msg-1").stored_attachments.size(), 1u);
}

// The names of the files in the staging folder.
std::vector<std::string> staged_names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no particular order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ReceiveSessions, StreamedUploadGrowsOnDiskAndCountsOnlyOnceWholeAndChecked) {
    // 3003 bytes in all, written below as 1000 and then 2003.
    const std::string content = std::string(3000, 'x') + "end";
    ASSERT_TRUE(open(body(Json::array({attachment_json("a1", content)}))).has_value());

    auto receiver = begin_received_attachment(store_, "peer-1", "msg-1", "a1", content.size());
    ASSERT_TRUE(receiver.has_value()) << receiver.error();
    // Copied out now, because the receiver is moved away when the upload is finished.
    const std::filesystem::path partial = receiver->partial_path();
    EXPECT_EQ(partial.parent_path(), staging());
    ASSERT_TRUE(receiver->write(std::string_view(content).substr(0, 1000)).has_value());
    // Measured right after the write: the bytes have to be in the file by then, not waiting in a
    // buffer.
    EXPECT_EQ(std::filesystem::file_size(partial), 1000u);
    ASSERT_TRUE(receiver->write(std::string_view(content).substr(1000)).has_value());
    EXPECT_EQ(std::filesystem::file_size(partial), content.size());
    // All bytes are on disk, yet the attachment does not count until finish_received_attachment
    // has checked them and given the file its final name.
    EXPECT_TRUE(store_.sessions.at("peer-1:msg-1").stored_attachments.empty());

    ASSERT_TRUE(finish_received_attachment(store_, std::move(*receiver)).has_value());
    EXPECT_EQ(test::read_test_file(staging() / "a1.part"), content);
    EXPECT_EQ(staged_names(staging()), std::vector<std::string>{"a1.part"});
    EXPECT_EQ(store_.sessions.at("peer-1:msg-1").stored_attachments.at("a1"),
              staging() / "a1.part");
}

TEST_F(ReceiveSessions, StreamedUploadThatFailsItsChecksLeavesTheEarlierCopyAlone) {
    ASSERT_TRUE(open(body(Json::array({attachment_json("a1", "content")}))).has_value());
    ASSERT_TRUE(upload("a1", "content").has_value());

    struct Case {
        std::string_view body;
        std::string_view refusal;
    };
    // Against the 7 bytes of "content": same length with another digest, 5 bytes, and 8 bytes.
    const Case cases[] = {{"CONTENT", "附件 SHA-256 校验失败。"},
                          {"conte", "附件内容不完整。"},
                          {"content!", "附件内容超过声明大小。"}};
    for (const auto& [bytes, refusal] : cases) {
        auto receiver = begin_received_attachment(store_, "peer-1", "msg-1", "a1", 7);
        ASSERT_TRUE(receiver.has_value()) << receiver.error();
        // Writing succeeds even for the body that is too long; each of these faults is reported
        // only by the finish.
        ASSERT_TRUE(receiver->write(bytes).has_value());
        const auto finished = finish_received_attachment(store_, std::move(*receiver));
        ASSERT_FALSE(finished.has_value()) << bytes;
        EXPECT_EQ(finished.error(), refusal);
        // One file is left after every round, so the refused body lay under a name of its own and
        // was removed.
        EXPECT_EQ(staged_names(staging()), std::vector<std::string>{"a1.part"}) << bytes;
        EXPECT_EQ(test::read_test_file(staging() / "a1.part"), "content");
    }

    // A body cut off half-way (the connection went): its receiver is dropped unfinished.
    {
        // Leaving this block destroys the receiver, and with it the partial file has to go.
        auto receiver = begin_received_attachment(store_, "peer-1", "msg-1", "a1", 7);
        ASSERT_TRUE(receiver.has_value());
        ASSERT_TRUE(receiver->write("con").has_value());
    }
    EXPECT_EQ(staged_names(staging()), std::vector<std::string>{"a1.part"});
    EXPECT_EQ(store_.sessions.at("peer-1:msg-1").stored_attachments.size(), 1u);
}

TEST_F(ReceiveSessions, SessionCancelledWhileTheBodyArrivesKeepsNothing) {
    ASSERT_TRUE(open(body(Json::array({attachment_json("a1", "content")}))).has_value());
    auto receiver = begin_received_attachment(store_, "peer-1", "msg-1", "a1", 7);
    ASSERT_TRUE(receiver.has_value());
    ASSERT_TRUE(receiver->write("cont").has_value());

    // Takes away the session and its folder while the receiver still holds a half-written file in
    // it.
    cancel_receive_session(store_, "peer-1", "msg-1");
    (void)receiver->write("ent");
    // The finish looks the session up again, so a cancel that came after the begin is still
    // noticed.
    const auto finished = finish_received_attachment(store_, std::move(*receiver));

    ASSERT_FALSE(finished.has_value());
    EXPECT_EQ(finished.error(), "接收会话不存在或已过期。请重新准备消息。");
    // Neither the late write nor the finish may bring the folder back.
    EXPECT_FALSE(std::filesystem::exists(staging()));
    EXPECT_TRUE(store_.sessions.empty());
}

// The folder itself stays, private and empty, as the data layout has it.
TEST_F(ReceiveSessions, ClearingTheStagingFolderRemovesWhatAnExitLeftThere) {
    namespace fs = std::filesystem;
    const fs::path temp = folder_ / "LanShare" / "Temp";
    ASSERT_TRUE(open(body(Json::array({attachment_json("a1", "content")}))).has_value());
    auto receiver = begin_received_attachment(store_, "peer-1", "msg-1", "a1", 7);
    ASSERT_TRUE(receiver.has_value());
    ASSERT_TRUE(receiver->write("cont").has_value());
    // Leftovers that belong to no session in the store, one in a sender's folder and one directly
    // in Temp.
    test::write_test_file(temp / "peer-2" / "m" / "b.part", "old");
    test::write_test_file(temp / "stray.part", "old");
    test::write_test_file(folder_ / "LanShare" / "peers.json", "{}");
    // A link left in the folder goes; what it points at stays.
    test::write_test_file(folder_ / "elsewhere" / "kept.txt", "kept");
    fs::create_directory_symlink(folder_ / "elsewhere", temp / "link");
    fs::permissions(temp, fs::perms::owner_all);

    // Gets the folder only and not the store, so it has to work from what is on disk.
    clear_receive_staging(folder_ / "LanShare");

    // symlink_status does not follow links, so a link to a folder would not pass here.
    ASSERT_TRUE(fs::is_directory(fs::symlink_status(temp)));
    EXPECT_TRUE(fs::is_empty(temp));
    EXPECT_EQ(fs::status(temp).permissions(), fs::perms::owner_all);
    EXPECT_EQ(test::read_test_file(folder_ / "LanShare" / "peers.json"), "{}");
    EXPECT_EQ(test::read_test_file(folder_ / "elsewhere" / "kept.txt"), "kept");
}

// A staging folder that is missing, a file or a link is made a private folder of its own; the
// folder a link pointed at keeps what it holds.
TEST_F(ReceiveSessions, ClearingMakesTheStagingFolderWhereThereIsNone) {
    namespace fs = std::filesystem;
    // "Fresh" does not exist either, so the parent folders have to be made as well.
    const fs::path share = folder_ / "Fresh" / "LanShare";
    const fs::path temp = share / "Temp";
    const auto check = [&](const char* what) {
        clear_receive_staging(share);
        ASSERT_TRUE(fs::is_directory(fs::symlink_status(temp))) << what;
        EXPECT_TRUE(fs::is_empty(temp)) << what;
        EXPECT_EQ(fs::status(temp).permissions(), fs::perms::owner_all) << what;
    };
    check("missing");
    // fs::remove takes away only an empty folder, which is what the check before has just
    // established.
    fs::remove(temp);
    test::write_test_file(temp, "a file");
    check("a file");
    fs::remove(temp);
    test::write_test_file(folder_ / "elsewhere" / "kept.txt", "kept");
    fs::create_directory_symlink(folder_ / "elsewhere", temp);
    check("a link");
    EXPECT_EQ(test::read_test_file(folder_ / "elsewhere" / "kept.txt"), "kept");
}

TEST_F(ReceiveSessions, FailedWriteIsAStorageErrorAndLeavesNoFile) {
    ASSERT_TRUE(open(body(Json::array({attachment_json("a1", "content")}))).has_value());
    // With a plain file where the folder should be, no file can be created below it, whatever
    // rights the test runs with.
    std::filesystem::remove_all(staging());
    test::write_test_file(staging(), "not a folder");

    const auto stored = upload("a1", "content");

    ASSERT_FALSE(stored.has_value());
    // The "io:" prefix tells a storage error from the refusals, which are plain messages; more
    // than 3 characters means that a cause follows it.
    EXPECT_TRUE(stored.error().starts_with("io:")) << stored.error();
    EXPECT_GT(stored.error().size(), 3u);
    EXPECT_TRUE(store_.sessions.at("peer-1:msg-1").stored_attachments.empty());
    EXPECT_EQ(test::read_test_file(staging()), "not a folder");
}

TEST_F(ReceiveSessions, CommitWaitsForEveryAttachment) {
    ASSERT_TRUE(open(body(Json::array({attachment_json("a1", "1"), attachment_json("a2", "2"),
                                       attachment_json("a3", "3")})))
                    .has_value());
    ASSERT_TRUE(upload("a1", "1").has_value());
    // Leaves a gap in the middle: 3 declared less 2 stored gives the 1 in the message below.
    ASSERT_TRUE(upload("a3", "3").has_value());

    const auto early = commit_receive_session(store_, "peer-1", "msg-1");
    ASSERT_FALSE(early.has_value());
    EXPECT_EQ(early.error(), "仍有 1 个附件未上传。");
    // A commit that comes too early keeps the session, so the sender can upload the rest and
    // commit again.
    ASSERT_TRUE(store_.sessions.contains("peer-1:msg-1"));

    ASSERT_TRUE(upload("a2", "2").has_value());
    const auto committed = commit_receive_session(store_, "peer-1", "msg-1");
    ASSERT_TRUE(committed.has_value()) << committed.error();
    EXPECT_EQ(committed->message_id, "msg-1");
    EXPECT_EQ(committed->stored_attachments.size(), 3u);
    // The result carries the folder because the session leaves the store with the commit, and the
    // caller takes over the files from there.
    EXPECT_EQ(committed->staging_folder, staging());
    EXPECT_TRUE(store_.sessions.empty());
    // The files stay for the caller.
    EXPECT_TRUE(std::filesystem::exists(staging() / "a2.part"));

    EXPECT_EQ(commit_receive_session(store_, "peer-1", "msg-1").error(),
              "接收会话不存在或已过期。");
    EXPECT_EQ(upload("a1", "1").error(), "接收会话不存在或已过期。请重新准备消息。");
}

TEST_F(ReceiveSessions, TextOnlySessionCommitsAtOnce) {
    ASSERT_TRUE(open(body()).has_value());
    EXPECT_TRUE(commit_receive_session(store_, "peer-1", "msg-1").has_value());
}

TEST_F(ReceiveSessions, CancelDropsOnlyTheSendersSessionAndItsFiles) {
    ASSERT_TRUE(open(body(Json::array({attachment_json("a1", "1")}))).has_value());
    ASSERT_TRUE(upload("a1", "1").has_value());
    // The same message id from another sender makes a second session with a folder of its own.
    Json other = body(Json::array({attachment_json("a1", "1")}));
    other["senderDeviceId"] = "peer-2";
    ASSERT_TRUE(open(other, "peer-2").has_value());

    // Cancelling for an unknown sender, or a message that was not prepared, changes nothing and
    // reports nothing.
    cancel_receive_session(store_, "peer-3", "msg-1");
    cancel_receive_session(store_, "peer-1", "never-prepared");
    EXPECT_EQ(store_.sessions.size(), 2u);

    cancel_receive_session(store_, "peer-2", "msg-1");
    EXPECT_TRUE(store_.sessions.contains("peer-1:msg-1"));
    EXPECT_FALSE(store_.sessions.contains("peer-2:msg-1"));
    EXPECT_TRUE(std::filesystem::exists(staging() / "a1.part"));

    cancel_receive_session(store_, "peer-1", "msg-1");
    EXPECT_TRUE(store_.sessions.empty());
    EXPECT_FALSE(std::filesystem::exists(staging()));
    EXPECT_EQ(upload("a1", "1").error(), "接收会话不存在或已过期。请重新准备消息。");
}

}  // namespace
}  // namespace qm
