/*
 * Maps a requested family to one that Qt's font database knows, and builds the ordered list of
 * families to draw with.
 */
#include "uikit/detail/font_families.h"

#include <QFontDatabase>
#include <QString>

namespace qm::uikit::detail {

namespace {

QString to_qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::string resolve_installed_family(std::string_view name) {
    if (!name.empty() && QFontDatabase::hasFamily(to_qstring(name)))
        return std::string(name);
    // Also taken for an empty name; the fallback itself is not looked up.
    return std::string(kFallbackFontFamily);
}

QStringList font_family_list(std::string_view name) {
    const std::string first = resolve_installed_family(name);
    QStringList list{QString::fromStdString(first)};
    // Compares the resolved name, so a missing family does not list the fallback twice.
    if (first != kFallbackFontFamily)
        list.append(to_qstring(kFallbackFontFamily));
    if (QFontDatabase::hasFamily(to_qstring(kCjkFontFamily)))
        list.append(to_qstring(kCjkFontFamily));
    return list;
}

}  // namespace qm::uikit::detail
