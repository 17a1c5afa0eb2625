/*
 * Table-driven tests of stored-candidate selection. Each Case builds a document layout and derives
 * a SelectionRequest from it; by-id requests first scan the built document to learn the candidate
 * id. The test then reads the document with read_ok and checks the policy, status and echoed
 * requested id. A refusal must leave the reason as the last diagnostic, with no selected id or
 * basis, and the geometry stage unavailable. A success must name the first candidate and the basis
 * that matches how it was chosen. A second test shows that a scan leaves selection untouched.
 */
#include <gtest/gtest.h>

#include <functional>

#include "read_fixtures.hpp"
#include "support/kernel_builder.hpp"

namespace plenwick::inspect {
namespace {

using test::read_ok;
using testkit::CarrierLayout;
using testkit::DocumentLayout;

// Copies the default part's B-rep segment layout and gives the copy a different id seed, so the
// two segments get distinct ids. It then rebuilds the segment list as the default segments plus
// the copy.
DocumentLayout two_brep_segments(std::vector<CarrierLayout> first, std::vector<CarrierLayout> second) {
    DocumentLayout layout = testkit::kernel_part(std::move(first));
    testkit::BrepSegmentLayout other = *layout.brep;
    other.id_seed = 0x60;
    other.carriers = std::move(second);
    layout.segments = testkit::default_segments(testkit::DocumentKind::part, layout.brep);
    layout.segments.push_back(testkit::brep_segment(other));
    return layout;
}

// The id the only candidate of a read of `layout` has.
std::string only_candidate_id(const DocumentLayout& layout) {
    // A scan with no selection request, used only to learn the id. An empty string comes back when
    // nothing was found.
    const auto r = test::scan_ok(testkit::build_document(layout));
    return r.geometry.candidates.empty() ? "" : r.geometry.candidates[0].id;
}

struct Case {
    const char* name;
    std::function<DocumentLayout()> document;
    std::function<SelectionRequest(const DocumentLayout&)> request;
    // The three strings are compared with the word() text of the selection's policy and status and
    // with its reason.
    const char* policy;
    const char* status;
    const char* reason;  // nullptr when selected
};

SelectionRequest automatic(const DocumentLayout&) { return {}; }
// The second field is the current-state requirement: false here. The "current state" case sets it
// true to get require_current_state.
SelectionRequest by_id(const DocumentLayout& layout) { return {only_candidate_id(layout), false}; }

TEST(StoredCandidateSelection, Outcomes) {
    auto one = [] { return testkit::kernel_part({CarrierLayout{}}); };
    const Case cases[] = {
        {"sole candidate", one, automatic, "sole_stored_table", "selected", nullptr},
        {"explicit candidate", one, by_id, "explicit_candidate", "selected", nullptr},
        {"explicit id in upper case", one,
         [](const DocumentLayout& s) {
             std::string id = only_candidate_id(s);
             // Ids are matched exactly, so changing only the case is enough to give not_found with
             // no fallback.
             for (char& ch : id) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
             return SelectionRequest{id, false};
         },
         "explicit_candidate", "not_found", "candidate_id is absent from this exact input; no fallback selection"},
        {"current state with a valid id", one, [](const DocumentLayout& s) { return SelectionRequest{only_candidate_id(s), true}; },
         "require_current_state", "state_unverified",
         "No profile has a vendor-qualified current Model State binding; stored-table selection cannot satisfy "
         "require_current_state"},
        {"assembly with an id",
         [] {
             DocumentLayout s;
             // A default layout switched to an assembly; the request names an arbitrary id, and
             // the part-only rule refuses it before any lookup.
             s.kind = testkit::DocumentKind::assembly;
             return s;
         },
         [](const DocumentLayout&) { return SelectionRequest{"anything", false}; }, "explicit_candidate", "unavailable",
         "only part geometry is admitted; assembly/drawing inventory is retained"},
        {"no database header",
         [&] {
             DocumentLayout s = one();
             s.databases.clear();
             return s;
         },
         automatic, "sole_stored_table", "database_unresolved",
         "automatic selection requires one decoded RSeDb; database identity/state remains unresolved"},
        {"two database headers",
         [&] {
             DocumentLayout s = one();
             // Automatic selection needs exactly one decoded RSeDb header, so both zero headers
             // and two headers give database_unresolved.
             s.databases.push_back({"/RSeStorage/V2/RSeDb", 31, u"Part1"});
             return s;
         },
         automatic, "sole_stored_table", "database_unresolved",
         "automatic selection requires one decoded RSeDb; database identity/state remains unresolved"},
        {"registry not decoded",
         [&] {
             DocumentLayout s = one();
             // Without the registry the inventory is incomplete. The reason then ends in an empty
             // detail after the colon.
             s.registry = false;
             return s;
         },
         automatic, "sole_stored_table", "incomplete", "candidate inventory incomplete: "},
        {"unsupported B-rep major", [] { return testkit::kernel_part({CarrierLayout{}}, 30); }, automatic,
         "sole_stored_table", "incomplete", "candidate inventory incomplete: unsupported PmBRep segment major 30"},
        {"no candidate", [] { return testkit::kernel_part({}); }, automatic, "sole_stored_table", "unavailable",
         "expected one typed kernel carrier, found 0; no active-state selection rule"},
        {"two candidates", [] { return testkit::kernel_part({CarrierLayout{}, CarrierLayout{}}); }, automatic,
         "sole_stored_table", "ambiguous", "expected one typed kernel carrier, found 2; no active-state selection rule"},
        {"two B-rep segments, one candidate", [] { return two_brep_segments({CarrierLayout{}}, {}); }, automatic,
         "sole_stored_table", "ambiguous", "multiple PmBRep segments require explicit stored-candidate selection"},
        {"two B-rep segments, chosen by id", [] { return two_brep_segments({CarrierLayout{}}, {}); }, by_id,
         "explicit_candidate", "selected", nullptr},
        {"disabled carrier",
         [] {
             CarrierLayout c;
             // A disabled carrier stays in the inventory, but automatic selection stops at
             // state_unverified.
             c.enabled = 0;
             return testkit::kernel_part({c});
         },
         automatic, "sole_stored_table", "state_unverified",
         "carrier enabled=false is outside automatic selection; suppression semantics are unresolved"},
        {"carrier that did not parse",
         [] {
             CarrierLayout c;
             // Even though the carrier fails to parse, it is still located and selected: selection
             // does not depend on the carrier parsing.
             c.terminator = 1;
             return testkit::kernel_part({c});
         },
         automatic, "sole_stored_table", "selected", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The layout is built before the request because by_id and the other id-deriving requests
        // scan a separate build of this same layout.
        const DocumentLayout layout = c.document();
        const SelectionRequest request = c.request(layout);
        const DocumentReadResult r = read_ok(testkit::build_document(layout), request);
        const CandidateSelection& s = r.geometry.selection;
        EXPECT_EQ(word(s.policy), c.policy);
        EXPECT_EQ(word(s.status), c.status);
        // requested_id echoes the request on every outcome, including refusals.
        EXPECT_EQ(s.requested_id, request.candidate_id);
        if (c.reason) {
            EXPECT_EQ(s.reason, c.reason);
            // Any refusal leaves both selected_id and basis unset.
            EXPECT_FALSE(s.selected_id || s.basis);
            ASSERT_FALSE(r.diagnostics.empty());
            EXPECT_EQ(r.diagnostics.back(), c.reason);
            EXPECT_EQ(word(r.document.stages.geometry), "unavailable");
        } else {
            EXPECT_FALSE(s.reason);
            ASSERT_FALSE(r.geometry.candidates.empty());
            ASSERT_TRUE(s.basis);
            // The basis tells an id given by the caller apart from the only candidate found by
            // structure.
            EXPECT_EQ(word(*s.basis), request.candidate_id ? "user_requested_stored_candidate"
                                                           : "sole_structurally_located_stored_candidate");
            EXPECT_EQ(s.selected_id, r.geometry.candidates[0].id);
        }
    }
}

TEST(StoredCandidateSelection, InspectLeavesTheSelectionUntouched) {
    // Only a scan, with no read, so no selection is ever attempted.
    const auto r = test::scan_ok(testkit::build_document(testkit::kernel_part({CarrierLayout{}})));
    EXPECT_EQ(test::json_of(r.geometry.selection),
              R"({"policy":"not_requested","requested_id":null,"selected_id":null,"status":"not_requested",)"
              R"("basis":null,"state_verification":"unverified","reason":null})");
    // A scan leaves the geometry stage at not_attempted, whereas a refused read leaves it at
    // unavailable.
    EXPECT_EQ(word(r.document.stages.geometry), "not_attempted");
}

}  // namespace
}  // namespace plenwick::inspect
