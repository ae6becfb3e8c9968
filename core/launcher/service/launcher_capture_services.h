#pragma once
// The capture's services of this program: the launcher's payload decoders, the text expression
// over the host (the launcher asked when the expression needs it, at most 2 seconds), and the
// messenger HTML import, and the plain text of HTML through the reader the process hands in (the
// HTML parser lives above this layer). The perceptual image hash is not built: it answers "not
// available".

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/capture/capture_services.h"

namespace qm {

struct LauncherLinkContext;

// How long a text expression may wait for the launcher.
inline constexpr std::chrono::milliseconds kTextExpressionLimit{2000};

// The expression's value over the variable "text" set to `text`, when it is a non-empty JSON
// string; none for a blank expression, any other value and every failure (no launcher, its
// time-out, its error). Blocks up to kTextExpressionLimit while the launcher evaluates: never
// call it on a UI thread.
std::optional<std::string> evaluate_text_expression(const LauncherLinkContext& link,
                                                    std::string_view text,
                                                    std::string_view expression);

// The text a reader sees in an HTML text (a CF_HTML document or markup).
using HtmlPlainTextReader = std::function<std::string(std::string_view html)>;

class LauncherCaptureServices final : public CaptureServices {
public:
    // `link`: the launcher link whose launcher evaluates expressions (it holds no service, so
    // the services that hold this object and the link do not own each other); `html_text`:
    // the plain text of HTML (none: "not available").
    explicit LauncherCaptureServices(std::shared_ptr<const LauncherLinkContext> link,
                                     HtmlPlainTextReader html_text = {});

    Expected<std::optional<std::string>, std::string> decode_payload_text(
        std::string_view bytes) const override;
    Expected<std::optional<std::string>, std::string> parse_action_object(
        std::string_view bytes) const override;
    Expected<std::optional<std::string>, std::string> evaluate_text_expression(
        std::string_view text, std::string_view expression) const override;
    Expected<std::optional<ImportedImRich>, std::string> import_messenger_html(
        std::string_view fragment, std::string_view text, std::string_view source_process,
        const std::filesystem::path& image_folder) const override;
    Expected<std::string, std::string> html_plain_text(std::string_view html) const override;
    Expected<std::optional<std::string>, std::string> perceptual_image_hash(
        std::string_view image_bytes) const override;

private:
    std::shared_ptr<const LauncherLinkContext> link_;
    HtmlPlainTextReader html_text_;
    UnavailableCaptureServices unavailable_;
};

}  // namespace qm
