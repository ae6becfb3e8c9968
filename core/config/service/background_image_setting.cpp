/*
 * Decides whether a picture file can serve as the window background and words the reason when it
 * cannot. The checks run from the name to the opened file: extension, path text, opening, size.
 * The first one that fails gives the message, and nothing is stored.
 */
#include "core/config/service/background_image_setting.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

#include "core/shell/open_paths/local_image_file.h"
#include "core/shell/service/background_image.h"
#include "core/util/path.h"
#include "core/util/regular_file.h"

namespace qm {

namespace {

bool english(FormLanguage language) {
    return language == FormLanguage::English;
}

}  // namespace

std::optional<std::string> background_image_setting_refusal(std::string_view path,
                                                            FormLanguage language) {
    // The name alone decides the type; the content is not looked at here. A name without an
    // extension is refused too.
    const auto extension = path_extension(path);
    if (!extension || !normalize_image_extension(*extension)) {
        return std::string(english(language)
                               ? "not a picture file (png, jpg, jpeg, gif, bmp or webp)"
                               : "不是图片文件（png、jpg、jpeg、gif、bmp 或 webp）");
    }
    // Must precede the opening: a system call reads a path up to its first NUL and would take a
    // shortened name.
    const auto system_path = file_system_path(path);
    if (!system_path) {
        return std::string(english(language) ? "the path holds a NUL character"
                                             : "路径含有 NUL 字符");
    }
    auto file = open_regular_file(*system_path);
    if (!file) {
        if (file.error() == kNotRegularFileError) {
            return std::string(english(language) ? "not a regular file" : "不是普通文件");
        }
        return english(language) ? "cannot be opened: " + regular_file_error_text(file.error())
                                 : "无法打开：" + regular_file_error_text(file.error());
    }
    // Asking the descriptor, not the name, measures the very file that was opened, even if the
    // name is replaced meanwhile.
    struct stat info {};
    if (::fstat(file->get(), &info) != 0) {
        return english(language) ? "cannot be read: " + regular_file_error_text(errno)
                                 : "无法读取：" + regular_file_error_text(errno);
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size == 0) {
        return std::string(english(language) ? "the file is empty" : "文件是空的");
    }
    // A file of exactly the limit passes; one byte more is refused.
    if (size > kMaxBackgroundImageBytes) {
        return std::string(english(language) ? "the file is larger than 50 MiB"
                                             : "文件大于 50 MiB");
    }
    return std::nullopt;
}

}  // namespace qm
