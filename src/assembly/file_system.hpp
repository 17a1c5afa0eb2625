// The few file-system operations of the resolver, over POSIX. Paths are byte
// strings: file names need not be UTF-8. Failures carry the platform's
// description and number as "{} (os error {})".
#pragma once

#include <dirent.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace plenwick::assembly {

std::string os_error_text(int error_number);

// The absolute path with every symbolic link, "." and ".." resolved; fails for
// a path that does not exist.
Result<std::string> canonical_path(const std::string& path);

// Both follow symbolic links; a path that cannot be examined is neither.
bool is_directory(const std::string& path);
bool is_regular_file(const std::string& path);

// The entries of one folder, read one at a time so that the caller can charge
// each entry before it reads the next. "." and ".." are never returned.
class DirectoryReader {
public:
    static Result<DirectoryReader> open(const std::string& path);
    DirectoryReader(DirectoryReader&& other) noexcept : dir_(other.dir_) { other.dir_ = nullptr; }
    DirectoryReader& operator=(DirectoryReader&&) = delete;
    DirectoryReader(const DirectoryReader&) = delete;
    ~DirectoryReader();

    // The next entry's name, nothing at the end, or the listing's error.
    Result<std::optional<std::string>> next();

private:
    explicit DirectoryReader(DIR* dir) : dir_(dir) {}
    DIR* dir_;
};

// The bytes of a regular file, at most `cap` + 1 of them. The file is opened
// without blocking and without becoming a controlling terminal, and its type
// and size are taken from the open descriptor, so the file tested is the file
// read: a FIFO, device or socket is refused instead of waited on. `path` is
// canonical, so the open follows no link in its last component (a link put
// there after the caller's check fails the open, nothing it names is
// opened), and the open descriptor must still be the file at that path (as
// the kernel names it), so a folder renamed or swapped for a link between
// the check and the open cannot lead the read elsewhere. Both end with
// kFileMoved.
struct FileRead {
    std::uint64_t size = 0;           // from fstat of the open descriptor
    std::vector<std::uint8_t> bytes;  // empty when size > cap (nothing was read)
};
inline constexpr std::string_view kNotRegularFile = "not a regular file";
inline constexpr std::string_view kFileMoved = "file moved while it was opened";
Result<FileRead> read_regular_file(const std::string& path, std::uint64_t cap);

}  // namespace plenwick::assembly
