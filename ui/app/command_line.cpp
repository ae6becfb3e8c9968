#include "ui/app/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <system_error>
#include <utility>

#include "core/util/atomic_file.h"
#include "core/util/expected.h"
#include "core/util/file_modes.h"
#include "core/util/numeric.h"
#include "core/util/text.h"
#include "core/util/utf.h"
#include "ui/app/api_port.h"
#include "ui/app/restart_environment.h"
#include "ui/app/restart_handoff.h"

namespace qm {
namespace {

using ParseResult = Expected<std::optional<CommandLineOptions>, std::string>;

// A window dimension: a decimal floating-point number (an optional sign, "inf" and "nan"
// included), within the inclusive bounds. A value too large for a float counts as infinite and
// one too small as zero, so both are out of range rather than unreadable. The C form
// "nan(chars)" is no decimal number and is refused as unreadable.
Expected<float, std::string> parse_dimension(std::string_view text, float min, float max) {
    std::string_view digits = text;
    if (digits.starts_with('+') && !digits.substr(1).starts_with('-')) {
        digits.remove_prefix(1);
    }
    float value = 0.0F;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    if (digits.empty() || stop != end || digits.find('(') != std::string_view::npos ||
        (error != std::errc() && error != std::errc::result_out_of_range)) {
        return std::unexpected("Invalid dimension");
    }
    if (error == std::errc::result_out_of_range || std::isnan(value) || value < min ||
        value > max) {
        return std::unexpected("Preview dimension is outside the supported range");
    }
    return value;
}

// Walks the arguments; reads the next one as the value of the option being parsed.
class ArgumentReader {
public:
    explicit ArgumentReader(std::span<const std::string_view> args) : args_(args) {}

    std::optional<std::string_view> next() {
        if (index_ >= args_.size()) {
            return std::nullopt;
        }
        return args_[index_++];
    }

private:
    std::span<const std::string_view> args_;
    std::size_t index_ = 0;
};

// The checks after the last argument, in their fixed order.
Expected<void, std::string> validate(CommandLineOptions& options) {
    if (options.inspect || options.stress || options.snapshot) {
        options.fixture = true;
    }
    if (options.no_focus && !options.fixture) {
        return std::unexpected(
            "Live mode uses the saved EnableNoFocusMode setting; --no-focus is for --fixture.");
    }
    if (options.appearance && !options.fixture) {
        return std::unexpected(
            "--appearance is for --fixture; live mode uses the saved list appearance.");
    }
    if (options.language && !options.fixture) {
        return std::unexpected(
            "--language is for --fixture; live mode uses the saved language setting.");
    }
    if ((options.test_instance || options.headless) && !options.data_root) {
        return std::unexpected("Isolated testing requires --data-root");
    }
    if (!options.verb_words.empty() && options.fixture) {
        return std::unexpected(
            "A verb is for the running instance; the design preview takes none.");
    }
    if (options.qa_content_fixture_path) {
        return std::unexpected(
            "QA content fixtures require a Debug isolated headless host, explicit separate API "
            "port, data root and report.");
    }
    return {};
}

bool is_ignored_restart_option(std::string_view arg) {
    return (arg.size() >= kRestartParentPrefix.size() && arg.starts_with(kRestartParentPrefix)) ||
           (arg.size() >= kRestartEnvironmentPrefix.size() &&
            arg.starts_with(kRestartEnvironmentPrefix)) ||
           equals_ascii_ci(arg, kDemoteAttemptedArgument);
}

}  // namespace

ParseResult parse_command_line(std::span<const std::string_view> args) {
    CommandLineOptions options;
    ArgumentReader reader(args);
    // The value of an option that takes one, or `missing` as the error.
    const auto value_of =
        [&reader](std::string_view missing) -> Expected<std::string_view, std::string> {
        const auto value = reader.next();
        if (!value) {
            return std::unexpected(std::string(missing));
        }
        if (!is_valid_utf8(*value)) {
            return std::unexpected("Argument is not valid UTF-8: " + to_valid_utf8(*value));
        }
        return *value;
    };

    while (const auto next = reader.next()) {
        const std::string_view arg = *next;
        if (!is_valid_utf8(arg)) {
            return std::unexpected("Argument is not valid UTF-8: " + to_valid_utf8(arg));
        }
        if (arg == "-h" || arg == "--help") {
            return std::optional<CommandLineOptions>();
        }
        if (arg == "--background") {
            options.background = true;
        } else if (arg == "--fixture") {
            options.fixture = true;
        } else if (arg == "--theme") {
            options.theme_given = true;
            const auto value = value_of("--theme requires dark or light");
            if (!value) {
                return std::unexpected(value.error());
            }
            if (*value == "dark") {
                options.dark_theme = true;
            } else if (*value == "light") {
                options.dark_theme = false;
            } else {
                return std::unexpected("--theme requires dark or light");
            }
        } else if (arg == "--language") {
            constexpr std::string_view kError = "--language requires system, zh-CN or en";
            const auto value = value_of(kError);
            if (!value) {
                return std::unexpected(value.error());
            }
            if (*value == "system") {
                options.language = UiLanguageCode::System;
            } else if (*value == "zh-CN") {
                options.language = UiLanguageCode::Chinese;
            } else if (*value == "en") {
                options.language = UiLanguageCode::English;
            } else {
                return std::unexpected(std::string(kError));
            }
        } else if (arg == "--appearance") {
            constexpr std::string_view kError = "--appearance requires standard or simple";
            const auto value = value_of(kError);
            if (!value) {
                return std::unexpected(value.error());
            }
            if (*value != "standard" && *value != "simple") {
                return std::unexpected(std::string(kError));
            }
            options.appearance = std::string(*value);
        } else if (arg == "--query") {
            const auto value = value_of("--query requires text");
            if (!value) {
                return std::unexpected(value.error());
            }
            options.query = std::string(*value);
        } else if (arg == "--type") {
            const auto value = value_of("--type requires a category");
            if (!value) {
                return std::unexpected(value.error());
            }
            if (*value != "all" && *value != "text" && *value != "image" && *value != "file" &&
                *value != "top") {
                return std::unexpected("Unsupported preview category");
            }
            options.category = std::string(*value);
        } else if (arg == "--width" || arg == "--height") {
            const bool width = arg == "--width";
            const auto value = value_of("Dimension is missing");
            if (!value) {
                return std::unexpected(value.error());
            }
            const auto dimension =
                width ? parse_dimension(*value, kMinWindowWidth, kMaxWindowWidth)
                      : parse_dimension(*value, kMinWindowHeight, kMaxWindowHeight);
            if (!dimension) {
                return std::unexpected(dimension.error());
            }
            (width ? options.width : options.height) = *dimension;
        } else if (arg == "--no-focus") {
            options.no_focus = true;
        } else if (arg == "--stress") {
            options.stress = true;
        } else if (arg == "--snapshot") {
            options.snapshot = true;
        } else if (arg == "--inspect") {
            options.inspect = true;
        } else if (arg == "--data-root") {
            const auto value = value_of("Data root is missing");
            if (!value) {
                return std::unexpected(value.error());
            }
            options.data_root = std::string(*value);
        } else if (arg == "--api-port") {
            options.api_port_given = true;
            const auto value = value_of("API port is missing");
            if (!value) {
                return std::unexpected(value.error());
            }
            const auto port = parse_api_port_text(*value);
            if (!port) {
                return std::unexpected("Invalid API port");
            }
            options.api_port = *port;
        } else if (arg == "--test-instance") {
            options.test_instance = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--exit-after-ms") {
            const auto value = value_of("Exit timeout is missing");
            if (!value) {
                return std::unexpected(value.error());
            }
            const auto timeout = parse_decimal<std::uint64_t>(*value);
            if (!timeout) {
                return std::unexpected("Invalid exit timeout");
            }
            options.exit_after_ms = std::max(std::min(*timeout, kMaxExitAfterMs), kMinExitAfterMs);
        } else if (arg == "--report") {
            const auto value = value_of("Report path is missing");
            if (!value) {
                return std::unexpected(value.error());
            }
            options.report_path = std::string(*value);
        } else if (arg == "--qa-content-fixture") {
            const auto value = value_of("QA content fixture path is missing");
            if (!value) {
                return std::unexpected(value.error());
            }
            options.qa_content_fixture_path = std::string(*value);
        } else if (is_ignored_restart_option(arg)) {
            // Read by the restart hand-off, not here.
        } else if (!arg.empty() && !arg.starts_with('-')) {
            // The verb's own options follow it, so the rest of the line is the verb's.
            options.verb_words.emplace_back(arg);
            while (const auto word = reader.next()) {
                if (!is_valid_utf8(*word)) {
                    return std::unexpected("Argument is not valid UTF-8: " + to_valid_utf8(*word));
                }
                options.verb_words.emplace_back(*word);
            }
        } else {
            return std::unexpected("Unknown option: " + std::string(arg));
        }
    }

    if (auto checked = validate(options); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    return std::optional<CommandLineOptions>(std::move(options));
}

std::string join_verb_words(std::span<const std::string> words) {
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) {
            line.push_back(' ');
        }
        if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) {
            line += word;
            continue;
        }
        // Backslashes are literal except before a quote, where each one is doubled, and at the
        // end, where they stand before the closing quote.
        line.push_back('"');
        std::size_t backslashes = 0;
        for (const char c : word) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            if (c == '"') {
                line.append(backslashes * 2 + 1, '\\');
            } else {
                line.append(backslashes, '\\');
            }
            backslashes = 0;
            line.push_back(c);
        }
        line.append(backslashes * 2, '\\');
        line.push_back('"');
    }
    return line;
}

std::optional<std::string> verb_line_of_arguments(std::span<const std::string> args) {
    const std::vector<std::string_view> views(args.begin(), args.end());
    auto parsed = parse_command_line(views);
    if (!parsed || !*parsed || (*parsed)->verb_words.empty()) {
        return std::nullopt;
    }
    return join_verb_words((*parsed)->verb_words);
}

std::string usage_text() {
    std::string text(kProgramTitle);
    text +=
        " — native clipboard host\n"
        "\n"
        "Default: real history/capture/paste, selected product data root, single instance.\n"
        "--background (start at sign-in without showing the clipboard)\n"
        "--fixture (isolated design preview, no host or capture)\n"
        "--theme dark|light --language system|zh-CN|en --appearance standard|simple (fixture "
        "only) --query TEXT --type all|text|image|file|top\n"
        "--width DIP --height DIP --no-focus\n"
        "--stress --snapshot --inspect (fixture only)\n"
        "--data-root PATH --api-port PORT\n"
        "--test-instance (requires explicit isolated data root, no shared RPC/LAN)\n"
        "--headless (isolated core testing only)\n"
        "--exit-after-ms N --report PATH (explicit QA diagnostics)\n"
        "VERB [ARGUMENTS] (for the running instance, e.g. \"clip show\"; started with the "
        "instance when none runs)\n";
    return text;
}

bool is_design_preview(const CommandLineOptions& options) {
    return options.fixture || options.inspect || options.stress || options.snapshot;
}

Expected<void, std::string> write_json_report_file(const std::filesystem::path& path,
                                                   const Json& report) {
    // The report is the user's, written where they asked: new folders and a new file get the
    // user's own umask, not the program's private modes.
    if (path.has_parent_path()) {
        if (auto made = create_user_folders(path.parent_path()); !made) {
            return std::unexpected(os_error_text(made.error().value()));
        }
    }
    std::string text;
    try {
        text = dump_json_pretty(report, 2);
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
    const bool existed = std::filesystem::is_regular_file(path);
    QM_TRY(write_file_atomically(path, text));
    return existed ? Expected<void, std::string>{} : apply_user_file_mode(path);
}

}  // namespace qm
