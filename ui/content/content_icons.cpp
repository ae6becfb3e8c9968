/*
 * Turns an icon name or an embedded SVG file name into a tinted square element, leaving the file's
 * lookup until layout. token_icon maps the name to a file and passes it to embedded_icon_element,
 * whose element calls content_icon_source from request_layout. That reads the one
 * ContentIconSources global of the app, so elements naming the same file share one cache entry.
 */
#include "ui/content/content_icons.h"

#include <string>
#include <utility>
#include <vector>

#include "assets/embedded_assets.h"
#include "uikit/img_element.h"
#include "uikit/window.h"

namespace qm {
namespace {

// An SVG element whose source is looked up in the app's cache when it is laid out: item
// bodies are built without the app at hand, and the lookup must not parse the file again on
// every frame.
class TokenIconElement : public uikit::Element {
public:
    TokenIconElement(std::string file, uikit::Svg svg)
        : file_(std::move(file)), svg_(std::move(svg)) {}

    uikit::LayoutId request_layout(uikit::Window& window, uikit::App& app) override {
        // Runs on each layout request. The move empties only the local copy that source()
        // returned, not the cache entry; without a source, svg_ keeps the size and colour set by
        // its builder and gets no path.
        if (auto source = content_icon_source(app, file_))
            svg_.path(std::move(*source));
        return svg_.request_layout(window, app);
    }
    void prepaint(uikit::Bounds bounds, uikit::Window& window, uikit::App& app) override {
        svg_.prepaint(bounds, window, app);
    }
    void paint(uikit::Bounds bounds, uikit::Window& window, uikit::App& app) override {
        svg_.paint(bounds, window, app);
    }

private:
    std::string file_;
    uikit::Svg svg_;
};

}  // namespace

std::optional<uikit::SvgSource> ContentIconSources::source(std::string_view file) {
    if (auto found = sources_.find(file); found != sources_.end())
        return found->second;
    // Stays empty when the asset is missing and also when its bytes do not parse; storing it
    // either way keeps later calls from trying again.
    std::optional<uikit::SvgSource> parsed;
    if (auto bytes = assets::load_embedded_asset(file)) {
        auto source =
            uikit::SvgSource::from_bytes(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
        if (source)
            parsed = std::move(*source);
    }
    sources_.emplace(std::string(file), parsed);
    return parsed;
}

std::optional<uikit::SvgSource> content_icon_source(uikit::App& app, std::string_view file) {
    // Set only when absent: replacing the global would drop the sources parsed so far.
    if (!app.has_global<ContentIconSources>())
        app.set_global(ContentIconSources{});
    return app.global<ContentIconSources>().source(file);
}

uikit::AnyElement embedded_icon_element(std::string file, uikit::Rgba color, float size) {
    uikit::Svg svg = uikit::svg();
    svg.size(uikit::px(size)).flex_shrink_0().text_color(color);
    return TokenIconElement(std::move(file), std::move(svg));
}

std::optional<uikit::AnyElement> token_icon(const DesignTokens& tokens, std::string_view name,
                                            uikit::Rgba color, float size) {
    const auto found = tokens.icons.find(std::string(name));
    if (found == tokens.icons.end())
        return std::nullopt;
    return embedded_icon_element(found->second, color, size);
}

}  // namespace qm
