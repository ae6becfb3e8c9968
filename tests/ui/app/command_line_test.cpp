/*
 * Checks how the arguments of the program become options, a verb line or a refusal, and how a JSON
 * report reaches the disk. The parser tests go through small helpers that either hand back the raw
 * result, demand options to run with, or demand an error text. Many are tables of arguments with
 * the exact outcome, so a changed wording or a changed order of checks shows up here. One test
 * repeats the refusals under a Chinese process language. The report tests write into temporary
 * folders and look at content, access rights and leftovers.
 */
#include "ui/app/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/util/expected.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/scoped_umask.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using Args = std::vector<std::string_view>;

// The result has two layers: the outer one holds the error text when the arguments are refused,
// the inner one is empty when help was asked for. Taking a vector lets the tests pass a braced
// list.
Expected<std::optional<CommandLineOptions>, std::string> parse(const Args& args) {
    return parse_command_line(args);
}

// The options of a run that must parse (not --help).
CommandLineOptions parsed(const Args& args) {
    const auto result = parse(args);
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error());
    // ASSERT macros need a function that returns nothing, so the failure is added by hand. The
    // default options then let the calling test run on to its own expectations instead of reading
    // an empty result.
    if (!result || !result->has_value()) {
        ADD_FAILURE() << "no options to run with";
        return {};
    }
    return **result;
}

// For arguments that must be refused. An unexpected success is reported here and yields an empty
// string, so the caller's comparison with its text fails as well.
std::string error_of(const Args& args) {
    const auto result = parse(args);
    EXPECT_FALSE(result.has_value());
    return result ? std::string() : result.error();
}

TEST(CommandLine, NoArgumentsGiveTheInitialValues) {
    const CommandLineOptions options = parsed({});
    // This compares all that the type's equality covers, but it would follow a changed initial
    // value without notice; the lines below fix the values themselves.
    EXPECT_EQ(options, CommandLineOptions{});
    EXPECT_EQ(options.category, "all");
    EXPECT_EQ(options.api_port, 28965);
    EXPECT_TRUE(options.dark_theme);
    EXPECT_FALSE(options.language.has_value());
    EXPECT_FALSE(is_design_preview(options));
}

TEST(CommandLine, HelpEndsReadingButEarlierArgumentsAreChecked) {
    for (const Args& args : {Args{"-h"}, Args{"--help"}, Args{"--help", "--bogus"},
                             Args{"--fixture", "--help", "--no-such"}, Args{"--help", "\xff"},
                             // the checks after the last argument never run
                             Args{"--headless", "--help"}}) {
        const auto result = parse(args);
        ASSERT_TRUE(result.has_value()) << args.front();
        // Accepted but without options, which is how help is told apart from a run. What follows
        // --help is not even checked for UTF-8, as the row with the single byte 0xff shows.
        EXPECT_FALSE(result->has_value());
    }
    // Reading goes from left to right, so a bad argument before --help is refused before help is
    // seen.
    EXPECT_EQ(error_of({"--bogus", "--help"}), "Unknown option: --bogus");
    EXPECT_EQ(error_of({"--theme", "blue", "--help"}), "--theme requires dark or light");
}

TEST(CommandLine, RefusesUnknownArguments) {
    struct Case {
        Args args;
        std::string error;
    };
    // Names must match whole and in their exact case, and a value is not split off at an equals
    // sign. The restart options are refused here in the forms that miss their pattern: the first
    // two lack the equals sign, the third is in capitals, and the demote option takes no value.
    const std::vector<Case> cases = {
        {{""}, "Unknown option: "},
        {{"--FIXTURE"}, "Unknown option: --FIXTURE"},
        {{"--theme=dark"}, "Unknown option: --theme=dark"},
        {{"--stowlark-restart-parent"}, "Unknown option: --stowlark-restart-parent"},
        {{"--stowlark-restart-environment"}, "Unknown option: --stowlark-restart-environment"},
        {{"--STOWLARK-RESTART-PARENT=1"}, "Unknown option: --STOWLARK-RESTART-PARENT=1"},
        {{"--stowlark-demote-attempted=1"}, "Unknown option: --stowlark-demote-attempted=1"},
        // the first bad argument is reported; later ones are not read
        {{"--fixture", "--one", "--two"}, "Unknown option: --one"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(c.args), c.error) << c.args.front();
    }
}

// The first argument that is no option starts a verb for the running instance; everything after
// it is the verb's, options of the program included.
TEST(CommandLine, TheFirstWordStartsAVerbThatTakesTheRestOfTheLine) {
    // The first --data-root belongs to the program and its value is /tmp/r. The second comes after
    // the verb "clip", so it and "x" are kept as plain words and do not replace the folder.
    const CommandLineOptions options =
        parsed({"--data-root", "/tmp/r", "--headless", "clip", "show", "-t", "clip",
                "--focus-search", "--data-root", "x"});
    EXPECT_EQ(options.data_root, "/tmp/r");
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(options.verb_words, (std::vector<std::string>{"clip", "show", "-t", "clip",
                                                            "--focus-search", "--data-root", "x"}));
    // "r" does not start a verb, because it has already been taken as the value of --data-root.
    EXPECT_TRUE(parsed({"--headless", "--data-root", "r"}).verb_words.empty());
    EXPECT_EQ(error_of({"--fixture", "clip", "show"}),
              "A verb is for the running instance; the design preview takes none.");
    // The verb's words are not read as options, but they still have to be valid UTF-8.
    EXPECT_EQ(error_of({"clip", "\xff"}), "Argument is not valid UTF-8: \xef\xbf\xbd");
}

TEST(CommandLine, VerbWordsJoinIntoALineThatSplitsBackIntoThem) {
    struct Case {
        std::vector<std::string> words;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{"clip", "show"}, "clip show"},
        {{"collect", "text", "-d", "two words"}, "collect text -d \"two words\""},
        {{"collect", "text", "-d", ""}, "collect text -d \"\""},
        {{"collect", "text", "-d", "say \"hi\""}, "collect text -d \"say \\\"hi\\\"\""},
        // backslashes stay single unless a quote follows them
        {{"menu", "file", "-f", "C:\\dir\\"}, "menu file -f C:\\dir\\"},
        {{"menu", "file", "-f", "a dir\\"}, "menu file -f \"a dir\\\\\""},
        {{"collect", "text", "-d", "a\\\"b c"}, "collect text -d \"a\\\\\\\"b c\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(join_verb_words(c.words), c.line) << c.line;
    }
    // The program's own options and their values are dropped, leaving just the verb and what
    // follows it.
    EXPECT_EQ(verb_line_of_arguments(
                  std::vector<std::string>{"--headless", "--data-root", "r", "clip", "stop"}),
              "clip stop");
    EXPECT_EQ(verb_line_of_arguments(std::vector<std::string>{"--data-root", "r"}), std::nullopt);
    // Arguments that do not parse give none, the same as a line without a verb, so the reason has
    // to come from parsing them.
    EXPECT_EQ(verb_line_of_arguments(std::vector<std::string>{"--bogus", "clip"}), std::nullopt);
}

TEST(CommandLine, IgnoresTheRestartOptions) {
    // The restart options are taken with or without text after the equals sign and leave no trace
    // in the options. The demote option is also accepted in capitals, unlike
    // --stowlark-restart-parent.
    const CommandLineOptions options =
        parsed({"--stowlark-restart-parent=", "--stowlark-restart-parent=1234:5678",
                "--stowlark-restart-environment=", "--stowlark-restart-environment=abc=def",
                "--STOWLARK-DEMOTE-ATTEMPTED", "--stowlark-demote-attempted"});
    EXPECT_EQ(options, CommandLineOptions{});
}

TEST(CommandLine, ReadsEveryOption) {
    // An empty text after --query is a value and not a missing one. Port 0 is accepted here though
    // the run is not isolated; the parser only reads the number, and validate_api_port is what
    // refuses that pair.
    const CommandLineOptions options =
        parsed({"--background", "--theme", "light", "--query", "", "--type", "image", "--width",
                "300", "--height", "1500", "--data-root", "/data/root", "--api-port", "+0",
                "--exit-after-ms", "1000", "--report", "out/report.json"});
    EXPECT_TRUE(options.background);
    EXPECT_TRUE(options.theme_given);
    EXPECT_FALSE(options.dark_theme);
    EXPECT_EQ(options.query, "");
    EXPECT_EQ(options.category, "image");
    EXPECT_EQ(options.width, 300.0F);
    EXPECT_EQ(options.height, 1500.0F);
    EXPECT_EQ(options.data_root, "/data/root");
    EXPECT_TRUE(options.api_port_given);
    EXPECT_EQ(options.api_port, 0);
    EXPECT_EQ(options.exit_after_ms, 1000U);
    EXPECT_EQ(options.report_path, "out/report.json");
    EXPECT_FALSE(is_design_preview(options));

    // A second line is needed because --language, --appearance and --no-focus are refused without
    // the design preview.
    const CommandLineOptions preview =
        parsed({"--fixture", "--language", "zh-CN", "--appearance", "simple", "--no-focus"});
    EXPECT_TRUE(is_design_preview(preview));
    EXPECT_EQ(preview.language, UiLanguageCode::Chinese);
    EXPECT_EQ(preview.appearance, "simple");
    EXPECT_TRUE(preview.no_focus);
    EXPECT_EQ(parsed({"--fixture", "--language", "system"}).language, UiLanguageCode::System);
    EXPECT_EQ(parsed({"--fixture", "--language", "en"}).language, UiLanguageCode::English);
}

TEST(CommandLine, AcceptsEveryCategory) {
    for (const std::string_view category : {"all", "text", "image", "file", "top"}) {
        EXPECT_EQ(parsed({"--type", category}).category, category);
    }
}

TEST(CommandLine, AValueIsTheNextArgumentWhateverItLooksLike) {
    // The argument after an option is taken unread, so --help in that place is the text to search
    // for and does not end the reading.
    EXPECT_EQ(parsed({"--query", "--type"}).query, "--type");
    EXPECT_EQ(parsed({"--query", "--help"}).query, "--help");
    EXPECT_EQ(parsed({"--data-root", "--headless"}).data_root, "--headless");
    // a repeated option replaces the earlier value
    EXPECT_EQ(parsed({"--query", "a", "--query", "b"}).query, "b");
    EXPECT_TRUE(parsed({"--theme", "light", "--theme", "dark"}).dark_theme);
}

TEST(CommandLine, RefusesMissingAndBadValues) {
    struct Case {
        Args args;
        std::string error;
    };
    // An option at the end of the line has no value. For theme, language and appearance a missing
    // and a wrong value share one text, while --type tells the two apart. Values are compared in
    // exact case, so "Dark", "zh-cn" and "Text" are refused.
    const std::vector<Case> cases = {
        {{"--theme"}, "--theme requires dark or light"},
        {{"--theme", "Dark"}, "--theme requires dark or light"},
        {{"--language"}, "--language requires system, zh-CN or en"},
        {{"--language", "zh-cn"}, "--language requires system, zh-CN or en"},
        {{"--appearance"}, "--appearance requires standard or simple"},
        {{"--appearance", "compact"}, "--appearance requires standard or simple"},
        {{"--query"}, "--query requires text"},
        {{"--type"}, "--type requires a category"},
        {{"--type", "video"}, "Unsupported preview category"},
        {{"--type", "Text"}, "Unsupported preview category"},
        {{"--width"}, "Dimension is missing"},
        {{"--height"}, "Dimension is missing"},
        {{"--data-root"}, "Data root is missing"},
        {{"--api-port"}, "API port is missing"},
        {{"--exit-after-ms"}, "Exit timeout is missing"},
        {{"--report"}, "Report path is missing"},
        {{"--qa-content-fixture"}, "QA content fixture path is missing"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(c.args), c.error) << c.args.front();
    }
}

TEST(CommandLine, ThemeAndPortAreMarkedGivenBeforeTheirValueIsRead) {
    // Visible only through the error: the flag is set, then the value fails.
    EXPECT_EQ(error_of({"--theme", "x"}), "--theme requires dark or light");
    // Dark and 28965 are also the initial values, so only these flags tell a choice on the command
    // line from a default.
    EXPECT_TRUE(parsed({"--theme", "dark"}).theme_given);
    EXPECT_TRUE(parsed({"--api-port", "28965"}).api_port_given);
}

TEST(CommandLine, ParsesPortNumbers) {
    struct Case {
        std::string_view text;
        std::optional<std::uint16_t> port;
    };
    // The same forms count as in the environment variable, but here a bad one is an error instead
    // of falling back to the default. 65536 is the first number beyond 16 bits, and the last row
    // does not fit 64 bits either. An empty text is an invalid port, not a missing one.
    const std::vector<Case> cases = {
        {"28970", 28970},
        {"+28970", 28970},
        {"028970", 28970},
        {"0", 0},
        {"65535", 65535},
        {"65536", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"++1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"0x10", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto result = parse({"--api-port", c.text});
        if (c.port) {
            ASSERT_TRUE(result.has_value()) << c.text;
            // The star opens the outer result, and the arrow then reaches through the optional to
            // the options.
            EXPECT_EQ((*result)->api_port, *c.port) << c.text;
        } else {
            EXPECT_EQ(error_of({"--api-port", c.text}), "Invalid API port") << c.text;
        }
    }
}

TEST(CommandLine, ClampsTheExitTimeout) {
    struct Case {
        std::string_view text;
        std::optional<std::uint64_t> ms;
    };
    // The text must first be a whole number that fits 64 bits; only then is it brought into 250 to
    // 600000. So 0 becomes 250 and 18446744073709551615, the largest such number, becomes 600000,
    // while one more is refused instead of clamped.
    const std::vector<Case> cases = {
        {"0", 250},
        {"250", 250},
        {"251", 251},
        {"+1000", 1000},
        {"600000", 600000},
        {"999999", 600000},
        {"18446744073709551615", 600000},
        {"18446744073709551616", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.ms) {
            EXPECT_EQ(parsed({"--exit-after-ms", c.text}).exit_after_ms, c.ms) << c.text;
        } else {
            EXPECT_EQ(error_of({"--exit-after-ms", c.text}), "Invalid exit timeout") << c.text;
        }
    }
}

TEST(CommandLine, ChecksWindowDimensions) {
    constexpr std::string_view kRange = "Preview dimension is outside the supported range";
    struct Case {
        std::string_view option;
        std::string_view text;
        std::optional<float> value;
        std::string_view error;
    };
    // Two steps show in the errors: the text is read as a number, then held against 300 to 1000
    // for a width or 250 to 1500 for a height, ends included. NaN and the infinities are read as
    // numbers and fail at the second step, as does 1e999, which is too large for a float. NaN
    // compares false with any bound, so a check that only asks "below the least or above the most"
    // would let it through. Hexadecimal and nan with brackets fail at the first step.
    const std::vector<Case> cases = {
        {"--width", "300", 300.0F, ""},
        {"--width", "1000", 1000.0F, ""},
        {"--width", "+450.5", 450.5F, ""},
        {"--width", "5e2", 500.0F, ""},
        {"--width", "500.", 500.0F, ""},
        {"--width", "3E2", 300.0F, ""},
        {"--width", "299.9", std::nullopt, kRange},
        {"--width", "1000.5", std::nullopt, kRange},
        {"--width", "-500", std::nullopt, kRange},
        {"--width", "NaN", std::nullopt, kRange},
        {"--width", "nan", std::nullopt, kRange},
        {"--width", "inf", std::nullopt, kRange},
        {"--width", "1e999", std::nullopt, kRange},
        {"--width", "1e-50", std::nullopt, kRange},  // too small for a float: zero
        {"--width", "+nan", std::nullopt, kRange},
        {"--width", "-inf", std::nullopt, kRange},
        {"--width", "nan(1)", std::nullopt, "Invalid dimension"},
        {"--width", "nan()", std::nullopt, "Invalid dimension"},
        {"--width", "0x1p9", std::nullopt, "Invalid dimension"},
        {"--width", ".", std::nullopt, "Invalid dimension"},
        {"--width", "wide", std::nullopt, "Invalid dimension"},
        {"--width", "", std::nullopt, "Invalid dimension"},
        {"--width", "500px", std::nullopt, "Invalid dimension"},
        {"--width", " 500", std::nullopt, "Invalid dimension"},
        {"--width", "+-500", std::nullopt, "Invalid dimension"},
        {"--height", "250", 250.0F, ""},
        {"--height", "1500", 1500.0F, ""},
        {"--height", "249", std::nullopt, kRange},
        {"--height", "1500.01", std::nullopt, kRange},
    };
    for (const Case& c : cases) {
        if (c.value) {
            const CommandLineOptions options = parsed({c.option, c.text});
            // Exact comparison works because the accepted values, 450.5 included, have an exact
            // float form.
            EXPECT_EQ(c.option == "--width" ? options.width : options.height, c.value)
                << c.option << " " << c.text;
        } else {
            EXPECT_EQ(error_of({c.option, c.text}), c.error) << c.option << " " << c.text;
        }
    }
}

TEST(CommandLine, ValidatesInOrderAfterTheLastArgument) {
    struct Case {
        Args args;
        std::string error;
    };
    // These checks run on the finished options, so the place of an argument on the line does not
    // decide which error comes first. The order is no-focus, appearance, language, data root, QA
    // content. In the row with four offenders --no-focus stands third and is still the one
    // reported; in the last row the missing data root comes before the QA rule although --headless
    // was given last.
    const std::vector<Case> cases = {
        {{"--no-focus"},
         "Live mode uses the saved EnableNoFocusMode setting; --no-focus is for --fixture."},
        {{"--appearance", "standard"},
         "--appearance is for --fixture; live mode uses the saved list appearance."},
        {{"--language", "en"},
         "--language is for --fixture; live mode uses the saved language setting."},
        {{"--headless"}, "Isolated testing requires --data-root"},
        {{"--test-instance"}, "Isolated testing requires --data-root"},
        {{"--qa-content-fixture", "x.json"},
         "QA content fixtures require a Debug isolated headless host, explicit separate API "
         "port, data root and report."},
        {{"--fixture", "--qa-content-fixture", "x.json"},
         "QA content fixtures require a Debug isolated headless host, explicit separate API "
         "port, data root and report."},
        // the earlier check wins
        {{"--language", "en", "--appearance", "simple", "--no-focus", "--headless"},
         "Live mode uses the saved EnableNoFocusMode setting; --no-focus is for --fixture."},
        {{"--language", "en", "--appearance", "simple"},
         "--appearance is for --fixture; live mode uses the saved list appearance."},
        {{"--headless", "--language", "en"},
         "--language is for --fixture; live mode uses the saved language setting."},
        {{"--qa-content-fixture", "x", "--headless"}, "Isolated testing requires --data-root"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(c.args), c.error) << c.args.front();
    }
}

TEST(CommandLine, InspectStressAndSnapshotImplyTheFixture) {
    for (const std::string_view flag : {"--inspect", "--stress", "--snapshot"}) {
        // Without --fixture the three other options would be refused, so parsing at all already
        // shows that the flag switched the preview on before the closing checks ran.
        const CommandLineOptions options =
            parsed({flag, "--language", "en", "--no-focus", "--appearance", "standard"});
        EXPECT_TRUE(options.fixture) << flag;
        EXPECT_TRUE(is_design_preview(options)) << flag;
    }
    const CommandLineOptions isolated = parsed({"--headless", "--data-root", "/x"});
    EXPECT_TRUE(isolated.headless);
    // An isolated run without a window is still a live host and not a preview.
    EXPECT_FALSE(is_design_preview(isolated));
}

TEST(CommandLine, RefusesArgumentsThatAreNotUtf8) {
    // The message has to be valid text itself, so the bad byte is shown as U+FFFD, which is EF BF
    // BD in UTF-8.
    EXPECT_EQ(error_of({"--\xff"}), "Argument is not valid UTF-8: --\xEF\xBF\xBD");
    // 0xC3 opens a two-byte character whose second byte is missing. Values are checked like option
    // names, and the whole argument is quoted, not just the bad part.
    EXPECT_EQ(error_of({"--data-root", "/x/\xc3"}), "Argument is not valid UTF-8: /x/\xEF\xBF\xBD");
}

TEST(CommandLine, UsageTextListsTheOptions) {
    // The text is compared as a whole, so a new or reworded option has to be entered here too.
    // Neighbouring literals are joined by the language: the breaks in the printed text are the \n
    // marks, not the ends of the source lines.
    EXPECT_EQ(usage_text(),
              "Quillmarsh — native clipboard host\n"
              "\n"
              "Default: real history/capture/paste, selected product data root, single "
              "instance.\n"
              "--background (start at sign-in without showing the clipboard)\n"
              "--fixture (isolated design preview, no host or capture)\n"
              "--theme dark|light --language system|zh-CN|en --appearance standard|simple "
              "(fixture only) --query TEXT --type all|text|image|file|top\n"
              "--width DIP --height DIP --no-focus\n"
              "--stress --snapshot --inspect (fixture only)\n"
              "--data-root PATH --api-port PORT\n"
              "--test-instance (requires explicit isolated data root, no shared RPC/LAN)\n"
              "--headless (isolated core testing only)\n"
              "--exit-after-ms N --report PATH (explicit QA diagnostics)\n"
              "VERB [ARGUMENTS] (for the running instance, e.g. \"clip show\"; started with the "
              "instance when none runs)\n");
}

// Every refusal and the usage exist in Chinese: the Chinese UI reads each in Chinese, keeping
// only what the user types in Latin letters (options, their values) and the names.
TEST(CommandLine, TheChineseUiRefusesAndExplainsInChinese) {
    // The object needs its name: an unnamed temporary would be gone at the end of this statement,
    // before the first text is made.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const std::vector<std::pair<Args, std::string>> cases = {
        {{"--bogus"}, "未知选项：--bogus"},
        {{"--\xff"}, "参数不是有效的 UTF-8：--\xEF\xBF\xBD"},
        {{"--theme"}, "--theme 需要 dark 或 light"},
        {{"--theme", "blue"}, "--theme 需要 dark 或 light"},
        {{"--language", "fr"}, "--language 需要 system、zh-CN 或 en"},
        {{"--appearance", "fancy"}, "--appearance 需要 standard 或 simple"},
        {{"--query"}, "--query 需要文本"},
        {{"--type"}, "--type 需要类别"},
        {{"--type", "music"}, "不支持的预览类别"},
        {{"--width"}, "缺少尺寸"},
        {{"--width", "wide"}, "无效的尺寸"},
        {{"--height", "5000"}, "预览尺寸超出支持的范围"},
        {{"--data-root"}, "缺少数据目录"},
        {{"--api-port"}, "缺少接口端口"},
        {{"--api-port", "65536"}, "无效的接口端口"},
        {{"--exit-after-ms"}, "缺少退出时限"},
        {{"--exit-after-ms", "soon"}, "无效的退出时限"},
        {{"--report"}, "缺少报告路径"},
        {{"--qa-content-fixture"}, "缺少质量检查内容样例路径"},
        {{"--no-focus"}, "正常模式使用已保存的无焦点模式设置；--no-focus 只用于 --fixture。"},
        {{"--appearance", "simple"},
         "--appearance 只用于 --fixture；正常模式使用已保存的列表外观。"},
        {{"--language", "en"}, "--language 只用于 --fixture；正常模式使用已保存的语言设置。"},
        {{"--headless"}, "隔离测试需要 --data-root"},
        {{"--fixture", "clip", "show"}, "命令用于正在运行的实例；设计预览不接受命令。"},
        {{"--qa-content-fixture", "/x"},
         "质量检查内容样例需要调试版的隔离无界面主机，并明确指定单独的接口端口、数据目录和报告。"},
    };
    for (const auto& [args, text] : cases) {
        EXPECT_EQ(error_of(args), text) << args.front();
    }

    // The usage's Latin words are options, their values and names the user types as they are.
    const std::string usage = usage_text();
    EXPECT_TRUE(usage.starts_with("Quillmarsh — 原生剪贴板主机\n")) << usage;
    // The words allowed outside an option name. "zh" and "CN" stand apart because a hyphen ends a
    // word that is not an option. A new Latin value in the usage must be added here, or the test
    // reports it as untranslated.
    const std::vector<std::string> kept = {
        "Quillmarsh", "dark", "light", "system", "zh",   "CN",  "en",   "standard",
        "simple",     "all",  "text",  "image",  "file", "top", "clip", "show"};
    std::string word;
    bool option = false;
    // Called where a word ends. It works on the shared word and flag by reference and empties the
    // word for the next one; with no word collected it does nothing.
    const auto judge = [&] {
        if (!word.empty() && !option) {
            EXPECT_NE(std::ranges::find(kept, word), kept.end()) << word << " in\n" << usage;
        }
        word.clear();
    };
    for (std::size_t i = 0; i < usage.size(); ++i) {
        const char c = usage[i];
        // The cast matters because the bytes of Chinese characters can be negative as plain char,
        // which isalpha does not accept. In the default C locale they are not letters, so they end
        // a word.
        if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
            if (word.empty()) {
                // Settled once, at the first letter: the word is an option name when "--" stands
                // right before it. The test for i >= 2 keeps i - 2 from wrapping round at the
                // start of the text.
                option = i >= 2 && usage.compare(i - 2, 2, "--") == 0;
            }
            word.push_back(c);
        } else if (c != '-' || word.empty() || !option) {
            // A blank, a Chinese character or a hyphen outside an option name ends the word.
            judge();
        } else {
            // A hyphen within an option name is kept, so "--api-port" stays one word. Ended there,
            // "port" would begin a new word after a single hyphen and be judged as untranslated.
            word.push_back(c);
        }
    }
    // A word that runs up to the end of the text has nothing after it to end it, so it is judged
    // here.
    judge();
}

TEST(JsonReportFile, CreatesFoldersAndReplacesTheFile) {
    test::TempFolder folder;
    const std::filesystem::path path = folder / "a" / "b" / "report.json";
    Json report = Json::object();
    // Set before "alpha" on purpose for the check: the file keeps the order in which keys were
    // added and does not sort them.
    report["zeta"] = 1;
    report["alpha"] = Json::array({"x", 2.5});
    ASSERT_TRUE(write_json_report_file(path, report).has_value());
    EXPECT_EQ(test::read_test_file(path),
              "{\n  \"zeta\": 1,\n  \"alpha\": [\n    \"x\",\n    2.5\n  ]\n}");

    // The shorter second report must be the whole content; writing over the old text in place
    // without cutting it would leave its tail behind.
    ASSERT_TRUE(write_json_report_file(path, Json::object()).has_value());
    EXPECT_EQ(test::read_test_file(path), "{}");
}

// The report is the user's, written where they asked, so it gets the rights the user's umask
// gives new files, not the program's private ones.
TEST(JsonReportFile, ANewReportAndItsFoldersFollowTheUsersUmask) {
    const test::ScopedPrivateProcess process(027);
    test::TempFolder folder;
    const std::filesystem::path path = folder / "out" / "report.json";
    ASSERT_TRUE(write_json_report_file(path, Json::object()).has_value());
    // New files start from 0666 and new folders from 0777, and the umask takes its bits away: 0666
    // without 027 is 0640, 0777 without 027 is 0750.
    EXPECT_EQ(test::mode_bits(path), 0640u);
    EXPECT_EQ(test::mode_bits(path.parent_path()), 0750u);
    // a report written again keeps the rights its file has
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(write_json_report_file(path, Json::object()).has_value());
    // A new file would get 0640 under this umask, so 0600 shows that the rights came from the file
    // that was there.
    EXPECT_EQ(test::mode_bits(path), 0600u);
}

TEST(JsonReportFile, FailsWithTheSystemTextWhenTheTargetIsAFolder) {
    test::TempFolder folder;
    // A folder takes the place of the target file, so the write has to fail at the target itself
    // while the folder around it is writable.
    std::filesystem::create_directories(folder / "report.json");
    const auto written = write_json_report_file(folder / "report.json", Json::object());
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), "Is a directory (os error 21)");
    // no temporary file is left beside the target
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename().string());
    }
    // The folder made by the test is the sole entry, so the failed write has cleared away whatever
    // it had put there.
    EXPECT_EQ(names, std::vector<std::string>{"report.json"});

    // a file where a parent folder should be
    test::write_test_file(folder / "file", "x");
    // The parent exists but is a regular file, so neither a folder nor a report can be made below
    // it, and the error is the system's own text again.
    const auto nested = write_json_report_file(folder / "file" / "r.json", Json::object());
    ASSERT_FALSE(nested.has_value());
    EXPECT_EQ(nested.error(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace qm
