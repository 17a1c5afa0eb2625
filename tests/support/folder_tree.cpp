/*
 * Builds throwaway folder trees and watches opens, for tests of code that reads the file system.
 * FolderTree makes a unique folder with mkdtemp under the system temporary folder and keeps its
 * realpath, so every path it returns is canonical; the destructor removes the tree with all its
 * contents. Each creating method first makes the missing parents of the slash-separated relative
 * path, then makes the entry and returns its absolute path. OpenWatch holds a nonblocking inotify
 * descriptor with one IN_OPEN watch and drains the queued events on each opens() call. Failures
 * throw std::runtime_error naming the call, the path and errno's text.
 */
#include "support/folder_tree.hpp"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace plenwick::testkit {
namespace {

// Reads errno only when it throws, so a caller must call this straight after the failing system
// call, before anything else can change errno.
void check(bool ok, std::string_view what, const std::string& path) {
    if (!ok) throw std::runtime_error(std::string(what) + " failed for " + path + ": " + std::strerror(errno));
}

}  // namespace

FolderTree::FolderTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "plenwick-tree-XXXXXX").string();
    // mkdtemp overwrites the trailing XXXXXX in place, so the pattern is passed as a writable
    // buffer and afterwards holds the made folder's name.
    check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp", pattern);
    // Resolving links in the temporary folder's own path makes top() equal to what canonicalising
    // code under test reports; realpath's buffer is malloc'd, so it is copied and then freed.
    char* resolved = ::realpath(pattern.c_str(), nullptr);
    check(resolved != nullptr, "realpath", pattern);
    top_ = resolved;
    std::free(resolved);
}

FolderTree::~FolderTree() {
    // Errors are swallowed because a destructor must not throw; a tree that cannot be removed is
    // left behind.
    std::error_code ignored;
    std::filesystem::remove_all(top_, ignored);
}

std::string FolderTree::path(std::string_view relative) const {
    if (relative.empty()) return top_;
    return top_ + "/" + std::string(relative);
}

void FolderTree::make_parents(std::string_view relative) {
    // Stops at each '/' in turn, so "a/b/c" makes top/a and then top/a/b and leaves "c" to the
    // caller; accepting EEXIST lets existing parents and repeated calls pass.
    for (std::size_t slash = relative.find('/'); slash != std::string_view::npos;
         slash = relative.find('/', slash + 1)) {
        const std::string parent = path(relative.substr(0, slash));
        check(::mkdir(parent.c_str(), 0755) == 0 || errno == EEXIST, "mkdir", parent);
    }
}

std::string FolderTree::folder(std::string_view relative) {
    make_parents(relative);
    const std::string full = path(relative);
    // Accepting EEXIST lets folder() be called again for the same path.
    check(::mkdir(full.c_str(), 0755) == 0 || errno == EEXIST, "mkdir", full);
    return full;
}

std::string FolderTree::file(std::string_view relative, std::string_view bytes) {
    make_parents(relative);
    const std::string full = path(relative);
    // Truncating overwrites an existing file, and the default empty bytes give an empty file.
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(static_cast<bool>(out), "write", full);
    return full;
}

std::string FolderTree::link(std::string_view relative, std::string_view target) {
    make_parents(relative);
    const std::string full = path(relative);
    // The target is stored as given, so a relative target is resolved later from the link's own
    // folder; symlink fails if anything already sits at the path.
    check(::symlink(std::string(target).c_str(), full.c_str()) == 0, "symlink", full);
    return full;
}

std::string FolderTree::fifo(std::string_view relative) {
    make_parents(relative);
    const std::string full = path(relative);
    check(::mkfifo(full.c_str(), 0644) == 0, "mkfifo", full);
    return full;
}

std::string FolderTree::replace_with_link(std::string_view relative, std::string_view target) {
    std::error_code error;
    // remove_all reports no error for a path that does not exist, so this also works where nothing
    // was there.
    std::filesystem::remove_all(path(relative), error);
    if (error) throw std::runtime_error("remove failed for " + path(relative) + ": " + error.message());
    return link(relative, target);
}

// With IN_NONBLOCK, read returns -1 instead of waiting once the queue is empty, which is what ends
// the loop in opens().
OpenWatch::OpenWatch(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    check(fd_ >= 0, "inotify_init1", path);
    if (::inotify_add_watch(fd_, path.c_str(), IN_OPEN) < 0) {
        // close may change errno, so the add_watch error is saved and restored for check to
        // report.
        const int error = errno;
        ::close(fd_);
        errno = error;
        check(false, "inotify_add_watch", path);
    }
}

OpenWatch::~OpenWatch() { ::close(fd_); }

int OpenWatch::opens() {
    int count = 0;
    // The alignment lets each event header be read in place from the buffer.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got <= 0) return count;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_OPEN) ++count;
            // Each event takes its fixed header plus len bytes of name, so this steps to the next
            // event within one read.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace plenwick::testkit
