/*
 * Builds seeds for the drawing targets, from fixture drawings and from the .idw files of a corpus.
 * Record seeds share one frame made by drawing_record_frame: a key byte, a major byte, a zero
 * byte, then the payload. The key byte is the record's position in the interpretation key table,
 * and the major byte is the major's position in kMajors. A record whose segment type and class id
 * are not in the table is never seeded.
 */
#include "seeds/drawing_seeds.hpp"

#include <algorithm>
#include <fstream>
#include <map>

#include "cfb/compound_file.hpp"
#include "drawing/framing.hpp"
#include "drawing/interpretation.hpp"
#include "drawing/inventory.hpp"
#include "storage/inflate.hpp"
#include "storage/stream_read.hpp"
#include "support/drawing_builder.hpp"
#include "support/drawing_images.hpp"
#include "support/drawing_records.hpp"

namespace plenwick::fuzz {

namespace {

// The order of this array sets the major byte in record frames; 26 becomes 2.
constexpr std::uint8_t kMajors[] = {23, 24, 26, 28, 29, 31};
constexpr std::size_t kRecordSeedsPerKey = 8;
constexpr std::uint64_t kWholeDrawingBytes = 262144;

// A major not in the list gives 6, the array length.
std::size_t major_index(std::uint8_t major) {
    return static_cast<std::size_t>(std::ranges::find(kMajors, major) - std::begin(kMajors));
}

std::optional<std::size_t> key_index(std::string_view segment_type, const GuidBytes& class_id) {
    // The key table is built once, on the first call, and then searched in a straight line.
    static const std::vector<drawing::InterpretationKey> keys = drawing::interpretation_keys();
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i].segment_type == segment_type && keys[i].class_id == class_id) return i;
    return std::nullopt;
}

Bytes read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

Bytes drawing_record_frame(std::size_t key, std::uint8_t major, ByteView payload) {
    // The key is cast to a byte, so keys above 255 would wrap. For example, key 3 at major 29
    // gives 3, 4, 0 followed by the payload.
    Bytes frame = {static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(major_index(major)), 0};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

void add_drawing_builder_seeds(SeedSink& sink) {
    namespace dk = testkit::drawing;
    // Each image seed is a selector byte followed by the image bytes.
    auto picture = [&](std::uint8_t selector, const Bytes& bytes) {
        Bytes framed = {selector};
        framed.insert(framed.end(), bytes.begin(), bytes.end());
        sink.add("fuzz_drawing_image", framed);
    };
    picture(0, dk::baseline_jpeg().bytes());
    picture(1, dk::view_bitmap_record(26, 2, 3, std::vector<dk::Rgba>(6, {10, 20, 30, 255})));
    picture(3, dk::view_bitmap_record(31, 3, 2, std::vector<dk::Rgba>(6, {0, 0, 0, 255})));
    picture(5, dk::view_bitmap_record(29, 2, 2, std::vector<dk::Rgba>(4, {200, 100, 50, 255})));
    // For each major, the inventory target gets the sample drawing, and the read target gets the
    // sample, the sheet and the saved-view drawings.
    for (std::uint8_t major : kMajors) {
        sink.add("fuzz_drawing_inventory", dk::build_drawing(dk::sample_drawing(major)));
        sink.add("fuzz_drawing_read", dk::build_drawing(dk::sample_drawing(major)));
        // A sheet bound to its space, whose scene binds display roots.
        sink.add("fuzz_drawing_read", dk::build_drawing(dk::sheet_drawing(major)));
        // The same sheet with a saved view and its stored picture.
        const Bytes bitmap = dk::view_bitmap_record(major, 2, 3, std::vector<dk::Rgba>(6, {40, 80, 120, 255}));
        sink.add("fuzz_drawing_read", dk::build_drawing(dk::saved_view_drawing(major, bitmap)));
        for (std::string_view name : dk::records::sample_names()) {
            const auto s = dk::records::sample(name, major);
            // Record samples whose segment type and class id are not in the key table are dropped.
            if (auto key = key_index(s.segment_type, s.class_id))
                sink.add("fuzz_drawing_record", drawing_record_frame(*key, major, s.payload));
        }
    }
}

void add_drawing_corpus_seeds(SeedSink& sink, const std::filesystem::path& corpus) {
    std::map<std::size_t, std::size_t> per_key;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus / "files")) {
        // The extension check is case-sensitive, so only ".idw" passes.
        if (!entry.is_regular_file() || entry.path().extension() != ".idw") continue;
        const Bytes data = read_file(entry.path());
        // Files up to 256 KiB also go whole to the two drawing targets; every .idw file still goes
        // through inventory.
        if (data.size() <= kWholeDrawingBytes) {
            sink.add("fuzz_drawing_inventory", data);
            sink.add("fuzz_drawing_read", data);
        }
        auto inv = drawing::inventory_drawing(data, "seed", Limits::hard(), DrawingLimits::hard());
        auto file = cfb::CompoundFile::open(data);
        // A record seed needs both the inventory and the compound file, since payload offsets
        // point into bulk streams read from the file.
        if (!inv || !file) continue;
        for (const auto& seg : inv->segments) {
            if (seg.status != drawing::SegmentStatus::framed) continue;
            auto stream = read_stream_limited(*file, seg.bulk->source.stream(), Limits::hard().max_stream_bytes);
            if (!stream) continue;
            auto body = drawing::check_drawing_b_stream(*stream, seg.major);
            // The total inflation budget is reset for each framed segment.
            std::uint64_t budget = Limits::hard().max_total_inflated_bytes;
            if (!body) continue;
            auto inflated = decompress_stream(*body, Limits::hard().max_inflated_bytes, budget);
            if (!inflated) continue;
            for (const auto& o : seg.observations) {
                auto key = key_index(seg.kind, o.class_id);
                // per_key is shared across the whole corpus, so each key gets at most 8 record
                // seeds.
                if (!key || per_key[*key] >= kRecordSeedsPerKey) continue;
                const auto& p = o.payload_source;
                // The payload is the slice of the inflated body between the observation's start
                // and end offsets; slices over 64 KiB are skipped.
                const ByteView payload = ByteView(inflated->bytes).subspan(p.start_offset, p.end_offset - p.start_offset);
                if (payload.size() > 65536) continue;
                // The counter goes up only when the sink reports that the seed was added.
                if (sink.add("fuzz_drawing_record", drawing_record_frame(*key, seg.major, payload))) ++per_key[*key];
            }
        }
    }
}

}  // namespace plenwick::fuzz
