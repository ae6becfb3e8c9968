// The loopback API end to end: a real host, the runtime and the server on 127.0.0.1:0, driven
// with the curl program (HTTP/1.1, HTTP/2 prior knowledge, server-sent events).

#include "http/loopback/api_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "bridge/method_table.h"
#include "core/commands/service/surface/host_commands.h"
#include "core/commands/service/window_state/window_state_commands.h"
#include "core/drop/service/drag_out.h"
#include "core/favorites/service/collect_drafts.h"
#include "core/host/host_core.h"
#include "core/host/host_favorites_context.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/host/service/log_export.h"
#include "core/host/service/restart.h"
#include "core/host/service/runtime_status.h"
#include "core/lan/peers/lan_state.h"
#include "core/lan/sync/state/clipboard_sync_state.h"
#include "core/launcher/cloud/service/launcher_cloud_state.h"
#include "core/menu/nodes/menu_node.h"
#include "core/menu/service/host_sessions/host_menu_sessions.h"
#include "core/menu/super_menu_state_record.h"
#include "core/menu/windows/window_thumbnails.h"
#include "core/model/favor_record.h"
#include "core/model/tables/favor_table.h"
#include "core/model/tables/kv_table.h"
#include "core/search/presets/process_filter_document.h"
#include "core/runtime/async_runtime.h"
#include "core/runtime/service/host_event_bridge.h"
#include "core/shell/file_menu/explorer_windows.h"
#include "core/shell/file_menu/file_menu_config.h"
#include "core/shell/icons/file_icons.h"
#include "core/shell/open_paths/local_image_file.h"
#include "core/shell/service/background_image.h"
#include "core/util/hash.h"
#include "core/util/text.h"
#include "core/util/unique_fd.h"
#include "http/loopback/blocking_route.h"
#include "http/loopback/event_stream_route.h"
#include "http/loopback/file_menu_routes.h"
#include "http/loopback/health_routes.h"
#include "http/loopback/image_routes.h"
#include "http/loopback/menu_routes.h"
#include "http/loopback/rpc_route.h"
#include "http/loopback/surface_routes.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/core/lan/lan_state_fixture.h"
#include "tests/support/bound_socket.h"
#include "tests/support/fake_file_icon_renderer.h"
#include "tests/support/lan_test_context.h"
#include "tests/support/scoped_env.h"
#include "tests/support/shell_test_context.h"

// Starts the loopback server inside the test process and checks it from outside with curl, next to
// direct tests of the reply builders and body readers behind the routes. The base fixture's SetUp
// binds a port and spawns the server; route_curl turns one curl run into a RouteReply that a test
// compares. Tests and server share the state behind host_, so a test can change a setting or a
// fake between two requests and see the next reply follow it. Events arrive through events_, and a
// test that checks them has to subscribe before the request that publishes them. A lock taken on
// shared state must be released before the next request that needs it, except where the busy reply
// itself is wanted.
extern char** environ;

namespace qm::http {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using asio::ip::tcp;

// Every curl run is bounded; a hung server fails the test instead of hanging it.
constexpr const char* kCurlMaxTime = "60";

// curl started with its standard output on a pipe; ended by its own id.
class CurlProcess {
public:
    // The common options go in front, so a caller passes just what is special to its request:
    // {"-N", url} runs as curl -sS --max-time 60 -N url. -s drops the progress meter and -S keeps
    // error messages. When the pipe or the start fails, a test failure is recorded, pid_ is left
    // at -1 and out_ null, which read_line and read_all treat as no output.
    explicit CurlProcess(std::vector<std::string> args) {
        args.insert(args.begin(), {"curl", "-sS", "--max-time", kCurlMaxTime});
        // argv borrows pointers into the strings of args, so args must not be changed or moved
        // from here until posix_spawnp has returned. The array needs the closing null entry,
        // because the spawn finds the end of the arguments by it.
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        int fds[2];
        if (::pipe(fds) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        // The child carries these actions out in the order they are added. The dup2 has to come
        // first, since it needs fds[1] still open; after it the child closes both original
        // descriptors and writes to the pipe through its standard output alone.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        // Searches PATH for curl and reports failure through its return value, not through errno.
        // Passing environ gives the child this process's environment, which posix_spawn does not
        // do by itself.
        const int spawned = posix_spawnp(&pid_, "curl", &actions, nullptr, argv.data(), environ);
        // The actions are needed for the spawn alone. The parent's copy of the write end is closed
        // right after, on success and on failure: as long as it stayed open, a read from the pipe
        // would never see the end of the output, even after curl has exited.
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) {
            ::close(fds[0]);
            // After a failed spawn the content of pid_ is unspecified, so it is set back to -1.
            // Otherwise the destructor could signal and wait for a process that has nothing to do
            // with this object.
            pid_ = -1;
            ADD_FAILURE() << "curl could not be started";
            return;
        }
        // From here the FILE owns the read end, and fclose closes the descriptor with it. Its
        // buffer also makes the one-character reads of read_line cheap.
        out_ = ::fdopen(fds[0], "r");
    }
    // An event stream does not end by itself, so a curl that still runs is told to stop and is
    // then reaped, which leaves no zombie behind. wait sets pid_ to -1 once the child is
    // collected; without that, the signal could reach a later process that was given the same id.
    ~CurlProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            wait();
        }
        if (out_ != nullptr) {
            std::fclose(out_);
        }
    }
    // The object owns a child process and a stream. Two copies would both wait for the same child
    // and close the same FILE.
    CurlProcess(const CurlProcess&) = delete;
    CurlProcess& operator=(const CurlProcess&) = delete;

    // The next line of the output with its line feed; none at the end.
    std::optional<std::string> read_line() {
        if (out_ == nullptr) {
            return std::nullopt;
        }
        // Blocks until a line feed or the end of the output arrives, so a test can follow a stream
        // while it is still open. An empty line comes back as "\n", which keeps it apart from the
        // end of the output, where there is no value. A last line without a line feed is returned
        // as it is.
        std::string line;
        int c = 0;
        while ((c = std::fgetc(out_)) != EOF) {
            line.push_back(static_cast<char>(c));
            if (c == '\n') {
                return line;
            }
        }
        return line.empty() ? std::nullopt : std::optional<std::string>(line);
    }

    // The rest of the output, then the exit status.
    std::string read_all() {
        std::string text;
        if (out_ != nullptr) {
            char buffer[65536];
            std::size_t n = 0;
            // The text grows by the count read, not up to a terminator, so picture bytes with
            // zeros in them come through whole. The loop ends when curl closes its end of the
            // pipe.
            while ((n = std::fread(buffer, 1, sizeof buffer, out_)) > 0) {
                text.append(buffer, n);
            }
        }
        return text;
    }

    // Output that may be large has to be read to its end before this call: a curl blocked on a
    // full pipe does not exit, and the wait would last until its time limit. A child ended by a
    // signal gives -1, any other its exit code. pid_ is cleared here, so the destructor neither
    // signals nor waits again.
    int wait() {
        int status = 0;
        if (pid_ > 0) {
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    std::FILE* out_ = nullptr;
};

// The defaults stand for no answer. If curl cannot connect, its output is empty: status stays 0,
// headers and body stay empty, and exit_code carries curl's own error. Tests therefore check
// exit_code first where an empty body would otherwise look like the expected one.
struct RouteReply {
    std::string status_line;
    int status = 0;
    std::vector<HttpHeader> headers;
    std::string body;
    int exit_code = -1;

    // A missing header gives no value, so comparing the result with a text fails and EXPECT_FALSE
    // checks for absence. The value is copied out and may outlive the reply. HTTP/2 sends header
    // names in lower case while the tests ask for "Content-Type" over both protocols, so the
    // lookup depends on find_header ignoring case.
    std::optional<std::string> header(std::string_view name) const {
        const auto value = find_header(headers, name);
        return value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
    }
    // Parsing runs with exceptions off. A body that is not JSON becomes a recorded test failure
    // that shows its text, and the discarded value is handed back instead of a throw that would
    // hide what the server sent.
    Json json() const {
        const Json parsed = Json::parse(body, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << body;
        return parsed;
    }
};

// Runs curl with -i and splits its output into status, headers and body.
RouteReply route_curl(std::vector<std::string> args) {
    // With -i curl writes the status line and the headers in front of the body on the same output,
    // which is what the splitting below relies on. The output is read completely before the exit
    // status is collected, in that order, because curl cannot exit while the pipe is full.
    args.insert(args.begin(), "-i");
    CurlProcess process(std::move(args));
    const std::string out = process.read_all();
    RouteReply reply;
    reply.exit_code = process.wait();
    // The first empty line divides head and body. For "HTTP/1.1 200 OK\r\nA: b\r\n\r\nhi" end is
    // 21, the head is the first 21 characters and the body starts at 25 with "hi". Without an
    // empty line find gives npos: everything counts as head and the body stays empty.
    const std::size_t end = out.find("\r\n\r\n");
    const std::string head = out.substr(0, end);
    reply.body = end == std::string::npos ? std::string() : out.substr(end + 4);
    std::size_t start = 0;
    bool first = true;
    // The last header line has no "\r\n" left inside head, so line_end falls back to head.size()
    // and start moves two past it, which ends the loop. In a head of 21 characters with a break at
    // 15, start runs 0, 17, 23. An empty head is visited once and yields an empty status line.
    while (start <= head.size()) {
        std::size_t line_end = head.find("\r\n", start);
        if (line_end == std::string::npos) {
            line_end = head.size();
        }
        const std::string line = head.substr(start, line_end - start);
        if (first) {
            reply.status_line = line;
            // The code is found behind the first space, not at a fixed column, so "HTTP/1.1 404
            // Not Found" gives 404 and "HTTP/2 200" gives 200. atoi stops at the first character
            // that is no digit; without a space the status stays 0.
            const std::size_t space = line.find(' ');
            if (space != std::string::npos) {
                reply.status = std::atoi(line.c_str() + space + 1);
            }
            first = false;
        } else if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
            // The split is at the first colon, so values with colons of their own, such as an
            // origin with a port, stay whole. The spaces after the colon are cut, which lets tests
            // compare the bare value.
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            reply.headers.push_back({line.substr(0, colon), value});
        }
        start = line_end + 2;
    }
    return reply;
}

// Sends `request` as it stands over a connection of its own and reads until the server closes
// it: the exchanges curl cannot make (a malformed chunk). The read is bounded like curl's.
std::string raw_exchange(std::uint16_t port, std::string_view request) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
    const timeval timeout{std::atoi(kCurlMaxTime), 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // The request goes out byte for byte as the caller wrote it, line ends and chunk sizes
    // included, so the caller has to supply a complete HTTP head with its Host line.
    asio::write(socket, asio::buffer(request));
    std::string received;
    boost::system::error_code ended;
    // The read goes on until it fails, and the server closing the connection is the expected
    // failure. It lands in `ended` instead of being thrown, and the bytes received before it are
    // kept and returned.
    asio::read(socket, asio::dynamic_buffer(received), ended);
    return received;
}

// The member names of a JSON object in their order.
std::vector<std::string> keys_of(const Json& object) {
    // Members come out in the order the object holds them. Comparing the result with a list
    // therefore checks three things at once: that no member is missing, that none is extra, and
    // that the order on the wire is kept.
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// Looks for the prefix shared by the group of headers, so a refusal that carries any one of them
// is noticed, not just the origin header. Both spellings are tried because HTTP/2 delivers names
// in lower case.
bool has_cors_header(const RouteReply& reply) {
    for (const HttpHeader& h : reply.headers) {
        if (h.name.starts_with("Access-Control-") || h.name.starts_with("access-control-")) {
            return true;
        }
    }
    return false;
}

// The server and the host state that the route tests talk to. Members are destroyed in reverse
// order of declaration, so the channels and the task handle go before the runtime, and the runtime
// before host_. TearDown shuts the runtime down while all of them still exist.
class LoopbackApiTest : public ::testing::Test {
protected:
    // The order of the steps counts. The process mode and the port are set before the shell
    // context is built from host_.core, and the server is handed host_.core last. A derived
    // fixture that swaps a service does so before it calls this; one that adds rows or files may
    // do it afterwards, since those are read per request.
    void SetUp() override {
        // headless_ is read here and nowhere later, so a fixture for a desktop process has to
        // clear it before SetUp runs, for example in its constructor.
        if (headless_) {
            host_.core.process_mode = std::make_shared<ProcessMode>(nullptr);
            host_.core.process_mode->set_headless();
        } else {
            // A desktop process: its switches are read from the in-memory desktop's environment.
            host_.core.process_mode =
                std::make_shared<ProcessMode>(host_.desktop.platform()->system);
        }

        auto started = runtime::AsyncRuntime::start();
        ASSERT_TRUE(started.has_value()) << started.error();
        runtime_ = std::move(*started);

        // Port 0 lets the system pick a free port, which is read back for the URLs, so tests can
        // run side by side. The acceptor listens as soon as it is constructed: a curl run that
        // comes before the server task's first accept waits in the backlog instead of being
        // refused.
        auto acceptor = std::make_shared<tcp::acceptor>(
            runtime_->executor(), tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        port_ = acceptor->local_endpoint().port();
        host_.core.api_port = port_;
        // The shell's context over the host's parts as they stand now, as the start builds it.
        test::install_shell_test_context(host_.core);
        events_ = runtime::create_host_event_channel();
        ui_events_ = runtime::create_ui_event_channel();
        ui_receiver_.emplace(ui_events_->subscribe());

        runtime::ApiServerState state{host_.core, *events_};
        runtime::UiEventSender ui_events = *ui_events_;
        // A plain pointer is enough for the task: runtime_ keeps the runtime alive and TearDown
        // shuts it down before the fixture's members go.
        runtime::AsyncRuntime* rt = runtime_.get();
        // The acceptor is moved out of the shared pointer when the task starts, so this callable
        // can serve one run. state and ui_events are captured by value, as the locals they come
        // from are gone when SetUp returns.
        server_ = runtime_->spawn([acceptor, state, ui_events, rt]() {
            return serve_loopback_api(std::move(*acceptor), state, ui_events, *rt);
        });
    }

    void TearDown() override {
        if (runtime_) {
            runtime_->shutdown();
        }
    }

    // Uses the numeric address, so neither name lookup nor an IPv6 answer for localhost can send
    // curl somewhere the server does not listen.
    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }

    // Without a Content-Type in `extra` curl labels the body as form data, and the RPC route takes
    // it all the same. --data-binary keeps line breaks, and an empty body is sent as one of length
    // 0. A body that starts with "@" would be read by curl as a file name, so bodies from files
    // are sent through route_curl directly.
    RouteReply rpc(const std::string& body, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"-X", "POST", "--data-binary", body};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(url("/api/rpc"));
        return route_curl(std::move(args));
    }

    // Whether SetUp makes the host headless (a fixture of a desktop process clears it first).
    bool headless_ = true;
    test::ClipItemTestHost host_;
    std::unique_ptr<runtime::AsyncRuntime> runtime_;
    std::optional<runtime::EventTextSender> events_;
    std::optional<runtime::UiEventSender> ui_events_;
    std::optional<runtime::UiEventReceiver> ui_receiver_;
    runtime::TaskHandle server_;
    std::uint16_t port_ = 0;
};

// Success and failure share one envelope and are told apart inside it: a reply has either result
// or error after id and ok, and an unknown method is still HTTP 200. An empty body gets an
// envelope too, with an empty id, because there was none to read.
TEST_F(LoopbackApiTest, RpcRoundTripAnswersTheRoutersEnvelope) {
    const RouteReply ping = rpc(R"({"id":"r1","method":"host.ping","params":null})",
                                {"-H", "Content-Type: text/plain"});
    ASSERT_EQ(ping.exit_code, 0);
    EXPECT_EQ(ping.status, 200);
    EXPECT_EQ(ping.header("Content-Type"), "application/json; charset=utf-8");
    const Json envelope = ping.json();
    ASSERT_TRUE(envelope.is_object());
    EXPECT_EQ(keys_of(envelope), (std::vector<std::string>{"id", "ok", "result"}));
    EXPECT_EQ(envelope["id"], "r1");
    EXPECT_EQ(envelope["ok"], true);
    EXPECT_EQ(envelope["result"]["apiPort"], port_);
    EXPECT_FALSE(envelope.contains("error"));

    const Json empty = rpc("").json();
    EXPECT_EQ(empty["ok"], false);
    EXPECT_EQ(empty["id"], "");
    EXPECT_EQ(empty["error"]["code"], "BAD_REQUEST");

    const RouteReply unknown_reply = rpc(R"({"id":"u","method":"no.such.method","params":{}})");
    EXPECT_EQ(unknown_reply.status, 200);
    const Json unknown = unknown_reply.json();
    EXPECT_EQ(keys_of(unknown), (std::vector<std::string>{"id", "ok", "error"}));
    EXPECT_EQ(unknown["ok"], false);
    EXPECT_EQ(keys_of(unknown["error"]), (std::vector<std::string>{"code", "message"}));
    EXPECT_EQ(unknown["error"]["code"], "NOT_SUPPORTED");
}

TEST_F(LoopbackApiTest, RpcRefusesInvalidUtf8And413sAnOversizedBody) {
    const std::filesystem::path bad = host_.folder / "bad.bin";
    // The index in the expected message follows from this text: {"id":" fills bytes 0 to 6, so
    // 0xC3 stands at index 7. It announces a sequence of two bytes, but 0x28 cannot continue one,
    // which makes a single invalid byte.
    test::write_test_file(bad, "{\"id\":\"\xC3\x28\"}");
    const RouteReply refused =
        route_curl({"-X", "POST", "--data-binary", "@" + bad.string(), url("/api/rpc")});
    EXPECT_EQ(refused.status, 500);
    EXPECT_EQ(refused.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(refused.json()["error"],
              "Request body didn't contain valid UTF-8: invalid utf-8 sequence of 1 bytes from "
              "index 7");

    const std::filesystem::path exact = host_.folder / "exact.bin";
    // Spaces are valid UTF-8 but no JSON document. A body of exactly the limit is thus read whole
    // and refused by the envelope with status 200, while one byte more is refused with 413 before
    // anyone looks at the content. The file keeps bodies of this size off the command line.
    test::write_test_file(exact, std::string(kMaxRequestBodyBytes, ' '));
    // The empty Expect header stops curl from first asking for "100 Continue" as it does for large
    // bodies. An interim reply would put a second head in front of the real one, and route_curl
    // would take that first head for the answer.
    const RouteReply read_whole = route_curl(
        {"-X", "POST", "-H", "Expect:", "--data-binary", "@" + exact.string(), url("/api/rpc")});
    EXPECT_EQ(read_whole.status, 200);
    EXPECT_EQ(read_whole.json()["error"]["code"], "BAD_REQUEST");

    const std::filesystem::path over = host_.folder / "over.bin";
    test::write_test_file(over, std::string(kMaxRequestBodyBytes + 1, ' '));
    const RouteReply too_large = route_curl(
        {"-X", "POST", "-H", "Expect:", "--data-binary", "@" + over.string(), url("/api/rpc")});
    EXPECT_EQ(too_large.status, 413);
    EXPECT_EQ(too_large.body, "Failed to buffer the request body: length limit exceeded");
}

TEST_F(LoopbackApiTest, ABodyThatCannotBeReadIsTheFrameworksRefusalAsJson) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
    // The first chunk is well formed: size 5, then "hello". The next size line reads "zz", which
    // is no hexadecimal number, so the failure comes while the body is being read, after the
    // request head was already accepted.
    const std::string received = raw_exchange(
        port_, "POST /api/rpc HTTP/1.1\r\n" + host +
                   "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nzz\r\nworld\r\n0\r\n\r\n");
    ASSERT_TRUE(received.starts_with("HTTP/1.1 500 ")) << received;
    const std::size_t head_end = received.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos);
    EXPECT_NE(received.substr(0, head_end).find("application/json; charset=utf-8"),
              std::string::npos)
        << received;
    const Json body = Json::parse(received.substr(head_end + 4), nullptr, false);
    ASSERT_TRUE(body.is_object()) << received;
    EXPECT_TRUE(body["error"].get<std::string>().starts_with("Failed to buffer the request body: "))
        << body.dump();
    // A connection that broke in the middle of a body must not take the server with it, so a new
    // one is used for a normal call.
    EXPECT_EQ(rpc(R"({"id":"after","method":"host.ping","params":null})").json()["ok"], true);
}

TEST_F(LoopbackApiTest, AnAbsoluteFormTargetIsRefusedWhateverItsHost) {
    const std::string ping = R"({"id":"p","method":"host.ping","params":null})";
    for (const std::string& target :
         {std::string("http://evil.example/api/rpc"), url("/api/rpc")}) {
        // --request-target replaces what curl writes in the request line, while the connection
        // still goes to this server. The second target names the server's own address and is
        // refused just the same, so the form of the target decides and not its host.
        const RouteReply http1 = rpc(ping, {"--request-target", target});
        EXPECT_EQ(http1.status, 400) << target << "\n" << http1.body;
        EXPECT_EQ(http1.body, "");
    }
    // Over HTTP/2 curl sends the target as :path under the "http" scheme, which nghttp2 itself
    // refuses (the stream is reset); the server's own check covers every other scheme.
    const RouteReply http2 =
        rpc(ping, {"--http2-prior-knowledge", "--request-target", "http://evil.example/api/rpc"});
    EXPECT_NE(http2.status, 200) << http2.status_line;
    EXPECT_EQ(http2.body.find("\"ok\""), std::string::npos) << http2.body;
    EXPECT_EQ(rpc(ping).json()["ok"], true);
}

TEST_F(LoopbackApiTest, RpcRefusesADeeplyNestedBodyAndKeepsAnswering) {
    // 70,000 nested arrays in the id before the method: the reader refuses the level past its
    // bound, the reply is the envelope's BAD_REQUEST, and the server answers the next ping.
    constexpr std::size_t kDepth = 70'000;
    // The brackets alone make 140,000 bytes, more than the 128 KiB Linux allows for one argument
    // with ordinary 4 KiB pages, so the body travels through a file.
    const std::string body = R"({"id":)" + std::string(kDepth, '[') + std::string(kDepth, ']') +
                             R"(,"method":"host.ping"})";
    const std::filesystem::path deep = host_.folder / "deep.json";
    test::write_test_file(deep, body);
    const RouteReply refused = route_curl(
        {"-X", "POST", "-H", "Expect:", "--data-binary", "@" + deep.string(), url("/api/rpc")});
    ASSERT_EQ(refused.exit_code, 0);
    EXPECT_EQ(refused.status, 200);
    const Json envelope = refused.json();
    EXPECT_EQ(envelope["ok"], false);
    EXPECT_EQ(envelope["id"], "");
    EXPECT_EQ(envelope["error"]["code"], "BAD_REQUEST");
    // The body starts with six characters, {"id":, so find gives 6 and the n-th bracket stands at
    // column 6 + n, counted from 1. The object itself is level 1, which makes the 128th bracket
    // level 129, the first one past the bound: column 6 + 128 = 134.
    EXPECT_EQ(envelope["error"]["message"],
              "arrays and objects nested deeper than 128 levels at line 1, column " +
                  std::to_string(body.find('[') + kJsonMaxDepth));

    const RouteReply ping = rpc(R"({"id":"after","method":"host.ping"})");
    EXPECT_EQ(ping.status, 200);
    EXPECT_EQ(ping.json()["id"], "after");
    EXPECT_EQ(ping.json()["ok"], true);
}

TEST_F(LoopbackApiTest, Http2PriorKnowledgeRoundTrip) {
    // Prior knowledge makes curl speak HTTP/2 from the first byte, without TLS and without an
    // upgrade from HTTP/1.1. The status line check matters here, because the reply's content alone
    // would look the same over either protocol.
    const RouteReply reply =
        rpc(R"({"id":"h2","method":"host.ping","params":null})", {"--http2-prior-knowledge"});
    ASSERT_EQ(reply.exit_code, 0);
    EXPECT_TRUE(reply.status_line.starts_with("HTTP/2 200")) << reply.status_line;
    EXPECT_EQ(reply.json()["id"], "h2");
    EXPECT_EQ(reply.json()["ok"], true);
}

TEST_F(LoopbackApiTest, EventStreamSendsConnectedThenTheEventsOfAnRpcCall) {
    // -N turns off curl's output buffering, so each frame reaches the pipe when it arrives.
    // Reading the connected frame before the RPC call also fixes the order: the stream is
    // subscribed by then, and the call's event cannot be sent before anyone listens.
    CurlProcess stream({"-N", url("/api/events")});
    EXPECT_EQ(stream.read_line(), "event: connected\n");
    EXPECT_EQ(stream.read_line(), "\n");

    const Json added =
        rpc(R"({"id":"a","method":"clip.items.addText","params":{"text":"hello stream"}})").json();
    ASSERT_EQ(added["ok"], true) << added.dump();

    // The call's events are on the stream without any periodic tick running.
    std::optional<std::string> line;
    Json event;
    // Empty lines and keep-alive frames may come before the event and are skipped; any other line
    // is reported. If curl ends first, line is empty after the loop and the assertion below stops
    // the test before the value is used.
    while ((line = stream.read_line())) {
        if (line->starts_with("data: ")) {
            event = Json::parse(line->substr(6), nullptr, false);
            break;
        }
        EXPECT_TRUE(*line == "\n" || *line == "event: ping\n") << *line;
    }
    ASSERT_TRUE(line.has_value());
    // The closing brace in front of the line feed and the empty line after it show that the whole
    // JSON text came as one data line and that its frame was ended, which is when an event-stream
    // reader delivers it.
    EXPECT_TRUE(line->ends_with("}\n"));
    EXPECT_EQ(stream.read_line(), "\n");
    ASSERT_TRUE(event.is_object()) << *line;
    EXPECT_EQ(event.begin().key(), "type");
    EXPECT_EQ(event["type"], "event");
    EXPECT_EQ(event["eventName"], "clipChanged");
}

TEST_F(LoopbackApiTest, EventStreamCarriesSseHeaders) {
    CurlProcess stream({"-N", "-i", url("/api/events")});
    std::vector<std::string> head;
    std::optional<std::string> line;
    // The head ends at a line of "\r\n" alone. The stream's own frames end their lines with a bare
    // line feed, so an empty line of a frame cannot be taken for the end of the head.
    while ((line = stream.read_line()) && *line != "\r\n") {
        head.push_back(*line);
    }
    ASSERT_FALSE(head.empty());
    EXPECT_TRUE(head.front().starts_with("HTTP/1.1 200")) << head.front();
    bool event_stream = false;
    bool no_cache = false;
    for (const std::string& h : head) {
        // Header names are compared in two spellings, since HTTP/1.1 names may be written either
        // way. The |= keeps a match found on an earlier line.
        event_stream |= h == "Content-Type: text/event-stream; charset=utf-8\r\n" ||
                        h == "content-type: text/event-stream; charset=utf-8\r\n";
        no_cache |= h == "Cache-Control: no-cache\r\n" || h == "cache-control: no-cache\r\n";
    }
    EXPECT_TRUE(event_stream);
    EXPECT_TRUE(no_cache);
    EXPECT_EQ(stream.read_line(), "event: connected\n");

    // HEAD answers the stream's headers and ends at once instead of streaming.
    const RouteReply head_only = route_curl({"-I", url("/api/events")});
    EXPECT_EQ(head_only.exit_code, 0);
    EXPECT_EQ(head_only.status, 200);
    EXPECT_EQ(head_only.header("Content-Type"), "text/event-stream; charset=utf-8");
    EXPECT_EQ(head_only.body, "");
}

TEST_F(LoopbackApiTest, HealthSnapshotHasTheNormalAndTheBusyForm) {
    // The run-as-administrator members copy the host state's setting.
    host_.core.state->lock()->global_config.app.run_as_administrator = true;
    const RouteReply normal = route_curl({url("/api/health")});
    ASSERT_EQ(normal.status, 200);
    const Json snapshot = normal.json();
    EXPECT_EQ(
        keys_of(snapshot),
        (std::vector<std::string>{"ok", "service", "apiPort", "ts", "backend", "windowRuntimeReady",
                                  "clipboardWebViewReady", "panelWebViewReady", "processElevated",
                                  "runAsAdministrator", "runAsAdministratorEffective",
                                  "coldStartElevationSuppressed", "isDebugConfiguration"}));
    EXPECT_EQ(snapshot["ok"], true);
    EXPECT_EQ(snapshot["service"], "galvorine-stowlark-native");
    EXPECT_EQ(snapshot["apiPort"], port_);
    EXPECT_EQ(snapshot["backend"], "native");
    EXPECT_TRUE(snapshot["ts"].get<std::string>().ends_with("+00:00")) << snapshot["ts"];
    EXPECT_EQ(snapshot["runAsAdministrator"], true);
    EXPECT_EQ(snapshot["runAsAdministratorEffective"], true);
    EXPECT_EQ(snapshot["windowRuntimeReady"], false);
    EXPECT_EQ(snapshot["coldStartElevationSuppressed"], false);
    EXPECT_EQ(snapshot["isDebugConfiguration"], false);

    {
        // Holding the state's lock across the request makes the route meet a host that is busy. It
        // has to answer at once with the shorter form, without the members that need the state.
        // Should it wait for the lock instead, curl would run into its time limit, since `held` is
        // released at the end of this block.
        auto held = host_.core.state->lock();
        const Json busy = route_curl({url("/api/health")}).json();
        // The dumped text is compared so that exactly the JSON value false passes and not a null
        // or a missing member.
        EXPECT_EQ(dump_json_compact(busy["ok"]), "false");
        EXPECT_EQ(keys_of(busy),
                  (std::vector<std::string>{"ok", "service", "apiPort", "ts", "backend",
                                            "stateBusy", "windowRuntimeReady",
                                            "clipboardWebViewReady", "panelWebViewReady"}));
        EXPECT_EQ(busy["stateBusy"], true);
        EXPECT_EQ(busy["windowRuntimeReady"], false);
    }

    const RouteReply head = route_curl({"-I", url("/api/health")});
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
}

TEST_F(LoopbackApiTest, PreflightGrantsOnlyTheAllowedOrigins) {
    const std::string own_origin = "http://127.0.0.1:" + std::to_string(port_);
    // The path has no route, so the 204 shows that a preflight is answered by the origin rules
    // before any route is looked up.
    const RouteReply allowed =
        route_curl({"-X", "OPTIONS", "-H", "Origin: " + own_origin, url("/does/not/exist")});
    EXPECT_EQ(allowed.status, 204);
    EXPECT_EQ(allowed.body, "");
    EXPECT_EQ(allowed.header("Access-Control-Allow-Origin"), own_origin);
    EXPECT_EQ(allowed.header("Access-Control-Allow-Methods"), "GET, POST, DELETE, HEAD, OPTIONS");

    // A preflight from another origin is refused like the request it announces.
    const RouteReply foreign =
        route_curl({"-X", "OPTIONS", "-H", "Origin: http://example.com", url("/api/rpc")});
    EXPECT_EQ(foreign.status, 403);
    EXPECT_FALSE(has_cors_header(foreign));

    // The other spelling of the own origin, localhost with the server's port, is allowed as well.
    // The headers have to be on the 404 too: without them a browser would hide the error reply
    // from the page that asked.
    const RouteReply error_reply = route_curl(
        {"-H", "Origin: http://localhost:" + std::to_string(port_), url("/api/clip/unknown")});
    EXPECT_EQ(error_reply.status, 404);
    EXPECT_TRUE(has_cors_header(error_reply));
}

TEST(PeekRpcRequestHead, FindsTopLevelIdAndMethodOnly) {
    struct Case {
        std::string body;
        std::string id;
        std::string method;
    };
    // The two request forms are an object with id and method and an array whose first two items
    // are those. Names inside params do not count, a value that is not a string reads as empty,
    // and a text that breaks off still gives what came before the break: {"id":"cut","method":
    // yields "cut" and no method. The peek has to work on such bodies because it labels replies,
    // like the busy one, for calls that are not processed.
    const std::vector<Case> cases = {
        {R"({"id":"7","method":"host.ping","params":{}})", "7", "host.ping"},
        {R"({"params":{"id":"x","method":"inner"},"method":"m","id":"i"})", "i", "m"},
        {R"({"id":1,"method":"m"})", "", "m"},
        {R"(["a","clip.items.search",{}])", "a", "clip.items.search"},
        {R"([{"id":"x"},"m",null])", "", "m"},
        {R"(["a",{"method":"x"},null])", "a", ""},
        {R"({"id":"cut","method":)", "cut", ""},
        {"", "", ""},
        {"null", "", ""},
        {R"("text")", "", ""},
        // Nothing past the reader's depth bound is looked at, not even a method after it.
        {R"({"id":"d","x":)" + std::string(200, '[') + std::string(200, ']') + R"(,"method":"m"})",
         "d", ""},
    };
    for (const Case& c : cases) {
        const RpcRequestHead head = peek_rpc_request_head(c.body);
        EXPECT_EQ(head.id, c.id) << c.body;
        EXPECT_EQ(head.method, c.method) << c.body;
    }
}

TEST(ReadOnlyRpcMethods, AreTableMethodsThatChangeNothing) {
    std::size_t read_only = 0;
    for (const HostMethod& method : host_methods()) {
        // The count runs over the method table and not over the read-only names. A read-only name
        // that is misspelt or no longer in the table matches nothing here, so the sum falls below
        // 16 and the mistake shows.
        read_only += is_read_only_rpc_method(method.name) ? 1 : 0;
    }
    EXPECT_EQ(read_only, 16u) << "every read-only name is a method of the table";
    for (const std::string_view method :
         {"clip.items.addText", "clip.items.clear.all", "clip.items.delete", "clip.items.patch",
          "clip.config.update", "settings.form.update", "clip.processFilterPresets.save",
          "clip.webSession.create", "clip.items.distinct", "no.such.method", ""}) {
        EXPECT_FALSE(is_read_only_rpc_method(method)) << method;
    }
}

// Pairing calls stuck on a device that never answers are refused BUSY only among themselves
// once their own small limit is full: every other method keeps its place.
TEST_F(LoopbackApiTest, HungPairingCallsNeverMakeOtherMethodsBusy) {
    asio::io_context io;
    // Connections to it complete, but nothing ever accepts or answers them.
    tcp::acceptor silent(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    {
        // Registers the device as already discovered, with the silent socket as its address. The
        // pairing call finds it by its id, connects and then waits for an answer that does not
        // come, which keeps its place taken for the whole test.
        LanDiscoveredPeer peer;
        peer.device_id = "hung";
        peer.alias = "Hung";
        peer.base_url = "https://127.0.0.1:" + std::to_string(silent.local_endpoint().port());
        peer.certificate_fingerprint = std::string(64, 'a');
        host_.core.services->lan->state->lock()->peers.insert_or_assign("hung", std::move(peer));
    }
    const std::string body =
        R"({"id":"p","method":"lan.peer.pair","params":{"deviceId":"hung","pairingCode":"123456"}})";
    const std::string request =
        "POST /api/rpc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body;
    constexpr std::size_t kCalls = 70;
    // Each call sits behind its own unique_ptr, so the socket and the reply buffer keep their
    // addresses while the pending read refers to them, even when the vector grows. The calls are
    // declared after io and are therefore destroyed before it.
    struct Call {
        explicit Call(asio::io_context& io) : socket(io) {}
        tcp::socket socket;
        std::array<char, 512> reply{};
    };
    std::vector<std::unique_ptr<Call>> calls;
    std::size_t answered_busy = 0;
    std::size_t answered_otherwise = 0;
    for (std::size_t i = 0; i < kCalls; ++i) {
        auto call = std::make_unique<Call>(io);
        call->socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port_));
        asio::write(call->socket, asio::buffer(request));
        Call& held = *call;
        call->socket.async_read_some(
            asio::buffer(held.reply), [&](const boost::system::error_code& error, std::size_t n) {
                // A read that failed counts as an empty head and so ends up in answered_otherwise.
                // A connection the server simply closed is thus not mistaken for a busy reply.
                const std::string_view head(held.reply.data(), error ? 0 : n);
                if (head.starts_with("HTTP/1.1 503") &&
                    head.find("BUSY") != std::string_view::npos) {
                    ++answered_busy;
                } else {
                    ++answered_otherwise;
                }
            });
        calls.push_back(std::move(call));
    }
    // The calls past the peer limit are answered at once; the others wait on the silent device.
    const std::size_t refused = kCalls - kMaxPendingPeerWorks;
    // Runs one handler at a time until the expected number of answers is in. run_one_for returns 0
    // when nothing completes within 60 seconds, which ends the loop, and the counts below then
    // report what is missing.
    while (answered_busy + answered_otherwise < refused && io.run_one_for(60s) > 0) {
    }
    EXPECT_EQ(answered_busy, refused);
    EXPECT_EQ(answered_otherwise, 0u);

    // Sent while the pairing calls still hold their places. Listing the peers belongs to the LAN
    // methods too, yet it does not count against the limit for calls that wait on a device.
    const RouteReply ping = rpc(R"({"id":"r","method":"host.ping","params":null})");
    EXPECT_EQ(ping.status, 200);
    EXPECT_EQ(ping.json()["ok"], true);
    const RouteReply status = rpc(R"({"id":"s","method":"lan.peers.list","params":null})");
    EXPECT_EQ(status.status, 200);
}

TEST(RpcBusyReply, IsTheEnvelopesErrorFormWith503) {
    // The id is repeated in the reply although the call was not carried out, so a client that has
    // several calls under way can tell which of them to send again.
    const HttpResponse reply = rpc_busy_reply("q1");
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body,
              R"({"id":"q1","ok":false,"error":{"code":"BUSY","message":"The host is busy; )"
              R"(try again later."}})");
}

TEST_F(LoopbackApiTest, UnknownPathsAndMethodsAnswerNotFound) {
    // A known path with a method it does not take is treated like an unknown path: 404 with the
    // common JSON text, not 405.
    const RouteReply put = route_curl({"-X", "PUT", url("/api/rpc")});
    EXPECT_EQ(put.status, 404);
    EXPECT_EQ(put.body, R"({"error":"Not found"})");
    EXPECT_EQ(put.header("Content-Type"), "application/json; charset=utf-8");

    // Under /api/menu, in any letter case, an unmatched request gets a 404 without body and
    // Content-Type. Everywhere else the answer is the JSON text checked further down, so the body
    // tells which part of the router refused.
    for (const std::string path : {"/api/menu/sessions", "/API/MENU/x"}) {
        const RouteReply menu = route_curl({url(path)});
        EXPECT_EQ(menu.status, 404) << path;
        EXPECT_EQ(menu.body, "") << path;
        EXPECT_FALSE(menu.header("Content-Type")) << path;
    }
    // Routes of other areas are not served by this build.
    for (const std::string path : {"/api/rpc/", "/api/clip/pin-overlay", "/"}) {
        const RouteReply other = route_curl({url(path)});
        EXPECT_EQ(other.status, 404) << path;
        EXPECT_EQ(other.body, R"({"error":"Not found"})") << path;
    }
    EXPECT_EQ(route_curl({"-X", "POST", url("/api/events")}).status, 404);
}

TEST_F(LoopbackApiTest, CollectDraftRoutesMapTheOutcomesToTheirStatuses) {
    FavorRecord folder;
    folder.id = "folder";
    folder.is_folder = true;
    folder.kind = ClipKind::FavoriteClipItem;
    ASSERT_TRUE(insert_favor_item_row(*host_.core.store->lock(), folder, -1).has_value());
    FavorRecord item;
    item.id = "drafted";
    item.name = "drafted";
    item.body_text = "text";
    const std::string draft = create_collect_draft(favorites_context(host_.core), item);
    const std::string route = "/api/clip/collect/drafts/";

    const RouteReply never = route_curl({url(route + "never")});
    EXPECT_EQ(never.status, 404);
    EXPECT_EQ(never.body, "");
    // Deleting is idempotent: an unknown draft gives 204 just like an existing one, and the last
    // request of this test repeats that for a draft already used up.
    EXPECT_EQ(route_curl({"-X", "DELETE", url(route + "never")}).status, 204);

    const RouteReply read = route_curl({url(route + draft)});
    ASSERT_EQ(read.status, 200) << read.body;
    const Json body = Json::parse(read.body);
    EXPECT_EQ(body["detail"]["id"], "drafted");
    EXPECT_EQ(body["folderChoices"].size(), 1U);

    // Takes the draft's id apart from the body, because the two can name different drafts and the
    // path is meant to win.
    const auto commit = [&](const std::string& id, const std::string& data) {
        return route_curl({"-X", "POST", "-H", "Content-Type: application/json", "--data-binary",
                           data, url(route + id + "/commit")});
    };
    // The folder is checked before the draft, so a draft that does not exist refuses it too.
    for (const std::string data : {"", "[1]", R"({"parentId":" "})"}) {
        const RouteReply refused = commit("never", data);
        EXPECT_EQ(refused.status, 400) << data;
        EXPECT_EQ(refused.body, R"({"error":"parentId is required."})") << data;
    }
    // With a folder that passes the check, the missing draft comes to light and the status changes
    // from 400 to 404.
    EXPECT_EQ(commit("never", R"({"parentId":"folder"})").status, 404);
    const RouteReply unreadable = commit(draft, "{");
    EXPECT_EQ(unreadable.status, 500);
    EXPECT_NE(unreadable.body.find("\"error\""), std::string::npos) << unreadable.body;
    // Neither this refusal nor the unreadable body before it uses the draft up: the successful
    // commit below sends the same id again. The draft goes with the commit that stored it.
    const RouteReply not_a_folder = commit(draft, R"({"parentId":"nowhere"})");
    EXPECT_EQ(not_a_folder.status, 400);
    EXPECT_EQ(not_a_folder.body, R"({"error":"Invalid parent folder."})");

    // The path's draft wins over one named in the body; the draft goes with the commit.
    const RouteReply stored =
        commit(draft, R"({"draftId":"other","parentId":"folder","title":"kept"})");
    EXPECT_EQ(stored.status, 204);
    EXPECT_EQ(stored.body, "");
    auto saved = select_favor_item_by_id(*host_.core.store->lock(), "drafted");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->parent_id, "folder");
    EXPECT_EQ(saved->name, "kept");
    EXPECT_EQ(route_curl({url(route + draft)}).status, 404);
    EXPECT_EQ(route_curl({"-X", "DELETE", url(route + draft)}).status, 204);
}

// A PNG signature and a header that declares 2^31-1 pixels each way, cut off after the header:
// served as it is, never decoded.
std::string hostile_png() {
    // The length is given explicitly because the text contains zero bytes; as a plain C string it
    // would end at the first of them. The 26 bytes are also the Content-Length the HEAD test
    // expects for this clip.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\x7f\xff\xff\xff\x7f\xff\xff\xff\x08\x06",
                      26);
    return bytes;
}

// Image clips and favorites whose files lie in the data root's image folder, and items that
// must not give a file: a text clip naming an image, an image clip naming a file outside.
class ImageRoutesTest : public LoopbackApiTest {
protected:
    // The base SetUp runs first because the rows and files can be added to a running server: the
    // routes look them up for each request.
    void SetUp() override {
        LoopbackApiTest::SetUp();
        const std::filesystem::path images = host_.core.layout->images;
        std::filesystem::create_directories(images / "Temp");
        add_clip("png", ClipKind::ImageClipItem, images / "a.png", hostile_png());
        add_clip("jpeg", ClipKind::ImageClipItem, images / "Temp" / "b.JPEG", "jpeg bytes");
        add_clip("webp", ClipKind::ImageClipItem, images / "c.webp", "webp bytes");
        add_clip("tiff", ClipKind::ImageClipItem, images / "d.tiff", "tiff bytes");
        // This text clip points at a.png, which the first entry has already written. Its 404 must
        // therefore come from the kind of the item and cannot come from a missing file.
        add_clip("text", ClipKind::TextClipItem, images / "a.png", std::nullopt);
        add_clip("outside", ClipKind::ImageClipItem, host_.folder / "secret.png", "secret");
        add_clip("dotted", ClipKind::ImageClipItem, images / ".." / ".." / "secret.png",
                 std::nullopt);
        add_clip("missing", ClipKind::ImageClipItem, images / "gone.png", std::nullopt);

        FavorRecord favorite;
        favorite.id = "fav";
        favorite.name = "a favorite picture";
        favorite.kind = ClipKind::ImageClipItem;
        favorite.create_time = Instant{1714550950, 0};
        favorite.update_time = favorite.create_time;
        favorite.image_path = (images / "f.gif").string();
        test::write_test_file(images / "f.gif", "GIF89a bytes");
        auto inserted = insert_favor_item_row(*host_.store->lock(), favorite, -1);
        ASSERT_TRUE(inserted.has_value()) << display_core_error(inserted.error());
    }

    // Stores the row in any case, but writes the file only when bytes are given. A row without
    // bytes stands for a picture that is gone or for a path whose file another entry has made.
    void add_clip(const std::string& id, ClipKind kind, const std::filesystem::path& file,
                  std::optional<std::string> bytes) {
        ClipRecord record = test::test_clip(id, kind);
        record.image_path = file.string();
        host_.insert(record);
        if (bytes) {
            test::write_test_file(file, *bytes);
        }
    }

    RouteReply get(std::string_view path, std::vector<std::string> extra = {}) {
        extra.insert(extra.begin(), "--path-as-is");  // dot segments reach the server as sent
        extra.push_back(url(path));
        return route_curl(std::move(extra));
    }
};

TEST_F(ImageRoutesTest, ServeTheItemsOwnFileWithTheTypeOfItsExtension) {
    struct Case {
        std::string path;
        std::string content_type;
        std::string body;
    };
    // The type follows the extension without regard to case, so b.JPEG is image/jpeg. An extension
    // without an entry, here .tiff, is still served, as application/octet-stream. The bytes are no
    // real pictures, which shows that the content is not looked at.
    const std::vector<Case> cases = {
        {"/api/clip/items/png/image", "image/png", hostile_png()},
        {"/api/clip/items/jpeg/image", "image/jpeg", "jpeg bytes"},
        {"/api/clip/items/webp/image", "image/webp", "webp bytes"},
        {"/api/clip/items/tiff/image", "application/octet-stream", "tiff bytes"},
        {"/api/clip/favorites/fav/image", "image/gif", "GIF89a bytes"},
    };
    for (const Case& c : cases) {
        const RouteReply reply = get(c.path);
        ASSERT_EQ(reply.exit_code, 0) << c.path;
        EXPECT_EQ(reply.status, 200) << c.path;
        EXPECT_EQ(reply.header("Content-Type"), c.content_type) << c.path;
        EXPECT_EQ(reply.header("Content-Length"), std::to_string(c.body.size())) << c.path;
        EXPECT_EQ(reply.body, c.body) << c.path;
        // Replies of these routes carry neither validators nor a cache rule, and the missing
        // Accept-Ranges tells clients not to ask for parts; the ranged routes further down differ
        // in that.
        for (const char* absent : {"Accept-Ranges", "ETag", "Last-Modified", "Cache-Control"}) {
            EXPECT_FALSE(reply.header(absent)) << c.path << " " << absent;
        }
    }
}

TEST_F(ImageRoutesTest, HeadAnswersTheHeadersAndLengthWithoutTheBody) {
    for (const bool http2 : {false, true}) {
        std::vector<std::string> args = {"-I"};
        if (http2) {
            args.push_back("--http2-prior-knowledge");
        }
        for (const std::string path :
             {"/api/clip/items/png/image", "/api/clip/favorites/fav/image"}) {
            const RouteReply head = get(path, args);
            ASSERT_EQ(head.exit_code, 0) << path << " http2=" << http2;
            EXPECT_EQ(head.status, 200) << path;
            // The length has to be that of the body a GET would send: 26 bytes for the cut-off PNG
            // and 12 for "GIF89a bytes".
            const std::string expected_length =
                path.find("favorites") == std::string::npos ? "26" : "12";
            EXPECT_EQ(head.header("Content-Length"), expected_length) << path << " http2=" << http2;
            EXPECT_TRUE(head.header("Content-Type")) << path;
            EXPECT_EQ(head.body, "") << path;
        }
        const RouteReply missing = get("/api/clip/items/nobody/image", args);
        EXPECT_EQ(missing.status, 404);
        EXPECT_EQ(missing.header("Content-Length"), "0");
    }
}

TEST_F(ImageRoutesTest, EverythingButAnItemsOwnImageIs404WithAnEmptyBody) {
    const std::vector<std::string> paths = {
        "/api/clip/items/nobody/image",
        "/api/clip/items/text/image",     // not an image item, although its file exists
        "/api/clip/items/outside/image",  // an existing file outside the image folders
        "/api/clip/items/dotted/image",   // a stored path that climbs out of them
        "/api/clip/items/missing/image",  // the file is gone
        "/api/clip/items/fav/image",      // a favorite's id on the history route
        "/api/clip/favorites/png/image",  // and the other way round
        // Ids that look like paths only name records; none exists.
        "/api/clip/items/..%2F..%2Fsecret.png/image",
        "/api/clip/items/%2e%2e/image",
        "/api/clip/items/../image",
        "/api/clip/items/%2Fetc%2Fpasswd/image",
        "/api/clip/favorites/%2e%2e%2f%2e%2e%2fsecret.png/image",
    };
    for (const std::string& path : paths) {
        const RouteReply reply = get(path);
        ASSERT_EQ(reply.exit_code, 0) << path;
        EXPECT_EQ(reply.status, 404) << path;
        // Its size, not the bytes: a picture served whole would fill the log.
        EXPECT_EQ(reply.body.size(), 0u) << path;
        EXPECT_FALSE(reply.header("Content-Type")) << path;
    }
    // Paths with more segments, or a climb spelled out with slashes, match no route at all.
    for (const std::string path : {"/api/clip/items/../../secret.png/image",
                                   "/api/clip/items/png/image/", "/api/clip/items//image"}) {
        const RouteReply reply = get(path);
        EXPECT_EQ(reply.status, 404) << path;
        // The JSON body comes from the router, for paths that match no route. The empty 404 of the
        // list above comes from the image route, which was reached and found nothing to give. A
        // wrong body here would mean that such a path got as far as the route.
        EXPECT_EQ(reply.body, R"({"error":"Not found"})") << path;
    }
    // Other methods are not taken.
    const RouteReply post = get("/api/clip/items/png/image", {"-X", "POST"});
    EXPECT_EQ(post.status, 404);
    EXPECT_EQ(post.body, R"({"error":"Not found"})");
}

TEST_F(ImageRoutesTest, AnIdThatIsNotUtf8IsTheFrameworksRefusal) {
    // %FF%FE decodes to two bytes that cannot occur in UTF-8, so the id is refused before any
    // record is looked up, with a text that names the path parameter.
    const RouteReply reply = get("/api/clip/items/%FF%FE/image");
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(reply.json()["error"], "Invalid URL: Invalid UTF-8 in `id`");
}

TEST(ImageReply, HeadKeepsTheLengthAndDropsTheBody) {
    const HttpResponse get = build_image_reply("GET", "image/png", "12345");
    EXPECT_EQ(get.status, 200);
    // For GET the builder leaves Content-Length out, as it follows from the body when the reply is
    // sent. For HEAD the body is dropped, so the length has to be written down from the original
    // bytes or it would be sent as 0.
    EXPECT_EQ(get.headers, (std::vector<HttpHeader>{{"Content-Type", "image/png"}}));
    EXPECT_EQ(get.body, "12345");

    const HttpResponse head = build_image_reply("HEAD", "image/webp", "12345");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers,
              (std::vector<HttpHeader>{{"Content-Type", "image/webp"}, {"Content-Length", "5"}}));
    EXPECT_EQ(head.body, "");
}

// The ranged reply over a body of 100 bytes (each byte its own index), for the Range values a
// client may send: the first range of a "bytes=" value, cut to the body, or 416.
TEST(RangedImageReply, ServesTheFirstRangeOrRefusesIt) {
    std::string body(100, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        // Every byte differs from the other 99, so a slice that is off by one position cannot
        // compare equal to the expected one.
        body[i] = static_cast<char>(i);
    }
    struct Case {
        std::optional<std::string> range;
        int status;
        std::size_t start = 0;  // 206 only: the slice served
        std::size_t end = 0;
    };
    // The body is 100 bytes, so offsets run from 0 to 99. "bytes=-10" means the last ten: 100 - 10
    // = 90, served as 90-99; a suffix of 500 is cut to the whole body. An end past the body is cut
    // to 99, but a start of 100 cannot be met. 18446744073709551615 is the largest 64-bit value
    // and is cut too, while one more no longer reads as a number and gives 416. Another unit, or a
    // value that is no "bytes=" text, is ignored and gives 200.
    const Case cases[] = {
        {std::nullopt, 200},
        {"bytes=0-", 206, 0, 99},
        {"bytes=-500", 206, 0, 99},
        {"bytes=-10", 206, 90, 99},
        {"bytes=10-1000", 206, 10, 99},
        {"bytes=99-99", 206, 99, 99},
        {"bytes=0-18446744073709551615", 206, 0, 99},
        {" bytes=0-9 , 20-29 ", 206, 0, 9},
        {"bytes=\t20-29", 206, 20, 29},
        {"bytes=5", 206, 5, 99},
        {"bytes=+5-+9", 206, 5, 9},
        {"bytes=100-", 416},
        {"bytes=-0", 416},
        {"bytes=-", 416},
        {"bytes=5-3", 416},
        {"bytes=abc", 416},
        {"bytes=", 416},
        {"bytes=,0-1", 416},
        {"bytes=0 -9", 416},
        {"bytes=0- 9", 416},
        {"bytes=++5-", 416},
        {"bytes=-+", 416},
        {"bytes=5-10-20", 416},
        {"bytes=18446744073709551616-", 416},
        {"bytes=0-18446744073709551616", 416},
        {"Bytes=0-9", 200},
        {"items=0-9", 200},
        {"bytes 0-9", 200},
        {"bytes=0-9\x80", 200},  // not header text: as if there were no Range
    };
    for (const Case& c : cases) {
        const std::string what = c.range.value_or("(none)");
        const std::optional<std::string_view> range =
            c.range ? std::optional<std::string_view>(*c.range) : std::nullopt;
        const HttpResponse reply = build_ranged_image_reply("GET", "image/png", body, range);
        ASSERT_EQ(reply.status, c.status) << what;
        if (c.status == 200) {
            EXPECT_EQ(reply.headers, (std::vector<HttpHeader>{{"Content-Type", "image/png"},
                                                              {"Accept-Ranges", "bytes"},
                                                              {"Content-Length", "100"}}))
                << what;
            // Compared inside EXPECT_TRUE so that a mismatch does not print a hundred raw bytes
            // into the log.
            EXPECT_TRUE(reply.body == body) << what;
        } else if (c.status == 206) {
            // Both ends of a range are inclusive. For 90 to 99 the header reads "bytes 90-99/100"
            // and the length is 99 - 90 + 1 = 10.
            const std::string content_range =
                "bytes " + std::to_string(c.start) + "-" + std::to_string(c.end) + "/100";
            const std::size_t length = c.end - c.start + 1;
            EXPECT_EQ(reply.headers,
                      (std::vector<HttpHeader>{{"Content-Type", "image/png"},
                                               {"Accept-Ranges", "bytes"},
                                               {"Content-Range", content_range},
                                               {"Content-Length", std::to_string(length)}}))
                << what;
            EXPECT_TRUE(reply.body == body.substr(c.start, length)) << what;
        } else {
            EXPECT_EQ(reply.headers, (std::vector<HttpHeader>{{"Accept-Ranges", "bytes"},
                                                              {"Content-Range", "bytes */100"}}))
                << what;
            EXPECT_EQ(reply.body, "") << what;
        }
    }
}

TEST(RangedImageReply, HeadKeepsStatusAndHeadersWithoutTheBody) {
    const std::string body(100, 'x');
    // HEAD goes through the same choice of range as GET, and its Content-Length is that of the
    // slice, 10 here, not that of the file.
    const HttpResponse ranged = build_ranged_image_reply("HEAD", "image/gif", body, "bytes=0-9");
    EXPECT_EQ(ranged.status, 206);
    EXPECT_EQ(find_header(ranged.headers, "Content-Length"), "10");
    EXPECT_EQ(find_header(ranged.headers, "Content-Range"), "bytes 0-9/100");
    EXPECT_EQ(ranged.body, "");

    const HttpResponse whole = build_ranged_image_reply("HEAD", "image/gif", body, std::nullopt);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(find_header(whole.headers, "Content-Length"), "100");
    EXPECT_EQ(whole.body, "");

    const HttpResponse refused = build_ranged_image_reply("HEAD", "image/gif", body, "bytes=200-");
    EXPECT_EQ(refused.status, 416);
    EXPECT_EQ(refused.body, "");
}

TEST(RangedImageReply, NoRangeOfAnEmptyBodyCanBeSatisfied) {
    for (const char* range : {"bytes=0-", "bytes=-5", "bytes=0-0"}) {
        const HttpResponse reply = build_ranged_image_reply("GET", "image/png", "", range);
        EXPECT_EQ(reply.status, 416) << range;
        EXPECT_EQ(find_header(reply.headers, "Content-Range"), "bytes */0") << range;
    }
}

// The local-image route over the wire: files anywhere on this machine, named by the required
// query field, checked by the local image rule and read anew for every request.
class LocalImageRouteTest : public LoopbackApiTest {
protected:
    std::string write(const std::string& name, const std::string& bytes) {
        // canonical resolves links in the way to the temporary folder, so the text returned is the
        // real path of the file.
        const auto path = std::filesystem::canonical(host_.folder.path()) / name;
        test::write_test_file(path, bytes);
        return path.string();
    }
    static std::string route(std::string_view path) {
        // Encoding the value keeps characters such as "&", "+" or "%" in a file name from being
        // read as part of the query.
        return "/api/clip/local-image?path=" + percent_encode_component(path);
    }
    RouteReply get(std::string_view target, std::vector<std::string> extra = {}) {
        extra.push_back(url(target));
        return route_curl(std::move(extra));
    }
    // Bytes that are their own index, so every slice differs from every other.
    static std::string counting_bytes(std::size_t count) {
        std::string bytes(count, '\0');
        for (std::size_t i = 0; i < count; ++i) {
            // The letters repeat every 26 bytes: position 90 holds 'm', because 90 % 26 is 12. A
            // slice shifted by 1 to 25 places therefore has a different text, and the bytes stay
            // printable when a comparison fails.
            bytes[i] = static_cast<char>('a' + i % 26);
        }
        return bytes;
    }
};

TEST_F(LocalImageRouteTest, AMissingOrRepeatedPathIsTheQueryRefusal) {
    const std::string picture = write("a.png", "png bytes");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/api/clip/local-image", "missing field `path`"},
        {"/api/clip/local-image?paths=" + picture, "missing field `path`"},
        {route(picture) + "&path=" + percent_encode_component(picture), "duplicate field `path`"},
    };
    for (const auto& [target, message] : cases) {
        const RouteReply reply = get(target);
        ASSERT_EQ(reply.exit_code, 0) << target;
        EXPECT_EQ(reply.status, 500) << target;
        EXPECT_EQ(reply.header("Content-Type"), "application/json; charset=utf-8") << target;
        EXPECT_EQ(reply.json()["error"], "Failed to deserialize query string: " + message)
            << target;
    }
    // Other fields are ignored.
    const RouteReply served = get("/api/clip/local-image?x=1&" + route(picture).substr(22));
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, "png bytes");
}

TEST_F(LocalImageRouteTest, PathsTheRuleRefusesAre404WithAnEmptyBody) {
    // The folder itself is called folder.png. Its name passes for a picture, so the refusal has to
    // come from what the path is and not from its extension.
    const std::string folder = write("folder.png/inner.png", "png bytes");
    const std::string over = write("over.png", "");
    // Growing the file this way leaves a hole instead of data, so a file one byte over the limit
    // takes up next to no disk space.
    std::filesystem::resize_file(over, kLocalImageMaxBytes + 1);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a text file", write("notes.txt", "png bytes")},
        {"an empty picture file", write("empty.png", "")},
        {"a folder", std::filesystem::path(folder).parent_path().string()},
        {"a missing file", (host_.folder / "gone.png").string()},
        {"a file over 50 MiB", over},
        {"a relative path", "inner.png"},
        {"a device path", "\\\\.\\C:\\pics\\a.png"},
        {"a device behind a picture's name",
         [&] {
             // The lambda makes the link while the table is being built and returns its path. The
             // name ends in .png, but behind it is a device without an end; following it
             // carelessly would keep the request busy until curl's time limit.
             const auto link = host_.folder / "zero.png";
             std::filesystem::create_symlink("/dev/zero", link);
             return link.string();
         }()},
        {"an empty path", ""},
    };
    for (const auto& [what, path] : cases) {
        for (const bool head : {false, true}) {
            // Each case is asked with GET and with HEAD, because a HEAD that answered differently
            // would tell a caller something about a file that GET refuses.
            const RouteReply reply = get(
                route(path), head ? std::vector<std::string>{"-I"} : std::vector<std::string>{});
            ASSERT_EQ(reply.exit_code, 0) << what;
            EXPECT_EQ(reply.status, 404) << what << " head=" << head;
            EXPECT_EQ(reply.body, "") << what;
            EXPECT_FALSE(reply.header("Content-Type")) << what;
            EXPECT_FALSE(reply.header("Accept-Ranges")) << what;
        }
    }
}

TEST_F(LocalImageRouteTest, AFileUrlIsServedWholeWithTheTypeOfItsExtension) {
    const std::string picture = write("pics/a.PNG", "0123456789");
    // An absolute path begins with a slash, so the URL has three in a row, the form with an empty
    // host. The upper-case .PNG checks that the type is chosen without regard to case.
    const RouteReply reply = get(route("file://" + picture));
    ASSERT_EQ(reply.exit_code, 0);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Type"), "image/png");
    EXPECT_EQ(reply.header("Accept-Ranges"), "bytes");
    EXPECT_EQ(reply.header("Content-Length"), "10");
    EXPECT_EQ(reply.body, "0123456789");
    for (const char* absent : {"ETag", "Last-Modified", "Cache-Control", "Content-Range"}) {
        EXPECT_FALSE(reply.header(absent)) << absent;
    }

    const RouteReply head = get(route(picture), {"-I"});
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Type"), "image/png");
    EXPECT_EQ(head.header("Content-Length"), "10");
    EXPECT_EQ(head.body, "");
}

TEST_F(LocalImageRouteTest, RangesAreServedOverBothProtocols) {
    const std::string bytes = counting_bytes(100);
    const std::string picture = write("clip.webp", bytes);
    // The same requests run over HTTP/1.1 and HTTP/2, since the two send status, headers and
    // lengths in different ways while the reply built for them is the same.
    for (const bool http2 : {false, true}) {
        std::vector<std::string> base;
        if (http2) {
            base.push_back("--http2-prior-knowledge");
        }
        const auto with = [&](std::vector<std::string> extra) {
            extra.insert(extra.begin(), base.begin(), base.end());
            return get(route(picture), std::move(extra));
        };
        const RouteReply tail = with({"-H", "Range: bytes=-10"});
        ASSERT_EQ(tail.exit_code, 0) << "http2=" << http2;
        EXPECT_EQ(tail.status, 206) << "http2=" << http2;
        EXPECT_EQ(tail.header("Content-Type"), "image/webp");
        EXPECT_EQ(tail.header("Content-Range"), "bytes 90-99/100");
        EXPECT_EQ(tail.header("Content-Length"), "10");
        EXPECT_EQ(tail.body, bytes.substr(90));

        // A HEAD with a range has to announce the slice: 206 and a length of 10, although no byte
        // of it follows.
        const RouteReply head = with({"-I", "-H", "Range: bytes=0-9"});
        EXPECT_EQ(head.status, 206) << "http2=" << http2;
        EXPECT_EQ(head.header("Content-Length"), "10") << "http2=" << http2;
        EXPECT_EQ(head.body, "");

        const RouteReply outside = with({"-H", "Range: bytes=100-"});
        EXPECT_EQ(outside.status, 416) << "http2=" << http2;
        EXPECT_EQ(outside.header("Content-Range"), "bytes */100");
        EXPECT_FALSE(outside.header("Content-Type"));
        EXPECT_EQ(outside.body, "");

        const RouteReply ignored = with({"-H", "Range: items=0-9"});
        EXPECT_EQ(ignored.status, 200) << "http2=" << http2;
        EXPECT_EQ(ignored.body, bytes);
    }
}

TEST_F(LocalImageRouteTest, AFileChangedOnDiskIsServedWithItsNewBytes) {
    const std::string picture = write("changing.gif", "first picture");
    EXPECT_EQ(get(route(picture)).body, "first picture");
    test::write_test_file(picture, "second, longer picture");
    const RouteReply changed = get(route(picture));
    // "second, longer picture" has 22 characters against 13 before. A kept length or kept bytes
    // from the first request would show here.
    EXPECT_EQ(changed.header("Content-Length"), "22");
    EXPECT_EQ(changed.body, "second, longer picture");
    EXPECT_EQ(get(route(picture), {"-H", "Range: bytes=0-5"}).body, "second");
}

// The windows' background picture by URL: the picture the host designates, read anew for
// every request.
class WindowBackgroundImageRouteTest : public LocalImageRouteTest {
protected:
    static constexpr std::string_view kRoute = "/api/clip/ui/window-background-image";
    void designate(std::optional<std::string> own, std::string global) {
        // Both settings change under one lock, so a request sees either the old pair or the new
        // one. `own` without a value lets the global picture apply. The lock is gone when the
        // function returns, before the next request needs the state.
        auto state = host_.core.state->lock();
        state->clip_config.window_background_image = std::move(own);
        state->global_config.app.window_background_image_path = std::move(global);
    }
};

TEST_F(WindowBackgroundImageRouteTest, NoPictureOrAnUnreadableOneIs404) {
    // This picture exists and serves as the global one in the third case. If a missing own picture
    // fell back to the global one, that case would answer 200 instead of 404.
    const std::string folder = write("shelf/x.png", "png bytes");
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {std::nullopt, ""},                                    // none designated
        {std::nullopt, (host_.folder / "gone.png").string()},  // the global one is missing
        {(host_.folder / "gone.jpg").string(), folder},        // the own one wins, and is missing
        {std::filesystem::path(folder).parent_path().string(), ""},  // a folder
    };
    for (const auto& [own, global] : cases) {
        designate(own, global);
        const RouteReply reply = get(kRoute);
        ASSERT_EQ(reply.exit_code, 0);
        EXPECT_EQ(reply.status, 404) << own.value_or("(none)") << " / " << global;
        EXPECT_EQ(reply.body, "");
        EXPECT_FALSE(reply.header("Content-Type"));
    }
}

// A designated file past the picture limit, or one that holds more than its size says (it grows
// as it is read), is not read whole: 404, as a FIFO nobody writes to and a device are, without
// waiting on them (a wait would end in curl's deadline and fail the case).
TEST_F(WindowBackgroundImageRouteTest, APictureFileOverTheLimitOrNoFileIs404Unread) {
    const std::string past_limit = write("past-limit.png", "png bytes");
    // Sets the size without writing data: the file keeps its first bytes and continues as a hole
    // up to one byte past the limit.
    ASSERT_EQ(::truncate(past_limit.c_str(), static_cast<off_t>(kMaxBackgroundImageBytes + 1)), 0);
    const std::string growing = (host_.folder / "growing.png").string();
    // The link has a picture's name but leads to a kernel file that reports no size and yet gives
    // data, so checking the size beforehand cannot be enough; the bytes have to be counted while
    // they are read.
    std::filesystem::create_symlink("/proc/self/pagemap", growing);
    const std::string fifo = (host_.folder / "fifo.png").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {past_limit, growing, fifo, std::string("/dev/zero")}) {
        designate(path, "");
        const RouteReply reply = get(kRoute);
        ASSERT_EQ(reply.exit_code, 0) << path;
        EXPECT_EQ(reply.status, 404) << path;
        // Its size, not the bytes: a picture served whole would fill the log.
        EXPECT_EQ(reply.body.size(), 0u) << path;
    }
    // At the limit it is served.
    ASSERT_EQ(::truncate(past_limit.c_str(), static_cast<off_t>(kMaxBackgroundImageBytes)), 0);
    designate(past_limit, "");
    // Asked with HEAD, so the size can be checked without sending a body of the full limit through
    // the pipe.
    EXPECT_EQ(get(kRoute, {"-I"}).header("Content-Length"),
              std::to_string(kMaxBackgroundImageBytes));
}

TEST_F(WindowBackgroundImageRouteTest, TheDesignatedPictureIsServedAnewWithRanges) {
    const std::string global = write("global.jpg", "global jpeg");
    designate(std::nullopt, global);
    const RouteReply first = get(kRoute);
    ASSERT_EQ(first.exit_code, 0);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.header("Content-Type"), "image/jpeg");
    EXPECT_EQ(first.header("Accept-Ranges"), "bytes");
    EXPECT_EQ(first.body, "global jpeg");

    // The file changed on disk: the next request serves the new bytes.
    test::write_test_file(global, "another global jpeg");
    EXPECT_EQ(get(kRoute).body, "another global jpeg");

    // The window's own picture wins over the global one.
    const std::string own = write("own.webp", counting_bytes(100));
    // Both files exist now, so the reply shows which setting is looked at first: a .webp type and
    // the counted bytes can come from the own picture alone.
    designate(own, global);
    const RouteReply ranged = get(kRoute, {"-H", "Range: bytes=10-19"});
    EXPECT_EQ(ranged.status, 206);
    EXPECT_EQ(ranged.header("Content-Type"), "image/webp");
    EXPECT_EQ(ranged.header("Content-Range"), "bytes 10-19/100");
    EXPECT_EQ(ranged.body, counting_bytes(100).substr(10, 10));

    const RouteReply head = get(kRoute, {"-I"});
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Length"), "100");
    EXPECT_EQ(head.body, "");

    // Only GET (and so HEAD) is taken.
    const RouteReply post = get(kRoute, {"-X", "POST"});
    EXPECT_EQ(post.status, 404);
    EXPECT_EQ(post.body, R"({"error":"Not found"})");
}

TEST_F(LoopbackApiTest, DiagnosticsRoutesAnswerTheHostsReports) {
    const Json app_info = route_curl({url("/api/health/app-info")}).json();
    EXPECT_EQ(app_info["stowLark"]["fileVersion"], std::string(kProgramVersion));
    EXPECT_EQ(app_info["ulvoran"]["hint"], std::string(kRuntimeStatusLauncherHint));

    const RouteReply paths = route_curl({url("/api/health/data-paths")});
    EXPECT_EQ(paths.status, 200);
    EXPECT_EQ(paths.json()["dataRoot"], host_.core.layout->root.string());

    const Json launcher = route_curl({url("/api/health/ulvoran")}).json();
    EXPECT_EQ(launcher["connected"], false);
    EXPECT_EQ(launcher["pipe"], launcher["pipes"][0]);
    EXPECT_EQ(launcher["hint"], std::string(kLauncherRouteHint));

    const RouteReply cloud =
        route_curl({url("/api/health/cloud-sync?include_manifest=TRUE&other=1")});
    EXPECT_EQ(cloud.status, 200);
    EXPECT_EQ(cloud.body,
              dump_json_compact(Json{{"ok", false},
                                     {"rpcConnected", false},
                                     {"hint", std::string(kCloudStateNotConnectedHint)}}));
    // With a launcher connected the route reports what it answered, the manifest only when the
    // query asks for it.
    host_.fakes.launcher_sessions->on_pick_launcher_session = []() {
        return std::optional<std::string>("launcher-pipe");
    };
    host_.fakes.launcher_sessions->on_call_launcher_method =
        [](std::string_view, std::string_view method, const Json&, std::chrono::milliseconds) {
            return Expected<Json, std::string>(
                method == "ulvoran.getProtocolVersion" ? Json(8) : Json("{\"v\":1}"));
        };
    // The stored manifest is the text {"v":1}, seven characters long. Its length is reported in
    // both cases, but the text itself only on request, and otherwise the member is null rather
    // than missing.
    for (const auto& [target, manifest] :
         {std::pair<std::string, Json>{"/api/health/cloud-sync?includeManifest=1", "{\"v\":1}"},
          std::pair<std::string, Json>{"/api/health/cloud-sync", nullptr}}) {
        const RouteReply report = route_curl({url(target)});
        EXPECT_EQ(report.status, 200) << target;
        const Json body = report.json();
        EXPECT_EQ(body["ok"], true) << report.body;
        EXPECT_EQ(body["protocolVersion"], 8) << report.body;
        EXPECT_EQ(body["manifestLength"], 7) << report.body;
        EXPECT_EQ(body["manifest"], manifest) << report.body;
    }
    // The two spellings name one field, so using both counts as giving it twice, even with equal
    // values, and the message uses the underscore form.
    const RouteReply twice =
        route_curl({url("/api/health/cloud-sync?include_manifest=1&includeManifest=1")});
    EXPECT_EQ(twice.status, 500);
    EXPECT_EQ(twice.json()["error"],
              "Failed to deserialize query string: duplicate field `include_manifest`");
}

TEST_F(LoopbackApiTest, LatestLogIs404WithoutALogAndTheTailWithOne) {
    const std::filesystem::path logs = host_.core.layout->logs;
    const std::string no_log =
        dump_json_compact(Json{{"error", "No log file was found. Folder: " + logs.string()}});
    // A folder that cannot be listed (it does not exist) and one without a log file answer
    // the same 404.
    ASSERT_FALSE(std::filesystem::exists(logs));
    const RouteReply unlisted = route_curl({url("/api/health/latest-log")});
    EXPECT_EQ(unlisted.status, 404);
    EXPECT_EQ(unlisted.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(unlisted.body, no_log);

    std::filesystem::create_directories(logs);
    // Two files that must not be picked: one with the extension of a log but another name, one
    // with the program's name but another extension. With just these in the folder the reply stays
    // the same 404.
    test::write_test_file(logs / "other.log", "not ours\n");
    test::write_test_file(logs / "stowlark-host.txt", "not a log\n");
    const RouteReply missing = route_curl({url("/api/health/latest-log")});
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, no_log);

    // The file starts with a UTF-8 byte order mark. In the exported text "line one" follows
    // directly after an empty line, so the mark has been removed and the log stands behind a
    // heading of its own.
    test::write_test_file(log_file_path(logs), "\xEF\xBB\xBFline one\n");
    const RouteReply found = route_curl({url("/api/health/latest-log")});
    EXPECT_EQ(found.status, 200);
    const Json exported = found.json();
    EXPECT_EQ(exported["path"], log_file_path(logs).string());
    EXPECT_TRUE(exported["text"].get<std::string>().ends_with("\r\n\r\nline one\n"));
    EXPECT_EQ(exported["truncated"], false);
}

TEST_F(LoopbackApiTest, RestartOnAHeadlessHostDoesNothing) {
    const Json headless_reply =
        Json{{"ok", true}, {"restart", false}, {"message", std::string(kHeadlessRestartMessage)}};
    // No body and no Content-Type are needed here. The reply says ok with restart false: being
    // headless is no failure, there is just nothing that gets restarted.
    const RouteReply bare = route_curl({"-X", "POST", url("/api/health/restart")});
    EXPECT_EQ(bare.status, 200);
    EXPECT_EQ(bare.body, dump_json_compact(headless_reply));

    const RouteReply json_body =
        route_curl({"-X", "POST", "-H", "Content-Type: application/json", "--data-binary",
                    R"({"preferMediumIntegrityReplacement":"true"})", url("/api/health/restart")});
    EXPECT_EQ(json_body.status, 200);

    // The content {} would be acceptable; it is the declared type that is refused, before the body
    // is parsed. Broken JSON under the right type is the other refusal, with status 500.
    const RouteReply text_body = route_curl({"-X", "POST", "-H", "Content-Type: text/plain",
                                             "--data-binary", "{}", url("/api/health/restart")});
    EXPECT_EQ(text_body.status, 415);
    EXPECT_EQ(text_body.body, "Expected request with `Content-Type: application/json`");

    const RouteReply malformed = route_curl({"-X", "POST", "-H", "Content-Type: application/json",
                                             "--data-binary", "{", url("/api/health/restart")});
    EXPECT_EQ(malformed.status, 500);
    EXPECT_TRUE(malformed.json()["error"].get<std::string>().starts_with(
        "Failed to parse the request body as JSON: "));
}

TEST_F(LoopbackApiTest, PresetsAreReadSavedAndPublished) {
    const std::string presets_url = url("/api/clip/process-filter-presets");
    const RouteReply first = route_curl({presets_url});
    ASSERT_EQ(first.status, 200);
    const Json initial = first.json();
    EXPECT_EQ(initial["revision"], "0");
    EXPECT_EQ(initial["initialized"], false);

    // Subscribed before the save, because a receiver gets just what is sent after it subscribed.
    runtime::EventTextReceiver receiver = events_->subscribe();
    // The save names the revision it was based on. The first one, "0", is that of the list before
    // anything was stored.
    const Json save = {
        {"expectedRevision", initial["revision"]},
        {"presets", Json::array({Json{{"id", "p1"},
                                      {"displayName", "Editors"},
                                      {"includeExeNames", Json::array({"code.exe"})}}})}};
    const std::vector<std::string> post = {
        "-X",        "POST",     "-H", "Content-Type: application/json", "--data-binary",
        save.dump(), presets_url};
    const RouteReply saved = route_curl(post);
    ASSERT_EQ(saved.status, 200) << saved.body;
    const Json view = saved.json();
    EXPECT_NE(view["revision"], "0");
    EXPECT_EQ(view["presets"][0]["id"], "p1");

    // The save's event was published before the reply.
    const auto published = receiver.try_recv();
    ASSERT_TRUE(published.has_value());
    const auto* text = std::get_if<std::string>(&*published);
    ASSERT_NE(text, nullptr);
    const Json event = Json::parse(*text);
    EXPECT_EQ(event["eventName"], "processFilterPresetsChanged");
    // Other windows learn the new list from the event alone, so its data has to equal the view the
    // saving client gets.
    EXPECT_EQ(event["data"], view);

    // A save on a revision that is no longer the stored one is a conflict the client resolves.
    const RouteReply conflict = route_curl(post);
    EXPECT_EQ(conflict.status, 409);
    EXPECT_EQ(
        conflict.body,
        dump_json_compact(Json{{"error", "进程筛选预设已在另一窗口更新，请重新加载后再保存。"}}));

    // The work never runs, so nothing is published either.
    const RouteReply text_plain = route_curl({"-X", "POST", "-H", "Content-Type: text/plain",
                                              "--data-binary", save.dump(), presets_url});
    EXPECT_EQ(text_plain.status, 415);
    EXPECT_EQ(text_plain.body, "Expected request with `Content-Type: application/json`");

    // The body's shape is judged by the host operation; its reader texts come back unchanged
    // as the only member of a 400.
    Json with_note = save;
    // The current revision is filled in so that the conflict of the previous step cannot occur
    // again; the unknown member is then the one thing left to refuse.
    with_note["expectedRevision"] = view["revision"];
    with_note["note"] = "x";
    const RouteReply extra = route_curl({"-X", "POST", "-H", "Content-Type: application/json",
                                         "--data-binary", with_note.dump(), presets_url});
    EXPECT_EQ(extra.status, 400);
    const Json extra_body = extra.json();
    EXPECT_EQ(keys_of(extra_body), (std::vector<std::string>{"error"}));
    EXPECT_TRUE(extra_body["error"].get<std::string>().starts_with("unknown field `note`"))
        << extra.body;

    const RouteReply import_null =
        route_curl({"-X", "POST", "-H", "Content-Type: application/json", "--data-binary", "null",
                    url("/api/clip/process-filter-presets/import")});
    EXPECT_EQ(import_null.status, 400);
    const Json null_body = import_null.json();
    EXPECT_EQ(keys_of(null_body), (std::vector<std::string>{"error"}));
    EXPECT_TRUE(null_body["error"].get<std::string>().starts_with("invalid type: null"))
        << import_null.body;

    // Failed saves and imports queue no event of their own.
    EXPECT_FALSE(receiver.try_recv().has_value());
}

// A stored list that cannot be read is the host's fault, not the client's: 500 with its text,
// for the read and for each write (which reads the stored list before it writes).
TEST_F(LoopbackApiTest, APresetStoreThatCannotBeReadIs500) {
    {
        auto connection = host_.core.store->lock();
        // Writes a value that is no complete JSON under the key of the presets. The connection is
        // held inside this block only, because the routes need the store themselves for the
        // requests that follow.
        ASSERT_TRUE(write_kv_value(*connection, kProcessFilterPresetsKey, "{").has_value());
    }
    const std::string presets_url = url("/api/clip/process-filter-presets");
    const RouteReply read = route_curl({presets_url});
    EXPECT_EQ(read.status, 500) << read.body;
    const std::string damaged = read.json().value("error", "");
    EXPECT_FALSE(damaged.empty()) << read.body;
    const std::pair<std::string, Json> writes[] = {
        {presets_url, Json{{"expectedRevision", "0"}, {"presets", Json::array()}}},
        {url("/api/clip/process-filter-presets/import"),
         Json{{"expectedRevision", "0"}, {"origin", "app://x"}, {"sourceJson", "[]"}}},
    };
    // Both writes are valid in themselves and answer the very text that the read gave. That shows
    // they stop when reading the stored list and do not replace what they cannot understand.
    for (const auto& [target, body] : writes) {
        const RouteReply reply = route_curl({"-X", "POST", "-H", "Content-Type: application/json",
                                             "--data-binary", body.dump(), target});
        EXPECT_EQ(reply.status, 500) << target << " " << reply.body;
        EXPECT_EQ(reply.json().value("error", ""), damaged) << target;
    }
}

// Only the RPC endpoint, the two preset writes and the two phone-sync changes publish the queued
// host events before they reply, and they do so also when the call fails; every other route
// leaves them for the tick.
TEST_F(LoopbackApiTest, PublishesQueuedEventsOnExactlyTheChangingRoutes) {
    runtime::EventTextReceiver receiver = events_->subscribe();
    // Puts an event into the host's queue without publishing it. The number identifies the probe,
    // so a late or a doubled event can be told from the expected one.
    const auto queue_probe = [this](int n) {
        emit_host_event(*host_.core.state, "probe", Json{{"n", n}});
    };
    // Gives the next published event without waiting, or none. No waiting is needed, because a
    // route that publishes does so before its reply, and curl has finished when this is called. A
    // message that is no text, such as a report of lost events, is a failure of its own.
    const auto published_probe = [&receiver]() -> std::optional<Json> {
        const auto received = receiver.try_recv();
        if (!received) {
            return std::nullopt;
        }
        const auto* text = std::get_if<std::string>(&*received);
        if (text == nullptr) {
            ADD_FAILURE() << "not an event text";
            return std::nullopt;
        }
        return Json::parse(*text);
    };

    queue_probe(1);
    const std::string presets_url = url("/api/clip/process-filter-presets");
    // One probe stays queued through all these requests. Among them are writes refused for their
    // type, their JSON or their UTF-8: they are turned away before the work starts, so they
    // publish nothing either. If any of them did, the probe would come out under its name.
    const std::vector<std::vector<std::string>> quiet_requests = {
        {url("/api/health")},
        {url("/api/health/app-info")},
        {url("/api/health/data-paths")},
        {url("/api/health/latest-log")},
        {"-X", "POST", url("/api/health/restart")},
        {url("/api/health/cloud-sync")},
        {url("/api/health/ulvoran")},
        {presets_url},
        {"-X", "POST", "-H", "Content-Type: text/plain", "--data-binary", "{}", presets_url},
        {"-X", "POST", "-H", "Content-Type: application/json", "--data-binary", "{", presets_url},
        {"-X", "POST", "--data-binary", "\xC3", url("/api/rpc")},
        {url("/api/clip/unknown")},
        {url("/api/clip/mobile-sync")},
    };
    for (const std::vector<std::string>& request : quiet_requests) {
        const RouteReply reply = route_curl(request);
        EXPECT_EQ(reply.exit_code, 0) << request.back();
        EXPECT_FALSE(published_probe().has_value()) << request.back();
    }

    // A call the router refuses still publishes what was queued.
    EXPECT_EQ(rpc(R"({"id":"x","method":"no.such.method","params":{}})").status, 200);
    const auto after_rpc = published_probe();
    ASSERT_TRUE(after_rpc.has_value());
    EXPECT_EQ(dump_json_compact(*after_rpc),
              R"({"type":"event","eventName":"probe","data":{"n":1}})");

    const std::vector<std::tuple<std::string, std::string, int>> failing_writes = {
        {presets_url, R"({"expectedRevision":"stale","presets":[]})", 409},
        {url("/api/clip/process-filter-presets/import"), "null", 400},
        {url("/api/clip/mobile-sync"), R"({"enabled":"yes"})", 400},
    };
    int n = 1;
    // The counter gives the probes 2, 3 and 4, one per failing write. The second look at the
    // receiver shows that the failed call added no event of its own to the probe.
    for (const auto& [target, body, status] : failing_writes) {
        queue_probe(++n);
        const RouteReply reply = route_curl(
            {"-X", "POST", "-H", "Content-Type: application/json", "--data-binary", body, target});
        EXPECT_EQ(reply.status, status) << target << " " << reply.body;
        const auto published = published_probe();
        ASSERT_TRUE(published.has_value()) << target;
        EXPECT_EQ((*published)["data"]["n"], n) << target;
        EXPECT_FALSE(published_probe().has_value()) << target;
    }
}

// The phone-sync routes on a host with a LAN state and a sync state in the test's folder.
class MobileSyncRoutesTest : public LoopbackApiTest {
protected:
    void SetUp() override {
        // The LAN context has to be installed before the base SetUp, which hands host_.core to the
        // server. After that the server would keep working with the services it was given.
        const std::filesystem::path lan_share = host_.folder.path() / "LanShare";
        std::filesystem::create_directories(lan_share);
        LanState lan = test::make_test_lan_state(lan_share);
        LanContext context;
        context.state = std::make_shared<Guarded<LanState>>(std::move(lan));
        context.clipboard_sync =
            load_clipboard_sync_state("self", state_file(), host_.folder.path() / "media");
        (void)test::install_lan_test_context(host_.core, std::move(context));
        LoopbackApiTest::SetUp();
    }

    // The file does not exist until the first save; the switch test relies on that to show that a
    // change is written to disk.
    std::filesystem::path state_file() const {
        return host_.folder.path() / "ClipboardSync" / "state.json";
    }

    RouteReply post(const std::string& body, const std::string& type = "application/json") {
        return route_curl({"-X", "POST", "-H", "Content-Type: " + type, "--data-binary", body,
                           url("/api/clip/mobile-sync")});
    }

    // The names of the events published so far.
    static std::vector<std::string> published(runtime::EventTextReceiver& receiver) {
        // Takes out everything that is waiting, so each call gives the names since the previous
        // one. Messages that are no event texts are passed over.
        std::vector<std::string> names;
        while (const auto received = receiver.try_recv()) {
            if (const auto* text = std::get_if<std::string>(&*received)) {
                names.push_back(Json::parse(*text).value("eventName", ""));
            }
        }
        return names;
    }
};

TEST_F(MobileSyncRoutesTest, StatusAndSwitchesAnswerTheStatusAndPublishTheChange) {
    const RouteReply status = route_curl({url("/api/clip/mobile-sync")});
    ASSERT_EQ(status.status, 200) << status.body;
    EXPECT_EQ(
        keys_of(status.json()),
        (std::vector<std::string>{"version", "desktopId", "enabled", "receiveEnabled",
                                  "sendEnabled", "clients", "error", "limits", "listenerRunning"}));
    EXPECT_EQ(status.json()["desktopId"], "self");

    runtime::EventTextReceiver receiver = events_->subscribe();
    const RouteReply on = post(R"({"enabled":true,"receiveEnabled":false})");
    ASSERT_EQ(on.status, 200) << on.body;
    EXPECT_EQ(on.json()["enabled"], true);
    EXPECT_EQ(on.json()["receiveEnabled"], false);
    EXPECT_TRUE(std::filesystem::exists(state_file()));
    EXPECT_TRUE(host_.core.services->lan->state->lock()->settings.enabled);
    // The change was published before the reply.
    EXPECT_EQ(published(receiver), (std::vector<std::string>{"clipboardSyncChanged"}));

    // A body that is not an object changes nothing and answers the status.
    const RouteReply list = post("[]");
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.json()["receiveEnabled"], false);

    const struct {
        std::string body;
        std::string type;
        int status;
        std::string reply;
    } refusals[] = {
        {R"({"enabled":"yes"})", "application/json", 400,
         R"({"error":"enabled must be a boolean."})"},
        {R"({"enabled":true,"sendEnabled":1})", "application/json", 400,
         R"({"error":"sendEnabled must be a boolean."})"},
        {R"({"enabled":false})", "text/plain", 415,
         "Expected request with `Content-Type: application/json`"},
    };
    // Empties the receiver first, so that the check after the loop speaks about the refused
    // requests alone.
    published(receiver);
    for (const auto& c : refusals) {
        const RouteReply reply = post(c.body, c.type);
        EXPECT_EQ(reply.status, c.status) << c.body;
        EXPECT_EQ(reply.body, c.reply) << c.body;
    }
    EXPECT_TRUE(published(receiver).empty());
    // The text/plain request would have switched phone sync off, and the one with "sendEnabled":1
    // names a second switch beside a valid first one. Both switches being as before shows that a
    // refused body is not applied in part.
    EXPECT_TRUE(host_.core.services->lan->clipboard_sync->fields.lock()->durable.enabled);
    EXPECT_TRUE(host_.core.services->lan->clipboard_sync->fields.lock()->durable.send_enabled);
}

// The invitation only reads: a page of another loopback port that embeds it as an image is
// refused, the program's own client is told that phone sync is off, and neither switches phone
// sync or LAN sharing on; the POST does, after which the invitation is served.
TEST_F(MobileSyncRoutesTest, InvitationOnlyReadsAndForgetAnswersItsObject) {
    const LanContext& lan = *host_.core.services->lan;
    // Starts with LAN sharing off, so a read that switched it on as a side effect would show in
    // the first value of the pair.
    lan.state->lock()->settings.enabled = false;
    // The first value is LAN sharing, the second phone sync. Both are read again at each call, so
    // the pairs below show exactly which of the two a request has changed.
    const auto switched_on = [&] {
        return std::pair(lan.state->lock()->settings.enabled,
                         lan.clipboard_sync->fields.lock()->durable.enabled);
    };
    const std::string invitation_url = url("/api/clip/mobile-sync/invitation");
    const RouteReply embedded =
        route_curl({"-H", "Sec-Fetch-Site: same-site", "-H", "Sec-Fetch-Mode: no-cors", "-H",
                    "Sec-Fetch-Dest: image", "-H", "Referer: http://127.0.0.1:3000/page.html",
                    invitation_url});
    EXPECT_EQ(embedded.status, 403) << embedded.body;
    EXPECT_EQ(switched_on(), std::pair(false, false));

    const RouteReply while_off = route_curl({invitation_url});
    EXPECT_EQ(while_off.status, 400) << while_off.body;
    EXPECT_EQ(keys_of(while_off.json()), (std::vector<std::string>{"error"}));
    EXPECT_NE(while_off.json()["error"].get<std::string>().find("Phone sync is off"),
              std::string::npos)
        << while_off.body;
    EXPECT_EQ(switched_on(), std::pair(false, false));

    // Switching phone sync on brings LAN sharing with it, as the phone has to reach this host over
    // the LAN. Hence both values are true after this one request.
    ASSERT_EQ(post(R"({"enabled":true})").status, 200);
    EXPECT_EQ(switched_on(), std::pair(true, true));
    const RouteReply invitation = route_curl({invitation_url});
    ASSERT_EQ(invitation.status, 200) << invitation.body;
    EXPECT_EQ(invitation.json()["pairCode"], "123456");
    EXPECT_EQ(invitation.json()["desktopId"], "self");

    // LAN sharing switched off since (the LAN page does that): refused again, not switched back.
    lan.state->lock()->settings.enabled = false;
    EXPECT_EQ(route_curl({invitation_url}).status, 400);
    EXPECT_EQ(switched_on(), std::pair(false, true));

    runtime::EventTextReceiver receiver = events_->subscribe();
    const RouteReply forgotten =
        route_curl({"-X", "DELETE", url("/api/clip/mobile-sync/clients/never%2Dpaired")});
    EXPECT_EQ(forgotten.status, 200);
    EXPECT_EQ(forgotten.body, R"({"ok":true})");
    EXPECT_EQ(published(receiver), (std::vector<std::string>{"clipboardSyncChanged"}));

    // A save that fails answers its text.
    std::filesystem::remove(state_file());
    std::filesystem::create_directories(state_file() / "blocker");
    const RouteReply failed =
        route_curl({"-X", "DELETE", url("/api/clip/mobile-sync/clients/phone")});
    EXPECT_EQ(failed.status, 400);
    EXPECT_EQ(keys_of(failed.json()), (std::vector<std::string>{"error"}));
    // The receiver was emptied by the check before, so this speaks for the failed request: a
    // change that was not stored is not announced.
    EXPECT_TRUE(published(receiver).empty());
}

// The overlay's requests come back as 200 with the handler's answer, refusals included; the
// session change a request made is published before the reply.
TEST_F(LoopbackApiTest, QuickPasteRequestsAnswer200AndPublishTheSession) {
    runtime::EventTextReceiver receiver = events_->subscribe();
    const std::string quick_paste_url = url("/api/clip/quick-paste");
    const auto post = [&](const std::string& body) {
        return route_curl({"-X", "POST", "-H", "Content-Type: application/json", "--data-binary",
                           body, quick_paste_url});
    };
    struct Case {
        const char* body;
        const char* reply;
    };
    // The rows follow the checks of the handler: first the action, then the field it needs, then
    // whether the session fits. placementReady without a revision gets as far as the inactive
    // session, while revision 3 is compared with the current 0 and refused with both numbers in
    // the reply. An array is treated as a body without an action.
    const Case refusals[] = {
        {R"([{"action":"armedAction"}])", R"({"ok":false,"reason":"unknown-action"})"},
        {R"({"action":"paste"})", R"({"ok":false,"reason":"unknown-action"})"},
        {R"({"action":"simulateText"})", R"({"ok":false,"reason":"missing-item-id"})"},
        {R"({"action":"simulateText","itemId":"c1"})",
         R"({"ok":false,"reason":"item-not-in-session"})"},
        {R"({"action":"placementReady"})", R"({"ok":false,"reason":"session-inactive"})"},
        {R"({"action":"placementReady","stateRevision":3})",
         R"({"ok":false,"reason":"revision-mismatch","expected":0,"got":3})"},
    };
    for (const Case& c : refusals) {
        const RouteReply reply = post(c.body);
        EXPECT_EQ(reply.status, 200) << c.body;
        EXPECT_EQ(reply.body, c.reply) << c.body;
    }
    // Refusals leave the session as it was, so there is nothing to publish. With the receiver
    // empty here, the event read after the next request belongs to that request.
    EXPECT_FALSE(receiver.try_recv().has_value());

    const RouteReply armed = post(R"({"action":"armedAction","itemId":"c1","armedKind":"open"})");
    EXPECT_EQ(armed.status, 200);
    EXPECT_EQ(armed.body, R"({"ok":true,"armedItemId":"c1","armedKind":"open"})");
    // Published before the reply left: it is there as soon as the reply is.
    const auto published = receiver.try_recv();
    ASSERT_TRUE(published.has_value());
    const auto* text = std::get_if<std::string>(&*published);
    ASSERT_NE(text, nullptr);
    const Json event = Json::parse(*text);
    EXPECT_EQ(event["eventName"], "quickPasteState");
    EXPECT_EQ(event["data"]["armedItemId"], "c1");
    EXPECT_EQ(event["data"]["armedKind"], "open");

    // A body that is not JSON is the framework's refusal, not the handler's.
    EXPECT_EQ(post("{").status, 500);
}

// The next chunk of a streamed reply, driven on a private io_context.
std::optional<std::string> next_chunk(ResponseStream& stream) {
    // Runs the stream's coroutine on a loop of its own until one chunk is there, so the caller
    // needs no threads; an exception in it comes out of get(). The call blocks for as long as the
    // stream has nothing to send, which is why the tests send their events first or use a short
    // keep-alive time.
    asio::io_context io;
    auto future = asio::co_spawn(io, stream.next(), asio::use_future);
    io.run();
    return future.get();
}

TEST(EventStream, FramesConnectedThenEventsAndEndsWhenTheChannelCloses) {
    std::optional<runtime::EventTextSender> events = runtime::create_host_event_channel();
    // Sent before anyone has subscribed, so it must not show up in the stream: the first data
    // frame below is the event sent afterwards. The keep-alive time of an hour keeps ping frames
    // out of the sequence.
    events->send("before subscribing");
    HttpResponse reply = event_stream_reply(events->subscribe(), std::chrono::hours(1));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(find_header(reply.headers, "Content-Type"), "text/event-stream; charset=utf-8");
    EXPECT_EQ(find_header(reply.headers, "Cache-Control"), "no-cache");
    ASSERT_NE(reply.stream, nullptr);

    events->send(R"({"type":"event","eventName":"a","data":1})");
    EXPECT_EQ(next_chunk(*reply.stream), "event: connected\n\n");
    EXPECT_EQ(next_chunk(*reply.stream),
              "data: {\"type\":\"event\",\"eventName\":\"a\",\"data\":1}\n\n");

    events->send("last");
    events.reset();  // the only sender: the channel closes after its backlog
    EXPECT_EQ(next_chunk(*reply.stream), "data: last\n\n");
    EXPECT_EQ(next_chunk(*reply.stream), std::nullopt);
}

TEST(EventStream, AQuietStreamSendsKeepAliveFrames) {
    const runtime::EventTextSender events = runtime::create_host_event_channel();
    // One millisecond without an event is enough for a ping, so the quiet stream gives them one
    // after another. An event that is waiting is sent instead of the next ping.
    HttpResponse reply = event_stream_reply(events.subscribe(), std::chrono::milliseconds(1));
    EXPECT_EQ(next_chunk(*reply.stream), "event: connected\n\n");
    EXPECT_EQ(next_chunk(*reply.stream), "event: ping\n\n");
    EXPECT_EQ(next_chunk(*reply.stream), "event: ping\n\n");
    events.send("after the pings");
    EXPECT_EQ(next_chunk(*reply.stream), "data: after the pings\n\n");
}

TEST(EventStream, ALaggingClientSkipsTheLostEventsWithoutAFrame) {
    const runtime::EventTextSender events = runtime::create_host_event_channel();
    HttpResponse reply = event_stream_reply(events.subscribe(), std::chrono::hours(1));
    EXPECT_EQ(next_chunk(*reply.stream), "event: connected\n\n");
    // Ten events more than the channel holds, and none is read in between. The oldest ten, "0" to
    // "9", are pushed out, so the next frame is "10". The client is not told about the loss by a
    // frame of its own.
    const std::size_t sent = runtime::kEventChannelCapacity + 10;
    for (std::size_t i = 0; i < sent; ++i) {
        events.send(std::to_string(i));
    }
    EXPECT_EQ(next_chunk(*reply.stream), "data: 10\n\n");
    EXPECT_EQ(next_chunk(*reply.stream), "data: 11\n\n");
}

TEST(EventStream, EachLineOfATextIsOneDataLine) {
    EXPECT_EQ(event_data_frame("{}"), "data: {}\n\n");
    // A line break inside a data line would end the field and cut the event short, so each line of
    // the text gets its own prefix; readers join them again with line feeds. "\r\n" counts as one
    // break and not as two, which would leave an empty line between b and c.
    EXPECT_EQ(event_data_frame("a\nb\r\nc"), "data: a\ndata: b\ndata: c\n\n");
    // A lone CR ends a line for event-stream readers too.
    EXPECT_EQ(event_data_frame("a\rb\n\nc"), "data: a\ndata: b\ndata: \ndata: c\n\n");
    EXPECT_EQ(event_data_frame(""), "data: \n\n");
}

TEST(CloudSyncQuery, ReadsIncludeManifestUnderEitherName) {
    struct Case {
        std::string target;
        std::optional<bool> on;  // none: refused
    };
    // On means "true" in any letter case or "1"; "yes", "+1" and a field without a value are off
    // but no error. Names and values are percent-decoded before they are compared:
    // include%5Fmanifest is include_manifest and tru%65 is true. The empty part in "&&" is
    // skipped. Giving the field twice is refused even when both values agree.
    const std::vector<Case> cases = {
        {"/api/health/cloud-sync", false},
        {"/api/health/cloud-sync?include_manifest=TRUE", true},
        {"/api/health/cloud-sync?includeManifest=1", true},
        {"/api/health/cloud-sync?include_manifest=yes", false},
        {"/api/health/cloud-sync?include_manifest=+1", false},
        {"/api/health/cloud-sync?include_manifest", false},
        {"/api/health/cloud-sync?include%5Fmanifest=tru%65", true},
        {"/api/health/cloud-sync?other=1&&include_manifest=true", true},
        {"/api/health/cloud-sync?include_manifest=1&includeManifest=1", std::nullopt},
        {"/api/health/cloud-sync?include_manifest=0&include_manifest=0", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto read = read_cloud_sync_query(c.target);
        if (!c.on) {
            ASSERT_FALSE(read.has_value()) << c.target;
            // This is the reader's own refusal, a 400 with plain text. Over the wire the same text
            // arrives as the error member of a JSON reply with status 500, as the diagnostics test
            // shows.
            EXPECT_EQ(read.error().status, 400);
            EXPECT_EQ(read.error().body,
                      "Failed to deserialize query string: duplicate field `include_manifest`");
            continue;
        }
        ASSERT_TRUE(read.has_value()) << c.target;
        EXPECT_EQ(*read, *c.on) << c.target;
    }
}

TEST(RestartBody, OnlyABooleanPreferenceCounts) {
    struct Case {
        std::optional<Json> body;
        bool prefers;
    };
    // The member that begins with a small letter is looked at first and decides as soon as it is
    // present, even when it is null; the capital spelling counts only in its absence. Anything
    // that is not a boolean, the text "true" included, means no preference.
    const std::vector<Case> cases = {
        {std::nullopt, false},
        {Json{{"preferMediumIntegrityReplacement", true}}, true},
        {Json{{"preferMediumIntegrityReplacement", "true"}}, false},
        {Json{{"PreferMediumIntegrityReplacement", true}}, true},
        {Json{{"preferMediumIntegrityReplacement", false},
              {"PreferMediumIntegrityReplacement", true}},
         false},
        {Json{{"preferMediumIntegrityReplacement", nullptr},
              {"PreferMediumIntegrityReplacement", true}},
         false},
        {Json::array({true}), false},
        {Json(true), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(restart_prefers_ordinary_rights(c.body), c.prefers)
            << (c.body ? c.body->dump() : "(none)");
    }
}

TEST(ServeLoopbackApi, AServerThatCannotServeReportsOneServiceError) {
    auto started = runtime::AsyncRuntime::start();
    ASSERT_TRUE(started.has_value()) << started.error();
    std::unique_ptr<runtime::AsyncRuntime> rt = std::move(*started);
    runtime::UiEventSender ui_events = runtime::create_ui_event_channel();
    runtime::UiEventReceiver receiver = ui_events.subscribe();
    runtime::ApiServerState state{assemble_host_core(HostState{}, 0),
                                  runtime::create_host_event_channel()};

    // An acceptor that was given an executor but never opened: the first attempt to accept on it
    // fails, which stands for a server that cannot serve.
    auto closed = std::make_shared<tcp::acceptor>(rt->executor());
    runtime::AsyncRuntime* runtime_ptr = rt.get();
    rt->spawn([closed, state, ui_events, runtime_ptr]() {
        return serve_loopback_api(std::move(*closed), state, ui_events, *runtime_ptr);
    });

    // The error is reported from the runtime's thread, so the test has to wait for it. The limit
    // is there so that a missing report fails the test instead of hanging it.
    const auto reported = receiver.recv_for(std::chrono::seconds(60));
    ASSERT_TRUE(reported.has_value());
    const auto* event = std::get_if<runtime::UiEvent>(&*reported);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->name, "nativeServiceError");
    ASSERT_TRUE(event->data.is_object());
    EXPECT_EQ(event->data.begin().key(), "service");
    EXPECT_EQ(event->data["service"], "http");
    EXPECT_FALSE(event->data["error"].get<std::string>().empty());
    rt->shutdown();
    // Checked after the shutdown, when no task can send any more: the one failure was reported
    // once.
    EXPECT_FALSE(receiver.try_recv().has_value());
}

TEST(LanListenerBindAddress, LoopbackOnlyForExactlyOne) {
    struct Case {
        std::optional<std::string> value;
        std::string address;
    };
    const std::vector<Case> cases = {
        {"1", "127.0.0.1"}, {"true", "0.0.0.0"},       {"", "0.0.0.0"},     {" 1", "0.0.0.0"},
        {"01", "0.0.0.0"},  {std::nullopt, "0.0.0.0"}, {"\xFF", "0.0.0.0"},
    };
    for (const Case& c : cases) {
        // Sets the variable for one turn of the loop and puts the old state back at its end. No
        // value means that the variable is removed, which is a different case from an empty text.
        test::ScopedEnv env(std::string(kIsolatedInstanceVariable), c.value);
        EXPECT_EQ(lan_listener_bind_address().to_string(), c.address) << c.value.value_or("unset");
    }
}

TEST(SocketIpText, WritesTheAddressWithoutPortOrScope) {
    struct Case {
        std::string address;
        std::uint16_t port;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", 28965, "127.0.0.1"},
        {"192.168.1.20", 1, "192.168.1.20"},
        {"::ffff:10.0.0.5", 443, "10.0.0.5"},
        {"::1", 80, "::1"},
        {"::ffff:0:a00:5", 1, "::ffff:0:a00:5"},
        {"::a00:5", 1, "::a00:5"},
        {"fe80::1%1", 1, "fe80::1"},
        {"2001:db8:0:0:1:0:0:1", 1, "2001:db8::1:0:0:1"},
        {"2001:db8:0:1:1:1:1:1", 1, "2001:db8:0:1:1:1:1:1"},
        {"::", 1, "::"},
        {"2001:DB8::ABCD", 1, "2001:db8::abcd"},
    };
    for (const Case& c : cases) {
        const tcp::endpoint endpoint(asio::ip::make_address(c.address), c.port);
        EXPECT_EQ(socket_ip_text(endpoint), c.text) << c.address;
    }
}

// The surface request routes, the host verb and the path question, each as its client sends
// them: replies and status codes, and the events published before the reply.
class SurfaceRoutesTest : public LoopbackApiTest {
protected:
    // Sends the declared type that routes with a JSON body ask for; post_raw leaves it to curl,
    // which then declares form data. Using one or the other shows whether a route insists on the
    // type.
    RouteReply post_json(std::string_view path, const std::string& body) {
        return route_curl({"-X", "POST", "-H", "Content-Type: application/json", "--data-binary",
                           body, url(path)});
    }
    RouteReply post_raw(std::string_view path, const std::string& body) {
        return route_curl({"-X", "POST", "--data-binary", body, url(path)});
    }
};

TEST_F(SurfaceRoutesTest, PathExistenceAnswersFromTheQuery) {
    const std::filesystem::path root = std::filesystem::canonical(host_.folder.path());
    const std::filesystem::path file = root / "a b.txt";
    std::ofstream(file) << "x";
    struct Case {
        std::string query;
        int status;
        std::string body;
    };
    // In a query "%20" and "+" both stand for a space, so the first two rows find "a b.txt". The
    // file URL is decoded twice: the query turns %2520 into %20, and reading the URL turns that
    // into the space. A relative path cannot be answered and gives ok false. An empty value is the
    // route's own answer with 200, while a field that is missing or doubled is refused with 500
    // before the route runs.
    const std::vector<Case> cases = {
        {"?path=" + root.string() + "/a%20b.txt", 200, R"({"ok":true,"exists":true})"},
        {"?path=" + root.string() + "/a+b.txt&other=1", 200, R"({"ok":true,"exists":true})"},
        {"?path=" + root.string(), 200, R"({"ok":true,"exists":true})"},
        {"?path=file%3A%2F%2F" + root.string() + "/a%2520b.txt", 200,
         R"({"ok":true,"exists":true})"},
        {"?path=" + root.string() + "/gone.txt", 200, R"({"ok":true,"exists":false})"},
        {"?path=a.txt", 200, R"({"ok":false,"exists":false})"},
        {"?path=", 200, R"({"ok":false,"exists":false,"error":"path is required."})"},
        {"?path", 200, R"({"ok":false,"exists":false,"error":"path is required."})"},
        {"", 500, R"({"error":"Failed to deserialize query string: missing field `path`"})"},
        {"?path=/a&path=/b", 500,
         R"({"error":"Failed to deserialize query string: duplicate field `path`"})"},
    };
    for (const Case& c : cases) {
        const RouteReply reply = route_curl({url("/api/clip/path-existence" + c.query)});
        EXPECT_EQ(reply.status, c.status) << c.query;
        EXPECT_EQ(reply.body, c.body) << c.query;
    }
}

TEST_F(SurfaceRoutesTest, PinStatusOfAHeadlessHostIsBothFalse) {
    const RouteReply reply = route_curl({url("/api/clip/pin-overlay/status")});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"snipasteAvailable":false,"pixPinAvailable":false})");
}

TEST_F(SurfaceRoutesTest, ServicesThisProcessDoesNotHaveSayNoNeverYes) {
    // The fixture installs neither service, so these are the answers of a process without them.
    // The toast reply stays 200 with a reason the overlay can read, the drag reply is a 500 with
    // an error.
    const RouteReply toast = post_json("/api/clip/toast", R"({"action":"hover"})");
    EXPECT_EQ(toast.status, 200);
    EXPECT_EQ(toast.body, R"({"ok":false,"reason":"unavailable","message":)"
                          R"("Handling copy toast requests is not available in this process."})");
    const RouteReply drag = post_json("/api/clip/ole-drag", R"({"ids":["c1"]})");
    EXPECT_EQ(drag.status, 500);
    EXPECT_EQ(drag.body,
              R"({"error":"Dragging clipboard items is not available in this process."})");
    // A body that is not JSON never reaches the service.
    EXPECT_EQ(post_json("/api/clip/toast", "{").status, 500);
    EXPECT_EQ(post_raw("/api/clip/ole-drag", "{}").status, 415);
}

// The drag route with the program's own service, in a headless process (no drag runs there).
// The icon routes through the real router: the file-icon route's PNG and its two kinds of
// refusal, the vector icon route's drawing, and the cache headers only successes carry.
class IconRoutesTest : public LoopbackApiTest {
protected:
    // The files, the process entry and the icon loader have to be in place before the base SetUp,
    // because that is where the server receives the host's services.
    void SetUp() override {
        bin_ = std::filesystem::canonical(host_.folder.path()) / "bin";
        tool_ = (bin_ / "tool").string();
        test::write_test_file(tool_, "#!/bin/sh\n");
        test::write_test_file(bin_ / "viewer", "#!/bin/sh\n");
        // A simulated process whose program is bin/viewer. The proc cases are resolved through it:
        // "Viewer.exe" finds "viewer", so neither the letter case nor the .exe ending matters.
        host_.desktop.processes().add_process({7, "viewer"}, (bin_ / "viewer").string());
        test::replace_service(host_.core, &HostServices::file_icons,
                              std::make_shared<const FileIconLoader>(renderer_));
        LoopbackApiTest::SetUp();
    }

    RouteReply get(const std::string& path, std::vector<std::string> query = {}) {
        // -G makes curl append the fields to the URL as a query and send a GET. --data-urlencode
        // encodes just the part behind the first "=", so the tests can write paths, tabs and
        // spaces plainly.
        std::vector<std::string> args = {"-G"};
        for (std::string& field : query) {
            args.push_back("--data-urlencode");
            args.push_back(std::move(field));
        }
        args.push_back(url(path));
        return route_curl(std::move(args));
    }

    std::filesystem::path bin_;
    std::string tool_;
    // Created with the fixture, so it exists before SetUp puts it into the loader. Keeping the
    // pointer lets a test ask afterwards which calls were made.
    std::shared_ptr<test::FakeFileIconRenderer> renderer_ =
        std::make_shared<test::FakeFileIconRenderer>();
};

TEST_F(IconRoutesTest, FileIconAnswersThePngOrTheRequestsRefusal) {
    struct Case {
        std::vector<std::string> query;
        int status;
        std::string body;
    };
    // The fake renderer answers with a text that repeats what it was asked for, so the body shows
    // which field won and what it was resolved to: spec before path, and proc before path. A
    // request that names nothing usable is a 400 with a reason; one that names something that does
    // not exist is an empty 404.
    const std::vector<Case> cases = {
        {{"path=" + tool_}, 200, "png:" + tool_ + "|file|own|0|32"},
        {{"path=.PDF", "unknown=1"}, 200, "png:.PDF|file|type|0|32"},
        {{"spec=icon:.txt", "path=" + tool_}, 200, "png:.txt|file|type|0|32"},
        // proc wins over path.
        {{"path=" + tool_, "proc=Viewer.exe"},
         200,
         "png:" + (bin_ / "viewer").string() + "|file|own|0|32"},
        {{}, 400, R"({"error":"path, proc, or spec is required."})"},
        {{"proc= ", "path=\t"}, 400, R"({"error":"path, proc, or spec is required."})"},
        {{"spec=fa:Solid_Wrench"}, 400, R"({"error":"spec is not a shell/file icon path."})"},
        {{"proc=nobody.exe"}, 404, ""},
        {{"path=/no/such/file.txt"}, 404, ""},
    };
    for (const Case& c : cases) {
        const RouteReply reply = get("/api/clip/file-icon", c.query);
        const std::string what = c.query.empty() ? "(none)" : c.query.front();
        EXPECT_EQ(reply.status, c.status) << what;
        EXPECT_EQ(reply.body, c.body) << what;
        if (c.status == 200) {
            EXPECT_EQ(reply.header("Content-Type"), "image/png") << what;
            // Only a picture may be kept by the browser for a day. A refusal without the header is
            // asked again, so an icon that turns up later is not hidden by an old 404.
            EXPECT_EQ(reply.header("Cache-Control"), "private, max-age=86400") << what;
        } else {
            EXPECT_FALSE(reply.header("Cache-Control")) << what;
        }
    }
    // A field given twice is the framework's query refusal.
    const RouteReply twice = get("/api/clip/file-icon", {"path=a", "path=b"});
    EXPECT_EQ(twice.status, 500);
    EXPECT_EQ(twice.json()["error"], "Failed to deserialize query string: duplicate field `path`");
}

TEST_F(IconRoutesTest, FaVectorAnswersTheDrawingOfAnIconName) {
    const RouteReply reply = get("/api/icons/fa-vector", {"spec=fa:Solid_Wrench:info"});
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.header("Cache-Control"), "private, max-age=86400");
    const Json drawing = reply.json();
    EXPECT_EQ(keys_of(drawing),
              (std::vector<std::string>{"path", "width", "height", "fill", "icon", "style"}));
    EXPECT_EQ(drawing["fill"], "#3b82f6");
    EXPECT_EQ(drawing["icon"], "Solid_Wrench");
    EXPECT_EQ(drawing["style"], "Solid");
    EXPECT_EQ(drawing["height"], 512);

    struct Case {
        std::vector<std::string> query;
        int status;
        std::string body;
    };
    // A spec that is missing or blank is a 400 with a reason, while a spec that is there but names
    // no icon is an empty 404.
    const std::vector<Case> cases = {
        {{"spec=wrench"}, 404, ""},
        {{"spec=fa:"}, 404, ""},
        {{"spec=  "}, 400, R"({"error":"Missing spec"})"},
        {{}, 400, R"({"error":"Missing spec"})"},
    };
    for (const Case& c : cases) {
        const RouteReply refused = get("/api/icons/fa-vector", c.query);
        const std::string what = c.query.empty() ? "(none)" : c.query.front();
        EXPECT_EQ(refused.status, c.status) << what;
        EXPECT_EQ(refused.body, c.body) << what;
        EXPECT_FALSE(refused.header("Cache-Control")) << what;
    }
    // The drawings come from the icon names alone; the renderer for file icons is not involved in
    // any of these requests.
    EXPECT_TRUE(renderer_->calls().empty());
}

class DragRouteTest : public SurfaceRoutesTest {
protected:
    void SetUp() override {
        // The set of services is copied, changed and then put in place as a whole, before the base
        // SetUp passes it on. The other services stay the ones the host already had.
        auto services = std::make_shared<HostServices>(*host_.core.services);
        services->clipboard_drags = std::make_shared<const HostClipboardDrags>();
        host_.core.services = services;
        SurfaceRoutesTest::SetUp();
    }
};

TEST_F(DragRouteTest, AnswersByWhatTheIdsName) {
    ClipRecord clip = test::test_clip("c1", ClipKind::TextClipItem);
    clip.body_text = "one";
    host_.insert(clip);
    struct Case {
        std::string body;
        int status;
        std::string reply;
    };
    // Ids are trimmed, and entries that are blank or no texts are dropped; a value that is no
    // array counts as an empty list. What remains is looked up, and count gives the items found: "
    // c1 " and "gone" make 1. started is false throughout, as a headless process cannot drag.
    const std::vector<Case> cases = {
        {R"({"ids":["  ",5]})", 200, R"({"ok":true,"started":false})"},
        {R"({"ids":"c1"})", 200, R"({"ok":true,"started":false})"},
        {R"({"ids":["gone"]})", 200, R"({"ok":true,"started":false})"},
        {R"({"ids":[" c1 ","gone"]})", 200, R"({"ok":true,"started":false,"count":1})"},
    };
    for (const Case& c : cases) {
        const RouteReply reply = post_json("/api/clip/ole-drag", c.body);
        EXPECT_EQ(reply.status, c.status) << c.body;
        EXPECT_EQ(reply.body, c.reply) << c.body;
    }

    // While another drag runs: a refusal.
    host_.core.state->lock()->outgoing_drag_active = true;
    const RouteReply busy = post_json("/api/clip/ole-drag", R"({"ids":["c1"]})");
    EXPECT_EQ(busy.status, 400);
    EXPECT_EQ(busy.body, R"({"error":"A clipboard drag is already in progress."})");
    // Cleared again, or the next request would end at the busy check and not reach the store at
    // all.
    host_.core.state->lock()->outgoing_drag_active = false;

    // A store that cannot be read: an internal failure.
    host_.run_sql("DROP TABLE clip_item;");
    const RouteReply broken = post_json("/api/clip/ole-drag", R"({"ids":["c1"]})");
    EXPECT_EQ(broken.status, 500);
    EXPECT_TRUE(broken.body.starts_with(R"({"error":"sqlite: )")) << broken.body;
}

TEST_F(SurfaceRoutesTest, ChromeAndHostWindowPassTheBodyToTheirCommands) {
    const RouteReply chrome = post_json("/api/clip/chrome", R"({"kind":"nope","command":"x"})");
    EXPECT_EQ(chrome.status, 200);
    // The expected reply comes from calling the command directly, so the comparison is about
    // handing the body over and not about the wording of the answer.
    EXPECT_EQ(chrome.json(), handle_host_command(host_.core, Json::parse(R"({"kind":"nope"})")));

    // Taken once before the loop and compared after each body. The test thereby also shows that
    // none of these commands, known or not, changes the window's state.
    const Json state = clipboard_host_state_json(host_.core);
    for (const std::string body : {
             R"({"action":"escapeUnhandled","escapeInputToken":null})",
             R"({"action":"escapeUnhandled","host":"CLIPBOARD","escapeToken":"00"})",
             "true",
             R"({"action":"noSuchCommand","value":true})",
         }) {
        const RouteReply reply = post_json("/api/clip/host-window", body);
        EXPECT_EQ(reply.status, 200) << body;
        EXPECT_EQ(reply.json(), state) << body;
    }
}

TEST_F(SurfaceRoutesTest, HostVerbReadsTheLineAndAnswersOkOrTheError) {
    runtime::EventTextReceiver receiver = events_->subscribe();
    struct Case {
        std::string body;
        int status;
        std::string reply;
    };
    const std::string required = R"({"error":"line is required"})";
    // A "line" that is present but no text is refused without looking at "Line", so the small
    // spelling decides as soon as it exists. The verb is trimmed before it is looked up, as the
    // error text shows. Every row is sent without a JSON type, which this route does not ask for.
    const std::vector<Case> cases = {
        {"", 400, required},
        {"  \n ", 400, required},
        {R"({"line":"   "})", 400, required},
        {R"({"line":3,"Line":"show"})", 400, required},
        {R"([{"line":"show"}])", 400, required},
        // "Line" is read when "line" is absent; a verb nobody handles is refused by name.
        {R"({"Line":"  no-such-verb  ","context":null,"runContext":{"targetWindowHandle":1}})", 400,
         R"({"error":"Unknown verb \"no-such-verb\"; nothing was run."})"},
    };
    for (const Case& c : cases) {
        const RouteReply reply = post_raw("/api/host/verb", c.body);
        EXPECT_EQ(reply.status, c.status) << c.body;
        EXPECT_EQ(reply.body, c.reply) << c.body;
    }
    const RouteReply broken = post_raw("/api/host/verb", "{");
    EXPECT_EQ(broken.status, 500);
    EXPECT_TRUE(broken.json().at("error").get<std::string>().find("line 1") != std::string::npos)
        << broken.body;
}

// --- The super menu's routes, over the menu service with a root of test nodes ---

constexpr std::size_t kFolderChildren = 20;  // the default page holds 15

// The id is set by hand so that the tests can address the node as /nodes/folder/ in every session.
MenuNode test_folder() {
    MenuNode folder = new_folder_node("Folder", "folder", nullptr, "",
                                      MenuNodeLoader(menu_loaders::TextActions{}));
    folder.id = "folder";
    return folder;
}

// A node with a value instead of children, starting at 200 in a range of 26 to 255. Its window
// handle is part of the node's data and need not exist for these tests.
MenuNode test_opacity() {
    MenuNode node = new_command_node("Opacity", "window-opacity", Json{{"windowHandle", 7}});
    node.id = "opacity";
    node.kind = MenuNodeKind::Value;
    node.slider = MenuSlider{.min = 26, .max = 255, .step = 1, .current = 200};
    return node;
}

// Twenty children for a folder, two entries for a context menu.
Expected<MenuBuildResult, std::string> test_load(const MenuNodeLoad& load) {
    MenuBuildResult result;
    // The count depends on what is being loaded: 20 children are more than the 15 of a page and so
    // need a second one, while the two context entries fit at once.
    const std::size_t count = load.purpose == MenuLoadPurpose::Children ? kFolderChildren : 2;
    for (std::size_t i = 0; i < count; ++i) {
        result.items.push_back(new_command_node("entry " + std::to_string(i), "x", nullptr));
    }
    return result;
}

// The background-picture route: uploads and paths staged into the data root's WindowBackground
// folder, over curl's own multipart forms and hand-written ones.
class BackgroundImageRouteTest : public LoopbackApiTest {
protected:
    std::filesystem::path root() const { return host_.core.layout->root; }
    // The staged name is the SHA-256 of the content plus the extension in small letters. Equal
    // pictures therefore share one file, and a test can work out the path without asking the
    // server.
    std::filesystem::path staged(std::string_view bytes, std::string_view extension) const {
        return root() / "WindowBackground" / (sha256_hex(bytes) + std::string(extension));
    }
    std::string write(const std::string& name, const std::string& bytes) {
        const auto path = std::filesystem::canonical(host_.folder.path()) / name;
        test::write_test_file(path, bytes);
        return path.string();
    }
    // curl's -F form fields, in order.
    RouteReply upload(std::vector<std::string> fields) {
        // Every field becomes a -F option, which makes curl build a multipart form with a boundary
        // of its own. In such a field "@" sends a file with its name and "<" sends the file's
        // content without one.
        std::vector<std::string> args;
        for (std::string& field : fields) {
            args.insert(args.end(), {"-F", std::move(field)});
        }
        args.push_back(url(kRoute));
        return route_curl(std::move(args));
    }
    RouteReply post(const std::string& body, const std::string& content_type) {
        // The body goes through a file, because a program argument cannot contain zero bytes and
        // is limited in length. An empty content_type adds no header, which leaves curl's own form
        // type in place.
        std::vector<std::string> args = {"-X", "POST", "-H", "Expect:"};
        if (!content_type.empty()) {
            args.insert(args.end(), {"-H", "Content-Type: " + content_type});
        }
        const std::string file = write("body.bin", body);
        args.insert(args.end(), {"--data-binary", "@" + file, url(kRoute)});
        return route_curl(std::move(args));
    }
    std::size_t staged_count() const {
        std::error_code error;
        std::size_t count = 0;
        // The folder does not exist before something is staged. The error code then makes the
        // iterator the end iterator, and the count is 0 instead of an exception.
        for (auto it = std::filesystem::directory_iterator(root() / "WindowBackground", error);
             !error && it != std::filesystem::directory_iterator(); ++it) {
            ++count;
        }
        return count;
    }

    static constexpr std::string_view kRoute = "/api/clip/ui/stage-window-background-image";
    static constexpr std::string_view kCancelled = R"({"path":null,"cancelled":true})";
    // The explicit length of 17 keeps the zero bytes and what follows them: 8 bytes of signature,
    // 2 zeros and the 7 characters of " pixels".
    const std::string picture_ = std::string("\x89PNG\r\n\x1a\n\0\0 pixels", 17);
};

TEST_F(BackgroundImageRouteTest, AnUploadStagedTwiceGivesTheSameFileWrittenOnce) {
    const std::string file = write("upload.bin", picture_);
    const std::string expected = staged(picture_, ".png").string();

    // The extension comes from the file name given in the form, not from the name on disk, and is
    // stored in small letters: photo.PNG ends up as .png.
    const RouteReply first = upload({"file=@" + file + ";filename=photo.PNG"});
    ASSERT_EQ(first.exit_code, 0);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(first.body, Json({{"path", expected}, {"cancelled", false}}).dump());
    EXPECT_EQ(test::read_test_file(expected), picture_);

    // An older time on the copy shows whether the second upload rewrote it.
    const auto old_time = std::filesystem::last_write_time(expected) - std::chrono::hours(1);
    std::filesystem::last_write_time(expected, old_time);
    // The second form differs in everything that should not matter: another field in front,
    // another spelling of the name and a declared type that is no picture. The same content still
    // leads to the same file.
    const RouteReply second =
        upload({"note=hello", "file=@" + file + ";filename=PHOTO.png;type=text/plain"});
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, first.body);
    // Writing the file again would have set its time to now, so the time moved back by an hour
    // shows that the existing copy was left alone.
    EXPECT_EQ(std::filesystem::last_write_time(expected), old_time);
    EXPECT_EQ(staged_count(), 1u);
}

TEST_F(BackgroundImageRouteTest, UploadsThatStageNothingOrCannotBeStaged) {
    const std::string file = write("upload.bin", picture_);
    const std::string empty = write("empty.png", "");
    struct Case {
        std::string field;
        int status;
        std::string body;
    };
    // An empty file and a form without the "file" field count as nothing chosen and are answered
    // as cancelled with 200. A file that is there but whose name gives no accepted picture
    // extension is refused with 400.
    const std::vector<Case> cases = {
        {"file=@" + empty, 200, std::string(kCancelled)},
        {"picture=@" + file + ";filename=a.png", 200, std::string(kCancelled)},
        {"file=@" + file + ";filename=notes", 400, R"({"error":"Unsupported image type."})"},
        {"file=@" + file + ";filename=picture.tif", 400, R"({"error":"Unsupported image type."})"},
        // A field's value from a file: a part without a file name.
        {"file=<" + file, 400, R"({"error":"Unsupported image type."})"},
    };
    for (const Case& c : cases) {
        const RouteReply reply = upload({c.field});
        EXPECT_EQ(reply.status, c.status) << c.field;
        EXPECT_EQ(reply.body, c.body) << c.field;
    }
    EXPECT_EQ(staged_count(), 0u);
}

TEST_F(BackgroundImageRouteTest, TheBoundaryParameterDecidesWhetherABodyIsAnUpload) {
    const std::string body =
        "--xyz\r\nContent-Disposition: form-data; name=\"file\"; "
        "filename=\"shot.gif\"\r\n\r\n" +
        picture_ + "\r\n--xyz--\r\n";
    const std::string expected =
        Json({{"path", staged(picture_, ".gif").string()}, {"cancelled", false}}).dump();
    // The parameter name has to be written in small letters to count. Without a boundary the body
    // is no upload, and as it is no JSON either, it is answered as cancelled and not as an error.
    // A quoted boundary is accepted like a bare one.
    EXPECT_EQ(post(body, "multipart/form-data; BOUNDARY=xyz").body, kCancelled);
    EXPECT_EQ(staged_count(), 0u);
    EXPECT_EQ(post(body, "multipart/form-data; boundary=\"xyz\"").body, expected);
    EXPECT_EQ(post(body, "multipart/form-data; boundary=xyz").body, expected);
}

TEST_F(BackgroundImageRouteTest, APathIsStagedAndAnythingElseIsCancelledOrRefused) {
    const std::string source = write("Lake.JPG", picture_);
    const RouteReply staged_reply = post(Json({{"path", source}}).dump(), "application/json");
    EXPECT_EQ(staged_reply.status, 200);
    EXPECT_EQ(staged_reply.body,
              Json({{"path", staged(picture_, ".jpg").string()}, {"cancelled", false}}).dump());
    EXPECT_EQ(test::read_test_file(staged(picture_, ".jpg")), picture_);

    // A file already in the folder, however the path is written, is answered as sent.
    const std::string inside = (root() / "WindowBackground//./mine.png").string();
    test::write_test_file(root() / "WindowBackground/mine.png", picture_);
    EXPECT_EQ(post(Json({{"path", inside}}).dump(), "application/json").body,
              Json({{"path", inside}, {"cancelled", false}}).dump());
    EXPECT_EQ(staged_count(), 2u);

    struct Case {
        std::string body;
        std::string content_type;
        int status;
        std::string reply;
    };
    const std::string missing = (host_.folder / "missing").string();
    // Bodies that carry no usable path are taken as cancelled with 200: another type of value, the
    // capital spelling "Path", broken UTF-8, no JSON at all. A path that is there can fail in
    // three ways, and the extension is looked at first: the missing .txt file is refused for its
    // type, the missing .png because it cannot be copied. A picture without content is the third.
    const std::vector<Case> cases = {
        {R"({"path":"   "})", "application/json", 200, std::string(kCancelled)},
        {R"({"path":5})", "application/json", 200, std::string(kCancelled)},
        {R"({"Path":"/a.png"})", "application/json", 200, std::string(kCancelled)},
        {"[1, 2]", "application/json", 200, std::string(kCancelled)},
        {"", "", 200, std::string(kCancelled)},
        {"not json", "text/plain", 200, std::string(kCancelled)},
        {"{\"path\":\"\xC3\x28.png\"}", "application/json", 200, std::string(kCancelled)},
        {Json({{"path", missing + ".png"}}).dump(), "", 400,
         R"({"error":"Failed to copy background image to app data folder."})"},
        {Json({{"path", missing + ".txt"}}).dump(), "application/json", 400,
         R"({"error":"Unsupported image type."})"},
        {Json({{"path", write("blank.webp", "")}}).dump(), "application/json", 400,
         R"({"error":"Failed to stage background image."})"},
        // Staged exactly as sent: the trailing space belongs to the extension.
        {Json({{"path", source + " "}}).dump(), "application/json", 400,
         R"({"error":"Unsupported image type."})"},
    };
    for (const Case& c : cases) {
        const RouteReply reply = post(c.body, c.content_type);
        EXPECT_EQ(reply.status, c.status) << c.body;
        EXPECT_EQ(reply.body, c.reply) << c.body;
    }
    EXPECT_EQ(staged_count(), 2u);
}

// A path that names no picture file it could copy is refused with its reason before a byte
// is read: a file whose size is past the limit (sparse, so that it costs no disk), a kernel file
// that claims no size and holds far more than the limit (it grows as it is read), a FIFO nobody
// writes to, a device, a socket and a folder. Nothing is staged; none of them may hold the
// route (a wait would end in curl's deadline and fail the case).
TEST_F(BackgroundImageRouteTest, APathThatIsNoPictureFileWithinTheLimitIsRefusedUnread) {
    const std::filesystem::path folder = std::filesystem::canonical(host_.folder.path());
    const auto make = [&](const std::string& name) { return (folder / name).string(); };

    const std::string at_limit = make("at-limit.png");
    const std::string past_limit = make("past-limit.png");
    // Both files start with the same bytes and are then extended by a hole, one to the limit and
    // one to a byte past it. They differ in size alone, so the two replies show on which side the
    // limit itself lies.
    for (const auto& [path, size] : {std::pair{at_limit, kMaxBackgroundImageBytes},
                                     std::pair{past_limit, kMaxBackgroundImageBytes + 1}}) {
        test::write_test_file(path, picture_);
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0) << path;
    }
    const std::string growing = make("growing.png");
    std::filesystem::create_symlink("/proc/self/pagemap", growing);
    const std::string fifo = make("fifo.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = make("zero.png");
    std::filesystem::create_symlink("/dev/zero", device);
    const std::string socket_path = make("socket.png");
    // The descriptor is kept until the end of the test, so the path names a socket that is still
    // bound while the request runs.
    const UniqueFd listener = test::bind_unix_socket_at(socket_path);
    const std::string folder_path = make("folder.png");
    std::filesystem::create_directory(folder_path);

    const std::string too_large = Json({{"error", background_image_too_large_text()}}).dump();
    const std::string not_a_file =
        R"({"error":"Failed to copy background image to app data folder."})";
    struct Case {
        std::string what;
        std::string path;
        std::string reply;
    };
    // Two reasons are told apart: content past the limit gets the text about the size, and a path
    // behind which there is no regular file gets the text about copying. All the names end in
    // .png, so none is refused for its extension.
    const std::vector<Case> cases = {
        {"a sparse file one byte past the limit", past_limit, too_large},
        {"a file that holds more than its size says", growing, too_large},
        {"a FIFO without a writer", fifo, not_a_file},
        {"a device", device, not_a_file},
        {"a socket", socket_path, not_a_file},
        {"a folder", folder_path, not_a_file},
    };
    for (const Case& c : cases) {
        const RouteReply reply = post(Json({{"path", c.path}}).dump(), "application/json");
        EXPECT_EQ(reply.exit_code, 0) << c.what;
        EXPECT_EQ(reply.status, 400) << c.what;
        EXPECT_EQ(reply.body, c.reply) << c.what;
    }
    EXPECT_EQ(staged_count(), 0u);

    // The limit itself is a picture the windows load: it is staged.
    const RouteReply fits = post(Json({{"path", at_limit}}).dump(), "application/json");
    EXPECT_EQ(fits.status, 200);
    EXPECT_EQ(staged_count(), 1u);
}

TEST_F(BackgroundImageRouteTest, ABodyOverTheLimitIsRefusedBeforeAnyWork) {
    const std::string head =
        "--xyz\r\nContent-Disposition: form-data; name=\"file\"; "
        "filename=\"big.png\"\r\n\r\n";
    const std::string tail = "\r\n--xyz--\r\n";
    // The file content is as long as the limit less the form's own text, so head, content and tail
    // together are exactly kMaxRequestBodyBytes. One more "p" below makes the request a byte too
    // long; the limit counts the whole body and not the picture alone.
    const std::string fits(kMaxRequestBodyBytes - head.size() - tail.size(), 'p');
    const RouteReply read_whole = post(head + fits + tail, "multipart/form-data; boundary=xyz");
    EXPECT_EQ(read_whole.status, 200);
    EXPECT_EQ(read_whole.json()["path"], staged(fits, ".png").string());

    const RouteReply too_large =
        post(head + fits + "p" + tail, "multipart/form-data; boundary=xyz");
    EXPECT_EQ(too_large.status, 413);
    EXPECT_EQ(too_large.body, "Failed to buffer the request body: length limit exceeded");
    // The one staged file is that of the accepted request; the refused one has left nothing
    // behind.
    EXPECT_EQ(staged_count(), 1u);
}

// Runs the routes over the real menu service, with a root and a loader made by the test. registry_
// and thumbnails_ are shared with that service, so a test can look at the sessions or store a
// picture without going through a route.
class MenuRoutesTest : public LoopbackApiTest {
protected:
    void SetUp() override {
        HostMenuSessionParts parts;
        parts.registry = registry_;
        parts.thumbnails = thumbnails_;
        // Builds the nodes anew for each session, so moving the slider in one session does not
        // reach another.
        parts.root_builders.super_root = [](const MenuBuildContext&) {
            MenuBuildResult result;
            result.items = {test_folder(), test_opacity()};
            return result;
        };
        parts.load = &test_load;
        auto service = std::make_shared<const HostMenuSessions>(std::move(parts));
        // A plain pointer taken before the service is moved into the host's services, for
        // questions that have no route. It stays valid as long as host_.core.services holds that
        // service.
        sessions_ = service.get();
        HostServices services = *host_.core.services;
        services.menu_sessions = std::move(service);
        host_.core.services = std::make_shared<const HostServices>(std::move(services));
        LoopbackApiTest::SetUp();
    }

    RouteReply post(std::string_view path, std::optional<std::string> body, bool json_type = true) {
        std::vector<std::string> args = {"-X", "POST"};
        if (body) {
            args.insert(args.end(), {"--data-binary", *body});
            if (json_type) {
                args.insert(args.end(), {"-H", "Content-Type: application/json"});
            } else {
                // A header given with a colon and no value tells curl to leave it out. json_type
                // false therefore means a body without any Content-Type, which some routes take
                // and others refuse with 415; it does not mean another type.
                args.insert(args.end(), {"-H", "Content-Type:"});
            }
        }
        args.push_back(url(path));
        return route_curl(std::move(args));
    }

    std::string open_session() {
        const RouteReply reply = post("/api/menu/sessions", "{}");
        EXPECT_EQ(reply.status, 200) << reply.body;
        // A reply without the member gives an empty id, so a failed open shows up in the checks of
        // the caller as well.
        return reply.json().value("sessionId", "");
    }

    static std::string node_path(const std::string& session, std::string_view node,
                                 std::string_view route) {
        return "/api/menu/sessions/" + session + "/nodes/" + std::string(node) + "/" +
               std::string(route);
    }

    std::shared_ptr<MenuSessionRegistry> registry_ = std::make_shared<MenuSessionRegistry>();
    std::shared_ptr<WindowThumbnails> thumbnails_ =
        make_host_window_thumbnails(*host_.desktop.platform(), true);
    const HostMenuSessions* sessions_ = nullptr;
};

bool is_session_id(const std::string& id) {
    // 32 characters from the digits and the small letters a to f, the form in which 16 bytes are
    // written in hexadecimal.
    return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST_F(MenuRoutesTest, OpenReadsTheActionUnderItsTwoNamesAndRefusesUnknownOnes) {
    struct Case {
        std::string body;
        int status;
        std::string action;   // of a 200 reply
        std::string message;  // of a 400 reply
    };
    // No action at all means "super", and so does a value that is no text. The small spelling
    // decides as soon as it is present, even as null, so {"Action":"window","action":null} opens
    // "super". An empty text is a name like any other and is refused, and names are not trimmed,
    // though their letter case is ignored.
    const std::vector<Case> cases = {
        {"", 200, "super", ""},
        {"  \n", 200, "super", ""},
        {"{}", 200, "super", ""},
        {"[]", 200, "super", ""},
        {R"({"action":"BOOKMARKS"})", 200, "bookmarks", ""},
        {R"({"Action":"window"})", 200, "window", ""},
        {R"({"action":5})", 200, "super", ""},
        {R"({"Action":"window","action":null})", 200, "super", ""},
        {R"({"action":"files"})", 400, "", "Unknown action: files"},
        {R"({"action":""})", 400, "", "Unknown action: "},
        {R"({"action":"super "})", 400, "", "Unknown action: super "},
    };
    for (const Case& c : cases) {
        const RouteReply reply = post("/api/menu/sessions", c.body);
        ASSERT_EQ(reply.status, c.status) << c.body << " " << reply.body;
        const Json json = reply.json();
        if (c.status == 200) {
            EXPECT_TRUE(is_session_id(json.value("sessionId", ""))) << c.body;
            EXPECT_EQ(json.value("action", ""), c.action) << c.body;
            EXPECT_EQ(keys_of(json), (std::vector<std::string>{"sessionId", "action", "style",
                                                               "root", "message"}));
        } else {
            EXPECT_EQ(json, (Json{{"message", c.message}})) << c.body;
        }
    }
    // Bookmarks without a tree: no items and the root's message.
    const Json bookmarks = post("/api/menu/sessions", R"({"action":"bookmarks"})").json();
    EXPECT_EQ(bookmarks["root"]["state"], "Error");
    EXPECT_FALSE(bookmarks["message"].get<std::string>().empty());
}

TEST_F(MenuRoutesTest, OpenWithABodyThatIsNotJsonMakesNoSession) {
    for (const std::string body : {"{", "\xC3\x28"}) {
        const RouteReply reply = post("/api/menu/sessions", body);
        EXPECT_EQ(reply.status, 500) << body;
        EXPECT_TRUE(reply.json().contains("error")) << reply.body;
    }
    // The body is read before a session is made, so a request that fails there does not use up one
    // of the limited places.
    EXPECT_EQ(registry_->size(), 0u);
}

TEST_F(MenuRoutesTest, OpenShowsTheSessionAndCloseEndsItWhetherOrNotItExists) {
    const std::string id = open_session();
    {
        // The lock is held in a block of its own, because the requests that follow change this
        // very state and would have to wait for it.
        const SuperMenuAccess menu_state = host_.core.services->super_menu->lock();
        EXPECT_TRUE(menu_state->super_menu_open);
        EXPECT_EQ(menu_state->super_menu_session_id, id);
    }
    // An id that was never given out, then the open session, then the same one again: all three
    // are 204, so a client may close without knowing whether its session is still there. The
    // unknown id must not close the menu that is shown.
    for (const std::string& target : {std::string("0123456789abcdef0123456789abcdef"), id, id}) {
        const RouteReply reply = route_curl({"-X", "DELETE", url("/api/menu/sessions/" + target)});
        EXPECT_EQ(reply.status, 204) << target;
        EXPECT_EQ(reply.body, "") << target;
    }
    EXPECT_FALSE(host_.core.services->super_menu->lock()->super_menu_open);
    const RouteReply children = post(node_path(id, "folder", "children"), "{}");
    EXPECT_EQ(children.status, 404);
    EXPECT_EQ(children.json(), (Json{{"message", "Session not found"}}));
}

// A client that opens sessions through the route, browses each and never closes them: every
// session pushed out past the limit, and every one closed, leaves nothing behind (no reference to
// its nodes and loads stays anywhere in the host), while the newest stay usable.
TEST_F(MenuRoutesTest, SessionsEndedPastTheLimitOrClosedReleaseWhatTheyHeld) {
    const std::size_t opened = kMenuSessionLimit + 24;
    std::vector<std::string> ids;
    // Weak pointers watch the sessions without keeping them alive. They expire when the last owner
    // lets go, which is how a reference forgotten somewhere in the host would show.
    std::vector<std::weak_ptr<SuperMenuSession>> held;
    for (std::size_t i = 0; i < opened; ++i) {
        const std::string id = open_session();
        ASSERT_FALSE(id.empty()) << i;
        const RouteReply children = post(node_path(id, "folder", "children"), "{}");
        ASSERT_EQ(children.status, 200) << i << " " << children.body;
        ids.push_back(id);
        held.push_back(registry_->find(id));
    }
    EXPECT_EQ(registry_->size(), kMenuSessionLimit);
    // 24 more sessions are opened than the limit allows, so the 24 oldest, at the positions 0 to
    // 23, have to be gone and all later ones must still exist.
    const std::size_t evicted = opened - kMenuSessionLimit;
    for (std::size_t i = 0; i < opened; ++i) {
        EXPECT_EQ(held[i].expired(), i < evicted) << i;
    }
    EXPECT_EQ(post(node_path(ids.front(), "folder", "children"), "{}").status, 404);

    // Closed ones go at once; the menu that shows the newest hides with it.
    for (std::size_t i = evicted; i < opened; ++i) {
        ASSERT_EQ(route_curl({"-X", "DELETE", url("/api/menu/sessions/" + ids[i])}).status, 204);
        EXPECT_TRUE(held[i].expired()) << i;
    }
    EXPECT_EQ(registry_->size(), 0u);
    EXPECT_FALSE(host_.core.services->super_menu->lock()->super_menu_open);
}

TEST_F(MenuRoutesTest, ChildrenPageWithTheCursorAndContextMenusComeWhole) {
    const std::string id = open_session();
    const std::string children = node_path(id, "folder", "children");
    // Without a body and a Content-Type the request carries no fields: the first page.
    const RouteReply first = post(children, std::nullopt);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.json()["items"].size(), 15u);
    EXPECT_EQ(first.json()["nextCursor"], "more");
    struct Case {
        std::string body;
        std::size_t items;
        Json next_cursor;
    };
    // The folder has 20 children and a page holds 15, so the cursor "more" gives the remaining 5
    // and no further cursor. A cursor that is blank or no text counts as none and starts from the
    // beginning again.
    const std::vector<Case> cases = {
        {R"({"cursor":"more"})", kFolderChildren - 15, nullptr},
        {R"({"cursor":3})", 15, "more"},  // not a text: the first page
        {R"({"Cursor":"more"})", kFolderChildren - 15, nullptr},
        {R"({"cursor":"   "})", 15, "more"},
        {"{}", 15, "more"},
    };
    for (const Case& c : cases) {
        const RouteReply reply = post(children, c.body);
        ASSERT_EQ(reply.status, 200) << c.body;
        EXPECT_EQ(reply.json()["items"].size(), c.items) << c.body;
        EXPECT_EQ(reply.json()["nextCursor"], c.next_cursor) << c.body;
    }
    const RouteReply context = post(node_path(id, "folder", "context-menu"), std::nullopt);
    ASSERT_EQ(context.status, 200) << context.body;
    EXPECT_EQ(context.json()["items"].size(), 2u);
    EXPECT_EQ(context.json()["hasMore"], false);

    const RouteReply root = post(node_path(id, "ROOT", "children"), "{}");
    EXPECT_EQ(root.json()["items"].size(), 2u);
    const RouteReply unknown = post(node_path(id, "nope", "children"), "{}");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.json(), (Json{{"message", "Node not found"}}));
    // A body with a Content-Type that is not JSON is the optional body's refusal.
    EXPECT_EQ(post(children, "{}", false).status, 200);
    // Another declared type is refused with 415, whereas the same body without any type was
    // accepted just before. The difference lies in the header and not in the content.
    EXPECT_EQ(route_curl({"-X", "POST", "-H", "Content-Type: text/plain", "--data-binary", "{}",
                          url(children)})
                  .status,
              415);
}

TEST(MenuWindowHandleField, ReadsIntegersAndSignedDecimalTextsUnderTheFirstKeyThatGivesOne) {
    struct Case {
        std::string body;
        std::int64_t handle;
    };
    // The keys are tried in the order given, and the first one that yields an integer wins. "42 "
    // has a trailing space, 0x2A is not decimal and 5.0 is no integer, so those rows fall through
    // to "b". 18446744073709551615 does not fit the signed type, but its 64 bits do and read as
    // -1. A text that long with more digits is not cut but skipped, and 0 stands for no handle.
    const std::vector<Case> cases = {
        {R"({"a":"-42"})", -42},
        {R"({"a":"+42"})", 42},
        {R"({"a":42})", 42},
        {R"({"a":-42})", -42},
        {R"({"a":18446744073709551615})", -1},  // the bits kept
        {R"({"a":"42 ","b":7})", 7},
        {R"({"a":"0x2A","b":7})", 7},
        {R"({"a":42.5,"b":7})", 7},
        {R"({"a":5.0,"b":"8"})", 8},
        {R"({"a":"+","b":"-"})", 0},
        {R"({"a":"99999999999999999999"})", 0},
        {R"({"a":null,"b":true})", 0},
        {R"({})", 0},
        {R"([42])", 0},
        {R"("42")", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_window_handle_field(Json::parse(c.body), {"a", "b"}), c.handle) << c.body;
    }
}

TEST(MenuActionNames, AreTheEightKindsWithOnlyAsciiCaseIgnored) {
    for (const std::string known :
         {"text", "FILE", "Favor", "super", "window", "reopen", "bookmarks", "clipboard"}) {
        EXPECT_TRUE(is_known_menu_action(known)) << known;
    }
    // Nothing is trimmed, and a letter outside ASCII is not matched with a similar one, so a
    // space, a line feed or an accent makes the name unknown.
    for (const std::string unknown : {"", "files", " super", "super ", "supér", "SUPER\n"}) {
        EXPECT_FALSE(is_known_menu_action(unknown)) << unknown;
    }
}

TEST_F(MenuRoutesTest, NodeRequestsRecordTheWindowHandlesTheyName) {
    const std::string id = open_session();
    (void)post(node_path(id, "folder", "children"),
               R"({"sourceWindowHandle":"-42","TargetWindowHandle":"+42"})");
    // The two handles are sent as signed decimal texts under different spellings. "+42" is
    // recorded as 42, and "-42" is kept as the same 64 bits in an unsigned value, that is 2^64 -
    // 42.
    EXPECT_EQ(sessions_->lookup_menu_node_handle(id), 42u);
    EXPECT_EQ(sessions_->menu_session_source_window(id).value(), static_cast<std::uint64_t>(-42));
    // A zero handle keeps the recorded one.
    (void)post(node_path(id, "folder", "context-menu"),
               R"({"targetWindowHandle":0,"sourceWindowHandle":9})");
    EXPECT_EQ(sessions_->lookup_menu_node_handle(id), 42u);
    EXPECT_EQ(sessions_->menu_session_source_window(id).value(), 9u);
}

TEST_F(MenuRoutesTest, InvokePassesTheBodyToTheFavoritesServiceAndMapsItsFailureTo404) {
    std::vector<std::string> calls;
    host_.fakes.favorites->on_invoke_menu_node_by_id =
        [&](std::string_view session, std::string_view node,
            const Json& body) -> Expected<Json, std::string> {
        calls.push_back(std::string(session) + "/" + std::string(node) + " " +
                        dump_json_compact(body));
        if (node == "gone") {
            return std::unexpected(std::string("Node not found"));
        }
        return Json{{"closeMenu", true}};
    };
    const RouteReply done =
        post("/api/menu/sessions/s1/nodes/n1/invoke", R"({"targetWindowHandle":5})");
    EXPECT_EQ(done.status, 200);
    EXPECT_EQ(done.body, R"({"closeMenu":true})");
    // A request without a body reaches the service as JSON null, which the recorded calls below
    // tell apart from the empty object.
    const RouteReply bare = post("/api/menu/sessions/s1/nodes/n2/invoke", std::nullopt);
    EXPECT_EQ(bare.status, 200);
    const RouteReply gone = post("/api/menu/sessions/s1/nodes/gone/invoke", "{}");
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(gone.json(), (Json{{"message", "Node not found"}}));
    EXPECT_EQ(calls, (std::vector<std::string>{R"(s1/n1 {"targetWindowHandle":5})", "s1/n2 null",
                                               "s1/gone {}"}));
}

TEST_F(MenuRoutesTest, ValueSetsTheOpacityNodeAndChecksTheRootsSession) {
    const std::string id = open_session();
    struct Case {
        std::string node;
        std::optional<std::string> body;
        int status;
        std::string reply;
    };
    const std::string none =
        R"({"closeMenu":false,"refresh":"None","patchedItem":null,"message":""})";
    // Only the opacity node has a value to set. The root, under any letter case, and the folder
    // accept the request and report that nothing changed, even with a body that would otherwise be
    // unusable. An empty body matters just for the node that needs a value.
    const std::vector<Case> cases = {
        {"root", "{}", 200, none},
        {"Root", "[]", 200, none},
        {"folder", R"({"value":3})", 200, none},
        {"opacity", "", 400, R"({"message":"value is required"})"},
        {"opacity", " \n", 400, R"({"message":"value is required"})"},
        {"nope", R"({"value":3})", 404, R"({"message":"Node not found"})"},
    };
    for (const Case& c : cases) {
        const RouteReply reply = post(node_path(id, c.node, "value"), c.body);
        EXPECT_EQ(reply.status, c.status) << c.node;
        EXPECT_EQ(reply.body, c.reply) << c.node;
    }
    const RouteReply bad = post(node_path(id, "opacity", "value"), "{");
    EXPECT_EQ(bad.status, 500);
    EXPECT_TRUE(bad.json().contains("error"));

    // The value as given is stored; a body without a number keeps the stored one.
    for (const auto& [body, current] :
         std::vector<std::pair<std::string, double>>{{R"({"value":10})", 10},
                                                     {R"({"Value":300.5})", 300.5},
                                                     {R"({"value":"x"})", 300.5},
                                                     {R"({"other":1})", 300.5},
                                                     {R"({"value":null,"Value":40})", 300.5}}) {
        // Each row builds on the one before. 10 and 300.5 lie outside the slider's range of 26 to
        // 255 and are still stored as given. From then on 300.5 stays, because no later body gives
        // a number under the name that counts: with "value" present as null, the 40 under "Value"
        // is not used.
        const RouteReply reply = post(node_path(id, "opacity", "value"), body);
        ASSERT_EQ(reply.status, 200) << body;
        const Json json = reply.json();
        EXPECT_EQ(json["refresh"], "Node") << body;
        EXPECT_EQ(json["patchedItem"]["value"]["current"], current) << body;
    }

    ASSERT_EQ(route_curl({"-X", "DELETE", url("/api/menu/sessions/" + id)}).status, 204);
    // The root is answered without looking at its value, but the session is still checked: once it
    // is closed, the same request is a 404.
    const RouteReply closed = post(node_path(id, "root", "value"), "{}");
    EXPECT_EQ(closed.status, 404);
    EXPECT_EQ(closed.json(), (Json{{"message", "Session not found"}}));
}

TEST_F(MenuRoutesTest, UnknownPathsAndMethodsUnderTheMenuAreEmpty404s) {
    // Beside paths that do not exist there are known paths with a method they do not take. Both
    // are answered alike, with an empty 404 and not with the JSON text used outside the menu.
    for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
             {"GET", "/api/menu/nope"},
             {"GET", "/api/menu/sessions"},
             {"PUT", "/api/menu/sessions/abc"},
             {"GET", "/api/menu/sessions/abc/nodes/root/children"},
             {"POST", "/api/menu/window-thumbnail?hwnd=1"}}) {
        const RouteReply reply = route_curl({"-X", method, url(path)});
        EXPECT_EQ(reply.status, 404) << method << " " << path;
        EXPECT_EQ(reply.body, "") << method << " " << path;
    }
}

TEST_F(MenuRoutesTest, ThumbnailReadsTheHandleAndWidthAndAnswersTheKeptPicture) {
    host_.desktop.add_window(platform::SimWindow{
        .handle = 77, .rect = {0, 0, 400, 300}, .title = "window", .fill = 0x2040E0});
    // Puts a finished picture into the store under the window's handle. The bytes are no real
    // JPEG, so finding them in the reply shows that the kept picture was served as it was.
    thumbnails_->store(77, "JPEG-BYTES");
    struct Case {
        std::string query;
        int status;
        std::string body_start;
    };
    // The handle is read as a signed decimal number: %2B77 is "+77", and -0 is 0, which counts as
    // no handle and gives 400. 0x4D would be 77 in hexadecimal but is no decimal text, so it is
    // refused with the query, like a width that is no number. A small or negative width is
    // accepted. 78 names no window and gives an empty 404.
    const std::vector<Case> cases = {
        {"?hwnd=0", 400, R"({"message":"hwnd is required"})"},
        {"?hwnd=-0&w=5000", 400, R"({"message":"hwnd is required"})"},
        {"", 500, R"({"error":"Failed to deserialize query string)"},
        {"?w=100", 500, R"({"error":"Failed to deserialize query string)"},
        {"?hwnd=0x4D", 500, R"({"error":"Failed to deserialize query string)"},
        {"?hwnd=77&hwnd=77", 500, R"({"error":"Failed to deserialize query string)"},
        {"?hwnd=77&w=wide", 500, R"({"error":"Failed to deserialize query string)"},
        {"?hwnd=78", 404, ""},
        {"?hwnd=%2B77", 200, "JPEG-BYTES"},
        {"?hwnd=77&w=10", 200, "JPEG-BYTES"},
        {"?hwnd=77&w=-5", 200, "JPEG-BYTES"},
    };
    for (const Case& c : cases) {
        const RouteReply reply = route_curl({url("/api/menu/window-thumbnail" + c.query)});
        EXPECT_EQ(reply.status, c.status) << c.query;
        EXPECT_TRUE(reply.body.starts_with(c.body_start)) << c.query << " " << reply.body;
        if (c.status == 200) {
            EXPECT_EQ(reply.header("Content-Type"), "image/jpeg") << c.query;
        }
        if (c.status == 404) {
            EXPECT_EQ(reply.header("Content-Type"), std::nullopt) << c.query;
        }
    }
}

// A page of any other site or port must not embed a window's or a file's picture: a browser's
// fetch that is neither a typed address nor from the API's own origin (Sec-Fetch-Site other than
// "none" or "same-origin") or that names a page of another origin in Referer is refused before
// the picture is made.
TEST_F(MenuRoutesTest, PictureRoutesRefuseFetchesFromOtherPages) {
    host_.desktop.add_window(platform::SimWindow{
        .handle = 77, .rect = {0, 0, 400, 300}, .title = "window", .fill = 0x2040E0});
    thumbnails_->store(77, "JPEG-BYTES");
    const std::string own_page = "http://127.0.0.1:" + std::to_string(port_) + "/page";
    struct Case {
        std::string path;
        std::vector<std::string> headers;
        int status;
    };
    const std::string thumbnail = "/api/menu/window-thumbnail?hwnd=77";
    // One bad sign is enough: a repeated Sec-Fetch-Site is refused if any of its values is
    // foreign, and a Referer of another origin is refused without that header too. The origin has
    // to match as a whole, so a Referer that begins with the right address and port but goes on
    // with more host text does not pass. A request with neither header, as programs send it, is
    // allowed.
    const std::vector<Case> cases = {
        {thumbnail, {}, 200},
        {thumbnail, {"Sec-Fetch-Site: none"}, 200},
        {thumbnail, {"Referer: " + own_page}, 200},
        {thumbnail, {"Sec-Fetch-Site: same-site"}, 403},
        {thumbnail, {"Sec-Fetch-Site: SAME-SITE"}, 403},
        {thumbnail, {"Sec-Fetch-Site: same-origin", "Referer: " + own_page}, 200},
        {thumbnail, {"Sec-Fetch-Site: cross-site"}, 403},
        {thumbnail, {"Sec-Fetch-Site: none", "Sec-Fetch-Site: same-site"}, 403},
        {thumbnail, {"Referer: http://127.0.0.1:3000/page"}, 403},
        {thumbnail, {"Referer: http://evil.example/"}, 403},
        {thumbnail, {"Referer: http://127.0.0.1:" + std::to_string(port_) + ".evil.example/"}, 403},
        {"/api/clip/file-icon?path=/usr/bin/env", {"Sec-Fetch-Site: same-site"}, 403},
        {"/api/clip/file-icon?path=/usr/bin/env", {"Referer: http://127.0.0.1:3000/"}, 403},
        {"/api/icons/fa-vector?spec=fa:Solid_Wrench", {"Sec-Fetch-Site: same-site"}, 403},
        {"/api/icons/fa-vector?spec=fa:Solid_Wrench", {"Referer: http://127.0.0.1:3000/"}, 403},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args;
        for (const std::string& line : c.headers) {
            args.insert(args.end(), {"-H", line});
        }
        args.push_back(url(c.path));
        const RouteReply reply = route_curl(std::move(args));
        const std::string what = c.path + (c.headers.empty() ? "" : " " + c.headers.back());
        EXPECT_EQ(reply.status, c.status) << what;
        if (c.status == 200) {
            EXPECT_EQ(reply.body, "JPEG-BYTES") << what;
        } else {
            EXPECT_EQ(reply.body,
                      R"({"error":"Forbidden: requests from other web origins are refused."})")
                << what;
        }
    }
}

TEST_F(MenuRoutesTest, SuperMenuReportsDismissAShownMenuAndRecordThePointer) {
    struct Case {
        std::string body;
        std::string reply;
    };
    // With no menu on screen the known actions answer that the session is inactive. Action names
    // are matched exactly, so "Dismiss" is unknown here, although other routes ignore letter case.
    // All of these are 200, as the refusal is in the body.
    const std::vector<Case> hidden = {
        {R"({"action":"dismiss"})", R"({"ok":false,"reason":"session-inactive"})"},
        {R"({"action":"idle"})", R"({"ok":false,"reason":"session-inactive"})"},
        {R"({"action":"Dismiss"})", R"({"ok":false,"reason":"unknown-action"})"},
        {R"({"action":1})", R"({"ok":false,"reason":"unknown-action"})"},
        {"{}", R"({"ok":false,"reason":"unknown-action"})"},
        {"[]", R"({"ok":false,"reason":"unknown-action"})"},
    };
    for (const Case& c : hidden) {
        const RouteReply reply = post("/api/clip/super-menu", c.body);
        EXPECT_EQ(reply.status, 200) << c.body;
        EXPECT_EQ(reply.body, c.reply) << c.body;
    }
    EXPECT_EQ(post("/api/clip/super-menu", R"({"action":"idle"})", false).status, 415);
    EXPECT_EQ(post("/api/clip/super-menu", "{").status, 500);

    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(post("/api/clip/super-menu", R"({"action":"contentPointer"})").body,
              R"({"ok":true})");
    {
        const SuperMenuAccess menu_state = host_.core.services->super_menu->lock();
        const SuperMenuHostState& menu = menu_state->super_menu;
        EXPECT_EQ(menu.transition, "contentPointer");
        ASSERT_TRUE(menu.transition_deadline);
        // The server set the deadline at some moment between `before` and now, so 750 ms added to
        // either end bound it. That checks the length of the delay without depending on how long
        // the request took.
        EXPECT_GE(*menu.transition_deadline, before + 750ms);
        EXPECT_LE(*menu.transition_deadline, std::chrono::steady_clock::now() + 750ms);
    }

    runtime::EventTextReceiver receiver = events_->subscribe();
    const std::string id = open_session();
    const RouteReply dismissed = post("/api/clip/super-menu", R"({"action":"dismiss"})");
    EXPECT_EQ(dismissed.body, R"({"ok":true,"visible":false,"action":"dismiss"})");
    EXPECT_FALSE(host_.core.services->super_menu->lock()->super_menu_open);
    EXPECT_EQ(registry_->size(), 0u);
    // The closed state's event reached the stream before the reply.
    bool published = false;
    // Other events may be published along with it, so all that are waiting are read and one match
    // is enough.
    while (const auto received = receiver.try_recv()) {
        const auto* text = std::get_if<std::string>(&*received);
        published =
            published || (text != nullptr && text->find("superMenuState") != std::string::npos);
    }
    EXPECT_TRUE(published);
    EXPECT_EQ(post(node_path(id, "root", "children"), "{}").status, 404);
}

// --- The file menu's custom-path routes, over the host's own file-menu operations ---

// A host whose file menu holds `lines`; the folders a test adds exist under the test's folder.
class FileMenuRoutesTest : public LoopbackApiTest {
protected:
    void SetUp() override {
        // The folder for the settings file has to exist for a save to succeed; a new test folder
        // does not have it.
        std::filesystem::create_directories(host_.core.layout->configs);
        LoopbackApiTest::SetUp();
    }

    std::string make_dir(const std::string& name) {
        const auto path = std::filesystem::canonical(host_.folder.path()) / name;
        std::filesystem::create_directories(path);
        return path.string();
    }
    void set_lines(std::vector<std::string> lines) {
        auto state = host_.core.state->lock();
        // The list is kept twice, as lines and as the joined text in the settings. Both are set
        // under one lock, because operations that save from the text and those that answer from
        // the lines must start from the same content.
        state->file_menu_paths.lines = std::move(lines);
        state->global_config.file_menu.files = join_custom_path_lines(state->file_menu_paths.lines);
    }
    std::vector<std::string> lines() const {
        return host_.core.state->lock()->file_menu_paths.lines;
    }
    std::filesystem::path config_path() const {
        return host_.core.layout->configs / "FileMenuConfig.json";
    }
    // The "Files" text of the stored file; none when there is no file.
    std::optional<std::string> stored_files() const {
        // A missing file gives no value, so a test can tell "nothing was saved" from "an empty
        // list was saved", which would be an empty text.
        if (!std::filesystem::exists(config_path())) {
            return std::nullopt;
        }
        return Json::parse(test::read_test_file(config_path())).at("Files").get<std::string>();
    }

    RouteReply send(const std::string& method, std::string_view path, const std::string& body) {
        // The body goes through a file, so texts that curl would treat specially on its command
        // line arrive unchanged. Every request overwrites the same file, and curl has finished
        // reading it when route_curl returns.
        const auto file = std::filesystem::canonical(host_.folder.path()) / "body.bin";
        test::write_test_file(file, body);
        return route_curl({"-X", method, "-H", "Expect:", "-H", "Content-Type: application/json",
                           "--data-binary", "@" + file.string(), url(path)});
    }
    RouteReply post(std::string_view path, const std::string& body) {
        return send("POST", path, body);
    }

    // The "nativeSettingsChanged" {"configId":"menu_file"} events and the toasts queued so far
    // (both taken out of the queue): the routes publish none themselves.
    struct Queued {
        int changes = 0;
        std::vector<Json> toasts;
    };
    Queued queued() {
        Queued result;
        // take_events empties the host's queue, so each call reports what has been queued since
        // the last one. Events of other kinds are dropped without being counted.
        for (HostEvent& event : host_.take_events()) {
            if (event.name == "nativeSettingsChanged" &&
                event.payload == Json{{"configId", "menu_file"}}) {
                ++result.changes;
            } else if (event.name == "toast") {
                result.toasts.push_back(std::move(event.payload));
            }
        }
        return result;
    }
    static Json reply_of(std::vector<std::string> lines, std::vector<std::string> paths,
                         std::optional<bool> ok) {
        Json reply = Json::object();
        reply["lines"] = std::move(lines);
        reply["paths"] = std::move(paths);
        // The member ok belongs to add, remove and move. The replies of replacing and picking do
        // not have it, and the comparison would fail if they did.
        if (ok) {
            reply["ok"] = *ok;
        }
        return reply;
    }
};

TEST_F(FileMenuRoutesTest, GetAnswersTheListsAndNoOpenFoldersInAHeadlessProcess) {
    set_lines({"# work", "/srv/a", "---", "/srv/b"});
    // The fake would report an open folder if it were asked. The empty openedFolders in the reply
    // therefore comes from the process being headless and not from an empty file manager.
    host_.fakes.explorer_windows->on_collect_explorer_folder_paths =
        []() -> Expected<std::vector<std::string>, std::string> {
        return std::vector<std::string>{"/home/u"};
    };
    const RouteReply reply = route_curl({url("/api/file-menu/custom-paths")});
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body,
              R"({"lines":["# work","/srv/a","---","/srv/b"],"paths":["/srv/a","/srv/b"],)"
              R"("openedFolders":[]})");
    EXPECT_EQ(reply.header("Content-Type"), "application/json; charset=utf-8");
}

TEST_F(FileMenuRoutesTest, AddNormalisesThePathAndAnswersItsOutcomeWithTheStatus) {
    const std::string work = make_dir("Work");
    const std::string other = make_dir("Other");
    set_lines({"# " + other, work});
    struct Case {
        std::string what;
        std::string body;
        int status;
        std::vector<std::string> lines;  // after the request
        int changes;                     // events queued
        std::string toast_kind;
        std::string toast_message;
    };
    // Another folder on this file system, named as the listed one in another ASCII case.
    const std::string upper = make_dir("WORK");
    // The rows run one after the other on the same list, so `lines` shows the state each one
    // leaves for the next. The first is refused as a duplicate yet counts one change, since the
    // list is saved all the same. In the second the quotes and spaces around the path are taken
    // off, and the comment that contains it does not count as an entry. Bodies that cannot be read
    // are treated as an empty path and answered with 400.
    const std::vector<Case> cases = {
        {"listed in another ASCII case: saved unchanged",
         Json{{"path", upper}}.dump(),
         400,
         {"# " + other, work},
         1,
         "info",
         "Already in the file menu's own list"},
        {"only a comment looks like it: added",
         Json{{"path", "  \"" + other + "\" "}}.dump(),
         200,
         {"# " + other, work, other},
         1,
         "success",
         "Added to the file menu"},
        {"nothing there",
         Json{{"path", work + "/missing"}}.dump(),
         400,
         {"# " + other, work, other},
         0,
         "warning",
         "The path does not exist: " + work + "/missing"},
        {"a path that is not a string",
         R"({"path": 7})",
         400,
         {"# " + other, work, other},
         0,
         "warning",
         "The path is empty"},
        {"a body that is not JSON",
         "{\"path\": ",
         400,
         {"# " + other, work, other},
         0,
         "warning",
         "The path is empty"},
        {"a body that is not UTF-8",
         "\xC3\x28",
         400,
         {"# " + other, work, other},
         0,
         "warning",
         "The path is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RouteReply reply = post("/api/file-menu/custom-paths/add", c.body);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_EQ(reply.json(),
                  reply_of(c.lines, parse_custom_path_lines(c.lines), c.status == 200));
        EXPECT_EQ(lines(), c.lines);
        const Queued events = queued();
        EXPECT_EQ(events.changes, c.changes);
        ASSERT_EQ(events.toasts.size(), 1U);
        EXPECT_EQ(events.toasts[0].at("kind"), c.toast_kind);
        EXPECT_EQ(events.toasts[0].at("message"), c.toast_message);
    }
    // The stored text joins the lines with "\r\n" and has none at its end. Comments are kept as
    // lines of their own.
    EXPECT_EQ(stored_files(), "# " + other + "\r\n" + work + "\r\n" + other);
}

TEST_F(FileMenuRoutesTest, RemoveTakesEveryEqualLineAndRefusesABlankPathQuietly) {
    // Three lines name the same path in different letter case, one of them in quotes. The request
    // is trimmed and compared without regard to ASCII case, so it takes out the first and the
    // fourth line.
    set_lines({"/srv/Work", "\"/srv/work\"", "# x", "/SRV/WORK", "/srv/b"});
    RouteReply reply = post("/api/file-menu/custom-paths/remove", R"({"path": "  /srv/work "})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    // The quoted line is not the path: quotes are not stripped here.
    const std::vector<std::string> left = {"\"/srv/work\"", "# x", "/srv/b"};
    EXPECT_EQ(reply.json(), reply_of(left, parse_custom_path_lines(left), true));
    Queued events = queued();
    EXPECT_EQ(events.changes, 1);
    ASSERT_EQ(events.toasts.size(), 1U);
    EXPECT_EQ(events.toasts[0].at("message"), "Removed from the file menu");

    // Not listed: saved all the same and told.
    reply = post("/api/file-menu/custom-paths/remove", R"({"path": "/srv/none"})");
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.json(), reply_of(left, parse_custom_path_lines(left), false));
    events = queued();
    EXPECT_EQ(events.changes, 1);
    ASSERT_EQ(events.toasts.size(), 1U);
    EXPECT_EQ(events.toasts[0].at("message"), "Not in the file menu's own list");

    // With no path given there is nothing to look for. Unlike a path that is not listed, this
    // saves nothing and shows no toast; just the status and ok tell the client.
    for (const std::string body : {R"({"path": " \t "})", R"({})", "", "[1]"}) {
        SCOPED_TRACE(body);
        reply = post("/api/file-menu/custom-paths/remove", body);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.json(), reply_of(left, parse_custom_path_lines(left), false));
        events = queued();
        EXPECT_EQ(events.changes, 0);
        EXPECT_TRUE(events.toasts.empty());
    }
}

TEST_F(FileMenuRoutesTest, MoveNeedsAPathAndADeltaAndSwapsByPlacesCountingEveryLine) {
    set_lines({"/a", "# note", "/b", "---", "/c"});
    // The delta has to be a whole number other than zero, sent as a number. 4294967296 is 2^32 and
    // leaves 0 when taken modulo 2^32, so it counts as no move. The path must not be blank. These
    // requests are refused before the list is touched, and no change is queued.
    for (const std::string body :
         {R"({"path": "/a", "delta": 0})", R"({"path": "/a", "delta": 1.5})",
          R"({"path": "/a", "delta": "1"})", R"({"path": "/a"})", R"({"path": "  ", "delta": 1})",
          R"({"delta": 1})", R"({"path": "/a", "delta": 18446744073709551615})",
          R"({"path": "/a", "delta": 4294967296})", "not json"}) {
        SCOPED_TRACE(body);
        const RouteReply reply = post("/api/file-menu/custom-paths/move", body);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.body, R"({"message":"path and delta required"})");
    }
    EXPECT_EQ(queued().changes, 0);

    struct Case {
        std::string body;
        int status;
        std::vector<std::string> lines;
    };
    // Traced on the list /a, # note, /b, ---, /c: /a stands at 0, and 2 places down is /b at 2, so
    // those two change places. Then /b at 0 cannot go up and /c at 4 cannot go down. "---" at 3
    // moves 3 up and changes places with /b at 0. Comments and separators count as places and can
    // be moved themselves.
    const std::vector<Case> cases = {
        // Two places down: the lines swap, the one between stays.
        {R"({"path": " /A ", "delta": 2})", 200, {"/b", "# note", "/a", "---", "/c"}},
        {R"({"path": "/b", "delta": -1})", 400, {"/b", "# note", "/a", "---", "/c"}},
        {R"({"path": "/c", "delta": 1})", 400, {"/b", "# note", "/a", "---", "/c"}},
        {R"({"path": "---", "delta": -3})", 200, {"---", "# note", "/a", "/b", "/c"}},
        // Taken modulo 2^32: 4294967297 is one place down.
        {R"({"path": "/a", "delta": 4294967297})", 200, {"---", "# note", "/b", "/a", "/c"}},
        {R"({"path": "/none", "delta": 1})", 400, {"---", "# note", "/b", "/a", "/c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const RouteReply reply = post("/api/file-menu/custom-paths/move", c.body);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_EQ(reply.json(),
                  reply_of(c.lines, parse_custom_path_lines(c.lines), c.status == 200));
        EXPECT_EQ(lines(), c.lines);
        // Saved and told also when nothing moved; never a toast.
        const Queued events = queued();
        EXPECT_EQ(events.changes, 1);
        EXPECT_TRUE(events.toasts.empty());
        // The file is compared after every row, the refused moves included, so the stored list and
        // the one in memory stay equal throughout.
        EXPECT_EQ(stored_files(), join_custom_path_lines(c.lines));
    }
}

TEST_F(FileMenuRoutesTest, PutReplacesTheLinesWithTheTrimmedStringsOfTheBody) {
    set_lines({"/old"});
    struct Case {
        std::string body;
        int status;
        std::vector<std::string> lines;  // after the request
    };
    // Texts are trimmed; empty ones and values of other types are dropped, but comments and
    // repeated paths stay. "lines" is used whenever it is present, so a wrong "lines" is refused
    // although a good "paths" stands beside it. The rows share one list, and the refused ones
    // leave /p and --- in place until the explicit empty array clears it.
    const std::vector<Case> cases = {
        {R"({"lines": ["  /srv/a  ", "", 5, "# note", null, "/srv/a"]})",
         200,
         {"/srv/a", "# note", "/srv/a"}},
        {R"({"lines": ["/from-lines"], "paths": ["/from-paths"]})", 200, {"/from-lines"}},
        {R"({"paths": ["/p", "---"]})", 200, {"/p", "---"}},
        // What is not such an array changes nothing.
        {R"({"lines": "/x", "paths": ["/y"]})", 400, {"/p", "---"}},
        {R"({"other": []})", 400, {"/p", "---"}},
        {"[\"/x\"]", 400, {"/p", "---"}},
        {"not json", 400, {"/p", "---"}},
        {"", 400, {"/p", "---"}},
        // An explicit empty array empties the list.
        {R"({"lines": []})", 200, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const RouteReply reply = send("PUT", "/api/file-menu/custom-paths", c.body);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        if (c.status == 200) {
            EXPECT_EQ(reply.json(), reply_of(c.lines, parse_custom_path_lines(c.lines), {}));
        } else {
            EXPECT_TRUE(reply.json().contains("error"));
        }
        EXPECT_EQ(lines(), c.lines);
        const Queued events = queued();
        EXPECT_EQ(events.changes, c.status == 200 ? 1 : 0);
        EXPECT_TRUE(events.toasts.empty());
    }
}

TEST_F(FileMenuRoutesTest, AFailedSaveIs500WithTheWritersTextAndChangesNothing) {
    const std::string work = make_dir("Work");
    set_lines({"/a", "/b"});
    // A file whose content cannot be understood is never overwritten.
    test::write_test_file(config_path(), "{ not json");
    // All three requests would succeed on a writable list, and /a really is on it. What stops them
    // is the settings file, so the 500 comes from saving and not from a check of the path.
    const std::vector<std::pair<std::string, std::string>> requests = {
        {"/api/file-menu/custom-paths/add", Json{{"path", work}}.dump()},
        {"/api/file-menu/custom-paths/remove", R"({"path": "/a"})"},
        {"/api/file-menu/custom-paths/move", R"({"path": "/a", "delta": 1})"},
    };
    for (const auto& [path, body] : requests) {
        SCOPED_TRACE(path);
        const RouteReply reply = post(path, body);
        EXPECT_EQ(reply.status, 500);
        EXPECT_FALSE(reply.json().value("error", "").empty()) << reply.body;
    }
    const RouteReply put = send("PUT", "/api/file-menu/custom-paths", R"({"lines": ["/z"]})");
    EXPECT_EQ(put.status, 500);
    // The list in memory still equals the one before, so a save that fails does not leave the host
    // with a list that was never stored. The file is unchanged as well, and nobody is told of a
    // change.
    EXPECT_EQ(lines(), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(test::read_test_file(config_path()), "{ not json");
    const Queued events = queued();
    EXPECT_EQ(events.changes, 0);
    EXPECT_TRUE(events.toasts.empty());
}

TEST_F(FileMenuRoutesTest, PickFoldersWithoutDialogsAnswersTheListAndWritesNothing) {
    set_lines({"/a"});
    const RouteReply reply = post("/api/file-menu/custom-paths/pick-folders", "");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body, R"({"lines":["/a"],"paths":["/a"]})");
    // A headless process has no dialog to show, so the reply is the current list. No file appears,
    // which shows that the route does not save an unchanged list here.
    EXPECT_FALSE(stored_files().has_value());
    const Queued events = queued();
    EXPECT_EQ(events.changes, 0);
    EXPECT_TRUE(events.toasts.empty());
    EXPECT_TRUE(host_.desktop.open_dialog_requests().empty());
}

TEST(ReplyPickFoldersAdded, APickerFailureIs500AndNothingButNonEmptyStringsIsAdded) {
    test::ClipItemTestHost host;
    std::filesystem::create_directories(host.core.layout->configs);
    // The function takes the picker's outcome directly, so the failure can be given without a
    // dialog. The picker's text becomes the error of a 500.
    const HttpResponse failed =
        reply_pick_folders_added(host.core, std::unexpected(std::string("no dialog")));
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body, R"({"error":"no dialog"})");

    // Nothing usable: the stored list, nothing saved.
    for (const Json& picked : {Json{{"paths", Json::array({"", 5, nullptr})}}, Json{{"paths", "x"}},
                               Json::array(), Json{{"cancelled", true}}}) {
        const HttpResponse reply = reply_pick_folders_added(host.core, picked);
        EXPECT_EQ(reply.status, 200) << picked.dump();
        EXPECT_EQ(reply.body, R"({"lines":[],"paths":[]})");
    }
    EXPECT_TRUE(host.take_events().empty());
}

// A desktop process whose dialogs the in-memory desktop answers.
class DesktopPickerRoutesTest : public FileMenuRoutesTest {
protected:
    static constexpr platform::WindowId kHistoryWindow = 42;

    // This belongs in the constructor, because SetUp reads headless_ and builds the process mode
    // for a desktop process. The switch variable is set to "1", without which the desktop would
    // not show a dialog either. The history window is given a known id, so tests can check who
    // owns the dialogs.
    DesktopPickerRoutesTest() {
        headless_ = false;
        host_.desktop.set_environment_variable(kAllowDialogsVariable, "1");
        host_.core.state->lock()->history_window = kHistoryWindow;
    }
    // Queues the answer for one open dialog and has to be called before the request that shows it.
    // A dialog for which nothing is queued is answered as cancelled, which several tests use on
    // purpose.
    void answer_open_dialog(std::vector<std::string> paths) {
        std::vector<platform::DialogItem> items(paths.begin(), paths.end());
        host_.desktop.queue_open_dialog_answer({std::move(items), {}});
    }
    std::string make_file(const std::string& name, std::string_view bytes = "x") {
        const auto path = std::filesystem::canonical(host_.folder.path()) / name;
        test::write_test_file(path, bytes);
        return path.string();
    }
};

TEST_F(DesktopPickerRoutesTest, GetListsTheFoldersOpenInTheFileManagerNow) {
    set_lines({"/a"});
    host_.fakes.explorer_windows->on_collect_explorer_folder_paths =
        []() -> Expected<std::vector<std::string>, std::string> {
        return std::vector<std::string>{"/home/u/Docs", "/srv/中文 dir", "-dash"};
    };
    RouteReply reply = route_curl({url("/api/file-menu/custom-paths")});
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json(), (Json{{"lines", {"/a"}},
                                  {"paths", {"/a"}},
                                  {"openedFolders", {"/home/u/Docs", "/srv/中文 dir", "-dash"}}}));

    // Folders that are not known are no error of the route: none are listed.
    host_.fakes.explorer_windows->on_collect_explorer_folder_paths = nullptr;
    reply = route_curl({url("/api/file-menu/custom-paths")});
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body, R"({"lines":["/a"],"paths":["/a"],"openedFolders":[]})");
}

TEST_F(DesktopPickerRoutesTest, PickFoldersAddsEachChosenFolderAndTellsTheCountOnce) {
    const std::string a = make_dir("A");
    const std::string b = make_dir("B");
    const std::string c = make_dir("C");
    set_lines({b});
    answer_open_dialog({a, b, c});
    const RouteReply reply = post("/api/file-menu/custom-paths/pick-folders", "");
    ASSERT_EQ(reply.status, 200) << reply.body;
    // b was on the list already and keeps its place; a and c are added behind it in the order of
    // the dialog. The toast counts these two, not the three folders chosen.
    EXPECT_EQ(reply.json(), reply_of({b, a, c}, {b, a, c}, {}));
    // One save and one event per folder, the listed one included; one toast.
    const Queued events = queued();
    EXPECT_EQ(events.changes, 3);
    ASSERT_EQ(events.toasts.size(), 1U);
    EXPECT_EQ(events.toasts[0].at("kind"), "success");
    EXPECT_EQ(events.toasts[0].at("message"), "Added 2 folders to the file menu");
    const auto requests = host_.desktop.open_dialog_requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_TRUE(requests[0].pick_folders);
    // The route asks for folders and allows several, without a start folder. The owner is the
    // history window, so the dialog opens in front of it.
    EXPECT_TRUE(requests[0].multiple_selection);
    EXPECT_EQ(requests[0].start_folder, std::nullopt);
    EXPECT_EQ(requests[0].owner, kHistoryWindow);

    // Cancelled: the stored list, nothing told.
    const RouteReply cancelled = post("/api/file-menu/custom-paths/pick-folders", "");
    ASSERT_EQ(cancelled.status, 200);
    EXPECT_EQ(cancelled.json(), reply_of({b, a, c}, {b, a, c}, {}));
    const Queued none = queued();
    EXPECT_EQ(none.changes, 0);
    EXPECT_TRUE(none.toasts.empty());
}

// --- The picker routes ---

TEST_F(LoopbackApiTest, PickersOfAHeadlessHostAnswerCancelledAtOnce) {
    const std::vector<std::pair<std::string, std::string>> routes = {
        {"/api/clip/ui/pick-folder", R"({"path":null,"cancelled":true})"},
        {"/api/clip/ui/pick-files", R"({"paths":[],"cancelled":true})"},
        {"/api/clip/ui/pick-directories", R"({"paths":[],"cancelled":true})"},
        {"/api/clip/ui/pick-image-file", R"({"path":null,"cancelled":true})"},
    };
    for (const auto& [path, expected] : routes) {
        SCOPED_TRACE(path);
        const RouteReply reply = route_curl({"-X", "POST", url(path)});
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, expected);
        EXPECT_EQ(reply.header("Content-Type"), "application/json; charset=utf-8");
    }
    // The replies alone could also come from dialogs that were cancelled. The empty request lists
    // show that none was opened.
    EXPECT_TRUE(host_.desktop.open_dialog_requests().empty());
    EXPECT_TRUE(host_.desktop.folder_browser_requests().empty());
}

TEST_F(DesktopPickerRoutesTest, ABodyThatIsNotJsonOrNotUtf8OpensNoDialog) {
    // These routes read their body strictly: a text that breaks off and one that is not UTF-8 are
    // both a 500, before any dialog is shown. The list routes of the file menu treat the same
    // bodies as an empty path.
    for (const std::string body : {"{\"initialPath\": ", "\xC3\x28"}) {
        SCOPED_TRACE(body);
        for (const std::string_view path :
             {"/api/clip/ui/pick-folder", "/api/clip/ui/pick-files",
              "/api/clip/ui/pick-directories", "/api/clip/ui/pick-image-file"}) {
            const RouteReply reply = post(path, body);
            EXPECT_EQ(reply.status, 500) << path;
            EXPECT_FALSE(reply.json().value("error", "").empty()) << reply.body;
        }
    }
    EXPECT_EQ(post("/api/clip/ui/pick-files", "\xC3\x28").json().at("error"),
              "invalid utf-8 sequence of 1 bytes from index 0");
    EXPECT_TRUE(host_.desktop.open_dialog_requests().empty());
    EXPECT_TRUE(host_.desktop.folder_browser_requests().empty());
}

TEST_F(DesktopPickerRoutesTest, TheStartFolderComesFromEitherSpellingOfInitialPath) {
    const std::string start = make_dir("start");
    const std::string file = make_file("start/chosen.txt");
    struct Case {
        std::string body;
        std::optional<std::string> start_folder;
    };
    // The path is trimmed, and the small spelling wins over the capital one. Blank bodies, arrays,
    // plain texts and values that are no text simply give no start folder; the dialog opens all
    // the same. For a file the dialog starts in the folder that contains it.
    const std::vector<Case> cases = {
        {"", std::nullopt},
        {"  \r\n ", std::nullopt},
        {Json{{"InitialPath", " " + start + " "}}.dump(), start},
        {Json{{"initialPath", start}, {"InitialPath", "/nowhere"}}.dump(), start},
        // A file starts in its folder.
        {Json{{"initialPath", file}}.dump(), start},
        {Json::array({start}).dump(), std::nullopt},
        {Json(start).dump(), std::nullopt},
        {Json{{"initialPath", 5}}.dump(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // One answer is queued for each case and used up by its request, so the requests recorded
        // below line up with the cases by position.
        answer_open_dialog({file});
        const RouteReply reply = post("/api/clip/ui/pick-files", c.body);
        ASSERT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(reply.json(), (Json{{"paths", {file}}, {"cancelled", false}}));
    }
    const auto requests = host_.desktop.open_dialog_requests();
    ASSERT_EQ(requests.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(requests[i].start_folder, cases[i].start_folder) << cases[i].body;
        EXPECT_EQ(requests[i].owner, kHistoryWindow);
        EXPECT_TRUE(requests[i].multiple_selection);
        EXPECT_FALSE(requests[i].pick_folders);
    }
}

TEST_F(DesktopPickerRoutesTest, EachRouteAnswersWhatItsDialogChose) {
    const std::string start = make_dir("start");
    const std::string dir = make_dir("start/inner");
    const std::string other = make_dir("other");

    // The folder browser: one folder, the start preselected only when it is a folder.
    host_.desktop.queue_folder_browser_answer({"  " + dir + "  ", {}});
    RouteReply reply = post("/api/clip/ui/pick-folder", Json{{"initialPath", start}}.dump());
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json(), (Json{{"path", dir}, {"cancelled", false}}));
    // No answer is queued for this second dialog, so it counts as cancelled. The start folder does
    // not exist and is left out of the request, but the dialog is still shown.
    reply = post("/api/clip/ui/pick-folder", Json{{"initialPath", start + "/none"}}.dump());
    EXPECT_EQ(reply.body, R"({"path":null,"cancelled":true})");
    const auto browsed = host_.desktop.folder_browser_requests();
    ASSERT_EQ(browsed.size(), 2U);
    EXPECT_EQ(browsed[0].selected_folder, start);
    EXPECT_EQ(browsed[1].selected_folder, std::nullopt);
    EXPECT_EQ(browsed[0].owner, kHistoryWindow);

    // Several folders in the dialog's order; a file among them is left out.
    answer_open_dialog({other, make_file("loose.txt"), dir});
    reply = post("/api/clip/ui/pick-directories", "");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json(), (Json{{"paths", {other, dir}}, {"cancelled", false}}));
    EXPECT_TRUE(host_.desktop.open_dialog_requests().back().pick_folders);

    // Nothing that exists: cancelled.
    answer_open_dialog({other + "/gone"});
    reply = post("/api/clip/ui/pick-files", "");
    EXPECT_EQ(reply.body, R"({"paths":[],"cancelled":true})");
}

TEST_F(DesktopPickerRoutesTest, PickImageFileStagesTheChoiceOrRefusesItsType) {
    // The length covers the 8 bytes of the signature and the 7 characters behind it. The content
    // goes into the hash from which the staged name is made.
    const std::string picture("\x89PNG\r\n\x1a\n pixels", 15);
    const std::string image = make_file("photo.PNG", picture);
    const std::filesystem::path staged =
        host_.core.layout->root / "WindowBackground" / (sha256_hex(picture) + ".png");
    answer_open_dialog({image});
    RouteReply reply = post("/api/clip/ui/pick-image-file", "");
    ASSERT_EQ(reply.status, 200) << reply.body;
    // The reply names the staged copy and not the file that was chosen, so the picture stays
    // available when the original is moved.
    EXPECT_EQ(reply.json(), (Json{{"path", staged.string()}, {"cancelled", false}}));
    EXPECT_EQ(test::read_test_file(staged), picture);
    const auto request = host_.desktop.open_dialog_requests().back();
    EXPECT_FALSE(request.multiple_selection);
    ASSERT_EQ(request.file_types.size(), 2U);
    EXPECT_EQ(request.file_types[0].pattern, "*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.webp");
    EXPECT_EQ(request.file_types[1].pattern, "*.*");

    // Chosen through "all files".
    answer_open_dialog({make_file("notes.txt")});
    // The dialog's second filter lets any file through, so the type has to be checked again after
    // the choice. The request after this one has no queued answer and shows the cancelled reply.
    reply = post("/api/clip/ui/pick-image-file", "");
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, R"({"error":"Unsupported image type."})");

    reply = post("/api/clip/ui/pick-image-file", "");
    EXPECT_EQ(reply.body, R"({"path":null,"cancelled":true})");
}

TEST_F(DesktopPickerRoutesTest, OnlyTheSwitchSetToExactlyOneShowsADialog) {
    for (const std::string value : {"yes", "true", " 1", "0", ""}) {
        SCOPED_TRACE(value);
        // The variable is changed while the server runs and takes effect with the next request, so
        // the switch is read each time and not kept from the start.
        host_.desktop.set_environment_variable(kAllowDialogsVariable, value);
        const RouteReply reply = post("/api/clip/ui/pick-directories", "");
        EXPECT_EQ(reply.body, R"({"paths":[],"cancelled":true})");
    }
    host_.desktop.unset_environment_variable(kAllowDialogsVariable);
    EXPECT_EQ(post("/api/clip/ui/pick-folder", "").body, R"({"path":null,"cancelled":true})");
    EXPECT_TRUE(host_.desktop.open_dialog_requests().empty());
    EXPECT_TRUE(host_.desktop.folder_browser_requests().empty());
}

}  // namespace
}  // namespace qm::http
