// Compound files (MS-CFB): a reader over an in-memory byte string and a
// deterministic in-memory writer. This component knows nothing of the rest
// of the system: it depends only on base/.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "base/guid.hpp"

namespace plenwick::cfb {

enum class EntryType { storage, stream, root };

// One directory entry as the walk reports it.
struct Entry {
    EntryType type;
    // Absolute path: "/" for the root, else "/" followed by the names of the
    // storages and the entry joined with "/". Names are the stored UTF-16
    // names in UTF-8 (property-set streams keep their leading "\x05").
    std::string path;
    std::uint64_t size = 0;  // declared stream size (0 for storages)
    GuidBytes clsid{};       // as stored
    std::uint32_t state_bits = 0;
    std::uint64_t creation_time = 0;      // FILETIME
    std::uint64_t modification_time = 0;  // FILETIME
    // The directory entry's index in the file (the reader's handle for
    // read_stream); the writer reports the index it will store.
    std::uint32_t id = 0;
};

enum class OpenMode {
    // Tolerates what real writers leave behind (unused sector values, odd
    // sizes within the file, ...) while never reading outside the input.
    permissive,
    // Refuses every deviation from MS-CFB.
    strict,
};

class CompoundFile {
public:
    // Opens a compound file over `data`, which must outlive the object.
    // Allocations are bounded by the size of the input.
    static Result<CompoundFile> open(ByteView data, OpenMode mode = OpenMode::permissive);

    CompoundFile(CompoundFile&&) noexcept;
    CompoundFile& operator=(CompoundFile&&) noexcept;
    ~CompoundFile();

    const GuidBytes& root_clsid() const;
    std::uint16_t major_version() const;

    // Walks every directory entry from the root in pre-order: an entry before
    // the entries inside it; the entries of one storage in the in-order
    // sequence of that storage's red-black tree. The walk stops at the first
    // error the visitor returns and returns it.
    Status walk(const std::function<Status(const Entry&)>& visit) const;

    // The entry at an absolute path ("/" separators, names compared exactly),
    // or an error text ("no such entry", "invalid path").
    Result<Entry> entry(std::string_view path) const;

    // The stream entry at `path`; a storage gives "not a stream".
    Result<Entry> stream_entry(std::string_view path) const;

    // Reads at most `max_bytes` bytes from the start of the stream at `path`.
    Result<Bytes> read_stream(std::string_view path, std::uint64_t max_bytes) const;

    // Reads at most `max_bytes` bytes from the start of a stream entry that
    // this file's entry(), stream_entry() or walk() returned.
    Result<Bytes> read_stream(const Entry& stream, std::uint64_t max_bytes) const;

    // Slots of the path index examined so far, by open() building it and by
    // path look-ups: about one per entry built and one per path level looked
    // up, however many siblings a storage holds, which tests hold it to.
    std::uint64_t index_probes() const;

private:
    struct State;
    explicit CompoundFile(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

enum class Version : std::uint16_t { v3 = 3, v4 = 4 };

// A deterministic compound-file writer (major version 3 with 512-byte sectors
// unless asked for version 4 with 4096-byte sectors; streams below 4096 bytes
// in the mini stream). The same calls in the same order give the same bytes.
class Writer {
public:
    explicit Writer(Version version = Version::v3);
    Writer(Writer&&) noexcept;
    Writer& operator=(Writer&&) noexcept;
    ~Writer();

    Status create_storage(std::string_view path);  // parent must exist
    Status create_stream(std::string_view path, Bytes bytes);  // parent must exist
    Status set_clsid(std::string_view path, const GuidBytes& clsid);
    Status set_state_bits(std::string_view path, std::uint32_t bits);
    Status set_times(std::string_view path, std::uint64_t creation, std::uint64_t modification);
    // The same order as CompoundFile::walk gives for the finished file.
    Status walk(const std::function<Status(const Entry&)>& visit) const;
    // Lays out sectors, allocation tables and the directory and returns the file.
    Result<Bytes> finish() &&;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace plenwick::cfb
