#include "ui/app/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <system_error>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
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
        return std::unexpected(process_ui_string("无效的尺寸", "Invalid dimension"));
    }
    if (error == std::errc::result_out_of_range || std::isnan(value) || value < min ||
        value > max) {
        return std::unexpected(process_ui_string(
            "预览尺寸超出支持的范围", "Preview dimension is outside the supported range"));
    }
    return value;
}

// What an argument that is not UTF-8 says before the argument (its invalid bytes replaced).
std::string not_utf8_text() {
    return process_ui_string("参数不是有效的 UTF-8：", "Argument is not valid UTF-8: ");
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
            process_ui_string("正常模式使用已保存的无焦点模式设置；--no-focus 只用于 --fixture。",
                              "Live mode uses the saved EnableNoFocusMode setting; --no-focus is "
                              "for --fixture."));
    }
    if (options.appearance && !options.fixture) {
        return std::unexpected(process_ui_string(
            "--appearance 只用于 --fixture；正常模式使用已保存的列表外观。",
            "--appearance is for --fixture; live mode uses the saved list appearance."));
    }
    if (options.language && !options.fixture) {
        return std::unexpected(process_ui_string(
            "--language 只用于 --fixture；正常模式使用已保存的语言设置。",
            "--language is for --fixture; live mode uses the saved language setting."));
    }
    if ((options.test_instance || options.headless) && !options.data_root) {
        return std::unexpected(
            process_ui_string("隔离测试需要 --data-root", "Isolated testing requires --data-root"));
    }
    if (!options.verb_words.empty() && options.fixture) {
        return std::unexpected(process_ui_string(
            "命令用于正在运行的实例；设计预览不接受命令。",
            "A verb is for the running instance; the design preview takes none."));
    }
    if (options.qa_content_fixture_path) {
        return std::unexpected(process_ui_string(
            "质量检查内容样例需要调试版的隔离无界面主机，并明确指定单独的接口端口、数据目录和报告"
            "。",
            "QA content fixtures require a Debug isolated headless host, explicit separate API "
            "port, data root and report."));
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
            return std::unexpected(not_utf8_text() + to_valid_utf8(*value));
        }
        return *value;
    };

    while (const auto next = reader.next()) {
        const std::string_view arg = *next;
        if (!is_valid_utf8(arg)) {
            return std::unexpected(not_utf8_text() + to_valid_utf8(arg));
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
            const auto value = value_of(
                process_ui_text("--theme 需要 dark 或 light", "--theme requires dark or light"));
            if (!value) {
                return std::unexpected(value.error());
            }
            if (*value == "dark") {
                options.dark_theme = true;
            } else if (*value == "light") {
                options.dark_theme = false;
            } else {
                return std::unexpected(process_ui_string("--theme 需要 dark 或 light",
                                                         "--theme requires dark or light"));
            }
        } else if (arg == "--language") {
            const std::string_view error = process_ui_text(
                "--language 需要 system、zh-CN 或 en", "--language requires system, zh-CN or en");
            const auto value = value_of(error);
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
                return std::unexpected(std::string(error));
            }
        } else if (arg == "--appearance") {
            const std::string_view error = process_ui_text(
                "--appearance 需要 standard 或 simple", "--appearance requires standard or simple");
            const auto value = value_of(error);
            if (!value) {
                return std::unexpected(value.error());
            }
            if (*value != "standard" && *value != "simple") {
                return std::unexpected(std::string(error));
            }
            options.appearance = std::string(*value);
        } else if (arg == "--query") {
            const auto value =
                value_of(process_ui_text("--query 需要文本", "--query requires text"));
            if (!value) {
                return std::unexpected(value.error());
            }
            options.query = std::string(*value);
        } else if (arg == "--type") {
            const auto value =
                value_of(process_ui_text("--type 需要类别", "--type requires a category"));
            if (!value) {
                return std::unexpected(value.error());
            }
            if (*value != "all" && *value != "text" && *value != "image" && *value != "file" &&
                *value != "top") {
                return std::unexpected(
                    process_ui_string("不支持的预览类别", "Unsupported preview category"));
            }
            options.category = std::string(*value);
        } else if (arg == "--width" || arg == "--height") {
            const bool width = arg == "--width";
            const auto value = value_of(process_ui_text("缺少尺寸", "Dimension is missing"));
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
            const auto value = value_of(process_ui_text("缺少数据目录", "Data root is missing"));
            if (!value) {
                return std::unexpected(value.error());
            }
            options.data_root = std::string(*value);
        } else if (arg == "--api-port") {
            options.api_port_given = true;
            const auto value = value_of(process_ui_text("缺少接口端口", "API port is missing"));
            if (!value) {
                return std::unexpected(value.error());
            }
            const auto port = parse_api_port_text(*value);
            if (!port) {
                return std::unexpected(process_ui_string("无效的接口端口", "Invalid API port"));
            }
            options.api_port = *port;
        } else if (arg == "--test-instance") {
            options.test_instance = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--exit-after-ms") {
            const auto value = value_of(process_ui_text("缺少退出时限", "Exit timeout is missing"));
            if (!value) {
                return std::unexpected(value.error());
            }
            const auto timeout = parse_decimal<std::uint64_t>(*value);
            if (!timeout) {
                return std::unexpected(process_ui_string("无效的退出时限", "Invalid exit timeout"));
            }
            options.exit_after_ms = std::max(std::min(*timeout, kMaxExitAfterMs), kMinExitAfterMs);
        } else if (arg == "--report") {
            const auto value = value_of(process_ui_text("缺少报告路径", "Report path is missing"));
            if (!value) {
                return std::unexpected(value.error());
            }
            options.report_path = std::string(*value);
        } else if (arg == "--qa-content-fixture") {
            const auto value = value_of(
                process_ui_text("缺少质量检查内容样例路径", "QA content fixture path is missing"));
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
                    return std::unexpected(not_utf8_text() + to_valid_utf8(*word));
                }
                options.verb_words.emplace_back(*word);
            }
        } else {
            return std::unexpected(process_ui_string("未知选项：", "Unknown option: ") +
                                   std::string(arg));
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

bool history_starts_hidden(const CommandLineOptions& options) {
    return options.background || !options.verb_words.empty();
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
    text += process_ui_text(
        " — 原生剪贴板主机\n"
        "\n"
        "默认：真实的历史、捕获与粘贴，所选产品的数据目录，单实例。\n"
        "--background（登录时启动，不显示剪贴板）\n"
        "--fixture（隔离的设计预览，没有主机，不捕获）\n"
        "--theme dark|light --language system|zh-CN|en --appearance standard|simple（仅限 "
        "--fixture）--query 文本 --type all|text|image|file|top\n"
        "--width 逻辑像素 --height 逻辑像素 --no-focus\n"
        "--stress --snapshot --inspect（仅限 --fixture）\n"
        "--data-root 路径 --api-port 端口\n"
        "--test-instance（需要明确的隔离数据目录，不共享进程间调用与局域网）\n"
        "--headless（仅用于隔离的核心测试）\n"
        "--exit-after-ms 毫秒数 --report 路径（明确要求的质量检查诊断）\n"
        "命令 [参数]（交给正在运行的实例，例如 \"clip show\"；没有实例运行时随实例一同启动）\n",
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
        "instance when none runs)\n");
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
