#include "uikit/icon_theme.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QMimeType>
#include <QPainter>
#include <QPixmap>
#include <QStringList>
#include <QThread>

namespace qm::uikit {

namespace {

// Pixel sizes above this are no icon a row shows; they would only cost memory.
constexpr int kMaxIconPixelSize = 1024;

bool on_gui_thread() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app != nullptr && QThread::currentThread() == app->thread();
}

QString to_qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The type's own icon, else its generic one, from the current theme; a null icon when neither.
QIcon theme_icon_for(const QMimeType& type) {
    for (const QString& name : {type.iconName(), type.genericIconName()}) {
        if (!name.isEmpty() && QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return {};
}

// The icon drawn into a square of `side` pixels: themes ship fixed sizes and Qt only scales
// them down, so a smaller picture is scaled up to fill the square, keeping its proportions.
QImage square_image(const QIcon& icon, int side) {
    const QPixmap pixmap = icon.pixmap(QSize(side, side), 1.0);
    if (pixmap.isNull())
        return {};
    QImage picture = pixmap.toImage();
    if (picture.width() != side && picture.height() != side) {
        picture = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    if (square.isNull())
        return {};
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage((side - picture.width()) / 2, (side - picture.height()) / 2, picture);
    painter.end();
    return square;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> file_type_icon_png(std::string_view path, int pixel_size) {
    if (!on_gui_thread() || pixel_size <= 0 || pixel_size > kMaxIconPixelSize || path.empty())
        return std::nullopt;
    // By name and, when the file exists and can be read, by its first bytes as well.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QFileInfo(to_qstring(path)));
    const QIcon icon = theme_icon_for(type);
    if (icon.isNull())
        return std::nullopt;
    const QImage image = square_image(icon, pixel_size);
    if (image.isNull())
        return std::nullopt;
    QByteArray encoded;
    QBuffer buffer(&encoded);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return std::vector<std::uint8_t>(encoded.begin(), encoded.end());
}

void use_icon_theme(std::span<const std::string> search_paths, std::string_view theme_name) {
    if (!on_gui_thread())
        return;
    QStringList paths;
    for (const std::string& path : search_paths)
        paths.append(QString::fromStdString(path));
    QIcon::setThemeSearchPaths(paths);
    QIcon::setFallbackSearchPaths({});
    // An empty fallback name would bring back the platform's fallback theme ("hicolor"); naming
    // the theme itself leaves nothing else to consult.
    QIcon::setFallbackThemeName(to_qstring(theme_name));
    QIcon::setThemeName(to_qstring(theme_name));
}

}  // namespace qm::uikit
