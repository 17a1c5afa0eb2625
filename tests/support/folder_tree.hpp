// A temporary folder tree for tests of code that reads the file system:
// made under the system's temporary folder, removed with everything in it
// when the tree goes out of scope. Paths given to it are relative to its
// top, with "/" separators; names may hold any bytes but "/" and NUL.
#pragma once

#include <string>
#include <string_view>

namespace plenwick::testkit {

class FolderTree {
public:
    FolderTree();
    ~FolderTree();
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;

    // The canonical absolute path of the top, or of `relative` below it.
    const std::string& top() const { return top_; }
    std::string path(std::string_view relative) const;

    // Each makes the missing folders above it first.
    std::string folder(std::string_view relative);
    std::string file(std::string_view relative, std::string_view bytes = {});
    std::string link(std::string_view relative, std::string_view target);
    std::string fifo(std::string_view relative);
    // Puts a link to `target` where `relative` is, whatever that was (a
    // folder goes with everything in it).
    std::string replace_with_link(std::string_view relative, std::string_view target);

private:
    void make_parents(std::string_view relative);
    std::string top_;
};

// Counts the opens of one file or folder by anyone, from the watch's start,
// through the kernel's file-change notices.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // The opens noticed since the previous call.
    int opens();

private:
    int fd_;
};

}  // namespace plenwick::testkit
