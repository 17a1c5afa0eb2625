// A whole document's segment database as the readers meet it: open the
// compound file, read the registry, bind each Meta stream to its entry and
// parse the paired bulk stream, under the hard limits and under small ones.
#include <string>
#include <vector>

#include "cfb/compound_file.hpp"
#include "fuzz_input.hpp"
#include "storage/stream_read.hpp"
#include "support/rse_survey.hpp"

namespace {

using namespace plenwick;

constexpr std::size_t kMaxStreams = 4096;

void survey(const cfb::CompoundFile& file, const Limits& limits) {
    std::vector<std::string> paths;
    Status walked = file.walk([&](const cfb::Entry& e) -> Status {
        if (e.type == cfb::EntryType::stream && paths.size() < kMaxStreams) paths.push_back(e.path);
        return Ok{};
    });
    (void)walked;
    auto read = [&](std::string_view path) { return read_stream_limited(file, path, limits.max_stream_bytes); };
    (void)testkit::rse::survey_segment_database(paths, read, limits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto file = cfb::CompoundFile::open(fuzz::input(data, size));
    if (!file.ok()) return 0;
    survey(*file, Limits::hard());
    survey(*file, fuzz::small_limits());
    return 0;
}
