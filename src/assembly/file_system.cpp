#include "assembly/file_system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <fmt/format.h>

namespace plenwick::assembly {
namespace {

constexpr std::string_view kOsError = "{} (os error {})";

Error os_error(int error_number) { return Error(os_error_text(error_number)); }

// Closes the descriptor on every return path.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// The name the kernel holds for an open descriptor, or nothing where the
// process file table is not mounted.
std::optional<std::string> descriptor_path(int fd) {
    const std::string link = fmt::format("/proc/self/fd/{}", fd);
    std::string target(256, '\0');
    for (;;) {
        const ssize_t got = ::readlink(link.c_str(), target.data(), target.size());
        if (got < 0) return std::nullopt;
        if (static_cast<std::size_t>(got) < target.size()) {
            target.resize(static_cast<std::size_t>(got));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

}  // namespace

std::string os_error_text(int error_number) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in buffer.
    const char* text = ::strerror_r(error_number, buffer, sizeof buffer);
    return fmt::format(fmt::runtime(kOsError), text, error_number);
}

Result<std::string> canonical_path(const std::string& path) {
    // realpath fails with ENOENT for an empty path, as canonicalisation should.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return os_error(errno);
    std::string out(resolved);
    std::free(resolved);
    return out;
}

bool is_directory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_regular_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Result<DirectoryReader> DirectoryReader::open(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return os_error(errno);
    return DirectoryReader(dir);
}

DirectoryReader::~DirectoryReader() {
    if (dir_ != nullptr) ::closedir(dir_);
}

Result<std::optional<std::string>> DirectoryReader::next() {
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir_);
        if (entry == nullptr) {
            if (errno != 0) return os_error(errno);
            return std::optional<std::string>{};
        }
        std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        return std::optional<std::string>(std::string(name));
    }
}

Result<FileRead> read_regular_file(const std::string& path, std::uint64_t cap) {
    // A canonical path ends in no link, so the open does not follow one: a
    // link swapped in since the caller's check fails here, before anything
    // it points to is opened.
    Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC)};
    if (file.fd < 0) return errno == ELOOP ? Error(std::string(kFileMoved)) : os_error(errno);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return os_error(errno);
    if (!S_ISREG(info.st_mode)) return Error(std::string(kNotRegularFile));
    // The caller checked `path` against its roots before the open; a folder
    // renamed or swapped for a link since would have the descriptor name
    // another file, perhaps outside them.
    if (const auto opened = descriptor_path(file.fd); opened && *opened != path)
        return Error(std::string(kFileMoved));

    FileRead out;
    out.size = static_cast<std::uint64_t>(info.st_size);
    if (out.size > cap) return out;
    // One byte past the cap tells a file that grew since fstat.
    const std::uint64_t want = cap == UINT64_MAX ? cap : cap + 1;
    const std::uint64_t first = std::min<std::uint64_t>(want, out.size + 1);
    out.bytes.resize(static_cast<std::size_t>(first));
    std::uint64_t filled = 0;
    while (filled < want) {
        if (filled == out.bytes.size()) {
            const std::uint64_t grown = std::min<std::uint64_t>(want, filled + (filled >> 1) + 4096);
            out.bytes.resize(static_cast<std::size_t>(grown));
        }
        const std::size_t room = out.bytes.size() - static_cast<std::size_t>(filled);
        const ssize_t got = ::read(file.fd, out.bytes.data() + filled, std::min<std::size_t>(room, SSIZE_MAX));
        if (got < 0) {
            if (errno == EINTR) continue;
            return os_error(errno);
        }
        if (got == 0) break;
        filled += static_cast<std::uint64_t>(got);
    }
    out.bytes.resize(static_cast<std::size_t>(filled));
    return out;
}

}  // namespace plenwick::assembly
