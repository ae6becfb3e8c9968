#include "core/launcher/service/launcher_capture_services.h"

#include <utility>

#include "core/clipboard/rich_edit/im_rich_segments.h"
#include "core/launcher/context/launcher_link_context.h"
#include "core/launcher/payloads/launcher_payloads.h"
#include "core/launcher/service/launcher_calls.h"
#include "core/util/json.h"
#include "core/util/text.h"

namespace qm {

std::optional<std::string> evaluate_text_expression(const LauncherLinkContext& link,
                                                    std::string_view text,
                                                    std::string_view expression) {
    if (is_blank(expression)) {
        return std::nullopt;
    }
    Json variables = Json::object();
    variables["text"] = std::string(text);
    Expected<Json, std::string> value =
        evaluate_launcher_expression(link, expression, variables, kTextExpressionLimit);
    if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    return std::move(value->get_ref<std::string&>());
}

LauncherCaptureServices::LauncherCaptureServices(std::shared_ptr<const LauncherLinkContext> link,
                                                 HtmlPlainTextReader html_text)
    : link_(std::move(link)), html_text_(std::move(html_text)) {}

Expected<std::optional<std::string>, std::string> LauncherCaptureServices::decode_payload_text(
    std::string_view bytes) const {
    return decode_drag_payload_text(bytes);
}

Expected<std::optional<std::string>, std::string> LauncherCaptureServices::parse_action_object(
    std::string_view bytes) const {
    return parse_action_drag_object(bytes);
}

Expected<std::optional<std::string>, std::string> LauncherCaptureServices::evaluate_text_expression(
    std::string_view text, std::string_view expression) const {
    return qm::evaluate_text_expression(*link_, text, expression);
}

Expected<std::optional<ImportedImRich>, std::string> LauncherCaptureServices::import_messenger_html(
    std::string_view fragment, std::string_view text, std::string_view source_process,
    const std::filesystem::path& image_folder) const {
    std::optional<ImRichFromHtml> imported =
        html_to_im_rich(fragment, text, source_process, image_folder);
    if (!imported) {
        return std::optional<ImportedImRich>();
    }
    return std::optional<ImportedImRich>(
        ImportedImRich{std::move(imported->rich_text), std::move(imported->text)});
}

Expected<std::string, std::string> LauncherCaptureServices::html_plain_text(
    std::string_view html) const {
    if (!html_text_) {
        return unavailable_.html_plain_text(html);
    }
    return html_text_(html);
}

Expected<std::optional<std::string>, std::string> LauncherCaptureServices::perceptual_image_hash(
    std::string_view image_bytes) const {
    return unavailable_.perceptual_image_hash(image_bytes);
}

}  // namespace qm
