#include "core/clipboard/capture/clipboard_snapshot.h"

#include <algorithm>
#include <array>

#include <spdlog/spdlog.h>

#include "core/clipboard/rich_edit/im_rich_family.h"
#include "core/model/launcher_action_data.h"
#include "core/util/image/image_format.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kSlowScope(100);
constexpr std::chrono::milliseconds kImageRetryPause(100);
constexpr int kImageAttempts = 3;
constexpr std::size_t kFileDropHeaderBytes = 20;
constexpr std::array<std::string_view, 3> kActionItemFormats = {
    kActionItemJsonFormat, kActionDragItemFormat, kActionItemFormat};
// Image formats whose presence tells that an image was copied even when none could be read.

ClipboardReadAbort busy(const ClipboardReadState& state) {
    if (state.has_expected_sequence) {
        return {kReadAbortBusyExpected, state.expected_sequence};
    }
    return {kReadAbortBusy, 0};
}

constexpr ClipboardReadAbort kChanged{kReadAbortChanged, 0};

// One step's hold on the clipboard: its start, the owner it found at the sequence number
// `before` (the read's owner when the number has not moved or that owner ended) and the format
// it asked for. A step that took 100 ms or more is logged when it ends; it is never an error.
class ReadScope {
public:
    ReadScope(const platform::Clipboard& clipboard, ClipboardReadState& state, std::uint32_t before,
              std::string_view format)
        : format_(format.empty() ? std::string_view("0") : format), start_(Clock::now()) {
        if (!state.owner_ended && (state.owner_sequence != before || before == 0)) {
            state.owner = clipboard.owner();
            state.owner_sequence = before;
        }
        owner_pid_ = state.owner ? state.owner->process_id : 0;
        own_ = state.owner && state.owner->own;
    }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;
    ~ReadScope() {
        const auto held = Clock::now() - start_;
        if (held >= kSlowScope) {
            spdlog::warn(
                "Clipboard read scope returned slowly; timing logged after return, not a live "
                "blocked-call sample owner_pid={} requested_format={} held_ms={}",
                owner_pid_, format_,
                std::chrono::duration_cast<std::chrono::milliseconds>(held).count());
        }
    }

    bool own() const { return own_; }

private:
    std::string_view format_;
    Clock::time_point start_;
    platform::ProcessId owner_pid_ = 0;
    bool own_ = false;
};

bool is_own(const ClipboardReadState& state, const ReadScope& scope) {
    return state.skip_own_content && scope.own();
}

// Whether the moves of the sequence number from `since` to `now` are only the end of the owner
// the read has been answered by at `since`: the clipboard is left without owner (one move), or
// this program took over what that owner left (two moves). An owner that serves its copy once
// and ends does so right after answering, while the read's later steps run; a move to another
// program may have mixed two copies and is never one of these.
bool only_owner_ended(const ClipboardReader& reader, const ClipboardReadState& state,
                      std::uint32_t since, std::uint32_t now) {
    if (!state.owner || state.owner->own || state.owner_sequence != since) {
        return false;
    }
    const std::uint32_t moves = now - since;
    const std::optional<platform::ClipboardOwner> owner = reader.clipboard.owner();
    if (!owner) {
        return moves == 1;
    }
    return owner->own && moves == 2;
}

// The sequence number still the expected one, or moved only by the end of the owner that
// answered the steps so far (which marks the owner ended): ok, else Changed.
ReadStep check_expected(const ClipboardReader& reader, ClipboardReadState& state,
                        std::uint32_t current) {
    if (!state.has_expected_sequence || current == state.expected_sequence || state.owner_ended) {
        return {};
    }
    if (only_owner_ended(reader, state, state.expected_sequence, current)) {
        state.owner_ended = true;
        return {};
    }
    return std::unexpected(kChanged);
}

// Ends a step the clipboard answered for the content numbered `before` (the backend refuses a
// step once another change came before the owner was asked): the number becomes the one the next
// step expects. Nothing holds the clipboard shut between two calls, as an open clipboard would, so
// the next change may come while the answer is on its way; the answer is still that content's,
// and the next step finds the number moved.
void settle_sequence(ClipboardReadState& state, std::uint32_t before) {
    state.expected_sequence = before;
    state.has_expected_sequence = true;
}

// A read that failed says nothing of the content: it is absent only while the number stands.
ReadStep settle_failed_read(const ClipboardReader& reader, ClipboardReadState& state,
                            std::uint32_t before) {
    if (reader.clipboard.sequence_number() != before) {
        return std::unexpected(kChanged);
    }
    settle_sequence(state, before);
    return {};
}

std::optional<std::string> text_or_none(Expected<std::optional<std::string>, std::string> answer,
                                        std::string_view what) {
    if (!answer) {
        spdlog::debug("{}: {}", what, answer.error());
        return std::nullopt;
    }
    return std::move(*answer);
}

bool has_prefix_bytes(std::string_view bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && bytes.substr(0, prefix.size()) == prefix;
}

std::uint32_t little_endian_u32(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24);
}

std::u16string utf16le_units(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return units;
}

bool is_scheme_char(char c) {
    return is_ascii_letter(static_cast<unsigned char>(c)) ||
           is_ascii_digit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

}  // namespace

FormatRead read_clipboard_format(const ClipboardReader& reader, ClipboardReadState& state,
                                 std::string_view format) {
    const std::uint32_t before = reader.clipboard.sequence_number();
    if (auto fresh = check_expected(reader, state, before); !fresh) {
        return std::unexpected(fresh.error());
    }
    if (state.owner_ended) {
        return std::nullopt;
    }
    const ReadScope scope(reader.clipboard, state, before, format);
    if (is_own(state, scope)) {
        state.own_content_seen = true;
        return std::nullopt;
    }
    platform::ClipboardRead read = reader.clipboard.read_format_at(before, format);
    if (!read) {
        if (read.error().failure == platform::ClipboardFailure::kBusy) {
            return std::unexpected(busy(state));
        }
        if (read.error().failure == platform::ClipboardFailure::kChanged) {
            return std::unexpected(kChanged);
        }
        if (auto settled = settle_failed_read(reader, state, before); !settled) {
            return std::unexpected(settled.error());
        }
        return std::nullopt;
    }
    settle_sequence(state, before);
    std::optional<std::string> bytes = std::move(*read);
    if (bytes && (bytes->empty() || bytes->size() > platform::kMaxClipboardFormatBytes)) {
        bytes.reset();
    }
    return bytes;
}

bool is_named_format_available(const ClipboardReader& reader, std::string_view format) {
    const auto formats = reader.clipboard.available_formats();
    return formats && std::find(formats->begin(), formats->end(), format) != formats->end();
}

Expected<ClipboardSnapshot, ClipboardReadAbort> open_clipboard_snapshot(
    const ClipboardReader& reader, ClipboardReadState& state) {
    ClipboardSnapshot snapshot;
    {
        const std::uint32_t before = reader.clipboard.sequence_number();
        if (auto fresh = check_expected(reader, state, before); !fresh) {
            return std::unexpected(fresh.error());
        }
        const ReadScope scope(reader.clipboard, state, before, {});
        if (is_own(state, scope)) {
            state.own_content_seen = true;
            return snapshot;
        }
        // The exclusion is read, not only looked up: the desktop's hint that stands for it
        // counts only with the value that asks monitors to leave the content alone.
        const platform::ClipboardRead exclusion =
            reader.clipboard.read_format_at(before, kExcludeFromMonitorFormat);
        if (!exclusion && exclusion.error().failure == platform::ClipboardFailure::kBusy) {
            return std::unexpected(busy(state));
        }
        if (!exclusion && exclusion.error().failure == platform::ClipboardFailure::kChanged) {
            return std::unexpected(kChanged);
        }
        snapshot.excluded = exclusion && exclusion->has_value();
        if (exclusion) {
            settle_sequence(state, before);
        } else if (auto settled = settle_failed_read(reader, state, before); !settled) {
            return std::unexpected(settled.error());
        }
    }
    if (snapshot.excluded && state.skip_own_content) {
        return snapshot;
    }
    auto marker = read_clipboard_format(reader, state, kSyncOriginFormat);
    if (!marker) {
        return std::unexpected(marker.error());
    }
    if (*marker) {
        snapshot.sync_origin =
            text_or_none(reader.services.decode_payload_text(**marker), "Sync-origin marker");
    }
    return snapshot;
}

Expected<std::optional<ClipboardPayloadRead>, ClipboardReadAbort> read_clipboard_payload(
    const ClipboardReader& reader, bool skip_own_content, bool has_expected_sequence,
    std::uint32_t expected_sequence) {
    ClipboardReadState state;
    state.skip_own_content = skip_own_content;
    state.has_expected_sequence = has_expected_sequence;
    state.expected_sequence = expected_sequence;
    auto opened = open_clipboard_snapshot(reader, state);
    if (!opened) {
        return std::unexpected(opened.error());
    }
    if (state.own_content_seen) {
        return std::nullopt;
    }
    ClipboardSnapshot snapshot = std::move(*opened);
    if (!skip_own_content || !snapshot.excluded) {
        const auto read_text = [&](std::string_view format, auto decode,
                                   std::optional<std::string>& field) -> ReadStep {
            auto bytes = read_clipboard_format(reader, state, format);
            if (!bytes) {
                return std::unexpected(bytes.error());
            }
            field = *bytes ? decode(**bytes) : std::nullopt;
            return {};
        };
        const std::array<std::function<ReadStep()>, 9> steps = {
            [&] {
                return read_text(kWeChatRichEditFormat, decode_rich_edit_utf16,
                                 snapshot.wechat_rich_edit);
            },
            [&] {
                return read_text(kQqRichEditFormat, decode_rich_edit_utf16, snapshot.qq_rich_edit);
            },
            [&] {
                return read_text(platform::kHtmlFormat, decode_nul_terminated_utf8, snapshot.html);
            },
            [&] {
                return read_text(
                    kSourceUrlFormat,
                    [](std::string_view bytes) -> std::optional<std::string> {
                        auto url = decode_nul_terminated_utf8(bytes);
                        return url ? sanitize_source_url(*url) : std::nullopt;
                    },
                    snapshot.source_url);
            },
            [&] { return read_snapshot_text(reader, state, snapshot); },
            [&] { return read_snapshot_action_item(reader, state, snapshot); },
            [&] { return read_snapshot_action_steps(reader, state, snapshot); },
            [&] { return read_snapshot_files(reader, state, snapshot); },
            [&] { return read_snapshot_image(reader, state, snapshot); },
        };
        for (const auto& step : steps) {
            if (auto done = step(); !done) {
                return std::unexpected(done.error());
            }
        }
    }
    if (state.own_content_seen) {
        return std::nullopt;
    }
    return ClipboardPayloadRead{std::move(snapshot),
                                state.has_expected_sequence ? state.expected_sequence : 0};
}

namespace {

// A step that reads one format once per snapshot: a later call finds `done` set and reads
// nothing; the bytes (none when absent) go to `keep`.
template <typename Keep>
ReadStep read_format_once(const ClipboardReader& reader, ClipboardReadState& state, bool& done,
                          std::string_view format, Keep keep) {
    if (done) {
        return {};
    }
    done = true;
    auto bytes = read_clipboard_format(reader, state, format);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    keep(*bytes);
    return {};
}

}  // namespace

ReadStep read_snapshot_text(const ClipboardReader& reader, ClipboardReadState& state,
                            ClipboardSnapshot& snapshot) {
    return read_format_once(reader, state, state.text_read, platform::kUnicodeTextFormat,
                            [&](const auto& bytes) {
                                snapshot.text = bytes ? read_wide_until_nul(*bytes) : std::nullopt;
                            });
}

ReadStep read_snapshot_files(const ClipboardReader& reader, ClipboardReadState& state,
                             ClipboardSnapshot& snapshot) {
    return read_format_once(
        reader, state, state.files_read, platform::kFileDropFormat, [&](const auto& bytes) {
            snapshot.files = bytes ? file_drop_paths(*bytes) : std::vector<std::string>();
        });
}

ReadStep read_snapshot_image(const ClipboardReader& reader, ClipboardReadState& state,
                             ClipboardSnapshot& snapshot) {
    if (state.image_read) {
        return {};
    }
    state.image_read = true;
    std::optional<std::string> png;
    bool present = false;
    bool completed = false;
    std::uint32_t last_sequence = state.has_expected_sequence ? state.expected_sequence : 0;
    for (int attempt = 0; attempt < kImageAttempts; ++attempt) {
        if (attempt > 0) {
            if (reader.pause) {
                reader.pause(kImageRetryPause);
            }
            state.expected_sequence = last_sequence;
            state.has_expected_sequence = true;
        }
        auto tried = read_snapshot_image_once(reader, state);
        if (!tried) {
            if (tried.error().code == kReadAbortChanged) {
                return std::unexpected(tried.error());
            }
            if (attempt == 0) {
                // The first attempt's Busy is the clipboard's answer to the step as a whole.
                return std::unexpected(tried.error());
            }
            continue;
        }
        completed = true;
        last_sequence = tried->sequence;
        png = std::move(tried->png);
        present = tried->image_format_present;
        if (png || !present) {
            break;
        }
    }
    if (!completed) {
        return std::unexpected(ClipboardReadAbort{kReadAbortBusyExpected, last_sequence});
    }
    snapshot.image_png = std::move(png);
    snapshot.image_format_present = present;
    return {};
}

ReadStep read_snapshot_action_item(const ClipboardReader& reader, ClipboardReadState& state,
                                   ClipboardSnapshot& snapshot) {
    snapshot.action_item.reset();
    for (const std::string_view format : kActionItemFormats) {
        auto bytes = read_clipboard_format(reader, state, format);
        if (!bytes) {
            return std::unexpected(bytes.error());
        }
        if (!*bytes) {
            continue;
        }
        auto text =
            text_or_none(reader.services.parse_action_object(**bytes), "Launcher action format");
        if (!text) {
            continue;
        }
        if (format == kActionItemJsonFormat && !trim_unicode_start(*text).starts_with('{')) {
            continue;
        }
        if (!parse_launcher_action_id(*text)) {
            continue;
        }
        snapshot.action_item = std::move(*text);
        break;
    }
    return {};
}

ReadStep read_snapshot_action_steps(const ClipboardReader& reader, ClipboardReadState& state,
                                    ClipboardSnapshot& snapshot) {
    auto bytes = read_clipboard_format(reader, state, kActionStepsFormat);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    snapshot.action_steps =
        *bytes ? text_or_none(reader.services.decode_payload_text(**bytes), "Launcher steps format")
               : std::nullopt;
    return {};
}

ReadStep read_snapshot_representation(const ClipboardReader& reader, ClipboardReadState& state,
                                      char digit, ClipboardSnapshot& snapshot) {
    switch (digit) {
        case '1':
            return read_snapshot_action_item(reader, state, snapshot);
        case '2':
            return read_snapshot_action_steps(reader, state, snapshot);
        case '3':
            return read_snapshot_files(reader, state, snapshot);
        case '4': {
            if (auto done = read_snapshot_image(reader, state, snapshot); !done) {
                return done;
            }
            const bool has_png =
                snapshot.image_png && has_prefix_bytes(*snapshot.image_png, kPngSignature);
            if (!has_png && snapshot.image_format_present) {
                // An image that could not be taken may still come as a copied image file.
                return read_snapshot_files(reader, state, snapshot);
            }
            return {};
        }
        default:
            return {};
    }
}

ReadStep probe_snapshot_for_sync(const ClipboardReader& reader, ClipboardReadState& state,
                                 ClipboardSnapshot& snapshot) {
    bool action_present = false;
    bool steps_present = false;
    {
        const std::uint32_t before = reader.clipboard.sequence_number();
        if (auto fresh = check_expected(reader, state, before); !fresh) {
            return fresh;
        }
        const ReadScope scope(reader.clipboard, state, before, {});
        if (is_own(state, scope)) {
            state.own_content_seen = true;
        } else if (!state.owner_ended) {
            const auto formats = reader.clipboard.available_formats_at(before);
            if (!formats) {
                if (formats.error().failure == platform::ClipboardFailure::kBusy) {
                    return std::unexpected(busy(state));
                }
                if (formats.error().failure == platform::ClipboardFailure::kChanged) {
                    return std::unexpected(kChanged);
                }
                if (auto settled = settle_failed_read(reader, state, before); !settled) {
                    return settled;
                }
            } else {
                const auto offered = [&](std::string_view format) {
                    return std::find(formats->begin(), formats->end(), format) != formats->end();
                };
                action_present =
                    std::any_of(kActionItemFormats.begin(), kActionItemFormats.end(), offered);
                steps_present = offered(kActionStepsFormat);
                settle_sequence(state, before);
            }
        }
    }
    if (action_present && !snapshot.action_item) {
        snapshot.action_item = std::string();
    }
    if (steps_present && !snapshot.action_steps) {
        snapshot.action_steps = std::string();
    }
    if (action_present || steps_present) {
        return {};
    }
    if (auto done = read_snapshot_files(reader, state, snapshot); !done) {
        return done;
    }
    if (!snapshot.files.empty()) {
        return {};
    }
    if (auto done = read_snapshot_image(reader, state, snapshot); !done) {
        return done;
    }
    if (snapshot.image_png) {
        return {};
    }
    return read_snapshot_text(reader, state, snapshot);
}

namespace {

// The snapshot reader's side of one image attempt: its chained format reads, the probe of
// which image formats are offered, and its expected sequence number.
struct SnapshotImageSteps {
    using Abort = ClipboardReadAbort;

    const ClipboardReader& reader;
    ClipboardReadState& state;

    std::expected<std::optional<std::string>, Abort> read_format(std::string_view format) {
        auto bytes = read_clipboard_format(reader, state, format);
        if (!bytes) {
            return std::unexpected(bytes.error());
        }
        return std::move(*bytes);
    }

    std::expected<bool, Abort> any_format_offered(std::span<const std::string_view> wanted) {
        const std::uint32_t before = reader.clipboard.sequence_number();
        if (auto fresh = check_expected(reader, state, before); !fresh) {
            return std::unexpected(fresh.error());
        }
        if (state.owner_ended) {
            return false;
        }
        const ReadScope scope(reader.clipboard, state, before, {});
        if (is_own(state, scope)) {
            state.own_content_seen = true;
            return false;
        }
        const auto formats = reader.clipboard.available_formats_at(before);
        if (!formats) {
            if (formats.error().failure == platform::ClipboardFailure::kBusy) {
                return std::unexpected(busy(state));
            }
            if (formats.error().failure == platform::ClipboardFailure::kChanged) {
                return std::unexpected(kChanged);
            }
            if (auto settled = settle_failed_read(reader, state, before); !settled) {
                return std::unexpected(settled.error());
            }
            return false;
        }
        settle_sequence(state, before);
        return std::any_of(wanted.begin(), wanted.end(), [&](std::string_view format) {
            return std::find(formats->begin(), formats->end(), format) != formats->end();
        });
    }

    std::uint32_t expected_sequence() const {
        return state.has_expected_sequence ? state.expected_sequence : 0;
    }
};

}  // namespace

Expected<ClipboardImageAttempt, ClipboardReadAbort> read_snapshot_image_once(
    const ClipboardReader& reader, ClipboardReadState& state) {
    SnapshotImageSteps steps{reader, state};
    auto attempt = read_clipboard_image_once(steps);
    if (!attempt) {
        return std::unexpected(attempt.error());
    }
    return std::move(*attempt);
}

std::optional<std::string> decode_nul_terminated_utf8(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));
    if (bytes.empty()) {
        return std::nullopt;
    }
    return to_valid_utf8(bytes);
}

std::optional<std::string> read_wide_until_nul(std::string_view bytes) {
    std::u16string units = utf16le_units(bytes);
    units.resize(std::min(units.size(), units.find(u'\0')));
    if (units.empty()) {
        return std::nullopt;
    }
    return to_utf8(units);
}

std::optional<std::string> decode_rich_edit_utf16(std::string_view bytes) {
    std::string utf8 = to_valid_utf8(bytes);
    if (find_rich_edit_envelope(utf8)) {
        return utf8;
    }
    std::string utf16;
    if (bytes.size() >= 2 && bytes.size() % 2 == 0) {
        std::u16string units = utf16le_units(bytes);
        while (!units.empty() && units.back() == u'\0') {
            units.pop_back();
        }
        utf16 = to_utf8(units);
        if (find_rich_edit_envelope(utf16)) {
            return utf16;
        }
    }
    const std::size_t first = utf8.find_first_not_of('\0');
    if (first != std::string::npos) {
        return utf8;
    }
    if (!utf16.empty()) {
        return utf16;
    }
    return std::nullopt;
}

std::optional<std::string> sanitize_source_url(std::string_view text) {
    const std::string_view url = trim_unicode(text);
    const std::size_t colon = url.find(':');
    if (url.empty() || colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    const std::string_view scheme = url.substr(0, colon);
    if (!is_ascii_letter(static_cast<unsigned char>(scheme.front())) ||
        !std::all_of(scheme.begin(), scheme.end(), is_scheme_char)) {
        return std::nullopt;
    }
    return std::string(url);
}

std::vector<std::string> file_drop_paths(std::string_view bytes) {
    std::vector<std::string> paths;
    if (bytes.size() < kFileDropHeaderBytes) {
        return paths;
    }
    const std::uint32_t offset = little_endian_u32(bytes, 0);
    const bool wide = little_endian_u32(bytes, 16) != 0;
    if (offset < kFileDropHeaderBytes || offset >= bytes.size()) {
        return paths;
    }
    const std::string_view list = bytes.substr(offset);
    if (wide) {
        std::u16string_view units;
        const std::u16string all = utf16le_units(list);
        units = all;
        while (!units.empty()) {
            const std::size_t end = std::min(units.size(), units.find(u'\0'));
            if (end > 0) {
                paths.push_back(to_utf8(units.substr(0, end)));
            }
            units.remove_prefix(std::min(units.size(), end + 1));
        }
        return paths;
    }
    std::string_view rest = list;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.size(), rest.find('\0'));
        if (end > 0) {
            paths.push_back(to_valid_utf8(rest.substr(0, end)));
        }
        rest.remove_prefix(std::min(rest.size(), end + 1));
    }
    return paths;
}

std::optional<std::string> read_clipboard_text(platform::Clipboard& clipboard, bool headless) {
    std::string text = read_clipboard_unicode_text(clipboard, headless);
    if (is_blank(text)) {
        return std::nullopt;
    }
    return text;
}

std::string read_clipboard_unicode_text(platform::Clipboard& clipboard, bool headless) {
    if (headless) {
        return {};
    }
    const UnavailableCaptureServices services;
    const ClipboardReader reader{clipboard, services, {}};
    ClipboardReadState state;
    auto bytes = read_clipboard_format(reader, state, platform::kUnicodeTextFormat);
    if (!bytes || !*bytes) {
        return {};
    }
    return read_wide_until_nul(**bytes).value_or(std::string());
}

}  // namespace qm
