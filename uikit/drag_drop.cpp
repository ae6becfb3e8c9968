#include "uikit/drag_drop.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "core/util/utf.h"

namespace qm::uikit {

std::vector<std::string> parse_uri_list(std::string_view uri_list) {
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start <= uri_list.size()) {
        std::size_t end = uri_list.find('\n', start);
        if (end == std::string_view::npos)
            end = uri_list.size();
        std::string_view line = uri_list.substr(start, end - start);
        start = end + 1;
        while (!line.empty() &&
               (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.remove_suffix(1);
        }
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.empty() || line.front() == '#')
            continue;
        QUrl url =
            QUrl::fromEncoded(QByteArray(line.data(), qsizetype(line.size())), QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QStringLiteral("file"))
            continue;
        // A host other than this machine names a file we cannot open.
        const QString host = url.host();
        if (!host.isEmpty() && host != QStringLiteral("localhost"))
            continue;
        // The name's own bytes: a name that is not UTF-8 would come out of Qt's decoding with
        // U+FFFD in it, naming no file, and is left out instead.
        const QByteArray path =
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (!path.startsWith('/'))
            continue;
        std::string bytes(path.constData(), std::size_t(path.size()));
        if (!is_valid_utf8(bytes))
            continue;
        paths.push_back(std::move(bytes));
    }
    return paths;
}

std::string make_uri_list(const std::vector<std::string>& paths) {
    std::string out;
    for (const auto& path : paths) {
        QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
        out += url.toEncoded().toStdString();
        out += "\r\n";
    }
    return out;
}

}  // namespace qm::uikit
