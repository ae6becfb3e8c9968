/*
 * Turns a path, a name or an image file into a square PNG icon. The public functions at the end
 * check their input and work out either a list of icon names, best first, or a file to draw. Names
 * go to the one ThemeReader of the process, which answers with a path from its chain of themes;
 * its settings and two caches are shared under a mutex and replaced together. The file then passes
 * through read_icon_picture, square_image and encode_png, where a failed step travels on as a null
 * image and becomes nullopt at the encoder. Drawing and the search through desktop entries run
 * outside the lock.
 */
#include "uikit/icon_theme.h"

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QMimeType>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace qm::uikit {

namespace {

namespace fs = std::filesystem;

// Pixel sizes above this are no icon a row shows; they would only cost memory.
constexpr int kMaxIconPixelSize = 1024;
// Theme and desktop files are small; anything larger is not read.
constexpr std::uintmax_t kMaxTextFileBytes = 1u << 20;
// An image file drawn as an icon is decoded only up to this many pixels a side.
constexpr int kMaxIconSourceSide = 4096;
// An icon file (a theme's or one a request names) is read only up to this size.
constexpr std::uintmax_t kMaxIconFileBytes = 4u << 20;
// A theme inheriting more than this is broken (or a loop).
constexpr std::size_t kMaxThemeChain = 16;

// Takes the length from the view, since a string_view need not end in a zero byte.
QString to_qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Gives nullopt for a file that is missing, has no readable size or is over the limit, but an
// empty string for an empty file, so callers can tell the two apart.
std::optional<std::string> read_small_text_file(const fs::path& path) {
    std::error_code error;
    // The error_code overload keeps a missing file, the usual case while probing search paths,
    // from throwing.
    const auto size = fs::file_size(path, error);
    if (error || size > kMaxTextFileBytes)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

// Stripping the carriage return as well lets files with CRLF line ends parse like those with plain
// newlines. A blank text gives an empty string.
std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// The keys of one group of a desktop-style key file ("[Icon Theme]", "[Desktop Entry]").
using KeyGroups = std::map<std::string, std::map<std::string, std::string>>;
// Parses line by line into group, key and value. A group header that appears twice continues the
// first group, and a key that appears twice keeps its first value, because emplace does not
// overwrite. Keys before the first header are dropped.
KeyGroups read_key_file(std::string_view text) {
    KeyGroups groups;
    // Points into groups. This stays valid while more groups are added, because std::map does not
    // move its elements.
    std::map<std::string, std::string>* current = nullptr;
    std::size_t at = 0;
    // The bound is inclusive so that the text after the last newline is handled too. At the end of
    // the text find gives npos, end becomes the size and at moves one past it, which ends the
    // loop.
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string line = trim(text.substr(at, end - at));
        at = end + 1;
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            current = &groups[line.substr(1, line.size() - 2)];
            continue;
        }
        // Splits at the first equals sign, so "Exec=env A=1 prog" gives the key "Exec" and the
        // value "env A=1 prog".
        const std::size_t eq = line.find('=');
        if (current != nullptr && eq != std::string::npos)
            current->emplace(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
    }
    return groups;
}

// Trims each item and drops empty ones: "48x48/apps, ,scalable/apps," split at commas gives two
// items.
std::vector<std::string> split_list(std::string_view text, char separator) {
    std::vector<std::string> items;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find(separator, at);
        if (end == std::string_view::npos)
            end = text.size();
        if (std::string item = trim(text.substr(at, end - at)); !item.empty())
            items.push_back(std::move(item));
        at = end + 1;
    }
    return items;
}

// Reads the leading digits and ignores what follows them. When the text is no number or does not
// fit an int, from_chars leaves value untouched and the fallback stands.
int to_int(const std::map<std::string, std::string>& keys, const std::string& name, int fallback) {
    const auto found = keys.find(name);
    if (found == keys.end())
        return fallback;
    int value = fallback;
    std::from_chars(found->second.data(), found->second.data() + found->second.size(), value);
    return value;
}

// One size folder of a theme, as its group in index.theme describes it. size is used by Fixed and
// Threshold, min_size and max_size by Scalable, and threshold by Threshold alone.
struct ThemeDirectory {
    std::string name;
    enum class Kind : std::uint8_t { Fixed, Scalable, Threshold } kind = Kind::Threshold;
    int size = 0;
    int min_size = 0;
    int max_size = 0;
    int threshold = 2;

    // Tells whether the folder serves the wanted size as it is. With Threshold, size 48 and
    // threshold 2, that is 46 to 50 inclusive.
    bool matches(int wanted) const {
        switch (kind) {
            case Kind::Fixed:
                return size == wanted;
            case Kind::Scalable:
                return min_size <= wanted && wanted <= max_size;
            case Kind::Threshold:
                return size - threshold <= wanted && wanted <= size + threshold;
        }
        return false;
    }
    // Says how many pixels the wanted size lies outside the folder's range, 0 when inside. For 40
    // wanted, a Fixed folder of 48 gives 8, while a Threshold folder of 48 with threshold 2 gives
    // 46 - 40 = 6. It has to use the same ranges as matches, or the second pass of find_in_theme
    // would rank folders wrongly.
    int distance(int wanted) const {
        switch (kind) {
            case Kind::Fixed:
                return std::abs(size - wanted);
            case Kind::Scalable:
                return wanted < min_size ? min_size - wanted
                                         : (wanted > max_size ? wanted - max_size : 0);
            case Kind::Threshold:
                return wanted < size - threshold
                           ? size - threshold - wanted
                           : (wanted > size + threshold ? wanted - size - threshold : 0);
        }
        return 0;
    }
};

// A theme as read from disk. One theme may be spread over several search paths, so an icon's
// folder is any root joined with any directory name.
struct Theme {
    std::string name;
    std::vector<fs::path> roots;  // the theme's folder under each search path that has it
    std::vector<ThemeDirectory> directories;
    std::vector<std::string> inherits;
};

// What a lookup depends on. ThemeReader keeps one copy and replaces it whole, so that its parts
// stay in step with each other.
struct ThemeSettings {
    std::vector<std::string> search_paths;
    std::string theme_name;
    bool fallbacks = true;  // "hicolor" after the chain, then the loose pixmaps
};

// Treats an unset variable like an empty one, so callers need a single test for both.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Lists the user's data folder first, then the system ones in their given order. Callers stop at
// the first hit, so this order lets a user's own files win over the system's.
std::vector<std::string> data_folders() {
    std::vector<std::string> folders;
    std::string home_data = environment("XDG_DATA_HOME");
    const std::string home = environment("HOME");
    if (home_data.empty() && !home.empty())
        home_data = home + "/.local/share";
    if (!home_data.empty())
        folders.push_back(home_data);
    std::string dirs = environment("XDG_DATA_DIRS");
    if (dirs.empty())
        dirs = "/usr/local/share:/usr/share";
    for (std::string& dir : split_list(dirs, ':'))
        folders.push_back(std::move(dir));
    return folders;
}

// The theme the desktop's settings name (GTK's settings file), else Adwaita.
std::string desktop_theme_name() {
    // Both settings files are looked for under this folder, the GTK 4 one first. If neither
    // variable is set, config stays empty and the default name is used without touching the disk.
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty() && !environment("HOME").empty())
        config = environment("HOME") + "/.config";
    for (const char* file : {"/gtk-4.0/settings.ini", "/gtk-3.0/settings.ini"}) {
        if (config.empty())
            break;
        if (const auto text = read_small_text_file(config + file)) {
            const KeyGroups groups = read_key_file(*text);
            if (const auto settings = groups.find("Settings"); settings != groups.end()) {
                if (const auto name = settings->second.find("gtk-icon-theme-name");
                    name != settings->second.end() && !name->second.empty())
                    return name->second;
            }
        }
    }
    return "Adwaita";
}

// Reads the environment and GTK's settings at the time of the call. The result is a snapshot, and
// later changes show after use_desktop_icon_theme.
ThemeSettings desktop_settings() {
    ThemeSettings settings;
    if (const std::string home = environment("HOME"); !home.empty())
        settings.search_paths.push_back(home + "/.icons");
    for (const std::string& folder : data_folders())
        settings.search_paths.push_back(folder + "/icons");
    settings.theme_name = desktop_theme_name();
    return settings;
}

// The process's theme reader: the settings, the themes read so far and the folders listed so
// far (icon lookups test names against these listings instead of asking the file system for
// every candidate). Guarded by its mutex; files are drawn outside it.
class ThemeReader {
public:
    // A function-local static is built on first use, and the language makes that safe when several
    // threads arrive at once.
    static ThemeReader& instance() {
        static ThemeReader reader;
        return reader;
    }

    // The chain and the listings were read for the old settings, so they go in the same locked
    // step. Otherwise a lookup could mix the new settings with the old theme's folders.
    void use(ThemeSettings settings) {
        const std::lock_guard lock(mutex_);
        settings_ = std::move(settings);
        chain_.reset();
        listings_.clear();
    }

    // The file of the first of `names` the themes have, nearest to `size`.
    std::optional<fs::path> find_icon(std::span<const std::string> names, int size) {
        // Held for the whole lookup, since theme_chain and listing fill the caches and hand out
        // references into them. The result is a path by value, so nothing guarded leaves the lock.
        const std::lock_guard lock(mutex_);
        const std::vector<Theme>& chain = theme_chain();
        // Names are the outer loop: the first name is tried in the whole chain before the second
        // is tried anywhere. A specific icon in an inherited theme therefore beats a generic one
        // in the chosen theme.
        for (const std::string& name : names) {
            for (const Theme& theme : chain) {
                if (auto found = find_in_theme(theme, name, size))
                    return found;
            }
        }
        // Loose pixmaps carry no size information, so they come last and size plays no part here.
        if (settings_.fallbacks) {
            for (const std::string& name : names) {
                for (const std::string& folder : data_folders()) {
                    if (auto found = find_in_folder(fs::path(folder) / "pixmaps", name))
                        return found;
                }
            }
        }
        return std::nullopt;
    }

private:
    ThemeReader() : settings_(desktop_settings()) {}

    // Collects every folder of that name on the search paths, while the first readable index.theme
    // describes them all. Gives nullopt without an index or without its "Icon Theme" group.
    std::optional<Theme> read_theme(const std::string& name) const {
        Theme theme;
        theme.name = name;
        std::optional<KeyGroups> index;
        for (const std::string& base : settings_.search_paths) {
            const fs::path root = fs::path(base) / name;
            std::error_code error;
            if (!fs::is_directory(root, error))
                continue;
            // Added even when this folder has no index of its own, so icons a user drops into a
            // partial copy of a theme are found too.
            theme.roots.push_back(root);
            if (!index) {
                if (const auto text = read_small_text_file(root / "index.theme"))
                    index = read_key_file(*text);
            }
        }
        if (!index)
            return std::nullopt;
        const auto group = index->find("Icon Theme");
        if (group == index->end())
            return std::nullopt;
        const auto& keys = group->second;
        if (const auto inherits = keys.find("Inherits"); inherits != keys.end())
            theme.inherits = split_list(inherits->second, ',');
        // A theme without directories is still returned, because the themes it inherits are wanted
        // for the chain.
        const auto directories = keys.find("Directories");
        if (directories == keys.end())
            return theme;
        for (const std::string& directory : split_list(directories->second, ',')) {
            const auto dir_keys = index->find(directory);
            if (dir_keys == index->end())
                continue;
            // Folders drawn for scaled displays are left out: requests are in device pixels, and
            // their sizes are not stated in those.
            if (to_int(dir_keys->second, "Scale", 1) != 1)
                continue;
            ThemeDirectory entry;
            entry.name = directory;
            entry.size = to_int(dir_keys->second, "Size", 0);
            // A missing MinSize or MaxSize falls back to Size, so a Scalable folder with Size 48
            // alone covers just 48. This is why size has to be read first.
            entry.min_size = to_int(dir_keys->second, "MinSize", entry.size);
            entry.max_size = to_int(dir_keys->second, "MaxSize", entry.size);
            entry.threshold = to_int(dir_keys->second, "Threshold", 2);
            const auto type = dir_keys->second.find("Type");
            if (type != dir_keys->second.end() && type->second == "Fixed")
                entry.kind = ThemeDirectory::Kind::Fixed;
            else if (type != dir_keys->second.end() && type->second == "Scalable")
                entry.kind = ThemeDirectory::Kind::Scalable;
            // A missing or unknown Type leaves the kind at its initial value, Threshold.
            theme.directories.push_back(std::move(entry));
        }
        return theme;
    }

    // Reads the chain once and keeps it until use drops it. The mutex must be held by the caller,
    // also while the returned reference is in use.
    const std::vector<Theme>& theme_chain() {
        if (chain_)
            return *chain_;
        chain_.emplace();
        std::vector<std::string> pending{settings_.theme_name};
        std::set<std::string> seen;
        // Goes breadth first: if A inherits B and C, and B inherits D, the order is A, B, C, D.
        // The seen set ends loops and keeps the first place of a theme reached twice. Themes that
        // cannot be read do not count towards the limit.
        while (!pending.empty() && chain_->size() < kMaxThemeChain) {
            const std::string name = pending.front();
            pending.erase(pending.begin());
            if (name.empty() || !seen.insert(name).second)
                continue;
            auto theme = read_theme(name);
            if (!theme)
                continue;
            pending.insert(pending.end(), theme->inherits.begin(), theme->inherits.end());
            chain_->push_back(std::move(*theme));
        }
        // Skipped when an inherited theme has already brought it in. It is added outside the loop,
        // so it can stand one past the limit.
        if (settings_.fallbacks && !seen.contains("hicolor")) {
            if (auto hicolor = read_theme("hicolor"))
                chain_->push_back(std::move(*hicolor));
        }
        return *chain_;
    }

    // Reads a folder once and answers from memory afterwards; the mutex must be held. A folder
    // that cannot be listed is kept as an empty set, so the many absent size folders are not asked
    // for again. Files added later stay unseen until use clears the listings.
    const std::unordered_set<std::string>& listing(const fs::path& folder) {
        const std::string key = folder.string();
        if (const auto found = listings_.find(key); found != listings_.end())
            return found->second;
        std::unordered_set<std::string> names;
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            names.insert(it->path().filename().string());
        }
        // The reference survives later insertions, because std::map keeps its elements in place.
        return listings_.emplace(key, std::move(names)).first->second;
    }

    // Tries the extensions in order, so a PNG wins over an SVG of the same name in the same
    // folder. Listings hold bare file names, hence a name containing a slash finds nothing.
    std::optional<fs::path> find_in_folder(const fs::path& folder, const std::string& name) {
        const auto& names = listing(folder);
        for (const char* extension : {".png", ".svg", ".xpm"}) {
            if (names.contains(name + extension))
                return folder / (name + extension);
        }
        return std::nullopt;
    }

    // Searches in two passes: first the folders that serve the size, in index order, then all
    // folders for the least distance. The first pass returns at once, so a fitting folder wins
    // without measuring the others.
    std::optional<fs::path> find_in_theme(const Theme& theme, const std::string& name, int size) {
        for (const ThemeDirectory& directory : theme.directories) {
            if (!directory.matches(size))
                continue;
            for (const fs::path& root : theme.roots) {
                if (auto found = find_in_folder(root / directory.name, name))
                    return found;
            }
        }
        std::optional<fs::path> closest;
        int best = 0;
        for (const ThemeDirectory& directory : theme.directories) {
            const int distance = directory.distance(size);
            // On a tie the earlier folder stays: for 40 wanted, Fixed folders of 32 and 48 both
            // give 8, and the one listed first wins. The test also saves looking into folders that
            // cannot improve the result. best means something once closest is set.
            if (closest && distance >= best)
                continue;
            for (const fs::path& root : theme.roots) {
                if (auto found = find_in_folder(root / directory.name, name)) {
                    closest = std::move(found);
                    best = distance;
                    break;
                }
            }
        }
        return closest;
    }

    std::mutex mutex_;
    ThemeSettings settings_;
    std::optional<std::vector<Theme>> chain_;
    std::map<std::string, std::unordered_set<std::string>> listings_;
};

// The picture of an icon file drawn for `side` pixels: an SVG rendered at that size, any other
// format decoded (image `index` of a file with several) under the size bound.
QImage read_icon_picture(const QString& file, int side, int index = 0) {
    // Icon files are small; a request may name any file, so a large one is no icon.
    std::error_code size_error;
    // Checked before any decoder opens the file. The error also covers missing files.
    const auto bytes = fs::file_size(fs::path(file.toStdString()), size_error);
    if (size_error || bytes > kMaxIconFileBytes)
        return {};
    if (file.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive) ||
        file.endsWith(QStringLiteral(".svgz"), Qt::CaseInsensitive)) {
        // An SVG holds a single picture, so any other index has nothing to show.
        if (index != 0)
            return {};
        QSvgRenderer renderer(file);
        if (!renderer.isValid())
            return {};
        // An SVG that states no usable size is treated as square, which also avoids scaling from
        // an empty size.
        QSizeF size = renderer.defaultSize();
        if (size.isEmpty())
            size = QSizeF(side, side);
        // Keeps the proportions: a 24 x 12 drawing for side 48 becomes 48 x 24. The lower bound of
        // 1 below keeps a very thin drawing from rounding to an empty image.
        size.scale(side, side, Qt::KeepAspectRatio);
        QImage picture(std::max(1, qRound(size.width())), std::max(1, qRound(size.height())),
                       QImage::Format_ARGB32_Premultiplied);
        if (picture.isNull())
            return {};
        // A new QImage has undefined contents, so it must be cleared before anything is drawn over
        // it.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        renderer.render(&painter);
        painter.end();
        return picture;
    }
    QImageReader reader(file);
    // Index 0 is where the reader starts, so no jump is made for it; formats without support for
    // jumping would refuse one.
    if (index < 0 || (index > 0 && !reader.jumpToImage(index)))
        return {};
    // Comes from the file's header where the format allows, so an oversized picture is turned away
    // before it is decoded. The size may be unknown here, which is why the decoded picture is
    // measured again below.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxIconSourceSide || size.height() > kMaxIconSourceSide))
        return {};
    QImage picture = reader.read();
    if (picture.isNull() || picture.width() > kMaxIconSourceSide ||
        picture.height() > kMaxIconSourceSide)
        return {};
    return picture;
}

// The picture in a square of `side` pixels: a picture with neither edge at the side is scaled
// to fit it, keeping its proportions, and centred.
QImage square_image(QImage picture, int side) {
    if (picture.isNull())
        return {};
    if (picture.width() != side && picture.height() != side)
        picture = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    if (square.isNull())
        return {};
    square.fill(Qt::transparent);
    QPainter painter(&square);
    // Half of the spare room goes on each side: a 48 x 24 picture in a square of 48 lands at (0,
    // 12), with 12 clear rows above and below.
    painter.drawImage((side - picture.width()) / 2, (side - picture.height()) / 2, picture);
    painter.end();
    return square;
}

// Accepts a null image and answers nullopt, so callers can chain the drawing steps without testing
// each one.
std::optional<std::vector<std::uint8_t>> encode_png(const QImage& image) {
    if (image.isNull())
        return std::nullopt;
    QByteArray encoded;
    QBuffer buffer(&encoded);
    // Drawing used premultiplied alpha; this form holds plain colour values next to the alpha, as
    // PNG stores them.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (!buffer.open(QIODevice::WriteOnly) || !rgba.save(&buffer, "PNG"))
        return std::nullopt;
    return std::vector<std::uint8_t>(encoded.begin(), encoded.end());
}

// The lock is released when find_icon returns, so slow decoding does not hold up other threads.
// The choice is final: if the file found cannot be drawn, no further name is tried.
std::optional<std::vector<std::uint8_t>> themed_icon_png(std::span<const std::string> names,
                                                         int side) {
    const auto file = ThemeReader::instance().find_icon(names, side);
    if (!file)
        return std::nullopt;
    return encode_png(square_image(read_icon_picture(to_qstring(file->string()), side), side));
}

// The type's own icon name goes before the generic one, because find_icon honours that order.
// Empty names are left out.
std::optional<std::vector<std::uint8_t>> type_icon_png(const QMimeType& type, int side) {
    std::vector<std::string> names;
    for (const QString& name : {type.iconName(), type.genericIconName()}) {
        if (!name.isEmpty())
            names.push_back(name.toStdString());
    }
    return themed_icon_png(names, side);
}

// The public functions ask this before any work, since the size decides how much memory is taken:
// 1024 a side at 4 bytes a pixel is 4 MiB.
bool valid_size(int pixel_size) {
    return pixel_size > 0 && pixel_size <= kMaxIconPixelSize;
}

// A desktop entry's program and icon.
struct DesktopEntry {
    std::string program;  // the file name of Exec's (or TryExec's) program
    std::string icon;
};

// The first word of an Exec line, past "env" and its assignments, without quotes.
std::string exec_program(std::string_view exec) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    // A quote toggles the state and is not copied, so spaces inside quotes stay part of the word.
    // For env LANG=C "/opt/my app/run" %U the words are env, LANG=C, /opt/my app/run and %U, and
    // the result is "run".
    for (const char c : exec) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    std::size_t at = 0;
    // Compares the file name alone, so "/usr/bin/env" counts as well.
    if (at < words.size() && fs::path(words[at]).filename() == "env") {
        ++at;
        while (at < words.size() && words[at].find('=') != std::string::npos)
            ++at;
    }
    return at < words.size() ? fs::path(words[at]).filename().string() : std::string();
}

// The icon name (or file) of the desktop entry that runs `executable`; empty when none.
std::string desktop_entry_icon(const fs::path& executable) {
    const std::string program = executable.filename().string();
    std::error_code error;
    // Follows symbolic links, so a program started through a link is matched by the link's name or
    // by its target's. If resolving fails, the plain name serves for both.
    const fs::path resolved = fs::weakly_canonical(executable, error);
    const std::string resolved_program = error ? program : resolved.filename().string();
    for (const std::string& folder : data_folders()) {
        // Each data folder gets its own error, so one that is missing or unreadable ends its own
        // walk and the next is still searched.
        std::error_code listing_error;
        for (fs::recursive_directory_iterator it(fs::path(folder) / "applications", listing_error),
             end;
             !listing_error && it != end; it.increment(listing_error)) {
            if (it->path().extension() != ".desktop")
                continue;
            const auto text = read_small_text_file(it->path());
            if (!text)
                continue;
            const KeyGroups groups = read_key_file(*text);
            const auto entry = groups.find("Desktop Entry");
            if (entry == groups.end())
                continue;
            const auto icon = entry->second.find("Icon");
            if (icon == entry->second.end() || icon->second.empty())
                continue;
            for (const char* key : {"TryExec", "Exec"}) {
                const auto exec = entry->second.find(key);
                if (exec == entry->second.end())
                    continue;
                // Entries are matched by file name, not by full path, because an entry may name
                // its program without a folder. The first entry that matches decides.
                const std::string named = exec_program(exec->second);
                if (!named.empty() && (named == program || named == resolved_program))
                    return icon->second;
            }
        }
    }
    return {};
}

// stat follows links, so a link to a program counts. The mask 0111 accepts an execute bit for
// owner, group or others; it does not ask whether this process may run the file.
bool is_executable_file(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0;
}

// An entry's icon is either an absolute path, drawn as it is without the theme, or a name to look
// up. A nullopt from here lets file_icon_png go on to the type's icon.
std::optional<std::vector<std::uint8_t>> program_icon_png(const fs::path& executable, int side) {
    const std::string icon = desktop_entry_icon(executable);
    if (icon.empty())
        return std::nullopt;
    if (fs::path(icon).is_absolute())
        return encode_png(square_image(read_icon_picture(to_qstring(icon), side), side));
    const std::vector<std::string> names{icon};
    return themed_icon_png(names, side);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> file_type_icon_png(std::string_view path, int pixel_size) {
    if (!valid_size(pixel_size) || path.empty())
        return std::nullopt;
    // By name and, when the file exists and can be read, by its first bytes as well.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QFileInfo(to_qstring(path)));
    return type_icon_png(type, pixel_size);
}

std::optional<std::vector<std::uint8_t>> file_icon_png(std::string_view name,
                                                       FileIconSubject subject, int pixel_size) {
    if (!valid_size(pixel_size) || name.empty())
        return std::nullopt;
    switch (subject) {
        case FileIconSubject::Folder: {
            // Ordered by preference: the second name is looked up when no theme has the first.
            const std::vector<std::string> names{"folder", "inode-directory"};
            return themed_icon_png(names, pixel_size);
        }
        case FileIconSubject::TypeOfName: {
            // The name alone: an extension such as ".pdf" names the type of "file.pdf".
            const std::string file_name =
                name.starts_with('.') ? "file" + std::string(name) : std::string(name);
            // MatchExtension keeps this to the name, so no file is opened. Folders in front are
            // cut off first: "docs/a.pdf" is judged as "a.pdf".
            const QMimeType type = QMimeDatabase().mimeTypeForFile(
                to_qstring(fs::path(file_name).filename().string()), QMimeDatabase::MatchExtension);
            return type_icon_png(type, pixel_size);
        }
        case FileIconSubject::ExistingFile: {
            const fs::path path(name);
            std::error_code error;
            // An error counts as "not a directory". A path that does not exist passes both tests
            // and ends at the type icon, judged by its name. The call back into this function goes
            // one level deep, as the Folder case makes no such call.
            if (fs::is_directory(path, error))
                return file_icon_png(name, FileIconSubject::Folder, pixel_size);
            if (is_executable_file(path)) {
                if (auto icon = program_icon_png(path, pixel_size))
                    return icon;
            }
            return file_type_icon_png(name, pixel_size);
        }
    }
    // Reached by a subject value outside the enumerators, since each case above returns.
    return std::nullopt;
}

// Does not consult the icon theme, so a change of theme leaves its results alone. An index past
// the last picture gives nullopt through the null image.
std::optional<std::vector<std::uint8_t>> image_file_icon_png(std::string_view file,
                                                             std::int32_t index, int pixel_size) {
    if (!valid_size(pixel_size) || file.empty() || index < 0)
        return std::nullopt;
    return encode_png(
        square_image(read_icon_picture(to_qstring(file), pixel_size, index), pixel_size));
}

// Copies its arguments, so they need not outlive the call. Lookups that start after it returns see
// the new theme.
void use_icon_theme(std::span<const std::string> search_paths, std::string_view theme_name) {
    ThemeSettings settings;
    settings.search_paths.assign(search_paths.begin(), search_paths.end());
    settings.theme_name = std::string(theme_name);
    settings.fallbacks = false;
    ThemeReader::instance().use(std::move(settings));
}

// Builds the settings before use takes the lock, so reading the GTK files does not block running
// lookups.
void use_desktop_icon_theme() {
    ThemeReader::instance().use(desktop_settings());
}

}  // namespace qm::uikit
