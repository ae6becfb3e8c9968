#pragma once
// Real file-system failures for tests of code that writes files: a folder turned read-only (a
// read-only bind mount: writes fail with EROFS even for the superuser, whom folder rights do not
// stop) and a folder on a tiny tmpfs that a filler file has filled (writes fail with ENOSPC).
//
// The mounts live in a mount namespace private to the calling thread and to the threads it
// starts afterwards (unshare(CLONE_NEWNS) with every mount made private first), so nothing leaks
// into the machine's namespace even when a test crashes. Make the mount before the code under test
// starts its threads: a thread started earlier still sees the plain folder. Each test runs in its
// own process under ctest, so the namespace ends with the test.
//
// Mounting needs CAP_SYS_ADMIN. Without it `private_mount_namespace()` says why, and the tests
// skip with that reason: `QM_REQUIRE_MOUNTS()`.

#include <errno.h>
#include <sched.h>
#include <string.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace qm::test {

// Moves the calling thread into a mount namespace of its own (once per thread); the error text
// when the system refuses.
inline std::optional<std::string> private_mount_namespace() {
    thread_local std::optional<std::optional<std::string>> done;
    if (done)
        return *done;
    if (::unshare(CLONE_NEWNS) != 0) {
        done = std::string("cannot make a private mount namespace: ") + ::strerror(errno);
    } else if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        done = std::string("cannot make the mounts private: ") + ::strerror(errno);
    } else {
        done = std::optional<std::string>();
    }
    return *done;
}

#define QM_REQUIRE_MOUNTS()                                                         \
    do {                                                                            \
        if (auto qm_mount_refusal = ::qm::test::private_mount_namespace())          \
            GTEST_SKIP() << "this test mounts file systems: " << *qm_mount_refusal; \
    } while (false)

// Turns `folder` (which must exist) read-only where it stands; undone by `make_writable()` or the
// destructor. What the folder held stays readable.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
        if (auto refusal = private_mount_namespace()) {
            error_ = *refusal;
            return;
        }
        const std::string path = folder_.string();
        if (::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            error_ = std::string("bind mount failed: ") + ::strerror(errno);
            return;
        }
        mounted_ = true;
        if (::mount("none", path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0) {
            error_ = std::string("read-only remount failed: ") + ::strerror(errno);
            make_writable();
        }
    }
    ~ReadOnlyFolder() { make_writable(); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // Empty when the folder is read-only now.
    const std::string& error() const { return error_; }
    void make_writable() {
        if (mounted_)
            ::umount2(folder_.string().c_str(), MNT_DETACH);
        mounted_ = false;
    }

private:
    std::filesystem::path folder_;
    std::string error_;
    bool mounted_ = false;
};

// Mounts a tmpfs of `bytes` over `folder` (created when missing; what it held is hidden until the
// mount ends) and, with `fill()`, takes all of its space with a filler file so that the next write
// fails with ENOSPC. `make_room()` deletes the filler; the destructor unmounts.
class FullFolder {
public:
    explicit FullFolder(std::filesystem::path folder, std::size_t bytes = 64 * 1024)
        : folder_(std::move(folder)) {
        if (auto refusal = private_mount_namespace()) {
            error_ = *refusal;
            return;
        }
        std::error_code ignored;
        std::filesystem::create_directories(folder_, ignored);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", folder_.string().c_str(), "tmpfs", 0, options.c_str()) != 0) {
            error_ = std::string("tmpfs mount failed: ") + ::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~FullFolder() {
        if (mounted_)
            ::umount2(folder_.string().c_str(), MNT_DETACH);
    }
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    // Empty when the tmpfs is mounted.
    const std::string& error() const { return error_; }
    const std::filesystem::path& path() const { return folder_; }

    // Writes the filler until the tmpfs refuses more; false when it never filled.
    bool fill() {
        std::ofstream out(filler(), std::ios::binary | std::ios::trunc);
        const std::string block(4096, 'f');
        for (int i = 0; i < (1 << 20) && out.good(); ++i) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
            out.flush();
        }
        return !out.good();
    }
    void make_room() {
        std::error_code ignored;
        std::filesystem::remove(filler(), ignored);
    }

private:
    std::filesystem::path filler() const { return folder_ / ".filler"; }
    std::filesystem::path folder_;
    std::string error_;
    bool mounted_ = false;
};

}  // namespace qm::test
