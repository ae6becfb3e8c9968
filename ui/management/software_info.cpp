// The software information and the donation gallery of the help documents: the runtime status
// the page's reload fetched, formatted row by row, and the two embedded payment codes.

#include <utility>

#include "core/config/runtime_labels.h"
#include "ui/management/management_page.h"
#include "ui/theme/theme_colors.h"
#include "uikit/img_element.h"
#include "uikit/text_element.h"

namespace qm::assets {
// Declared by hand, so these names must stay equal to those of the definitions; a different name
// shows up only when the program is linked.
std::string_view donate_alipay_image();  // assets/help/donate-alipay.png
std::string_view donate_wechat_image();  // assets/help/donate-wechat.png
}  // namespace qm::assets

namespace qm {

using uikit::Div;
using uikit::px;

namespace {

// Returns a reference, not a copy: into `object` when the key is there, else to one static null
// that outlives the call. Lookups can therefore be chained: with no "stowLark" in the status,
// `program` is null, and asking that null for "fileVersion" gives null again instead of an
// exception. The object passed in must outlive the result, so don't pass a temporary.
const Json& member_or_null(const Json& object, std::string_view key) {
    static const Json kNull;
    if (!object.is_object())
        return kNull;
    const auto it = object.find(std::string(key));
    return it != object.end() ? *it : kNull;
}

// The label column is fixed at 130 px and may not shrink, so the values line up from row to row.
// The value takes the rest, and its zero minimum width lets it become narrower than its text.
Div info_row(std::string label, std::string value, const ThemeTokens& palette) {
    return uikit::div()
        .flex()
        .flex_row()
        .gap(px(12))
        .child(uikit::div()
                   .w(px(130))
                   .flex_none()
                   .text_color(theme_color_hsla(palette.text_muted))
                   .child(uikit::text(std::move(label))))
        .child(uikit::div().flex_1().min_w(px(0)).child(uikit::text(std::move(value))));
}

Div info_heading(std::string text) {
    return uikit::div()
        .font_weight(uikit::FontWeight::Semibold)
        .child(uikit::text(std::move(text)));
}

// The view is copied because the image is made from a vector. Each char keeps its eight bits on
// the way, so 0x89 stays 0x89 even where char is signed. Bytes that make no image give none, which
// the caller passes over.
std::optional<uikit::Image> embedded_image(std::string_view bytes) {
    auto image = uikit::Image::from_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    if (!image)
        return std::nullopt;
    return std::move(*image);
}

// The runtime label the host reports, named for what it is; any other value as it is.
std::string runtime_text(const Json& value) {
    // The type is tested before get_ref, which does not convert: asking a null or a number for its
    // string reference is an error. Those values fall through to the general formatting.
    if (value.is_string() && value.get_ref<const std::string&>() == kNativeRuntimeLabel)
        return management_text("原生界面", "Native UI");
    if (value.is_string() && value.get_ref<const std::string&>() == kWebViewRuntimeLabel)
        return management_text("网页外壳", "Web view shell");
    return format_info_value(value);
}

// The build's configuration by the name CMake gave it; without one (an older host), debug or
// release by the debug flag.
std::string build_configuration_text(const Json& program) {
    // `name` is a view into the string held by `program`, valid while that object is unchanged. A
    // missing member or one that is not a string leaves it empty, and only an empty name reaches
    // the debug flag at the end.
    const Json& configuration = member_or_null(program, "buildConfiguration");
    const std::string_view name = configuration.is_string()
                                      ? std::string_view(configuration.get_ref<const std::string&>())
                                      : std::string_view();
    if (name == "Debug")
        return management_text("调试版", "Debug");
    if (name == "Release")
        return management_text("正式版", "Release");
    if (name == "RelWithDebInfo")
        return management_text("正式版（带调试信息）", "Release with debug information");
    if (name == "MinSizeRel")
        return management_text("正式版（最小体积）", "Release, smallest size");
    // A name outside the four above, say "Profile", is shown untranslated.
    if (!name.empty())
        return std::string(name);
    // Only a JSON true counts as debug; a missing flag, null or the string "true" reads as
    // release.
    const Json& debug = member_or_null(program, "isDebugConfiguration");
    return debug.is_boolean() && debug.get<bool>() ? management_text("调试版", "Debug")
                                                   : management_text("正式版", "Release");
}

// The message while no launcher is connected: the host's error, else its hint (the runtime
// status's own hint in the UI language), else the default.
std::string launcher_message(const Json& launcher) {
    // A string here wins over any hint; null or another type is passed over.
    const Json& error = member_or_null(launcher, "error");
    if (error.is_string())
        return error.get<std::string>();
    const Json& hint = member_or_null(launcher, "hint");
    // The host's hint names the launcher's own parts; said here in the terms of this desktop:
    // a separate program that connects through a socket of the runtime folder.
    if (hint.is_string() && hint.get_ref<const std::string&>() == kRuntimeStatusLauncherHint) {
        // The host's pipe name gets the suffix ".sock", so "demo" becomes "demo.sock"; a missing,
        // empty or non-string name falls back to the fixed one.
        const Json& pipe = member_or_null(launcher, "pipe");
        const std::string socket =
            pipe.is_string() && !pipe.get_ref<const std::string&>().empty()
                ? pipe.get<std::string>() + ".sock"
                : std::string("Galvorine_StowLark_Veyro_PipeRpc_KRWM2026.sock");
        // The socket name is set between two separately translated halves. The spaces around it
        // belong to the halves, so a changed wording must keep them in both languages.
        return management_text("Ulvoran 启动器未连接。Ulvoran 是另行安装的启动器程序，运行时通过"
                               "运行时目录（$XDG_RUNTIME_DIR）中的套接字 ",
                               "The Ulvoran launcher is not connected. Ulvoran is a separate "
                               "launcher program; while it runs, it connects through the socket ") +
               socket +
               management_text(" 连接本程序；没有它，其余功能照常可用。",
                               " in the runtime folder ($XDG_RUNTIME_DIR). Everything else works "
                               "without it.");
    }
    // Any other hint is shown as the host sent it, whatever the UI language.
    if (hint.is_string())
        return hint.get<std::string>();
    return management_text("Ulvoran 启动器未连接（它是另行安装的启动器程序）。",
                           "The Ulvoran launcher is not connected (it is a separate program).");
}

}  // namespace

// The order of the tests matters. Null and "" become a dash first; strings are returned before
// dump(), which would put quotes around them. So true gives "Yes", "1.2" gives 1.2 without quotes,
// and the number 3 gives 3 through dump().
std::string format_info_value(const Json& value) {
    if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty()))
        return "—";
    if (value.is_boolean())
        return value.get<bool>() ? management_text("是", "Yes") : management_text("否", "No");
    if (value.is_string())
        return value.get<std::string>();
    return value.dump();
}

std::vector<uikit::Image> load_donation_images() {
    std::vector<uikit::Image> images;
    // The order here is that of kTiles in render_donation_gallery_block, which looks an image up
    // by index alone; change both together.
    for (const std::string_view bytes :
         {assets::donate_alipay_image(), assets::donate_wechat_image()}) {
        if (auto image = embedded_image(bytes))
            images.push_back(std::move(*image));
    }
    return images;
}

uikit::AnyElement render_software_info_block(ManagementPage& page) {
    const ThemeTokens& palette = management_palette(page);
    Div panel = uikit::div();
    panel.id("software-info").flex().flex_col().gap(px(7));
    // Tested before the status, so rows from an earlier fetch are not shown while a reload runs.
    if (page.loading) {
        panel.child(
            uikit::text(management_text("正在读取版本信息…", "Reading version information…")));
        return panel;
    }
    // Presence is tested before the dereference. A status that is no object, such as an array, is
    // treated like none at all.
    if (!page.runtime_status || !page.runtime_status->is_object()) {
        panel.child(uikit::text(management_text("暂无软件信息。", "No software information.")));
        return panel;
    }
    // Both references point into the page's status, which must stay in place until the rows are
    // built; the rows themselves receive their own strings.
    const Json& program = member_or_null(*page.runtime_status, "stowLark");
    const Json& launcher = member_or_null(*page.runtime_status, "ulvoran");

    panel.child(info_heading("Quillmarsh"));
    const Json& file_version = member_or_null(program, "fileVersion");
    const Json& assembly_version = member_or_null(program, "assemblyVersion");
    // Only a null file version falls back to the assembly version: with none and an assembly
    // version of "2.1.0", both rows read 2.1.0. An empty file version is not null and shows the
    // dash.
    panel.child(info_row(
        management_text("版本", "Version"),
        format_info_value(file_version.is_null() ? assembly_version : file_version), palette));
    panel.child(info_row(management_text("构建版本", "Build version"),
                         format_info_value(assembly_version), palette));
    panel.child(info_row(management_text("构建配置", "Build configuration"),
                         build_configuration_text(program), palette));
    panel.child(info_row(management_text("运行时", "Runtime"),
                         runtime_text(member_or_null(program, "runtime")), palette));

    panel.child(info_heading(management_text("启动器插件（Ulvoran）", "Launcher plugin (Ulvoran)"))
                    .mt(px(9)));
    const Json& connected = member_or_null(launcher, "connected");
    // An absent launcher object or flag counts as not connected and leads to the message below.
    if (connected.is_boolean() && connected.get<bool>()) {
        panel.child(info_row(management_text("连接状态", "Connection"),
                             management_text("已连接", "Connected"), palette));
        panel.child(info_row(management_text("插件版本", "Plugin version"),
                             format_info_value(member_or_null(launcher, "pluginVersion")),
                             palette));
        panel.child(info_row(management_text("Ulvoran 版本", "Ulvoran version"),
                             format_info_value(member_or_null(launcher, "ulvoranVersion")),
                             palette));
        panel.child(info_row(management_text("协议版本", "Protocol version"),
                             format_info_value(member_or_null(launcher, "protocolVersion")),
                             palette));
        return panel;
    }
    std::string message = launcher_message(launcher);
    panel.child(uikit::div()
                    .id("software-info-launcher")
                    .text_color(theme_color_hsla(palette.text_muted))
                    .child(uikit::text(std::move(message))));
    return panel;
}

uikit::AnyElement render_donation_gallery_block(ManagementPage& page) {
    struct Tile {
        std::string_view chinese;
        std::string_view english;
    };
    constexpr Tile kTiles[] = {{"支付宝", "Alipay"}, {"微信", "WeChat"}};
    Div gallery = uikit::div();
    gallery.id("donation-gallery").flex().flex_row().flex_wrap().gap(px(12));
    for (std::size_t i = 0; i < std::size(kTiles); ++i) {
        Div tile = uikit::div();
        tile.id("donation-tile", i).flex().flex_col().gap(px(5));
        // The index is checked because there may be fewer images than tiles. With none loaded,
        // both tiles get an empty box of the same 180 px square, so the captions keep their
        // places.
        if (i < page.donation_images.size())
            tile.child(uikit::img(page.donation_images[i]).w(px(180)).h(px(180)));
        else
            tile.child(uikit::div().w(px(180)).h(px(180)));
        tile.child(uikit::text(management_text(kTiles[i].chinese, kTiles[i].english)));
        gallery.child(std::move(tile));
    }
    return gallery;
}

}  // namespace qm
