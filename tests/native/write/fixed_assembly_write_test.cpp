/*
 * Tests the assembly writer end to end and the checks that bind a written part document as an
 * assembly input. input_part builds an AuthoredPart from a path and an id. plan_of_uses turns a
 * list of part indices into an AssemblyPlan. The first test writes each plan, reads the result
 * back with inspect_assembly_document and compares occurrences and references with the plan. The
 * other two tests check that prepare_part_input agrees with its two separate steps, and that
 * flipping one byte in a checked stream of a written part makes prepare_part_input refuse it.
 */
#include <gtest/gtest.h>

#include "assembly/assembly_inspection.hpp"
#include "base/limits.hpp"
#include "part_ids.hpp"
#include "write/assembly/fixed_assembly_writer.hpp"
#include "write/assembly/iam_document_streams.hpp"
#include "write/assembly/part_input.hpp"
#include "write/part/analytic_part_writer.hpp"
#include "support/part_writer_fixtures.hpp"
#include "cfb/compound_file.hpp"

#include <algorithm>
#include <optional>

namespace plenwick::write {
namespace {

// The same id goes into both document_id and database_revision_id, which matches what the second
// test expects prepare_part_input to produce.
AuthoredPart input_part(std::string path, std::string id) {
    AuthoredPart p;
    p.relative_path = std::move(path);
    p.document_id = p.database_revision_id = std::move(id);
    p.bytes = 1;
    p.sha256 = std::string(64, 'a');
    p.display_name = "Part";
    p.bounds_cm = std::array<double, 6>{0, 0, 0, 1, 2, 3};
    return p;
}

// Each entry of uses indexes parts, and occurrence j is named "Part:" plus j+1; e.g. uses {0, 1,
// 0} gives Part:1 and Part:3 on a.ipt and Part:2 on b.ipt. Segment roles are assigned only after
// every occurrence has been added.
AssemblyPlan plan_of_uses(const std::vector<AuthoredPart>& parts, const std::vector<std::size_t>& uses) {
    auto outline = new_assembly_plan("Assembly");
    EXPECT_TRUE(outline);
    for (std::size_t j = 0; j < uses.size(); ++j)
        EXPECT_TRUE(add_plan_occurrence(*outline, parts[uses[j]], "Part:" + std::to_string(j + 1)));
    auto plan = assign_segment_roles(*outline, draw_guid_v4);
    EXPECT_TRUE(plan);
    return *plan;
}

TEST(FixedAssemblyWrite, WrittenAssembliesInspectAsPlanned) {
    const std::vector<AuthoredPart> parts = {input_part("a.ipt", kIdA), input_part("b.ipt", kIdB)};
    // Cases: one use, the same part twice, two distinct parts, a mixed run of seven, and 32 uses
    // of b.ipt.
    for (const std::vector<std::size_t>& uses : std::vector<std::vector<std::size_t>>{
             {0}, {0, 0}, {0, 1}, {0, 1, 0, 1, 1, 0, 0}, std::vector<std::size_t>(32, 1)}) {
        const AssemblyPlan plan = plan_of_uses(parts, uses);
        auto document = write_fixed_assembly(plan);
        ASSERT_TRUE(document) << uses.size() << ": " << document.error_text();
        auto inspection = assembly::inspect_assembly_document(*document, "check", Limits::hard());
        ASSERT_TRUE(inspection);
        EXPECT_EQ(inspection->status, assembly::InspectionStatus::decoded_subset) << uses.size();
        EXPECT_EQ(inspection->occurrences.size(), uses.size());
        EXPECT_TRUE(inspection->diagnostics.empty());
        for (std::size_t j = 0; j < uses.size(); ++j) {
            const assembly::AssemblyOccurrence& o = inspection->occurrences[j];
            EXPECT_EQ(o.status, assembly::OccurrenceStatus::resolved) << uses.size();
            // Occurrence ids are 1-based and follow the plan's order.
            EXPECT_EQ(o.occurrence_id, j + 1);
            EXPECT_EQ(o.reference_id, plan.occurrences[j].reference_id);
            EXPECT_EQ(o.name, plan.occurrences[j].name);
            ASSERT_TRUE(o.local_transform_mm);
            // Every occurrence must come back with the 4x4 identity as its local transform.
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) EXPECT_EQ(o.local_transform_mm->at(r, c), r == c ? 1.0 : 0.0);
        }
        // References are counted against the plan's definitions rather than its uses, and are
        // compared in definition order.
        ASSERT_EQ(inspection->ufrx.references.size(), plan.definitions.size());
        for (std::size_t k = 0; k < plan.definitions.size(); ++k) {
            EXPECT_EQ(inspection->ufrx.references[k].path, plan.definitions[k].part.relative_path);
            EXPECT_EQ(inspection->ufrx.references[k].document_id, plan.definitions[k].part.document_id);
        }
    }
}

TEST(FixedAssemblyWrite, WrittenPartsAreBound) {
    for (const std::string& name : {std::string("box.json"), std::string("cylinder.json")}) {
        auto part = write_analytic_part(testkit::example_document(name));
        ASSERT_TRUE(part) << name << ": " << part.error_text();
        auto bound = prepare_part_input("Part.ipt", *part);
        ASSERT_TRUE(bound) << name << ": " << bound.error_text();
        EXPECT_EQ(bound->document_id, bound->database_revision_id);
        // bytes records the size of the whole written part document.
        EXPECT_EQ(bound->bytes, part->size());
        ASSERT_TRUE(bound->bounds_cm);
        // The two steps on their own, each admitting the document, bind it as
        // prepare_part_input does with its one admission.
        auto checked = check_part_input("Part.ipt", *part);
        ASSERT_TRUE(checked) << name << ": " << checked.error_text();
        auto binding = check_single_solid_profile(*part, *checked);
        ASSERT_TRUE(binding) << name << ": " << binding.error_text();
        EXPECT_EQ(checked->sha256, bound->sha256);
        EXPECT_EQ(binding->display_name, bound->display_name);
        EXPECT_EQ(binding->bounds_cm, *bound->bounds_cm);
    }
}

// `document` with byte `offset` of `stream` flipped, found by the stream's leading bytes.
std::optional<Bytes> flipped(const Bytes& document, const std::string& stream, std::size_t offset) {
    // Locates the stream's bytes inside the raw compound file by searching for its first bytes,
    // then flips one bit at offset past that match.
    auto file = cfb::CompoundFile::open(document);
    if (!file) return std::nullopt;
    auto content = file->read_stream(stream, UINT64_MAX);
    // An offset at or past the stream's end yields nullopt.
    if (!content || content->size() <= offset) return std::nullopt;
    // The search key is at most 64 bytes; a 10-byte stream uses all 10.
    const std::size_t run = std::min<std::size_t>(64, content->size());
    auto at = std::search(document.begin(), document.end(), content->begin(), content->begin() + run);
    // A second match after the first makes the location ambiguous, so nullopt is returned rather
    // than flipping the wrong copy.
    if (at == document.end() || std::search(at + 1, document.end(), content->begin(), content->begin() + run) !=
                                    document.end())
        return std::nullopt;
    Bytes out = document;
    // XOR with 0x01 toggles only the lowest bit of the located byte.
    out[static_cast<std::size_t>(at - document.begin()) + offset] ^= 0x01;
    return out;
}

TEST(FixedAssemblyWrite, WrittenPartsWithOneByteChangedAreRefused) {
    auto part = write_analytic_part(testkit::example_document("box.json"));
    ASSERT_TRUE(part);
    auto file = cfb::CompoundFile::open(*part);
    ASSERT_TRUE(file);
    std::vector<std::string> streams;
    // Collects the path of every stream entry; storages are skipped.
    ASSERT_TRUE(file->walk([&](const cfb::Entry& e) -> Status {
        if (e.type == cfb::EntryType::stream) streams.push_back(e.path);
        return Ok{};
    }));
    std::size_t checked = 0;
    for (const std::string& stream : streams) {
        // Streams the checks do not read: the title and part number sets and the attribute table.
        if (stream.find("Pypkizqi") != std::string::npos || stream.find("SummaryInformation") != std::string::npos ||
            stream.find("DatabaseInterfaces") != std::string::npos)
            continue;
        // Streams under /RSeStorage/B are flipped at offsets 0, 16 and 18; every other checked
        // stream only at offset 0.
        const bool bulk = stream.starts_with("/RSeStorage/B");
        for (std::size_t offset : bulk ? std::vector<std::size_t>{0, 16, 18} : std::vector<std::size_t>{0}) {
            const std::optional<Bytes> changed = flipped(*part, stream, offset);
            // Each flip must be locatable, so a stream whose leading bytes repeat elsewhere fails
            // here.
            ASSERT_TRUE(changed) << stream;
            EXPECT_FALSE(prepare_part_input("Box.ipt", *changed)) << stream << " byte " << offset;
            ++checked;
        }
    }
    // Total flips expected: 5 + 8 + 24 = 37. Adding or removing a checked stream in the writer
    // changes this count.
    EXPECT_EQ(checked, 5u + 8u + 8u * 3u);
}

}  // namespace
}  // namespace plenwick::write
