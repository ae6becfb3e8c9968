#pragma once
// The files of favorites a drag creates: every new favorite gets its own copy of its image and of
// each file its messenger rich text names, in the Image folder under a fresh name. The guard
// deletes what one drag created unless the drag committed.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/favor_record.h"
#include "core/util/expected.h"

namespace qm {

// The files one drag created, in creation order. Dropped uncommitted, it deletes them (errors
// ignored); committed, they stay.
class DragFileGuard {
public:
    DragFileGuard() = default;
    DragFileGuard(const DragFileGuard&) = delete;
    DragFileGuard& operator=(const DragFileGuard&) = delete;
    ~DragFileGuard();

    void record(std::filesystem::path path) { files_.push_back(std::move(path)); }
    void commit() { committed_ = true; }
    const std::vector<std::filesystem::path>& files() const { return files_; }

private:
    std::vector<std::filesystem::path> files_;
    bool committed_ = false;
};

// The extension a copy of `source` gets: the text after the last dot of its file name (not a
// leading dot, valid UTF-8, 1 to 12 bytes, letter case kept), else "img".
std::string drag_copy_extension(const std::filesystem::path& source);

// Copies the file a record names ("file:" texts are read as file URLs) into `image_folder` as
// "drag-copy-<32 hex>.<extension>", recorded in the guard before any byte is written, flushed to
// disk. The new path, or the message.
Expected<std::string, std::string> copy_favorite_image_file(std::string_view source_path,
                                                            DragFileGuard& guard,
                                                            const std::filesystem::path& image_folder);

// Gives the record its own copies: its image, then every file its rich text names (the rich
// text rendered again with the new paths). The first failure ends it; the record may then be
// partly rewritten.
Expected<void, std::string> copy_favorite_payload_files(FavorRecord& record, DragFileGuard& guard,
                                                        const std::filesystem::path& image_folder);

}  // namespace qm
