#include "core/lan/service/lan_sending.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/history/service/clip_text_items.h"
#include "core/lan/peers/discovery_packet.h"
#include "core/lan/protocol/lan_attachment_staging.h"
#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/util/hash.h"
#include "core/util/unique_fd.h"
#include "core/util/utf.h"
#include "tests/core/lan/lan_host_fixture.h"
#include "tests/support/bound_socket.h"
#include "tests/support/json_keys.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class LanSending : public test::LanHostFixture {
protected:
    fs::path write_file(std::string_view name, std::string_view content) {
        const fs::path path = folder_ / "files" / std::string(name);
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // The paired device's announced limit, as its announce or its info gives it.
    void announce_limit(const std::string& device_id, std::int64_t limit) {
        lan_.state->lock()->peers.at(device_id).max_incoming_file_size_bytes = limit;
    }
    std::string send_error(const Json& params) {
        const auto sent = send_lan_message(lan_, params);
        EXPECT_FALSE(sent.has_value()) << params.dump();
        return sent ? std::string() : sent.error().message;
    }
};

TEST_F(LanSending, RefusalsComeInTheirOrderAndStoreNothing) {
    // The texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const fs::path file = write_file("a.txt", "x");
    std::string long_text(1'048'577, 'a');
    Json many_paths = Json::array();
    for (int i = 0; i < 101; ++i) {
        many_paths.push_back((folder_ / ("missing-" + std::to_string(i))).string());
    }
    const std::pair<Json, std::string> cases[] = {
        {Json(), "请输入消息或选择文件。"},
        {Json::object(), "请输入消息或选择文件。"},
        {Json{{"text", " \t\u3000 "}}, "请输入消息或选择文件。"},
        {Json{{"text", long_text}}, "消息正文过长。"},
        // 101 distinct paths are refused before any file is read.
        {Json{{"filePaths", many_paths}}, "附件数量过多。"},
        {Json{{"text", "hi"}}, "还没有已配对设备。"},
    };
    for (const auto& [params, error] : cases) {
        EXPECT_EQ(send_error(params), error);
    }
    add_paired_peer("p1", "One");
    add_peer(test::make_test_peer("seen", "Seen", now_utc()));
    for (const std::string conversation : {"ALL", "All", "dm:", "dm:seen", "dm:P1", "x"}) {
        EXPECT_EQ(send_error(Json{{"text", "hi"}, {"conversationId", conversation}}),
                  "目标设备尚未配对。")
            << conversation;
    }
    EXPECT_EQ(stored_count(), 0u);
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(queued_ids().empty());

    set_sharing(false);
    EXPECT_EQ(send_error(Json{{"text", "hi"}}), "请先启用局域网互传。");
}

// An attachment that is no file within the limit is refused with its reason before a byte of it
// is held: a sparse file one byte past the target's announced limit, a kernel file that claims
// no size and holds far more (it grows as it is read), a FIFO nobody writes to (the open must
// not wait), a device, a socket and a folder. Nothing is staged, stored or queued.
TEST_F(LanSending, AnAttachmentThatIsNoFileWithinTheLimitIsRefusedUnread) {
    const test::ScopedProcessLanguage english(UiLanguageCode::English);
    add_paired_peer("p1", "One");
    constexpr std::int64_t kLimit = 1 << 20;
    announce_limit("p1", kLimit);
    const fs::path files = folder_ / "files";
    fs::create_directories(files);
    const fs::path past_limit = write_file("past-limit.bin", "start");
    ASSERT_EQ(::truncate(past_limit.c_str(), static_cast<off_t>(kLimit + 1)), 0);
    const fs::path growing = files / "growing.bin";
    fs::create_symlink("/proc/self/pagemap", growing);
    const fs::path fifo = files / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socket_path = files / "socket";
    const UniqueFd listener = test::bind_unix_socket_at(socket_path);
    const fs::path folder = files / "folder";
    fs::create_directory(folder);

    const std::string too_large = "An attachment is larger than the device accepts";
    const std::string grew = "The file grew while it was being copied; send it again.";
    const std::string not_a_file = "The attachment is not a regular file and cannot be sent.";
    const std::pair<fs::path, std::string> cases[] = {
        {past_limit, too_large},   {growing, grew},           {fifo, not_a_file},
        {"/dev/zero", not_a_file}, {socket_path, not_a_file}, {folder, not_a_file},
    };
    for (const auto& [path, error] : cases) {
        EXPECT_EQ(
            send_error(Json{{"text", "see attached"}, {"filePaths", Json::array({path.string()})}}),
            error)
            << path;
    }
    std::error_code no_outbox;
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(lan_share() / "Outbox", no_outbox),
                            fs::recursive_directory_iterator()),
              0);
    EXPECT_EQ(stored_count(), 0u);
    EXPECT_TRUE(queued_ids().empty());
}

// Every regular file in the outbox's folders: the copies a send left there.
std::vector<fs::path> outbox_files(const fs::path& lan_share) {
    std::vector<fs::path> files;
    std::error_code no_outbox;
    for (fs::recursive_directory_iterator it(lan_share / "Outbox", no_outbox), end; it != end;
         ++it) {
        if (it->is_regular_file()) {
            files.push_back(it->path());
        }
    }
    return files;
}

// A send refused for its second file, for its target or by the store copies nothing or lets
// its copies go; a stored message of the same id keeps its own.
TEST_F(LanSending, ARefusedSendLeavesNoCopyInTheOutbox) {
    const test::ScopedProcessLanguage english(UiLanguageCode::English);
    add_paired_peer("p1", "One");
    announce_limit("p1", 4096);
    const fs::path good = write_file("good.txt", "hello");
    const fs::path past_limit = write_file("past-limit.bin", "start");
    ASSERT_EQ(::truncate(past_limit.c_str(), 4097), 0);
    const auto stored_message = send_lan_message(
        lan_, Json{{"id", "kept"}, {"filePaths", Json::array({good.string()})}});
    ASSERT_TRUE(stored_message.has_value()) << stored_message.error().message;
    const std::vector<fs::path> kept = outbox_files(lan_share());
    ASSERT_EQ(kept.size(), 1u);

    const std::pair<Json, std::string> cases[] = {
        {Json{{"filePaths", Json::array({good.string(), past_limit.string()})}},
         "An attachment is larger than the device accepts"},
        {Json{{"id", "kept"}, {"filePaths", Json::array({good.string(), past_limit.string()})}},
         "An attachment is larger than the device accepts"},
        {Json{{"filePaths", Json::array({good.string(), (folder_ / "missing").string()})}},
         "No such file or directory (os error 2)"},
        {Json{{"filePaths", Json::array({good.string()})}, {"conversationId", "dm:nobody"}},
         "The target device is not paired."},
    };
    for (const auto& [params, error] : cases) {
        EXPECT_EQ(send_error(params), error) << params;
        EXPECT_EQ(outbox_files(lan_share()), kept) << params;
    }
    EXPECT_EQ(stored_count(), 1u);
}

// A device that announces the largest file it accepts is never sent a larger one: the send is
// refused before any file is copied. A device that announces no limit is sent the file and
// decides itself.
TEST_F(LanSending, AFileOverATargetsAnnouncedLimitIsRefusedBeforeAnythingIsCopied) {
    const test::ScopedProcessLanguage english(UiLanguageCode::English);
    add_paired_peer("small", "Small");
    add_paired_peer("open", "Open");
    // The paired device's own announce (its pinned fingerprint, from its address) says 4 bytes.
    LocalLanIdentity small;
    small.device_id = "small";
    small.fingerprint = test::kFingerprintA;
    const auto announce = parse_discovery_packet(
        encode_discovery_packet(build_discovery_announce(small, "Small", 29766, false, 4)));
    ASSERT_TRUE(announce.has_value());
    ASSERT_EQ(upsert_discovered_peer(*lan_.state->lock(), *announce, "192.168.1.20"),
              DiscoveryUpsert::kRecorded);

    const fs::path four = write_file("four.txt", "four");
    const fs::path five = write_file("five.txt", "five!");
    struct Case {
        std::string conversation;
        fs::path file;
        bool sent;
    };
    const Case cases[] = {
        {"dm:small", five, false},
        {"all", five, false},
        {"dm:small", four, true},
        {"dm:open", five, true},
    };
    for (const Case& c : cases) {
        const std::size_t stored_before = stored_count();
        const std::vector<fs::path> copies_before = outbox_files(lan_share());
        const Json params{{"conversationId", c.conversation},
                          {"filePaths", Json::array({four.string(), c.file.string()})}};
        const auto sent = send_lan_message(lan_, params);
        ASSERT_EQ(sent.has_value(), c.sent) << params;
        if (c.sent) {
            EXPECT_EQ(stored_count(), stored_before + 1);
            continue;
        }
        EXPECT_EQ(sent.error().message, "An attachment is larger than the device accepts");
        EXPECT_EQ(stored_count(), stored_before) << params;
        EXPECT_EQ(outbox_files(lan_share()), copies_before) << params;
    }
}

// The copy streams in pieces and its digest is of the bytes it holds: a later change of the
// source (in place, the same file) changes neither the copy nor what describes it.
TEST_F(LanSending, TheDigestIsOfTheBytesStagedWhateverTheSourceDoesAfterwards) {
    add_paired_peer("p1", "One");
    std::string original(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < original.size(); ++i) {
        original[i] = static_cast<char>((i * 131) % 251);
    }
    const fs::path source = write_file("big.bin", original);
    const auto sent = send_lan_message(lan_, Json{{"filePaths", Json::array({source.string()})}});
    ASSERT_TRUE(sent.has_value()) << sent.error().message;
    {
        std::fstream rewrite(source, std::ios::binary | std::ios::in | std::ios::out);
        rewrite << std::string(original.size(), 'z');
    }
    const Json& attachment = sent->at("attachments").at(0);
    const fs::path staged(attachment.at("localPath").get<std::string>());
    std::ifstream in(staged, std::ios::binary);
    const std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(held == original);
    EXPECT_EQ(attachment.at("sizeBytes"), static_cast<std::int64_t>(original.size()));
    EXPECT_EQ(attachment.at("sha256"), sha256_hex(original));
    EXPECT_EQ(stored(sent->at("id").get<std::string>())->at("attachments"), sent->at("attachments"));
}

// While it lives, this process writes no file past `bytes`: a write beyond fails with EFBIG
// instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_handler_);
    }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    sighandler_t previous_handler_ = SIG_DFL;
    bool ok_ = false;
};

// A file of any size is sent to a device that accepts it: 3 GiB goes to a device that announced
// 4 GiB or nothing, and only a device that announced 2 GiB refuses it before it is copied. (The
// copy itself is stopped at 1 MiB by a limit on this process's file sizes: the sparse file would
// otherwise be copied whole.)
TEST_F(LanSending, AFileOverTwoGibibytesGoesToADeviceThatAcceptsIt) {
    const test::ScopedProcessLanguage english(UiLanguageCode::English);
    add_paired_peer("large", "Large");
    add_paired_peer("open", "Open");
    add_paired_peer("default", "Default");
    announce_limit("large", std::int64_t{4} << 30);
    announce_limit("default", std::int64_t{2} << 30);
    const fs::path sparse = write_file("three.bin", "start");
    constexpr std::uint64_t kThreeGib = std::uint64_t{3} << 30;
    ASSERT_EQ(::truncate(sparse.c_str(), static_cast<off_t>(kThreeGib)), 0);
    const auto checked = check_lan_attachment_source(sparse);
    ASSERT_TRUE(checked.has_value()) << checked.error();
    EXPECT_EQ(*checked, kThreeGib);

    const FileSizeLimit limit(1 << 20);
    ASSERT_TRUE(limit.ok());
    const std::string stopped_at_the_copy = "File too large (os error 27)";
    const std::pair<std::string, std::string> cases[] = {
        {"dm:large", stopped_at_the_copy},
        {"dm:open", stopped_at_the_copy},
        {"dm:default", "An attachment is larger than the device accepts"},
    };
    for (const auto& [conversation, error] : cases) {
        EXPECT_EQ(send_error(Json{{"conversationId", conversation},
                                  {"filePaths", Json::array({sparse.string()})}}),
                  error)
            << conversation;
        EXPECT_TRUE(outbox_files(lan_share()).empty()) << conversation;
    }
    EXPECT_EQ(stored_count(), 0u);
}

// A copy holds no byte past the size its file was checked at: a file that claims no size and
// holds more (the kernel's own files) or one that grew since it was checked is refused at the
// first piece past that size, and no copy or partial file is left behind.
TEST_F(LanSending, StagingStopsAtTheSizeTheFileWasCheckedAt) {
    const test::ScopedProcessLanguage english(UiLanguageCode::English);
    const fs::path six = write_file("six.txt", "sixsix");
    const std::pair<fs::path, std::optional<std::uint64_t>> cases[] = {
        {"/proc/self/pagemap", std::nullopt},
        {"/proc/self/pagemap", 4096},
        {six, 5},
    };
    for (const auto& [source, checked_size] : cases) {
        const auto staged = stage_lan_attachment(lan_share(), "m", source, checked_size);
        ASSERT_FALSE(staged.has_value()) << source;
        EXPECT_EQ(staged.error(), "The file grew while it was being copied; send it again.")
            << source;
        std::error_code none;
        EXPECT_FALSE(fs::exists(lan_share() / "Outbox" / "m", none)) << source;
    }
    const auto whole = stage_lan_attachment(lan_share(), "m", six, 6);
    ASSERT_TRUE(whole.has_value()) << whole.error();
    EXPECT_EQ(whole->attachment.size_bytes, 6);
}

// A name too long to follow the attachment id on disk (250 bytes, ASCII or Chinese) is sent: the
// copy's own name is cut to the 255 bytes a file system takes, at a character boundary and
// keeping the extension, while the name the receiver is told is the file's whole name.
TEST_F(LanSending, AFileWithALongNameIsSentUnderItsWholeName) {
    add_paired_peer("p1", "One");
    std::string chinese;
    for (int i = 0; i < 82; ++i) {
        chinese += "文";
    }
    for (const std::string& name : {std::string(246, 'a') + ".txt", chinese + ".txt"}) {
        ASSERT_EQ(name.size(), 250u);
        const fs::path source = write_file(name, "long name");
        const auto sent =
            send_lan_message(lan_, Json{{"filePaths", Json::array({source.string()})}});
        ASSERT_TRUE(sent.has_value()) << sent.error().message;
        const Json& attachment = sent->at("attachments").at(0);
        EXPECT_EQ(attachment.at("name"), name);
        const fs::path copy(attachment.at("localPath").get<std::string>());
        const std::string copy_name = copy.filename().string();
        EXPECT_LE(copy_name.size(), 255u);
        EXPECT_TRUE(is_valid_utf8(copy_name)) << copy_name;
        EXPECT_TRUE(copy_name.starts_with(attachment.at("id").get<std::string>() + "-" +
                                          name.substr(0, 3)))
            << copy_name;
        EXPECT_TRUE(copy_name.ends_with(".txt")) << copy_name;
        std::ifstream in(copy, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "long name") << copy;
        EXPECT_EQ(stored(sent->at("id").get<std::string>())->at("attachments").at(0).at("name"),
                  name);
    }
}

TEST_F(LanSending, TextOfExactlyOneMebibyteIsAccepted) {
    add_paired_peer("p1", "One");
    const auto sent =
        send_lan_message(lan_, Json{{"text", "  " + std::string(1'048'576, 'a') + "\n"}});
    ASSERT_TRUE(sent.has_value()) << sent.error().message;
    EXPECT_EQ(sent->at("text").get<std::string>().size(), 1'048'576u);
}

TEST_F(LanSending, ASendToAllStoresOneMessageWithADeliveryPerPairedDevice) {
    add_paired_peer("p1", "One");
    add_paired_peer("p2", "Two");
    add_paired_peer("p3", "Three");
    add_peer(test::make_test_peer("unpaired", "Nope", now_utc()));
    const fs::path a = write_file("a.txt", "hello");
    const fs::path b = write_file("b.png", "12345678");
    const auto sent = send_lan_message(lan_, Json{{"text", "  hi there \n"},
                    {"filePaths",
                     Json::array({"  " + a.string() + " ", 7, "   ", b.string(), a.string()})}});
    ASSERT_TRUE(sent.has_value()) << sent.error().message;
    const Json& message = *sent;

    EXPECT_EQ(test::keys_of(message),
              (std::vector<std::string>{"id", "conversationId", "senderDeviceId", "senderAlias",
                                        "direction", "targetKind", "text", "status", "createdAtUtc",
                                        "isRead", "attachments", "deliveries"}));
    const std::string id = message.at("id").get<std::string>();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(message.at("conversationId"), "all");
    EXPECT_EQ(message.at("senderDeviceId"), test::kSelfDeviceId);
    EXPECT_EQ(message.at("senderAlias"), "Desk");
    EXPECT_EQ(message.at("direction"), "outgoing");
    EXPECT_EQ(message.at("targetKind"), "group");
    EXPECT_EQ(message.at("text"), "hi there");
    EXPECT_EQ(message.at("status"), "queued");
    EXPECT_EQ(message.at("isRead"), true);

    const Json& attachments = message.at("attachments");
    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_EQ(attachments[0].at("name"), "a.txt");
    EXPECT_EQ(attachments[0].at("sizeBytes"), 5);
    EXPECT_EQ(attachments[0].at("status"), "staged");
    EXPECT_EQ(attachments[1].at("name"), "b.png");
    EXPECT_EQ(attachments[1].at("mimeType"), "image/png");
    // The outbox sends the staged copies, never the user's files.
    const fs::path staged(attachments[0].at("localPath").get<std::string>());
    EXPECT_EQ(staged.parent_path(), lan_share() / "Outbox" / id);
    EXPECT_TRUE(fs::is_regular_file(staged));

    const Json& deliveries = message.at("deliveries");
    ASSERT_EQ(deliveries.size(), 3u);
    std::vector<std::string> delivery_ids;
    for (const Json& delivery : deliveries) {
        EXPECT_EQ(delivery.at("status"), "queued");
        EXPECT_EQ(delivery.at("totalBytes"), 13);
        EXPECT_EQ(delivery.at("nextAttemptAtUtc"), message.at("createdAtUtc"));
        delivery_ids.push_back(delivery.at("id").get<std::string>());
    }
    std::vector<std::string> sorted = delivery_ids;
    std::ranges::sort(sorted);
    EXPECT_EQ(sorted, (std::vector<std::string>{id + ":p1", id + ":p2", id + ":p3"}));

    EXPECT_EQ(stored(id), message);
    EXPECT_EQ(events(), (std::vector<HostEvent>{{"lan.share.changed", Json{{"messageId", id}}}}));
    EXPECT_EQ(queued_ids(), delivery_ids);
}

TEST_F(LanSending, ADirectSendGoesToThatDeviceAndAGivenIdOverwritesItsMessage) {
    add_paired_peer("p1", "One");
    add_paired_peer("p2", "Two");
    ASSERT_TRUE(send_lan_message(lan_, Json{{"id", "fixed"}, {"text", "first"}}).has_value());
    const auto sent = send_lan_message(lan_, Json{{"id", "fixed"}, {"text", "second"}, {"conversationId", "dm:p2"}});
    ASSERT_TRUE(sent.has_value()) << sent.error().message;
    EXPECT_EQ(sent->at("targetKind"), "direct");
    ASSERT_EQ(sent->at("deliveries").size(), 1u);
    EXPECT_EQ(sent->at("deliveries")[0].at("id"), "fixed:p2");
    EXPECT_EQ(sent->at("deliveries")[0].at("targetAlias"), "Two");
    EXPECT_EQ(stored("fixed"), *sent);
    EXPECT_EQ(stored_count(), 1u);
}

TEST_F(LanSending, AFileThatCannotBeReadFailsWithTheSystemText) {
    add_paired_peer("p1", "One");
    const std::string error = send_error(
        Json{{"text", "x"}, {"filePaths", Json::array({(folder_ / "missing").string()})}});
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(stored_count(), 0u);
    EXPECT_TRUE(events().empty());
}

TEST_F(LanSending, CancelMarksTheStoredMessageAndAnnouncesIt) {
    add_paired_peer("p1", "One");
    add_paired_peer("p2", "Two");
    const auto sent = send_lan_message(lan_, Json{{"id", "m"}, {"text", "x"}});
    ASSERT_TRUE(sent.has_value());
    events();
    ASSERT_TRUE(mark_lan_message_canceled(lan_, "m").has_value());
    const Json message = stored("m").value();
    EXPECT_EQ(message.at("status"), "canceled");
    for (const Json& delivery : message.at("deliveries")) {
        EXPECT_EQ(delivery.at("status"), "canceled");
        EXPECT_EQ(delivery.at("lastError"), "已取消");
    }
    EXPECT_EQ(events(), (std::vector<HostEvent>{{"lan.share.changed", Json{{"messageId", "m"}}}}));

    EXPECT_FALSE(mark_lan_message_canceled(lan_, "nothing").has_value());
    EXPECT_TRUE(events().empty());
}

class LanClipItemSending : public LanSending {
protected:
    void add_item(ClipRecord record) {
        auto connection = host_.store->lock();
        ASSERT_TRUE(
            insert_clip_item_rows(*connection, std::vector<ClipRecord>{record}).has_value());
    }
    ClipRecord text_item(std::string id, std::optional<std::string> body) {
        ClipRecord record;
        record.id = std::move(id);
        record.kind = ClipKind::TextClipItem;
        record.body_text = std::move(body);
        record.create_time = now_utc();
        record.update_time = record.create_time;
        return record;
    }
    Json sent_message() {
        for (const HostEvent& event : events()) {
            if (event.name == "lan.share.changed") {
                return stored(event.payload.at("messageId").get<std::string>()).value_or(Json());
            }
        }
        return Json();
    }
};

TEST_F(LanClipItemSending, ItemsBecomeOneMessageOfTextsAndFiles) {
    // The texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    add_paired_peer("p1", "One");
    const fs::path file = write_file("doc.txt", "content");
    const fs::path folder_a = folder_ / "dir-a";
    const fs::path folder_b = folder_ / "dir-b";
    fs::create_directories(folder_a);
    fs::create_directories(folder_b);

    add_item(text_item("t1", "  first  "));
    ClipRecord files;
    files.id = "f1";
    files.kind = ClipKind::FileClipItem;
    files.file_paths = {folder_a.string(), (folder_ / "gone").string(), file.string(),
                        folder_b.string()};
    add_item(files);
    ClipRecord outside_image;
    outside_image.id = "i1";
    outside_image.kind = ClipKind::ImageClipItem;
    outside_image.image_path = file.string();  // not in the image folders
    add_item(outside_image);

    const auto sent = send_clip_items_over_lan(lan_, Json{{"ids", Json::array({" t1 ", "f1", "t1", "i1", 5, ""})}});
    ASSERT_TRUE(sent.has_value()) << sent.error().message;
    // The item's text goes in untrimmed; the message text as a whole is trimmed.
    EXPECT_EQ(sent->at("text"),
              "first  \n\n[文件夹未自动发送] " + folder_a.string() + ", " + folder_b.string());
    EXPECT_EQ(sent->at("conversationId"), "all");
    ASSERT_EQ(sent->at("attachments").size(), 1u);
    EXPECT_EQ(sent->at("attachments")[0].at("name"), "doc.txt");
}

// A history item's file larger than the device's announced limit is refused as a chosen file
// is, before it is copied.
TEST_F(LanClipItemSending, AFileItemOverTheDevicesAnnouncedLimitIsNotCopied) {
    const test::ScopedProcessLanguage english(UiLanguageCode::English);
    add_paired_peer("p1", "One");
    lan_.state->lock()->peers.at("p1").max_incoming_file_size_bytes = 3;
    ClipRecord files;
    files.id = "f1";
    files.kind = ClipKind::FileClipItem;
    files.file_paths = {write_file("doc.txt", "content").string()};
    add_item(files);
    add_item(text_item("t1", "note"));

    const auto sent = send_clip_items_over_lan(lan_, Json{{"ids", Json::array({"t1", "f1"})}});
    ASSERT_FALSE(sent.has_value());
    EXPECT_EQ(sent.error().message, "An attachment is larger than the device accepts");
    EXPECT_EQ(stored_count(), 0u);
    EXPECT_TRUE(outbox_files(lan_share()).empty());
}

TEST_F(LanClipItemSending, RefusesWithoutIdsOrForAnUnknownItem) {
    add_paired_peer("p1", "One");
    add_item(text_item("t1", "x"));
    const std::pair<Json, OperationError> cases[] = {
        {Json(), OperationError::invalid_params("ids is required.")},
        {Json{{"ids", "t1"}}, OperationError::invalid_params("ids is required.")},
        {Json{{"ids", Json::array({" ", 3})}},
         OperationError::invalid_params("At least one clip item is required.")},
        {Json{{"ids", Json::array({"t1", "nope"})}},
         OperationError::not_found("Clipboard item nope was not found.")},
    };
    for (const auto& [params, error] : cases) {
        const auto sent = send_clip_items_over_lan(lan_, params);
        ASSERT_FALSE(sent.has_value()) << params.dump();
        EXPECT_EQ(sent.error(), error) << params.dump();
    }
    EXPECT_EQ(stored_count(), 0u);
}

TEST_F(LanClipItemSending, AnImageOutsideTheImageFoldersAloneSendsNothing) {
    // The texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    add_paired_peer("p1", "One");
    ClipRecord image;
    image.id = "i1";
    image.kind = ClipKind::ImageClipItem;
    image.image_path = write_file("pic.png", "png").string();
    add_item(image);
    const auto sent = send_clip_items_over_lan(lan_, Json{{"ids", Json::array({"i1"})}});
    ASSERT_FALSE(sent.has_value());
    EXPECT_EQ(sent.error().message, "请输入消息或选择文件。");

    ClipRecord inside = image;
    inside.id = "i2";
    inside.image_path = (layout_.images / "pic.png").string();
    std::ofstream(*inside.image_path, std::ios::binary) << "png";
    add_item(inside);
    const auto inside_sent = send_clip_items_over_lan(lan_, Json{{"ids", Json::array({"i2"})}, {"conversationId", "dm:p1"}});
    ASSERT_TRUE(inside_sent.has_value()) << inside_sent.error().message;
    EXPECT_EQ(inside_sent->at("conversationId"), "dm:p1");
    EXPECT_EQ(inside_sent->at("attachments").size(), 1u);
}

TEST_F(LanClipItemSending, OnlyTheFirstHundredDistinctIdsAreUsed) {
    add_paired_peer("p1", "One");
    Json ids = Json::array();
    for (int i = 0; i < 150; ++i) {
        const std::string id = "t" + std::to_string(i);
        // The 101st and later ids do not exist: they are never looked up.
        if (i < 100) {
            add_item(text_item(id, std::to_string(i)));
        }
        ids.push_back(id);
        ids.push_back(id);
    }
    const auto sent = send_clip_items_over_lan(lan_, Json{{"ids", ids}});
    ASSERT_TRUE(sent.has_value()) << sent.error().message;
    const std::string text = sent->at("text").get<std::string>();
    EXPECT_TRUE(text.starts_with("0\n\n1\n\n2")) << text.substr(0, 20);
    EXPECT_TRUE(text.ends_with("\n\n99")) << text.substr(text.size() - 20);
}

}  // namespace
}  // namespace qm
