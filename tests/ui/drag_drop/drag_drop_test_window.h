#pragma once
// A plain window of the tests' own on the App they run (offscreen unless a display is asked
// for), and a drag's data of the tests' own that counts what was read from it.

#include <map>
#include <string>
#include <vector>

#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/drag_drop.h"
#include "uikit/window.h"

namespace qm::test {

struct PlainDropView {
    uikit::AnyElement render(uikit::Window&, uikit::Context<PlainDropView>&) {
        return uikit::div().id("plain").size_full();
    }
};

inline uikit::WindowId open_plain_window(uikit::App& app, bool show = true) {
    uikit::WindowOptions options;
    options.bounds = uikit::Bounds{{40, 50}, {320, 240}};
    options.show = show;
    options.focus = false;
    auto opened = app.open_window<PlainDropView>(options, [](uikit::Window&, uikit::App& owner) {
        return owner.make<PlainDropView>(
            [](uikit::Context<PlainDropView>&) { return PlainDropView{}; });
    });
    return opened ? opened->window_id() : 0;
}

using DropFormats = std::map<std::string, std::string>;

// The offered formats with their bytes; counts every read.
class ScriptedDropData final : public uikit::DropDataReader {
public:
    explicit ScriptedDropData(DropFormats formats) : formats_(std::move(formats)) {}

    std::vector<std::string> offered_formats() const override {
        std::vector<std::string> out;
        for (const auto& [mime, bytes] : formats_)
            out.push_back(mime);
        return out;
    }
    bool has_format(std::string_view mime_type) const override {
        return formats_.contains(std::string(mime_type));
    }
    std::optional<std::string> read(std::string_view mime_type) override {
        ++reads;
        const auto found = formats_.find(std::string(mime_type));
        if (found == formats_.end())
            return std::nullopt;
        return found->second;
    }

    int reads = 0;

private:
    std::map<std::string, std::string> formats_;
};

}  // namespace qm::test
