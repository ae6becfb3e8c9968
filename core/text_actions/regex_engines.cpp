/*
 * Wraps RE2 and PCRE2 so that both take pattern text and report matches as byte offsets into the
 * searched text. Each build function returns either a shared immutable pattern or the engine's
 * error text. An RE2 search is a single call, while a PCRE2 search runs through a Searcher that
 * owns the mutable match state and moves over the text in stretches, asking the time budget in
 * between. Both searches replace the caller's groups only when they find a match.
 */
#include "core/text_actions/regex_engines.h"

// Must come before pcre2.h, which uses it to map the plain function names to the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <re2/re2.h>

#include <algorithm>
#include <utility>

namespace qm {

namespace {

// PCRE2 returns a negative length for a code it does not know or a text that does not fit; the
// bare number is reported then.
std::string pcre2_error_text(int code) {
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (length < 0) {
        return "error " + std::to_string(code);
    }
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

// Large classes (whole scripts, categories) are spelled out as ranges; the engine's default
// memory budget is too small for a few of them together.
constexpr std::int64_t kAutomatonMaxMem = std::int64_t{64} << 20;

// A search tries start positions this many bytes at a time (the engine's offset limit), reading
// the clock between stretches: no single call to the engine runs for long, since each attempt at
// a start position is bounded by the backtrack limit.
constexpr std::size_t kStartStretch = 1024;

// The last start position of the stretch from `start`: kStartStretch bytes on, moved forward to
// a character boundary, at most the end of the text.
std::size_t stretch_end(std::string_view text, std::size_t start) {
    // From start 0 in a text of 3000 bytes the stretch ends at 1024, or a little later if byte
    // 1024 lies inside a character.
    std::size_t end = std::min(text.size(), start + kStartStretch);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        ++end;
    }
    return end;
}

// The machine-code stack grows up to this size.
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 8 * 1024 * 1024;

}  // namespace

AutomatonRegex::AutomatonRegex(std::unique_ptr<re2::RE2> regex) : regex_(std::move(regex)) {}
// Defined here because the header only declares re2::RE2, and unique_ptr needs the complete type
// to delete it.
AutomatonRegex::~AutomatonRegex() = default;

Expected<std::shared_ptr<const AutomatonRegex>, std::string> AutomatonRegex::build(
    const std::string& pattern) {
    re2::RE2::Options options;
    options.set_encoding(re2::RE2::Options::EncodingUTF8);
    // The error text goes back to the caller, so RE2 need not log it as well.
    options.set_log_errors(false);
    options.set_max_mem(kAutomatonMaxMem);
    auto regex = std::make_unique<re2::RE2>(pattern, options);
    if (!regex->ok()) {
        return std::unexpected(regex->error());
    }
    // The constructor is private, so make_shared cannot reach it.
    return std::shared_ptr<const AutomatonRegex>(new AutomatonRegex(std::move(regex)));
}

std::size_t AutomatonRegex::group_count() const {
    return static_cast<std::size_t>(regex_->NumberOfCapturingGroups());
}

// Entry 0 is the whole match, hence one piece more than there are capturing groups. Offsets are
// counted from the start of the text, not from `from`.
bool AutomatonRegex::search(std::string_view text, std::size_t from, EngineGroups& groups) const {
    const std::size_t count = group_count() + 1;
    std::vector<re2::StringPiece> pieces(count);
    // A non-null base even for an empty text, so that an empty group can be told from none.
    static const char kEmpty[] = "";
    const re2::StringPiece whole(text.data() != nullptr ? text.data() : kEmpty, text.size());
    if (!regex_->Match(whole, from, text.size(), re2::RE2::UNANCHORED, pieces.data(),
                       static_cast<int>(count))) {
        return false;
    }
    groups.assign(count, std::nullopt);
    for (std::size_t k = 0; k < count; ++k) {
        // RE2 leaves a null pointer for a group that took no part. A group that matched nothing
        // still points into the text and becomes a span with equal ends.
        if (pieces[k].data() != nullptr) {
            const auto begin = static_cast<std::size_t>(pieces[k].data() - whole.data());
            groups[k] = EngineSpan{begin, begin + pieces[k].size()};
        }
    }
    return true;
}

BacktrackingRegex::~BacktrackingRegex() {
    pcre2_code_free(static_cast<pcre2_code*>(code_));
}

Expected<std::shared_ptr<const BacktrackingRegex>, std::string> BacktrackingRegex::build(
    const std::string& pattern) {
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    // PCRE2_USE_OFFSET_LIMIT has to be given here, or a later match with an offset limit set would
    // return an error. PCRE2_NEVER_BACKSLASH_C refuses \C, which could stop in the middle of a
    // UTF-8 character.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_UCP | PCRE2_ALT_CIRCUMFLEX |
                                         PCRE2_NEVER_BACKSLASH_C | PCRE2_USE_OFFSET_LIMIT,
                                     &error, &offset, context);
    // Needed just for compiling and released before the result is examined, so success and failure
    // both free it.
    pcre2_compile_context_free(context);
    if (code == nullptr) {
        return std::unexpected(pcre2_error_text(error) + " (offset " + std::to_string(offset) +
                               ")");
    }
    std::shared_ptr<BacktrackingRegex> regex(new BacktrackingRegex());
    regex->code_ = code;
    // Failing to get machine code is not an error: jit_ stays false and pcre2_match interprets the
    // pattern.
    regex->jit_ = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
    std::uint32_t captures = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
    regex->group_count_ = captures;
    return std::shared_ptr<const BacktrackingRegex>(std::move(regex));
}

std::size_t BacktrackingRegex::group_count() const {
    return group_count_;
}

// Keeps a plain pointer to the regex, which must therefore outlive the searcher. The match data is
// sized from the pattern, so there is room for each of its groups.
BacktrackingRegex::Searcher::Searcher(const BacktrackingRegex& regex) : regex_(&regex) {
    auto* code = static_cast<pcre2_code*>(regex.code_);
    match_data_ = pcre2_match_data_create_from_pattern(code, nullptr);
    auto* context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context, kBacktrackLimit);
    if (regex.jit_) {
        auto* stack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
        // With a null callback PCRE2 takes the last argument as the stack itself. The context does
        // not own it, so the destructor frees it separately.
        pcre2_jit_stack_assign(context, nullptr, stack);
        jit_stack_ = stack;
    }
    match_context_ = context;
}

BacktrackingRegex::Searcher::~Searcher() {
    pcre2_match_data_free(static_cast<pcre2_match_data*>(match_data_));
    pcre2_match_context_free(static_cast<pcre2_match_context*>(match_context_));
    // Null when the pattern has no machine code, which PCRE2's free function accepts.
    pcre2_jit_stack_free(static_cast<pcre2_jit_stack*>(jit_stack_));
}

// In an ASCII text of 3000 bytes searched from 0, the stretches start at 0, 1025 and 2050 and end
// at 1024, 2049 and 3000. The offset limit includes its own position, which is why the next
// stretch begins one past it. The limit binds where a match starts; the match itself may run on
// beyond the stretch.
Expected<bool, std::string> BacktrackingRegex::Searcher::search(std::string_view text,
                                                                std::size_t from,
                                                                EngineGroups& groups,
                                                                TextActionBudget& budget) {
    auto* data = static_cast<pcre2_match_data*>(match_data_);
    auto* context = static_cast<pcre2_match_context*>(match_context_);
    static const char kEmpty[] = "";
    const char* base = text.data() != nullptr ? text.data() : kEmpty;
    int rc = PCRE2_ERROR_NOMATCH;
    for (std::size_t start = from;;) {
        const std::size_t last = stretch_end(text, start);
        pcre2_set_offset_limit(context, last);
        // The caller has checked the text, and without PCRE2_NO_UTF_CHECK each stretch would
        // validate it again.
        rc = pcre2_match(static_cast<const pcre2_code*>(regex_->code_),
                         reinterpret_cast<PCRE2_SPTR>(base), text.size(), start, PCRE2_NO_UTF_CHECK,
                         data, context);
        // A match or an engine error ends the loop at once; no match ends it after the stretch
        // that reaches the end of the text.
        if (rc != PCRE2_ERROR_NOMATCH || last >= text.size()) {
            break;
        }
        if (budget.check_now()) {
            return std::unexpected(TextActionBudget::time_limit_text());
        }
        start = last + 1;
        // Skips continuation bytes, because PCRE2 must be given a start on a character boundary
        // and no longer checks that itself.
        while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            ++start;
        }
    }
    if (rc == PCRE2_ERROR_NOMATCH) {
        return false;
    }
    if (rc < 0) {
        return std::unexpected(pcre2_error_text(rc));
    }
    const std::size_t count = regex_->group_count_ + 1;
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
    const std::size_t pairs = pcre2_get_ovector_count(data);
    // Clears what an earlier search left, so a group without a span in this match reads as none.
    groups.assign(count, std::nullopt);
    for (std::size_t k = 0; k < count && k < pairs; ++k) {
        if (vector[2 * k] != PCRE2_UNSET) {
            groups[k] = EngineSpan{vector[2 * k], vector[2 * k + 1]};
        }
    }
    return true;
}

}  // namespace qm
