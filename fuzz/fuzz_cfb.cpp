// Compound files: open (both modes), walk every entry, look entries up by
// path and read every stream whole under a byte limit and in part.
#include <string>
#include <vector>

#include "cfb/compound_file.hpp"
#include "fuzz_input.hpp"
#include "storage/stream_read.hpp"

namespace {

using namespace plenwick;

// Enough to read every stream of the seeds whole; larger streams take the
// limit path.
constexpr std::uint64_t kStreamLimit = 1 << 20;
constexpr std::uint64_t kPartialRead = 100;
constexpr std::size_t kMaxStreamsRead = 4096;

void exercise(const cfb::CompoundFile& file) {
    (void)file.root_clsid();
    (void)file.major_version();
    std::vector<cfb::Entry> streams;
    Status walked = file.walk([&](const cfb::Entry& e) -> Status {
        if (e.type == cfb::EntryType::stream && streams.size() < kMaxStreamsRead) streams.push_back(e);
        return Ok{};
    });
    (void)walked;
    for (const auto& e : streams) {
        auto whole = read_stream_limited(file, e.path, kStreamLimit);
        auto part = file.read_stream(e, kPartialRead);
        if (whole.ok() && part.ok() && part->size() > whole->size()) internal_fault("partial read longer than whole");
        (void)file.entry(e.path);
    }
    for (const char* path : {"/RSeStorage/RSeSegInfo", "/\x05SummaryInformation", "/RSeStorage", "/", "", "//x"}) {
        (void)file.entry(path);
        (void)file.stream_entry(path);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (auto mode : {cfb::OpenMode::permissive, cfb::OpenMode::strict}) {
        auto file = cfb::CompoundFile::open(fuzz::input(data, size), mode);
        if (file.ok()) exercise(*file);
    }
    return 0;
}
