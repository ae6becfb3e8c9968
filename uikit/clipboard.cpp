/*
 * Moves plain text between UTF-8 strings and Qt's UTF-16 system clipboard. Without a GUI
 * application, reads find nothing and writes return an error.
 */
#include "uikit/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>

#include "core/util/expected.h"
#include "core/util/utf.h"

namespace qm::uikit {
namespace {

QClipboard* system_clipboard() {
    return qGuiApp != nullptr ? QGuiApplication::clipboard() : nullptr;
}

}  // namespace

std::optional<std::string> PlatformClipboard::read_text() const {
    QClipboard* clipboard = system_clipboard();
    if (clipboard == nullptr)
        return std::nullopt;
    const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
    if (data == nullptr || !data->hasText())
        return std::nullopt;
    // Kept in a local because the view below points into its buffer. size() counts UTF-16 units:
    // U+1F600 is 2 units here and 4 bytes in the result.
    const QString text = data->text();
    // Through our converter so that unpaired surrogates become U+FFFD, never '?'.
    return to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                       std::size_t(text.size())));
}

Expected<void, std::string> PlatformClipboard::write_text(std::string_view text) {
    QClipboard* clipboard = system_clipboard();
    if (clipboard == nullptr)
        return std::unexpected(std::string("no clipboard: the GUI application is not running"));
    const std::u16string utf16 = to_utf16(text);
    // QString copies the units, so utf16 need not outlive the call; the explicit length keeps
    // embedded NULs.
    clipboard->setText(
        QString(reinterpret_cast<const QChar*>(utf16.data()), qsizetype(utf16.size())),
        QClipboard::Clipboard);
    return {};
}

// Checks only that text is offered, without converting it.
bool PlatformClipboard::has_text() const {
    QClipboard* clipboard = system_clipboard();
    if (clipboard == nullptr)
        return false;
    const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
    return data != nullptr && data->hasText();
}

}  // namespace qm::uikit
