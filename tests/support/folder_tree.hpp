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

private:
    void make_parents(std::string_view relative);
    std::string top_;
};

}  // namespace plenwick::testkit
