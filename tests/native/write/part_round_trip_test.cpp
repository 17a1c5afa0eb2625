// Whole part documents written from the example specifications and read
// back through the project's own readers: the read pipeline (solid model,
// property sets, database header), the part framing with its census and
// revision table, the assembly inspection's view of a part, and the
// compound file's streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "assembly/assembly_inspection.hpp"
#include "cfb/compound_file.hpp"
#include "inspect/document_inventory.hpp"
#include "inspect/read_document.hpp"
#include "part/geometry_inventory.hpp"
#include "storage/rse/storage_name.hpp"
#include "support/part_writer_fixtures.hpp"
#include "write/part/analytic_part_writer.hpp"
#include "write/part/rse_storage_writer.hpp"

namespace plenwick::write {
namespace {

using namespace std::chrono;

// GUIDs counted up from `seed`, with the version-4 bits set.
GuidSource counted_guids(std::uint8_t seed) {
    auto next = std::make_shared<std::uint32_t>(0);
    return [next, seed]() -> Result<GuidBytes> {
        GuidBytes g{};
        g[0] = seed;
        store_u32le(g.data() + 4, ++*next);
        g[7] = 0x40;
        g[8] = 0x80;
        return g;
    };
}

WriterSources fixed_sources(std::uint8_t seed) {
    return WriterSources{counted_guids(seed), [] { return system_clock::time_point(seconds(1767323045)); }};
}

Bytes write_example(const std::string& name, std::uint8_t seed = 1) {
    auto written = write_analytic_part(testkit::example_document(name), fixed_sources(seed));
    EXPECT_TRUE(written) << name << ": " << written.error_text();
    return written ? std::move(*written) : Bytes{};
}

template <class Kind>
const Kind* kind_at(const sab::SabModel& model, std::int64_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= model.entities.size()) return nullptr;
    return sab::kind_if<Kind>(model.entities[static_cast<std::size_t>(index)].kind);
}

template <class Kind>
std::vector<const Kind*> all_of(const sab::SabModel& model) {
    std::vector<const Kind*> out;
    for (const sab::SabEntity& e : model.entities)
        if (const Kind* k = sab::kind_if<Kind>(e.kind)) out.push_back(k);
    return out;
}

std::string property_text(const inspect::DocumentReadResult& read, std::string_view semantic) {
    for (const property::PropertySet& set : read.document.property_sets)
        for (const property::Property& p : set.properties)
            if (p.semantic_name == semantic && p.value)
                if (const auto* t = std::get_if<property::TextValue>(&p.value->payload)) return t->value;
    return "<absent>";
}

TEST(PartRoundTrip, ExamplesReadBackWithTheirSolidAndNames) {
    for (const char* name : testkit::kExampleSpecifications) {
        SCOPED_TRACE(name);
        const PartDocument document = testkit::example_document(name);
        const Bytes bytes = write_example(name);
        ASSERT_FALSE(bytes.empty());

        auto read = inspect::read_document(ByteView(bytes), "round-trip", Limits::hard(), true, true, {});
        ASSERT_TRUE(read) << read.error_text();
        EXPECT_EQ(read->kind, inspect::DocumentKind::part);
        EXPECT_TRUE(read->diagnostics.empty()) << read->diagnostics.front();
        EXPECT_EQ(property_text(*read, "title"), document.metadata.title);
        EXPECT_EQ(property_text(*read, "part_number"), document.metadata.part_number);
        ASSERT_EQ(read->document.databases.size(), 1u);
        EXPECT_EQ(read->document.databases[0].schema, 31u);
        ASSERT_TRUE(read->carrier);
        EXPECT_EQ(read->carrier->segment_major, 31);

        // The stored solid: one body, the specification's faces and edges in
        // order, each edge between the specification's vertices in cm.
        ASSERT_TRUE(read->model);
        const sab::SabModel& model = *read->model;
        EXPECT_EQ(all_of<sab::Body>(model).size(), 1u);
        EXPECT_EQ(all_of<sab::Face>(model).size(), document.solid.faces.size());
        const auto edges = all_of<sab::Edge>(model);
        ASSERT_EQ(edges.size(), document.solid.edges.size());
        const double tolerance_cm = document.solid.tolerance_mm / 10;
        for (std::size_t i = 0; i < edges.size(); ++i) {
            const auto& ends = document.solid.edges[i].vertices;
            const std::int64_t refs[2] = {edges[i]->start_vertex, edges[i]->end_vertex};
            for (int k = 0; k < 2; ++k) {
                const sab::Vertex* vertex = kind_at<sab::Vertex>(model, refs[k]);
                ASSERT_NE(vertex, nullptr) << "edge " << i;
                const sab::Point* point = kind_at<sab::Point>(model, vertex->point);
                ASSERT_NE(point, nullptr) << "edge " << i;
                const auto& mm = document.solid.vertices_mm[ends[k]];
                EXPECT_NEAR(point->position.x, mm[0] / 10, tolerance_cm) << "edge " << i;
                EXPECT_NEAR(point->position.y, mm[1] / 10, tolerance_cm) << "edge " << i;
                EXPECT_NEAR(point->position.z, mm[2] / 10, tolerance_cm) << "edge " << i;
            }
        }

        // The framing: eight framed segments holding every record written,
        // the revision table ending with the database's birth entry, and the
        // document record named after the specification.
        auto inventory = part::inventory_part_geometry(ByteView(bytes), "round-trip", Limits::hard());
        ASSERT_TRUE(inventory) << inventory.error_text();
        EXPECT_EQ(inventory->status, part::InventoryStatus::framed);
        EXPECT_TRUE(inventory->diagnostics.empty());
        ASSERT_EQ(inventory->segments.size(), 8u);
        EXPECT_TRUE(part::all_segments_framed(inventory->segments));
        std::set<std::string> segment_names;
        for (const part::SegmentFraming& s : inventory->segments) segment_names.insert(s.name);
        EXPECT_EQ(segment_names, (std::set<std::string>{"PmGraphicsSegment", "PmBRepSegment", "PmDCSegment",
                                                        "PmBrowserSegment", "PmAppSegment", "NBNotebookSegment",
                                                        "PmResultSegment", "DesignViewSegment"}));
        ASSERT_EQ(inventory->revisions.size(), 565u);
        std::string document_name;
        for (const part::SegmentFraming& s : inventory->segments)
            for (const part::PartRecordFraming& r : s.records)
                for (const part::WireObservation& f : r.observed_fields)
                    if (f.name == "document_name" && f.value.is_text()) document_name = f.value.text();
        EXPECT_EQ(document_name, document.metadata.document_name);

        // The feature and body names are stored as counted UTF-16 in the records that carry them.
        for (const std::string& name : {document.metadata.feature_name, document.metadata.body_name}) {
            StructWriter counted;
            put_utf16_counted(counted, name);
            const Bytes& needle = counted.bytes();
            std::size_t holders = 0;
            for (const part::SegmentFraming& s : inventory->segments)
                for (const part::PartRecordFraming& r : s.records)
                    if (std::search(r.payload.begin(), r.payload.end(), needle.begin(), needle.end()) != r.payload.end())
                        ++holders;
            EXPECT_GE(holders, 1u) << name;
        }

        // A part as the assembly writer's input check sees it.
        auto as_input = assembly::inspect_assembly_document(ByteView(bytes), "assembly-part-input", Limits::hard());
        ASSERT_TRUE(as_input) << as_input.error_text();
        EXPECT_TRUE(as_input->diagnostics.empty());
        EXPECT_EQ(as_input->ufrx.status, assembly::UfrxStatus::identity_only);
        EXPECT_EQ(as_input->ufrx.document_id, inventory->revisions.back().revision_id);

        // 24 streams below the part's three storages.
        auto file = cfb::CompoundFile::open(ByteView(bytes), cfb::OpenMode::strict);
        ASSERT_TRUE(file) << file.error_text();
        std::size_t streams = 0;
        std::set<std::string> storages;
        ASSERT_TRUE(file->walk([&](const cfb::Entry& e) -> Status {
            if (e.type == cfb::EntryType::stream) ++streams;
            else storages.insert(e.path);
            return Ok{};
        }));
        EXPECT_EQ(streams, 24u);
        EXPECT_EQ(storages, (std::set<std::string>{"/", "/RSeStorage", "/RSeStorage/V1", "/RSeStorage/RSeEmbeddings"}));
    }
}

TEST(PartRoundTrip, SameGuidsAndClockGiveTheSameBytes) {
    const Bytes first = write_example("plate_with_hole.json", 1);
    EXPECT_EQ(write_example("plate_with_hole.json", 1), first);
    EXPECT_NE(write_example("plate_with_hole.json", 2), first);
    const PartDocument document = testkit::example_document("plate_with_hole.json");
    auto later = write_analytic_part(
        document, WriterSources{counted_guids(1), [] { return system_clock::time_point(seconds(1767323046)); }});
    ASSERT_TRUE(later);
    EXPECT_EQ(later->size(), first.size());
    EXPECT_NE(*later, first);
    // Fresh GUIDs from the system every time.
    auto a = write_analytic_part(document);
    auto b = write_analytic_part(document);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
}

// What a write drew from the system: its GUIDs and clock readings, in order.
struct Drawn {
    std::vector<GuidBytes> guids;
    std::vector<system_clock::time_point> times;
};

// The system's sources, keeping a copy of everything they hand out.
WriterSources recording(Drawn& drawn) {
    return WriterSources{[&drawn]() -> Result<GuidBytes> {
                             auto g = draw_guid_v4();
                             if (g) drawn.guids.push_back(*g);
                             return g;
                         },
                         [&drawn] { return drawn.times.emplace_back(system_wall_clock()); }};
}

// Sources handing back what another write drew, counting what is taken.
struct Replay {
    const Drawn& drawn;
    std::size_t guids = 0, times = 0;

    WriterSources sources() {
        return WriterSources{[this]() -> Result<GuidBytes> {
                                 if (guids == drawn.guids.size()) return Error("no GUID left to replay");
                                 return drawn.guids[guids++];
                             },
                             [this] { return drawn.times.at(std::min(times++, drawn.times.size() - 1)); }};
    }
};

std::set<std::string> stream_paths(const Bytes& document) {
    std::set<std::string> paths;
    auto file = cfb::CompoundFile::open(ByteView(document), cfb::OpenMode::strict);
    EXPECT_TRUE(file) << file.error_text();
    if (!file) return paths;
    EXPECT_TRUE(file->walk([&](const cfb::Entry& e) -> Status {
        if (e.type == cfb::EntryType::stream) paths.insert(e.path);
        return Ok{};
    }));
    return paths;
}

TEST(PartRoundTrip, TwoWritesDifferOnlyInTheirIdentitiesAndTime) {
    // Fresh GUIDs change how far the compressed streams shrink, so two
    // writes of one cylinder may differ even in length.
    const PartDocument document = testkit::example_document("cylinder.json");
    Drawn first_drawn, second_drawn;
    auto first = write_analytic_part(document, recording(first_drawn));
    auto second = write_analytic_part(document, recording(second_drawn));
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    ASSERT_FALSE(first_drawn.guids.empty());
    ASSERT_EQ(second_drawn.guids.size(), first_drawn.guids.size());
    ASSERT_EQ(second_drawn.times.size(), first_drawn.times.size());
    ASSERT_FALSE(first_drawn.times.empty());

    // The same streams: the second write's list is the first's with every
    // GUID-named storage name replaced by the one of the GUID drawn in its place.
    std::map<std::string, std::string> renamed;
    for (std::size_t i = 0; i < first_drawn.guids.size(); ++i)
        renamed[rse::guid_storage_name(first_drawn.guids[i])] = rse::guid_storage_name(second_drawn.guids[i]);
    std::set<std::string> mapped;
    std::size_t segment_streams = 0;
    for (const std::string& path : stream_paths(*first)) {
        std::string name;
        for (const char kind : {'M', 'B'})
            if (name.empty()) name = std::string(rse::segment_storage_name(path, kind));
        const auto to = renamed.find(name);
        if (to == renamed.end()) {
            mapped.insert(path);
            continue;
        }
        ++segment_streams;
        mapped.insert(path.substr(0, path.size() - name.size()) + to->second);
    }
    EXPECT_EQ(segment_streams, 16u);
    EXPECT_EQ(mapped, stream_paths(*second));

    // Equal once the identities and the time are set alike: each write again
    // with what it drew gives its own bytes, taking all of it.
    for (const auto& [drawn, bytes] : {std::pair{&first_drawn, &*first}, std::pair{&second_drawn, &*second}}) {
        Replay replay{*drawn};
        auto again = write_analytic_part(document, replay.sources());
        ASSERT_TRUE(again) << again.error_text();
        EXPECT_EQ(*again, *bytes);
        EXPECT_EQ(replay.guids, drawn->guids.size());
        EXPECT_EQ(replay.times, drawn->times.size());
    }
}

TEST(PartRoundTrip, RecordCensusOfTheBox) {
    // A box keeps the profile's 789 records; the census the self-read takes
    // adds the records of the eight segments.
    auto part = prepare_analytic_part(testkit::example_document("box.json"));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->record_census, 789u);
    const Bytes bytes = write_example("box.json");
    EXPECT_TRUE(check_written_part(ByteView(bytes), 789));
    EXPECT_EQ(check_written_part(ByteView(bytes), 788).error_text(), kSelfReadCensusDiffers);
    EXPECT_EQ(check_written_part(ByteView(bytes), 790).error_text(), kSelfReadCensusDiffers);
}

// The streams of an example with the write context edited before the storage writer runs.
OutputStreams streams_with(const std::string& name, const std::function<void(ProfileRegistry&)>& edit) {
    const PartDocument document = testkit::example_document(name);
    auto part = prepare_analytic_part(document);
    EXPECT_TRUE(part) << part.error_text();
    auto registry = build_part_registry(*part, counted_guids(1));
    EXPECT_TRUE(registry) << registry.error_text();
    EXPECT_TRUE(complete_part_registry(*registry, *part, document));
    edit(*registry);
    auto streams = write_rse_storage(*registry, fixed_sources(1).clock);
    EXPECT_TRUE(streams) << streams.error_text();
    return streams ? std::move(*streams) : OutputStreams{};
}

Bytes container(OutputStreams streams, std::string_view clsid = inspect::kPartClsid) {
    auto bytes = write_output_container(std::move(streams), clsid);
    EXPECT_TRUE(bytes) << bytes.error_text();
    return bytes ? std::move(*bytes) : Bytes{};
}

TEST(PartRoundTrip, SelfReadRefusals) {
    const Bytes bytes = write_example("box.json");
    const Bytes truncated(bytes.begin(), bytes.begin() + 512);
    const auto read_error = [](const Bytes& b) {
        auto read = inspect::read_document(ByteView(b), kSelfReadSource, Limits::hard(), true, true, {});
        return read ? std::string("<read>") : read.error_text();
    };
    const Bytes unreadable_kernel = container(streams_with("box.json", [](ProfileRegistry& r) {
        r.labelled_sab->first = Bytes(64, 0x41);
        r.labelled_sab->second = Bytes(64, 0x41);
    }));
    const Bytes as_assembly = container(streams_with("box.json", [](ProfileRegistry&) {}), inspect::kAssemblyClsid);
    OutputStreams no_registry = streams_with("box.json", [](ProfileRegistry&) {});
    no_registry.erase(std::string(rse::kSegmentRegistryPath));
    const Bytes without_registry = container(std::move(no_registry));
    struct Case {
        const char* name;
        const Bytes& document;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"the document", bytes, ""},
        {"its first sector", truncated, read_error(truncated)},
        {"a kernel carrier without SAB", unreadable_kernel, std::string(kSelfReadFailed)},
        {"an assembly class identifier", as_assembly, std::string(kSelfReadFailed)},
        {"no segment registry", without_registry, std::string(kSelfReadFailed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Status s = check_written_part(ByteView(c.document), 789);
        EXPECT_EQ(s ? std::string() : s.error_text(), c.error);
    }
    EXPECT_NE(read_error(truncated), "<read>");
    // Over the document budget, refused before anything is read.
    const Bytes oversized(kMaxDocumentBytes + 1, 0);
    EXPECT_EQ(check_written_part(ByteView(oversized), 789).error_text(), kDocumentBudget);
    // Exactly the budget goes on to the read, which refuses zeros with its own text.
    const std::string exact = check_written_part(ByteView(oversized).first(kMaxDocumentBytes), 789).error_text();
    EXPECT_NE(exact, kDocumentBudget);
    EXPECT_FALSE(exact.empty());
}

}  // namespace
}  // namespace plenwick::write
