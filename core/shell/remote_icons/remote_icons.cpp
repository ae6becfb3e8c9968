/*
 * Downloads a remote icon over HTTP or HTTPS with libcurl, within one time budget and with limits
 * on URL, header and body size. fetch_remote_icon checks the URL, then sends one request per turn
 * of its loop; redirects are resolved here, not by libcurl, so that their targets pass the same
 * checks as the first URL. During a transfer on_header and on_body fill an Exchange and may stop
 * it, and perform_request turns that and libcurl's result into an outcome or a failure text. The
 * loop then follows the redirect, reports the status or returns the body.
 */
#include "core/shell/remote_icons/remote_icons.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/text.h"

namespace qm {
namespace {

using std::chrono::milliseconds;

constexpr std::string_view kAcceptHeader = "Accept: image/*";
// Set as CURLOPT_ACCEPT_ENCODING, which makes libcurl send the header and also decode the body, so
// on_body receives and counts decompressed bytes.
constexpr std::string_view kAcceptEncoding = "gzip, deflate";

Expected<ParsedUrl, std::string> fail_with(std::string_view text) {
    return std::unexpected(std::string(text));
}

// libcurl's process-wide set-up, once, before the first handle.
void ensure_curl_ready() {
    // When several threads fetch at once, call_once lets one of them run curl_global_init and
    // holds the others until it has returned.
    static std::once_flag once;
    std::call_once(once, [] { (void)curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The URL parser drops tabs and line breaks wherever they are; the scheme test sees the same.
std::string without_tabs_and_newlines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        if (c != '\t' && c != '\n' && c != '\r')
            out.push_back(c);
    return out;
}

// The scheme a URL text starts with (an ASCII letter, then letters, digits, "+", "-" or ".",
// up to ":"), lower-cased; none when the text starts with no scheme.
std::optional<std::string> leading_scheme(std::string_view text) {
    // "Data:x" gives "data"; "icons/a:b.png" gives none because the "/" comes before the colon,
    // and "icon.png" gives none because it has no colon.
    if (text.empty() || !is_ascii_letter(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ':')
            return ascii_lower(text.substr(0, i));
        if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    }
    return std::nullopt;
}

bool is_web_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https";
}

// The checks of an absolute URL text once it is trimmed and has its scheme.
Expected<ParsedUrl, std::string> accept_absolute(std::string_view text) {
    const std::string cleaned = without_tabs_and_newlines(text);
    const auto scheme = leading_scheme(cleaned);
    if (!scheme)
        return fail_with(kInvalidRemoteIconUrlText);
    if (!is_web_scheme(*scheme))
        return fail_with(kRemoteIconSchemeText);
    auto url = parse_url(text);
    if (!url)
        return fail_with(kInvalidRemoteIconUrlText);
    if (!is_web_scheme(url->scheme) || url->host.empty())
        return fail_with(kRemoteIconSchemeText);
    if (!url->username.empty() || !url->password.empty())
        return fail_with(kRemoteIconCredentialsText);
    return std::move(*url);
}

// The URL up to its path: scheme, host and a port that is not the default one.
std::string url_origin(const ParsedUrl& url) {
    std::string out = url.scheme + "://" + url.host;
    if (url.port)
        out += ":" + std::to_string(*url.port);
    return out;
}

std::string url_without_fragment(const ParsedUrl& url) {
    ParsedUrl copy = url;
    copy.fragment.reset();
    return serialize_url(copy);
}

// The absolute text of a relative reference against `base` (a web URL): scheme-relative,
// path-absolute, query-only, fragment-only or path-relative; the URL parser then removes the
// dot segments. Backslashes count as slashes, as they do for web URLs.
std::string absolute_reference(const ParsedUrl& base, std::string_view reference) {
    const auto is_slash = [](char c) { return c == '/' || c == '\\'; };
    // Two slashes must be tested before one: "//cdn/x" names another host and would otherwise be
    // taken for a path on the base's host.
    if (reference.size() >= 2 && is_slash(reference[0]) && is_slash(reference[1]))
        return base.scheme + ":" + std::string(reference);
    if (!reference.empty() && is_slash(reference[0]))
        return url_origin(base) + std::string(reference);
    if (!reference.empty() && reference[0] == '?')
        return url_origin(base) + serialize_url_path(base) + std::string(reference);
    if (!reference.empty() && reference[0] == '#') {
        std::string out = url_origin(base) + serialize_url_path(base);
        if (base.query)
            out += "?" + *base.query;
        return out + std::string(reference);
    }
    std::string directory = url_origin(base);
    // Copies the path segments except the last: the base path "/a/b.png" with "c.png" gives
    // "/a/c.png". Adding 1 to i, instead of taking 1 from size(), keeps an empty path from
    // wrapping round to a huge count.
    for (std::size_t i = 0; i + 1 < base.path.size(); ++i)
        directory += "/" + base.path[i];
    return directory + "/" + std::string(reference);
}

// What the callbacks of one transfer learn of its response (of the last one when the server
// sent interim 1xx responses first), and why they stopped it, if they did.
struct Exchange {
    // Redirect and Status are outcomes that fetch_remote_icon acts on; Failure comes with a text
    // in `failure`, which perform_request returns as the error.
    enum class Stop : std::uint8_t { None, Redirect, Status, Failure };

    long status = 0;
    std::size_t header_bytes = 0;
    std::optional<std::string> location;
    std::optional<std::string> content_length;
    // Set once the headers of a final (not 1xx) response have ended. on_body drops bytes that come
    // before that, and step_of uses it to tell a failure in the body from an earlier one.
    bool headers_done = false;
    Stop stop = Stop::None;
    std::string failure;
    std::vector<std::uint8_t> body;

    // Clears what belongs to one response's headers, so that a Location or length from a 1xx
    // response is not taken for the final one's. The body is left alone, since on_body stores
    // nothing until the headers of a 2xx response are done.
    void start_response() {
        status = 0;
        header_bytes = 0;
        location.reset();
        content_length.reset();
        headers_done = false;
    }
};

bool is_redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Every 2xx counts, so a 204 without a body gives an empty vector and not an error.
bool is_success_status(long status) {
    return status >= 200 && status <= 299;
}

// "HTTP/1.1 302 Found" -> 302; 0 when the line has no status code.
long status_of_line(std::string_view line) {
    const auto space = line.find(' ');
    if (space == std::string_view::npos)
        return 0;
    const std::string_view rest = line.substr(space + 1);
    long code = 0;
    // from_chars stops at the first character that is not a digit, so the reason phrase after the
    // code is ignored and may be missing.
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), code);
    return error == std::errc() && end != rest.data() ? code : 0;
}

// The value of the header line `line` when its name is `name` (letter case ignored).
std::optional<std::string_view> header_value(std::string_view line, std::string_view name) {
    // The length test comes first because line[name.size()] would otherwise read past the end; the
    // colon test keeps "Location-Id: 7" from passing for "Location".
    if (line.size() <= name.size() || line[name.size()] != ':' || !starts_with_ascii_ci(line, name))
        return std::nullopt;
    return trim_unicode(line.substr(name.size() + 1));
}

// The end of one response's header lines: go on with a body, or stop for a redirect, another
// status or a declared body that is refused.
bool finish_headers(Exchange& exchange) {
    if (exchange.status >= 100 && exchange.status <= 199)
        return true;  // an interim response; the real one follows
    exchange.headers_done = true;
    if (is_redirect_status(exchange.status)) {
        exchange.stop = Exchange::Stop::Redirect;
        return false;
    }
    if (!is_success_status(exchange.status)) {
        exchange.stop = Exchange::Stop::Status;
        return false;
    }
    // Refuses an oversized body before reading it. The header can be absent or give the compressed
    // size, so on_body counts as well.
    if (exchange.content_length) {
        const auto length = parse_remote_icon_content_length(*exchange.content_length);
        if (!length || *length > kRemoteIconMaxBodyBytes) {
            exchange.stop = Exchange::Stop::Failure;
            exchange.failure =
                length ? std::string(kRemoteIconTooLargeText) : std::move(length.error());
            return false;
        }
    }
    return true;
}

// libcurl calls this for each header line, the status line and the closing empty line included. A
// return value other than the byte count makes it abort the transfer, so the reason is put in
// exchange.stop first; libcurl's own code would only tell of a failed write.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* context) {
    auto& exchange = *static_cast<Exchange*>(context);
    const std::size_t bytes = size * count;
    std::string_view line(data, bytes);
    // The reset comes before the counting, so the header limit applies to each response by itself,
    // its status line included.
    if (line.starts_with("HTTP/"))
        exchange.start_response();
    exchange.header_bytes += bytes;
    if (exchange.header_bytes > kRemoteIconMaxHeaderBytes) {
        exchange.stop = Exchange::Stop::Failure;
        exchange.failure = std::string(kRemoteIconHeaderLimitText);
        return 0;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        exchange.status = status_of_line(line);
    } else if (line.empty()) {
        if (!finish_headers(exchange))
            return 0;
    } else if (const auto location = header_value(line, "Location")) {
        // The first Location of a response wins and later ones are ignored; Content-Length is
        // treated the same way.
        if (!exchange.location)
            exchange.location = std::string(*location);
    } else if (const auto length = header_value(line, "Content-Length")) {
        if (!exchange.content_length)
            exchange.content_length = std::string(*length);
    }
    return bytes;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* context) {
    auto& exchange = *static_cast<Exchange*>(context);
    const std::size_t bytes = size * count;
    if (!exchange.headers_done || !is_success_status(exchange.status))
        return bytes;  // the body of a response that is not used
    if (exchange.body.size() + bytes > kRemoteIconMaxBodyBytes) {
        exchange.stop = Exchange::Stop::Failure;
        exchange.failure = std::string(kRemoteIconTooLargeText);
        return 0;
    }
    // The exception has to end here: it must not travel through libcurl's C frames.
    try {
        // Grows at least twofold, so that many small pieces do not each copy the whole body: a
        // full capacity of 16 and 4 more bytes reserve max(20, 32, 8) = 32.
        if (exchange.body.capacity() < exchange.body.size() + bytes)
            exchange.body.reserve(std::max<std::size_t>(
                {exchange.body.size() + bytes, exchange.body.capacity() * 2, 8}));
        exchange.body.insert(exchange.body.end(), data, data + bytes);
    } catch (const std::bad_alloc&) {
        exchange.stop = Exchange::Stop::Failure;
        exchange.failure = std::string(kRemoteIconAllocationText);
        return 0;
    }
    return bytes;
}

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// Step "connect" with code 7 gives "Remote icon connect: ... (curl error 7)". The detail of the
// transfer is preferred; when it is null or empty, the general text of the code stands in.
std::string step_failure(std::string_view step, CURLcode code, const char* detail) {
    std::string description = detail != nullptr && detail[0] != '\0'
                                  ? std::string(detail)
                                  : std::string(curl_easy_strerror(code));
    return "Remote icon " + std::string(step) + ": " + description + " (curl error " +
           std::to_string(static_cast<int>(code)) + ")";
}

// The step a transfer error belongs to.
std::string_view step_of(CURLcode code, const Exchange& exchange) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return "connect";
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SEND_ERROR:
            return "send request";
        default:
            return exchange.headers_done ? "read body" : "receive response";
    }
}

// One request: its outcome is in `exchange`, or the failure text of the transfer.
Expected<void, std::string> perform_request(const std::string& url, const RemoteIconBudget& budget,
                                            Exchange& exchange) {
    QM_ASSIGN_OR_RETURN(const milliseconds left, remote_icon_time_left(budget));
    CurlEasy handle(curl_easy_init());
    if (!handle)
        return std::unexpected(step_failure("open session", CURLE_FAILED_INIT, nullptr));
    curl_slist* raw_headers = curl_slist_append(nullptr, std::string(kAcceptHeader).c_str());
    if (raw_headers == nullptr)
        return std::unexpected(std::string(kRemoteIconAllocationText));
    const CurlList headers(raw_headers);
    // Starts empty so that step_failure can tell when libcurl wrote no detail. libcurl keeps the
    // pointer, as it does those to the header list and the exchange, so all three have to last
    // through curl_easy_perform.
    char error_text[CURL_ERROR_SIZE] = {};
    const std::string agent(kRemoteIconUserAgent);
    const std::string encoding(kAcceptEncoding);
    const long connect_ms = static_cast<long>(std::min(left, kRemoteIconConnectTimeout).count());
    CURL* easy = handle.get();
    // Building the list already sets the options in order; the loop then looks for the first
    // failure. FOLLOWLOCATION is off so that redirects come back to fetch_remote_icon, and
    // NOSIGNAL keeps libcurl from using signals for time-outs, which do not go well with threads.
    const CURLcode set = [&] {
        for (const CURLcode code : {
                 curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text),
                 curl_easy_setopt(easy, CURLOPT_URL, url.c_str()),
                 curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"),
                 curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L),
                 curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L),
                 curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L),
                 curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str()),
                 curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get()),
                 curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, encoding.c_str()),
                 curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L),
                 curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L),
                 curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connect_ms),
                 curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count())),
                 curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header),
                 curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange),
                 curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body),
                 curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange),
             }) {
            if (code != CURLE_OK)
                return code;
        }
        return CURLE_OK;
    }();
    if (set != CURLE_OK)
        return std::unexpected(step_failure("set option", set, nullptr));
    const CURLcode result = curl_easy_perform(easy);
    // Looked at before `result`: a stop by a callback makes curl_easy_perform report an error,
    // although a redirect or an unwanted status is an ordinary outcome for the caller.
    if (exchange.stop != Exchange::Stop::None) {
        if (exchange.stop == Exchange::Stop::Failure)
            return std::unexpected(std::move(exchange.failure));
        return {};
    }
    if (result == CURLE_OK) {
        if (!exchange.headers_done)
            return std::unexpected(step_failure("receive response", CURLE_GOT_NOTHING, nullptr));
        return {};
    }
    if (result == CURLE_OPERATION_TIMEDOUT) {
        // The connect time-out ends only the connecting (TLS included); once the request went
        // out, or when the budget was as short as the connect time-out, the budget has ended.
        curl_off_t pretransfer = 0;
        (void)curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        // For example, with a connect time-out of 5 s and 20 s left, a host that never answers
        // ends the transfer after 5 s; the budget still has time, so the deadline text is not
        // used.
        if (connect_ms >= left.count() || pretransfer > 0 || exchange.status != 0 ||
            !remote_icon_time_left(budget))
            return std::unexpected(std::string(kRemoteIconDeadlineText));
    }
    if (result == CURLE_OUT_OF_MEMORY)
        return std::unexpected(std::string(kRemoteIconAllocationText));
    if (result == CURLE_FILESIZE_EXCEEDED)
        return std::unexpected(std::string(kRemoteIconTooLargeText));
    // libcurl refuses a Content-Length it cannot read before the header reaches us.
    if (result == CURLE_WEIRD_SERVER_REPLY &&
        std::string_view(error_text).find("Content-Length") != std::string_view::npos)
        return std::unexpected(std::string(kInvalidRemoteIconContentLengthText));
    return std::unexpected(step_failure(step_of(result, exchange), result, error_text));
}

}  // namespace

Expected<milliseconds, std::string> remote_icon_time_left(const RemoteIconBudget& budget) {
    const auto elapsed =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - budget.start);
    if (elapsed >= budget.total)
        return std::unexpected(std::string(kRemoteIconDeadlineText));
    // Never zero, because libcurl takes a CURLOPT_TIMEOUT_MS of 0 as no time limit.
    return std::max(budget.total - elapsed, milliseconds{1});
}

Expected<ParsedUrl, std::string> parse_remote_icon_url(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    if (trimmed.size() > kRemoteIconMaxUrlBytes || trimmed.find('\0') != std::string_view::npos)
        return fail_with(kInvalidRemoteIconUrlText);
    // "//host/a.png" has no page here whose scheme it could take, so https is put in front.
    if (trimmed.starts_with("//"))
        return accept_absolute("https:" + std::string(trimmed));
    return accept_absolute(trimmed);
}

Expected<ParsedUrl, std::string> resolve_remote_icon_redirect(const ParsedUrl& current,
                                                              std::string_view location) {
    const std::string_view trimmed = trim_unicode(location);
    if (trimmed.size() > kRemoteIconMaxUrlBytes || trimmed.empty() ||
        trimmed.find('\0') != std::string_view::npos)
        return fail_with(kInvalidRemoteIconRedirectText);
    const std::string cleaned = without_tabs_and_newlines(trimmed);
    std::string absolute;
    if (const auto scheme = leading_scheme(cleaned); !scheme) {
        absolute = absolute_reference(current, cleaned);
    } else if (*scheme == current.scheme && !cleaned.substr(scheme->size() + 1).starts_with("//")) {
        // "http:icon.png" against an http URL is a relative reference, as browsers read it.
        absolute = absolute_reference(current, cleaned.substr(scheme->size() + 1));
    } else if (!is_web_scheme(*scheme)) {
        // Another scheme still resolves; the acceptance of the result refuses it.
        return fail_with(kRemoteIconSchemeText);
    } else {
        absolute = cleaned;
    }
    // Parsed here just to word the error as a bad redirect; parse_remote_icon_url would call the
    // same text an invalid URL.
    if (!parse_url(absolute))
        return fail_with(kInvalidRemoteIconRedirectText);
    return parse_remote_icon_url(absolute);
}

Expected<std::uint64_t, std::string> parse_remote_icon_content_length(std::string_view text) {
    std::string_view digits = trim_unicode(text);
    // from_chars takes no plus sign, hence the removal: "+12" gives 12, while "++12" and "+" alone
    // are invalid.
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    const auto invalid = [] {
        return std::unexpected(std::string(kInvalidRemoteIconContentLengthText));
    };
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return invalid();
    std::uint64_t value = 0;
    // Only digits are left by now, so what can still fail is the range: 18446744073709551616, one
    // more than 64 bits hold, is reported as invalid and does not wrap.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return invalid();
    return value;
}

Expected<std::vector<std::uint8_t>, std::string> fetch_remote_icon(std::string_view url,
                                                                   milliseconds budget_total) {
    // The clock starts before the URL is parsed, and this one budget covers all the requests,
    // redirects included.
    const RemoteIconBudget budget{std::chrono::steady_clock::now(), budget_total};
    QM_ASSIGN_OR_RETURN(ParsedUrl current, parse_remote_icon_url(url));
    ensure_curl_ready();
    for (int request = 1;; ++request) {
        QM_TRY(remote_icon_time_left(budget));
        if (current.host.empty())
            return std::unexpected(std::string("Missing remote icon host"));
        // A new Exchange for each request, so that no header, stop reason or body byte of a
        // redirect's response reaches the next one.
        Exchange exchange;
        QM_TRY(perform_request(url_without_fragment(current), budget, exchange));
        if (exchange.stop == Exchange::Stop::Redirect) {
            if (!exchange.location)
                return std::unexpected(std::string(kRemoteIconNoLocationText));
            // `request` counts from 1: a limit of 5 would allow the first request and four
            // redirects, and a redirect in the fifth answer would fail.
            if (request >= kRemoteIconMaxRequests)
                return std::unexpected(std::string(kRemoteIconRedirectLimitText));
            QM_TRY_ASSIGN(current, resolve_remote_icon_redirect(current, *exchange.location));
            continue;
        }
        if (exchange.stop == Exchange::Stop::Status)
            return std::unexpected("Remote icon HTTP " + std::to_string(exchange.status));
        return std::move(exchange.body);
    }
}

}  // namespace qm
