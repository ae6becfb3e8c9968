#include "uikit/drag_drop.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "core/util/percent.h"
#include "core/util/uri_list.h"
#include "core/util/utf.h"

namespace qm::uikit {

DropDataReader::~DropDataReader() = default;

std::vector<std::string> parse_uri_list(std::string_view uri_list) {
    std::vector<std::string> paths;
    for (const std::string_view line : uri_list_entries(uri_list, {.trim_blanks = true})) {
        QUrl url =
            QUrl::fromEncoded(QByteArray(line.data(), qsizetype(line.size())), QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QStringLiteral("file"))
            continue;
        // A host other than this machine names a file we cannot open.
        const QString host = url.host();
        if (!host.isEmpty() && host != QStringLiteral("localhost"))
            continue;
        // The name's own bytes (the fully encoded path is ASCII): a name that is not UTF-8
        // would come out of Qt's decoding with U+FFFD in it, naming no file, and is left out
        // instead.
        std::string bytes = percent_decode(url.path(QUrl::FullyEncoded).toStdString());
        if (!bytes.starts_with('/') || !is_valid_utf8(bytes))
            continue;
        paths.push_back(std::move(bytes));
    }
    return paths;
}

}  // namespace qm::uikit
