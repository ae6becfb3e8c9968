/*
 * Exercises how one program start becomes the single running instance and how a later start with
 * the same identifier is refused after handing over its request. Most tests acquire a guard in a
 * fresh temporary folder, take its activation receiver, provoke a further start and then poll the
 * receiver for Signal, Empty or Closed. The folder's entries are compared as well, since the lock
 * and socket files are the state that separate starts share. A raw socket client and a double of a
 * running instance check the two ends of the wire format on their own: tag, length, then NUL-ended
 * text, answered by one byte. Further tests cover how the runtime folder is chosen, recorded and
 * refused when it is not private to the user.
 */
#include "ui/app/instance_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/util/hash.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/test_root.h"

namespace qm {
namespace {

// The tests can share one identifier because each works in its own temporary folder, and the lock
// and socket names only meet inside the same folder.
const std::string kId = "com.galvorine.stowlark.test";

// A short runtime folder under the test root (socket paths are limited to 107 bytes).
class RuntimeFolder {
public:
    // mkdtemp needs an existing parent and overwrites the six X characters in place, so the
    // pattern is a writable string and path_ is copied from it only afterwards. The new folder has
    // mode 0700, which the private-folder tests below rely on.
    RuntimeFolder() {
        std::filesystem::create_directories(test::test_root());
        std::string pattern = std::string(test::test_root()) + "/ig-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot create a folder under " << test::test_root();
        }
        path_ = pattern;
    }
    // The error_code overload keeps the destructor from throwing, and a folder that is already
    // gone is no error.
    ~RuntimeFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Directory iteration has no fixed order, so the names go into a sorted set that tests can
    // compare as a whole. An unexpected leftover then fails the test just as a missing file does.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

private:
    std::filesystem::path path_;
};

// Least significant byte first, whatever the byte order of the machine: 131073 is 0x00020001 and
// becomes the bytes 01 00 02 00.
std::string le32(std::uint32_t value) {
    std::string out;
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    return out;
}

// Builds a request with a correct header: four bytes of tag, four bytes of length, then the data.
// The length always matches here, so cases with a false or incomplete header put their bytes
// together from le32 directly.
std::string frame(std::uint32_t tag, std::string_view data) {
    return le32(tag) + le32(static_cast<std::uint32_t>(data.size())) + std::string(data);
}

// Sends raw bytes to the notifier, closes the sending side and returns its one-byte answer;
// none when it closed the connection without answering.
std::optional<char> send_raw(const std::filesystem::path& socket_path, std::string_view bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying at most one byte less than the array holds keeps the final zero from the
    // initialisation, so the path stays NUL-ended.
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    // Only a guard against a hanging test, never an expectation about time.
    const timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "cannot connect to " << socket_path;
        ::close(fd);
        return std::nullopt;
    }
    std::size_t sent = 0;
    // send may accept only part of a large request, so the rest is offered again from the new
    // offset. The peer may also close early, for instance after reading a size it refuses;
    // MSG_NOSIGNAL turns that into an error result instead of a SIGPIPE that would end the test
    // process, and the answer is still read afterwards.
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    // With the sending side closed, the peer sees the end of the input instead of waiting for
    // bytes that never come, as when 3 of 10 announced bytes were sent. Reading still works after
    // this half-close.
    char answer = 0;
    const ssize_t got = ::recv(fd, &answer, 1, 0);
    ::close(fd);
    // recv gives 0 when the peer closed and -1 on an error or timeout; both become nullopt, so an
    // answer byte of 0 stays distinct from no answer.
    return got == 1 ? std::optional<char>(answer) : std::nullopt;
}

// The caller passes text that is already lower case, so the expected value does not depend on the
// lower-casing under test. Only the first 16 hex digits of the hash are kept.
std::string lowered_hash_id(std::string_view lowered_path) {
    return "com.galvorine.stowlark.isolated." + blake3_hex(lowered_path).substr(0, 16);
}

TEST(InstanceIdentifier, PlainOrIsolatedByTheLowerCasedDataRoot) {
    EXPECT_EQ(instance_identifier(std::nullopt), "com.galvorine.stowlark");
    const std::string id = instance_identifier(std::filesystem::path("/Tests/Data Root"));
    EXPECT_EQ(id, lowered_hash_id("/tests/data root"));
    EXPECT_EQ(id.size(), std::string("com.galvorine.stowlark.isolated.").size() + 16);

    // roots differing only in letter case collide; different roots do not
    EXPECT_EQ(id, instance_identifier(std::filesystem::path("/TESTS/data ROOT")));
    EXPECT_NE(id, instance_identifier(std::filesystem::path("/tests/data root 2")));
    EXPECT_NE(id, instance_identifier(std::nullopt));
}

TEST(InstanceIdentifier, UsesFullUnicodeLowerCasing) {
    // A capital sigma at the end of a word becomes the final sigma.
    EXPECT_EQ(instance_identifier(std::filesystem::path("/x/ΟΔΟΣ")), lowered_hash_id("/x/οδος"));
    // Text that is already lower case keeps its ordinary sigma, so this spelling hashes
    // differently. A plain character-by-character mapping would make the two equal.
    EXPECT_NE(instance_identifier(std::filesystem::path("/x/ΟΔΟΣ")),
              instance_identifier(std::filesystem::path("/x/οδοσ")));
    // The position decides: the first sigma becomes the ordinary small one, the last becomes the
    // final one.
    EXPECT_EQ(instance_identifier(std::filesystem::path("/x/ΣΑΣ")), lowered_hash_id("/x/σας"));
    // Capital I with dot above lower-cases to two characters.
    EXPECT_EQ(instance_identifier(std::filesystem::path("/x/\u0130")),
              lowered_hash_id("/x/i\u0307"));
    // Bytes that are not UTF-8 count as U+FFFD.
    EXPECT_EQ(instance_identifier(std::filesystem::path("/x/\xff")),
              lowered_hash_id("/x/\xEF\xBF\xBD"));
}

TEST(InstanceGuard, RecognisesTheExistingInstanceError) {
    EXPECT_TRUE(is_existing_instance_error(kExistingInstanceError));
    // The test is for a case-sensitive prefix that includes the colon; what follows it may be
    // empty.
    EXPECT_TRUE(is_existing_instance_error("EXISTING_INSTANCE:"));
    EXPECT_FALSE(is_existing_instance_error("EXISTING_INSTANCE"));
    EXPECT_FALSE(is_existing_instance_error("existing_instance: x"));
    EXPECT_FALSE(is_existing_instance_error(""));
}

// The terminal's sentence for a start that found the program running, in each UI language.
TEST(InstanceGuard, TheExistingInstanceNoticeSpeaksTheUiLanguage) {
    {
        // The enclosing braces end this language override before the Chinese one is set up.
        const test::ScopedProcessLanguage english(UiLanguageCode::English);
        EXPECT_EQ(existing_instance_notice(false),
                  "Quillmarsh is already running; the request was sent to it.");
        // Passing true leaves out the part that says the request was sent.
        EXPECT_EQ(existing_instance_notice(true), "Quillmarsh is already running.");
    }
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    EXPECT_EQ(existing_instance_notice(false), "Quillmarsh 已在运行，已把请求交给它。");
    EXPECT_EQ(existing_instance_notice(true), "Quillmarsh 已在运行。");
}

TEST(ActivationRequest, OnlyWellFormedRequestsSignal) {
    using namespace std::string_literals;
    // The s suffix on the literals below matters: it keeps an embedded NUL and counts it in the
    // length, where conversion from a plain literal would stop at the first NUL.
    struct Case {
        std::uint32_t tag;
        std::string data;
        bool signals;
    };
    // A request signals when its tag is 1542 and its text is valid UTF-8, ends in NUL, is at most
    // 131072 bytes long with that NUL, and has no part between "|" equal to --background. The part
    // may stand anywhere, but must match exactly: a leading space, a longer word or capitals still
    // signal. At the limit, 131071 letters plus NUL give 131072 and pass, while one more letter
    // gives 131073 and fails.
    const std::vector<Case> cases = {
        {1542, "/home/u|/usr/bin/quillmarsh\0"s, true},
        {1542, "\0"s, true},
        {1542, "|\0"s, true},
        {1542, "/cwd|prog|a|b|c\0"s, true},  // an argument holding "|" is simply split further
        {1542, "/cwd|prog| --background\0"s, true},
        {1542, "/cwd|prog|--background2\0"s, true},
        {1542, "/cwd|prog|--BACKGROUND\0"s, true},
        {1542, "/cwd|prog|--background\0"s, false},
        {1542, "--background|prog\0"s, false},
        {1542, "/cwd|--background|x\0"s, false},
        {1541, "/cwd|prog\0"s, false},
        {0, "/cwd|prog\0"s, false},
        {1542, ""s, false},
        {1542, "/cwd|prog"s, false},
        {1542, "/cwd|\xff\0"s, false},
        {1542, "/cwd|\xc3\0"s, false},
        {1542, std::string(131071, 'a') + '\0', true},
        {1542, std::string(131072, 'a') + '\0', false},
    };
    for (const Case& c : cases) {
        // Only the first 40 characters are printed, with the full size, so that a failing
        // oversized case does not flood the log.
        EXPECT_EQ(activation_request_signals(c.tag, c.data), c.signals)
            << c.tag << " " << c.data.substr(0, 40) << " (" << c.data.size() << " bytes)";
    }
}

TEST(InstanceGuard, SecondStartSignalsTheRunningInstanceOnce) {
    RuntimeFolder folder;
    // The second argument asks for a notifier, the third marks a background start, and the last
    // names the folder that holds the lock and the socket.
    auto first = acquire_single_instance(kId, true, false, folder.path());
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(first->identifier(), kId);
    ActivationReceiver receiver = first->take_activation_receiver();
    EXPECT_EQ(receiver.try_receive(), ActivationRead::Empty);
    // No socket under a temporary name is left beside the two final files.
    EXPECT_EQ(folder.entries(), (std::set<std::string>{kId + "-sim.lock", kId + "-sic.sock"}));

    const auto second = acquire_single_instance(kId, true, false, folder.path());
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), "EXISTING_INSTANCE: product host is already running");
    // One Signal followed by Empty shows that the refused start sent exactly one request.
    EXPECT_EQ(receiver.try_receive(), ActivationRead::Signal);
    EXPECT_EQ(receiver.try_receive(), ActivationRead::Empty);
    // the second start left nothing behind
    EXPECT_EQ(folder.entries(), (std::set<std::string>{kId + "-sim.lock", kId + "-sic.sock"}));

    // a second take gets a closed receiver
    EXPECT_EQ(first->take_activation_receiver().try_receive(), ActivationRead::Closed);
}

// Both kinds of start get the same error as an ordinary one, so the error alone cannot show
// whether a request was sent. The single Empty at the end covers both, because a signal from
// either would still be queued.
TEST(InstanceGuard, BackgroundAndHeadlessSecondStartsSendNothing) {
    RuntimeFolder folder;
    auto first = acquire_single_instance(kId, true, false, folder.path());
    ASSERT_TRUE(first.has_value()) << first.error();
    ActivationReceiver receiver = first->take_activation_receiver();

    const auto background = acquire_single_instance(kId, true, true, folder.path());
    ASSERT_FALSE(background.has_value());
    EXPECT_EQ(background.error(), kExistingInstanceError);
    const auto headless = acquire_single_instance(kId, false, false, folder.path());
    ASSERT_FALSE(headless.has_value());
    EXPECT_EQ(headless.error(), kExistingInstanceError);
    EXPECT_EQ(receiver.try_receive(), ActivationRead::Empty);
}

TEST(InstanceGuard, AHeadlessInstanceHasNoNotifier) {
    RuntimeFolder folder;
    auto first = acquire_single_instance(kId, false, false, folder.path());
    ASSERT_TRUE(first.has_value()) << first.error();
    // Without a notifier nothing can ever arrive, so even the first take gives a closed receiver
    // rather than an empty one.
    EXPECT_EQ(first->take_activation_receiver().try_receive(), ActivationRead::Closed);
    EXPECT_EQ(folder.entries(), (std::set<std::string>{kId + "-sim.lock"}));

    // an ordinary second start finds no notifier and still leaves as the existing instance
    const auto second = acquire_single_instance(kId, true, false, folder.path());
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), kExistingInstanceError);
    // The refused start asked for a notifier of its own, yet leaves no socket file. Being refused
    // depends on the lock alone, not on a socket that answers.
    EXPECT_EQ(folder.entries(), (std::set<std::string>{kId + "-sim.lock"}));
}

TEST(InstanceGuard, InvalidRequestsGiveNoSignal) {
    using namespace std::string_literals;
    RuntimeFolder folder;
    auto guard = acquire_single_instance(kId, true, false, folder.path());
    ASSERT_TRUE(guard.has_value()) << guard.error();
    ActivationReceiver receiver = guard->take_activation_receiver();
    const auto socket = instance_socket_path(folder.path(), kId);

    struct Case {
        std::string name;
        std::string bytes;
        // The answer byte does not tell whether a request signalled: the first five cases below
        // get 1 and still give no signal. That is why the loop checks both the answer and the
        // receiver.
        std::optional<char> answer;
    };
    // The size is judged from the header alone: 131073 is answered although just 100 bytes follow,
    // whereas an acceptable size of 10 with 3 bytes sent ends without an answer. Another tag gets
    // 0, and a header of only four bytes gets nothing.
    const std::vector<Case> cases = {
        {"size 0", frame(1542, ""), 1},
        {"size 131073", le32(1542) + le32(131073) + std::string(100, 'a'), 1},
        {"no NUL", frame(1542, "/cwd|prog"), 1},
        {"bad UTF-8", frame(1542, "/cwd|\xff\xfe\0"s), 1},
        {"--background", frame(1542, "/cwd|prog|--background\0"s), 1},
        {"other tag", frame(1543, "/cwd|prog\0"s), 0},
        {"truncated", le32(1542) + le32(10) + "abc", std::nullopt},
        {"short header", le32(1542), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(send_raw(socket, c.bytes), c.answer) << c.name;
        EXPECT_EQ(receiver.try_receive(), ActivationRead::Empty) << c.name;
    }

    // valid ones, each exactly one signal; "|" inside an argument is no problem
    EXPECT_EQ(send_raw(socket, frame(1542, "/cwd|prog|a|b\0"s)), 1);
    EXPECT_EQ(send_raw(socket, frame(1542, "/cwd|prog| --background\0"s)), 1);
    EXPECT_EQ(send_raw(socket, frame(1542, std::string(131071, 'x') + '\0')), 1);
    // The receiver is read straight after the third answer, so this relies on a signal being
    // queued before its request is answered. Three requests stay three signals and are not merged
    // into one.
    EXPECT_EQ(receiver.try_receive(), ActivationRead::Signal);
    EXPECT_EQ(receiver.try_receive(), ActivationRead::Signal);
    EXPECT_EQ(receiver.try_receive(), ActivationRead::Signal);
    EXPECT_EQ(receiver.try_receive(), ActivationRead::Empty);
}

// Plays a running instance that another program started: holds the lock through its own open
// file and listens on the well-known socket.
class RunningInstanceDouble {
public:
    // flock belongs to the open file, not to the process. The lock taken here through a separate
    // open therefore blocks acquire_single_instance in the same process, just as one held by
    // another program would.
    RunningInstanceDouble(const std::filesystem::path& folder, const std::string& id)
        : lock_(::open(instance_lock_path(folder, id).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)),
          listener_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        // LOCK_NB makes an unexpected holder fail the test at once instead of blocking it.
        EXPECT_EQ(::flock(lock_, LOCK_EX | LOCK_NB), 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, instance_socket_path(folder, id).c_str(),
                     sizeof address.sun_path - 1);
        // bind creates the socket file and fails if the name is taken, so the folder must not
        // already hold a socket for this identifier.
        EXPECT_EQ(::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address),
                  0);
        // From here on the kernel queues connections, so a start can connect before
        // receive_one_request has reached accept4.
        EXPECT_EQ(::listen(listener_, 4), 0);
        // Only a guard against a hanging test, never an expectation about time.
        const timeval limit{10, 0};
        ::setsockopt(listener_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    // Closing the only descriptor of this open file also drops its flock. Both files stay on disk
    // until the RuntimeFolder goes, which tests declare first so that it is destroyed last.
    ~RunningInstanceDouble() {
        ::close(listener_);
        ::close(lock_);
    }
    // A copy would close the same descriptors twice, and by then the numbers might belong to other
    // files.
    RunningInstanceDouble(const RunningInstanceDouble&) = delete;
    RunningInstanceDouble& operator=(const RunningInstanceDouble&) = delete;

    // Accepts one connection, reads everything the peer sends up to the 8-byte header's byte
    // count, answers one byte and returns what was read; empty when nobody connected.
    std::string receive_one_request() const {
        // The receive timeout set on the listener also limits accept4, so this fails after ten
        // seconds when nobody connects.
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            return {};
        }
        const timeval limit{10, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::string bytes;
        char buffer[4096];
        for (;;) {
            // The stream may deliver the request in pieces of any size, so the header is examined
            // again after each piece until the whole request is there.
            if (bytes.size() >= 8) {
                // Unsigned bytes keep values above 0x7F from being sign-extended. The top byte is
                // widened before its shift because moving it by 24 could overflow an int. Length
                // bytes 2A 00 00 00 give 42, so reading stops at 50 bytes.
                const auto* header = reinterpret_cast<const unsigned char*>(bytes.data());
                const std::size_t size = header[4] | (header[5] << 8) | (header[6] << 16) |
                                         (static_cast<std::size_t>(header[7]) << 24);
                if (bytes.size() >= 8 + size) {
                    break;
                }
            }
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            // Zero means that the peer closed its side. A probe that connects and sends nothing
            // ends here, and the result is empty.
            if (got <= 0) {
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        // The peer may already be gone, as after a bare probe; MSG_NOSIGNAL keeps this send from
        // raising SIGPIPE then.
        const char answer = 1;
        ::send(connection, &answer, 1, MSG_NOSIGNAL);
        ::close(connection);
        return bytes;
    }

private:
    int lock_;
    int listener_;
};

// Rebuilds the request from the process itself, since the test process is also the one making the
// second start. Each NUL-ended entry of cmdline gets a "|" before it: folder /w with the arguments
// prog and x gives "/w|prog|x" plus a closing NUL. Empty arguments survive as empty parts.
std::string expected_request_text() {
    std::string text = std::filesystem::current_path().string();
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(in, arg, '\0')) {
        text += "|" + arg;
    }
    return text + '\0';
}

TEST(InstanceGuard, ASecondStartSendsItsFolderAndArgumentsToTheRunningOne) {
    RuntimeFolder folder;
    const RunningInstanceDouble running(folder.path(), kId);
    std::string received;
    // acquire_single_instance occupies this thread while it hands over the request, so the
    // accepting and answering side needs its own.
    std::thread peer([&] { received = running.receive_one_request(); });
    const auto second = acquire_single_instance(kId, true, false, folder.path());
    // Joining comes before the ASSERT lines, because leaving the test with a joinable thread would
    // call std::terminate. It also makes received ready to read here.
    peer.join();
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), kExistingInstanceError);

    const std::string text = expected_request_text();
    // Comparing all bytes checks the tag, the length and the text together, including that the
    // length counts the closing NUL.
    EXPECT_EQ(received, le32(1542) + le32(static_cast<std::uint32_t>(text.size())) + text);
    EXPECT_TRUE(activation_request_signals(1542, text));
    // the second start's own socket is gone; the running one's file is untouched
    EXPECT_EQ(folder.entries(), (std::set<std::string>{kId + "-sim.lock", kId + "-sic.sock"}));
}

TEST(InstanceGuard, ReleaseLeavesASocketFileThatIsNoLongerItsOwn) {
    RuntimeFolder folder;
    const auto socket = instance_socket_path(folder.path(), kId);
    // The optional lets the test destroy the guard at a chosen moment with reset.
    std::optional<InstanceGuard> guard;
    {
        auto acquired = acquire_single_instance(kId, true, false, folder.path());
        ASSERT_TRUE(acquired.has_value()) << acquired.error();
        // Ownership has to leave acquired, which is destroyed at the end of this block.
        guard.emplace(std::move(*acquired));
    }
    // Something else has put its file onto the well-known name meanwhile.
    const auto other = folder.path() / "other";
    { std::ofstream(other) << "not this guard's socket"; }
    // rename replaces the socket in one step, so the well-known name now leads to a regular file
    // while the guard still believes it owns the name.
    std::filesystem::rename(other, socket);
    guard.reset();
    EXPECT_TRUE(std::filesystem::is_regular_file(socket));
}

TEST(InstanceGuard, ReleasingTheGuardLetsTheNextStartIn) {
    RuntimeFolder folder;
    // Declared outside the block so that the receiver outlives its guard and the end of the
    // channel can be observed.
    std::optional<ActivationReceiver> old_receiver;
    {
        auto first = acquire_single_instance(kId, true, false, folder.path());
        ASSERT_TRUE(first.has_value()) << first.error();
        old_receiver.emplace(first->take_activation_receiver());
        // a moved guard keeps the instance
        InstanceGuard moved = std::move(*first);
        // Assigning a new guard over the moved-from one must not release kId, which now belongs to
        // moved. The refused start two lines below shows that it is still held.
        first = acquire_single_instance("com.galvorine.stowlark.other", true, false, folder.path());
        ASSERT_TRUE(first.has_value());
        EXPECT_FALSE(acquire_single_instance(kId, false, false, folder.path()).has_value());
    }
    // A vanished notifier reads as Closed, which a polling caller can tell from an Empty that may
    // still change.
    EXPECT_EQ(old_receiver->try_receive(), ActivationRead::Closed);
    // the socket file went with the guard; the lock file stays (it is never a lock by itself)
    EXPECT_FALSE(std::filesystem::exists(instance_socket_path(folder.path(), kId)));

    auto next = acquire_single_instance(kId, true, false, folder.path());
    ASSERT_TRUE(next.has_value()) << next.error();
    ActivationReceiver receiver = next->take_activation_receiver();
    // The refused start does double duty: it shows that the lock is held again, and it sends the
    // request that the next line receives.
    EXPECT_FALSE(acquire_single_instance(kId, true, false, folder.path()).has_value());
    EXPECT_EQ(receiver.try_receive(), ActivationRead::Signal);
}

TEST(InstanceGuard, DifferentIdentifiersRunSideBySide) {
    RuntimeFolder folder;
    const std::string a = instance_identifier(std::filesystem::path("/tests/a"));
    const std::string b = instance_identifier(std::filesystem::path("/tests/b"));
    auto plain =
        acquire_single_instance(instance_identifier(std::nullopt), false, false, folder.path());
    auto first = acquire_single_instance(a, true, false, folder.path());
    auto second = acquire_single_instance(b, true, false, folder.path());
    EXPECT_TRUE(plain.has_value());
    EXPECT_TRUE(first.has_value());
    EXPECT_TRUE(second.has_value());
    // /TESTS/A lower-cases to /tests/a and so gets the identifier that first already holds,
    // although the path is spelled differently.
    const auto same_case = acquire_single_instance(
        instance_identifier(std::filesystem::path("/TESTS/A")), false, false, folder.path());
    ASSERT_FALSE(same_case.has_value());
    EXPECT_EQ(same_case.error(), kExistingInstanceError);
}

TEST(InstanceGuard, AStaleSocketFileIsReplaced) {
    RuntimeFolder folder;
    const auto socket = instance_socket_path(folder.path(), kId);
    {
        // An existing file at the path, even an ordinary one like this, would make a plain bind
        // fail, so acquiring has to clear or replace it.
        std::ofstream stale(socket);
        stale << "left by a crashed instance";
    }
    auto guard = acquire_single_instance(kId, true, false, folder.path());
    ASSERT_TRUE(guard.has_value()) << guard.error();
    ActivationReceiver receiver = guard->take_activation_receiver();
    // An answer through the well-known path shows that the new socket really took over the name.
    EXPECT_EQ(send_raw(socket, frame(1542, std::string("/cwd|prog") + '\0')), 1);
    EXPECT_EQ(receiver.try_receive(), ActivationRead::Signal);
}

TEST(InstanceGuard, ReportsAFolderThatCannotBeUsed) {
    RuntimeFolder folder;
    const auto missing = folder.path() / "missing";
    const auto notify = acquire_single_instance(kId, true, false, missing);
    ASSERT_FALSE(notify.has_value());
    // The same missing folder gives different messages: with a notifier requested its failure is
    // reported, while the headless start below fails with the lock's message and the system error.
    EXPECT_TRUE(notify.error().starts_with("Single-instance notification window failed: "))
        << notify.error();
    const auto headless = acquire_single_instance(kId, false, false, missing);
    ASSERT_FALSE(headless.has_value());
    EXPECT_EQ(headless.error(),
              "Cannot establish product single instance: No such file or directory (os error "
              "2)");
}

TEST(InstanceGuard, LockAndSocketNamesFollowTheIdentifier) {
    // The suffixes are a contract between separate starts: they meet only if both derive the same
    // names from the same identifier.
    EXPECT_EQ(instance_lock_path("/r", "id"), std::filesystem::path("/r/id-sim.lock"));
    EXPECT_EQ(instance_socket_path("/r", "id"), std::filesystem::path("/r/id-sic.sock"));
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// symlink_status looks at a link itself rather than its target. The mask keeps all permission
// bits, so comparing with owner_all fails if even one extra bit is set.
std::filesystem::perms mode_of(const std::filesystem::path& path) {
    return std::filesystem::symlink_status(path).permissions() & std::filesystem::perms::all;
}

// Gives the first line of the record, or an empty string when the file does not exist, so a
// missing record shows up as a mismatch in the caller.
std::string recorded_folder(const std::filesystem::path& cache) {
    std::ifstream in(cache / kRuntimeFolderRecord);
    std::string line;
    std::getline(in, line);
    return line;
}

TEST(RuntimeFolder, IsXdgRuntimeDirOnlyWhenItIsThisUsersPrivateFolder) {
    RuntimeFolder root;
    // The candidate places are passed in, so this test does not depend on the environment of the
    // user running it.
    const RuntimeFolderPlaces places{.runtime_dir = root.path() / "run",
                                     .cache_folder = root.path() / "cache",
                                     .temp_folder = root.path() / "tmp"};
    std::filesystem::create_directory(places.temp_folder);
    std::filesystem::create_directory(*places.runtime_dir);
    // The mode from create_directory depends on the umask, so it is set explicitly to exactly
    // 0700.
    std::filesystem::permissions(*places.runtime_dir, std::filesystem::perms::owner_all);
    // value_or turns an error into an empty path, which fails the comparison instead of reading a
    // value that is not there.
    EXPECT_EQ(instance_runtime_folder(places).value_or(""), *places.runtime_dir);

    // one that others may enter is not used: the private temp folder takes its place
    std::filesystem::permissions(*places.runtime_dir, std::filesystem::perms::all);
    const auto fallback = instance_runtime_folder(places);
    ASSERT_TRUE(fallback.has_value()) << fallback.error();
    EXPECT_NE(*fallback, places.runtime_dir);
    EXPECT_EQ(fallback->parent_path(), places.temp_folder);
    EXPECT_TRUE(fallback->filename().native().starts_with("stowlark-"));
}

// Any fixed name in the shared temp folder can be taken by another user first; the private
// folder has a name nobody can predict, and the user's own cache folder says which it is.
TEST(RuntimeFolder, WithoutXdgRuntimeDirAPrivateTempFolderIsMadeOnceAndFoundAgain) {
    RuntimeFolder root;
    const RuntimeFolderPlaces places{.runtime_dir = std::nullopt,
                                     .cache_folder = root.path() / "cache",
                                     .temp_folder = root.path() / "tmp"};
    std::filesystem::create_directory(places.temp_folder);
    const auto first = instance_runtime_folder(places);
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_TRUE(is_private_folder(*first));
    EXPECT_EQ(mode_of(*first), std::filesystem::perms::owner_all);
    // The cache folder did not exist before the call, so choosing the folder must also have
    // created the place for the record.
    EXPECT_EQ(recorded_folder(places.cache_folder), first->string());
    EXPECT_EQ(mode_of(places.cache_folder / "StowLark"), std::filesystem::perms::owner_all);
    EXPECT_EQ(instance_runtime_folder(places).value_or(""), *first);  // later starts find it

    // A recorded folder that is no longer this user's private folder is never used again.
    struct Case {
        const char* name;
        // Each spoil works on the folder that is recorded at that moment and breaks one of the
        // conditions for using it again.
        std::function<void(const std::filesystem::path&)> spoil;
    };
    const std::vector<Case> cases = {
        {"removed", [](const auto& f) { std::filesystem::remove_all(f); }},
        {"opened to others",
         [](const auto& f) { std::filesystem::permissions(f, std::filesystem::perms::all); }},
        {"replaced by a link",
         [&](const auto& f) {
             // The link leads to root, which is itself a private folder of this user. A check that
             // followed links would accept it, so only noticing the link can refuse it.
             std::filesystem::remove_all(f);
             std::filesystem::create_directory_symlink(root.path(), f);
         }},
    };
    std::filesystem::path current = *first;
    for (const Case& c : cases) {
        c.spoil(current);
        const auto next = instance_runtime_folder(places);
        ASSERT_TRUE(next.has_value()) << c.name << ": " << next.error();
        EXPECT_NE(*next, current) << c.name;
        EXPECT_TRUE(is_private_folder(*next)) << c.name;
        EXPECT_EQ(recorded_folder(places.cache_folder), next->string()) << c.name;
        // The replacement becomes the recorded folder, so the next case has to spoil that one
        // rather than the first.
        current = *next;
    }
}

TEST(RuntimeFolder, APrivateFolderIsARealFolderOfThisUserOnly) {
    RuntimeFolder parent;
    const std::filesystem::path own = parent.path() / "own";
    std::filesystem::create_directory(own);
    std::filesystem::permissions(own, std::filesystem::perms::owner_all);
    EXPECT_TRUE(is_private_folder(own));
    // One added bit is enough: 0700 becomes 0740 and the folder is no longer private.
    std::filesystem::permissions(own, std::filesystem::perms::group_read,
                                 std::filesystem::perm_options::add);
    EXPECT_FALSE(is_private_folder(own));
    // With the target private again, the refusal of the link can only come from its being a link.
    std::filesystem::permissions(own, std::filesystem::perms::owner_all);
    const std::filesystem::path link = parent.path() / "link";
    std::filesystem::create_directory_symlink(own, link);
    EXPECT_FALSE(is_private_folder(link));
    EXPECT_FALSE(is_private_folder(parent.path() / "missing"));
    // Only root may give a folder to another user, so this part is skipped for ordinary users. The
    // mode is still 0700, which leaves the owner as the only reason to refuse.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(is_private_folder(own));
    }
}

// The start the way the program makes it: from the environment, with no XDG_RUNTIME_DIR and a
// "stowlark-<uid>" folder of another user waiting in the temp folder.
TEST(InstanceGuard, AnotherUsersFolderInTheTempFolderDoesNotStopTheStart) {
    RuntimeFolder root;
    const std::filesystem::path temp = root.path() / "tmp";
    std::filesystem::create_directory(temp);
    const std::filesystem::path taken = temp / ("stowlark-" + std::to_string(::getuid()));
    std::filesystem::create_directory(taken);
    std::filesystem::permissions(taken, std::filesystem::perms::all);
    // Without root the folder keeps this user as its owner, and its open mode alone makes it
    // unfit.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);  // nobody's
    }
    const test::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    const test::ScopedEnv cache("XDG_CACHE_HOME", (root.path() / "cache").string());
    const test::ScopedEnv tmpdir("TMPDIR", temp.string());

    // No folder is passed, so the guard has to find one through the three environment variables
    // set above.
    auto first = acquire_single_instance(kId, true, false);
    ASSERT_TRUE(first.has_value()) << first.error();
    ActivationReceiver receiver = first->take_activation_receiver();
    // The folder's name is not known in advance; the record in the cache is how the test, like a
    // later start, learns it.
    const std::filesystem::path folder(recorded_folder(root.path() / "cache"));
    EXPECT_EQ(folder.parent_path(), temp);
    EXPECT_TRUE(std::filesystem::exists(instance_socket_path(folder, kId)));
    // An empty folder shows that nothing was put into the one waiting under the predictable name.
    EXPECT_TRUE(std::filesystem::is_empty(taken));

    // a second start of the same user finds the first one and hands it its request
    const auto second = acquire_single_instance(kId, true, false);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), kExistingInstanceError);
    EXPECT_EQ(receiver.try_receive(), ActivationRead::Signal);
}

// Binds a socket at the path and closes it: the file a crashed instance leaves.
void leave_dead_socket(const std::filesystem::path& path) {
    // Closing a bound Unix socket does not remove its file. The name stays behind, and connecting
    // to it is refused because nobody listens.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(InstanceGuard, AStartRemovesWhatDeadInstancesLeftAndNothingElse) {
    RuntimeFolder folder;
    const std::string dead = "com.galvorine.stowlark.isolated.00000000000000de";
    const std::string live = "com.galvorine.stowlark.isolated.00000000000000aa";
    { std::ofstream(instance_lock_path(folder.path(), dead)) << ""; }
    leave_dead_socket(instance_socket_path(folder.path(), dead));
    // a start that crashed early, a while ago, and one that may still be starting
    leave_dead_socket(folder.path() / (kId + "-sic.Ab12Cd"));
    // UTIME_OMIT leaves the access time alone; only the modification time moves back, by 600
    // seconds. This makes the file old enough to count as abandoned.
    const timespec long_ago[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder.path() / (kId + "-sic.Ab12Cd")).c_str(), long_ago,
                          AT_SYMLINK_NOFOLLOW),
              0);
    // Just as dead as the one above but freshly made: its age is what keeps it.
    leave_dead_socket(folder.path() / (dead + "-sic.Xy34Zw"));
    { std::ofstream(folder.path() / "other-program-sim.lock") << "not ours"; }
    // Nobody listens here either, and the lock file beside it is not held; the foreign name alone
    // must protect both.
    leave_dead_socket(folder.path() / "other-program-sic.sock");
    // Holds the lock and listens, so the files of this identifier must survive the clean-up
    // although their names have the same form as the dead ones.
    const RunningInstanceDouble running(folder.path(), live);

    auto guard = acquire_single_instance(kId, true, false, folder.path());
    ASSERT_TRUE(guard.has_value()) << guard.error();
    // Three files are gone: the lock and socket of the dead identifier and the old temporary
    // socket. Everything else must still be present.
    EXPECT_EQ(folder.entries(),
              (std::set<std::string>{kId + "-sim.lock", kId + "-sic.sock", live + "-sim.lock",
                                     live + "-sic.sock", dead + "-sic.Xy34Zw",
                                     "other-program-sim.lock", "other-program-sic.sock"}));
    // the running one still answers, and this start's own notifier still takes requests
    std::string received;
    std::thread peer([&] {
        // the first connection may be the start's probe, which sends nothing
        for (int i = 0; i < 2 && received.empty(); ++i) {
            // If the start sent no probe, the request arrives on the first pass and the loop ends
            // there.
            received = running.receive_one_request();
        }
    });
    EXPECT_FALSE(acquire_single_instance(live, true, false, folder.path()).has_value());
    peer.join();
    EXPECT_FALSE(received.empty());
    ActivationReceiver receiver = guard->take_activation_receiver();
    EXPECT_FALSE(acquire_single_instance(kId, true, false, folder.path()).has_value());
    EXPECT_EQ(receiver.try_receive(), ActivationRead::Signal);

    // a clean end leaves neither file behind
    { const InstanceGuard released = std::move(*guard); }
    // Ownership moved into a guard local to the block above and ended at its closing brace, so the
    // release has happened although the variable guard is still in scope.
    EXPECT_FALSE(std::filesystem::exists(instance_lock_path(folder.path(), kId)));
    EXPECT_FALSE(std::filesystem::exists(instance_socket_path(folder.path(), kId)));
}

TEST(InstanceGuard, ARequestCarriesTheArgumentsAfterTheProgramPath) {
    using namespace std::string_literals;
    using Words = std::vector<std::string>;
    // The first two parts, the folder and the program path, are dropped and the rest are the
    // arguments.
    EXPECT_EQ(activation_request_arguments("/home/u|/usr/bin/quillmarsh|clip|show\0"s),
              (Words{"clip", "show"}));
    // The trailing "|" starts a third part that is empty, which counts as one empty argument.
    // Without it, as in the next case, there are just two parts and no arguments.
    EXPECT_EQ(activation_request_arguments("/home/u|/usr/bin/quillmarsh|\0"s), (Words{""}));
    EXPECT_EQ(activation_request_arguments("/home/u|/usr/bin/quillmarsh\0"s), Words{});
    EXPECT_EQ(activation_request_arguments("\0"s), Words{});

    // what the running instance takes from the channel is the later start's own arguments
    RuntimeFolder folder;
    auto first = acquire_single_instance(kId, true, false, folder.path());
    ASSERT_TRUE(first.has_value()) << first.error();
    ActivationReceiver receiver = first->take_activation_receiver();
    ASSERT_FALSE(acquire_single_instance(kId, true, false, folder.path()).has_value());
    // The earlier content shows that try_receive replaces the list instead of appending to it.
    Words arguments{"left over"};
    ASSERT_EQ(receiver.try_receive(&arguments), ActivationRead::Signal);
    // The later start ran in this same process, so its arguments are those on the test program's
    // own command line.
    EXPECT_EQ(arguments, activation_request_arguments(expected_request_text()));
}

}  // namespace
}  // namespace qm
