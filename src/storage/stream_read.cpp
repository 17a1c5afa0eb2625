/*
 * Reads a whole compound-file stream under a byte limit, checking first its declared size and then
 * the bytes that actually arrive. read_listed_stream_limited skips the path lookup when the entry
 * id is known.
 */
#include "storage/stream_read.hpp"

#include <fmt/format.h>

namespace plenwick {

namespace {
constexpr const char* kDeclaredOverLimit = "stream byte limit: {}";
constexpr const char* kReadOverLimit = "stream byte limit exceeded";

Result<Bytes> read_entry_limited(const cfb::CompoundFile& file, std::string_view path, const cfb::Entry& stream,
                                 std::uint64_t limit) {
    if (stream.size > limit) return Error(fmt::format(kDeclaredOverLimit, path));
    // Asking for one byte past the limit exposes a stream longer than its declared size: limit 100
    // asks for 101, and 101 bytes back is an error. UINT64_MAX cannot grow and is passed as is.
    const std::uint64_t ask = limit == UINT64_MAX ? limit : limit + 1;
    PW_ASSIGN_OR_RETURN(Bytes bytes, file.read_stream(stream, ask));
    if (bytes.size() > limit) return Error(kReadOverLimit);
    return bytes;
}

}  // namespace

Result<Bytes> read_stream_limited(const cfb::CompoundFile& file, std::string_view path,
                                  std::uint64_t limit) {
    auto stream = file.stream_entry(path);
    if (!stream.ok()) return Error(fmt::format("{}: {}", path, stream.error_text()));
    return read_entry_limited(file, path, *stream, limit);
}

Result<Bytes> read_listed_stream_limited(const cfb::CompoundFile& file, std::string_view path, std::uint32_t entry_id,
                                         std::uint64_t declared, std::uint64_t limit) {
    if (entry_id == 0) return read_stream_limited(file, path, limit);
    cfb::Entry stream;
    stream.type = cfb::EntryType::stream;
    stream.id = entry_id;
    stream.size = declared;
    return read_entry_limited(file, path, stream, limit);
}

}  // namespace plenwick
