#include <gtest/gtest.h>

#include <functional>

#include "read_fixtures.hpp"
#include "support/kernel_builder.hpp"

namespace plenwick::inspect {
namespace {

using test::read_ok;
using testkit::CarrierSpec;
using testkit::DocumentSpec;

DocumentSpec two_brep_segments(std::vector<CarrierSpec> first, std::vector<CarrierSpec> second) {
    DocumentSpec spec = testkit::kernel_part(std::move(first));
    testkit::BrepSegmentSpec other = *spec.brep;
    other.id_seed = 0x60;
    other.carriers = std::move(second);
    spec.segments = testkit::default_segments(testkit::DocumentKind::part, spec.brep);
    spec.segments.push_back(testkit::brep_segment(other));
    return spec;
}

// The id the only candidate of a read of `spec` has.
std::string only_candidate_id(const DocumentSpec& spec) {
    const auto r = test::scan_ok(testkit::build_document(spec));
    return r.geometry.candidates.empty() ? "" : r.geometry.candidates[0].id;
}

struct Case {
    const char* name;
    std::function<DocumentSpec()> document;
    std::function<SelectionRequest(const DocumentSpec&)> request;
    const char* policy;
    const char* status;
    const char* reason;  // nullptr when selected
};

SelectionRequest automatic(const DocumentSpec&) { return {}; }
SelectionRequest by_id(const DocumentSpec& spec) { return {only_candidate_id(spec), false}; }

TEST(StoredCandidateSelection, Outcomes) {
    auto one = [] { return testkit::kernel_part({CarrierSpec{}}); };
    const Case cases[] = {
        {"sole candidate", one, automatic, "sole_stored_table", "selected", nullptr},
        {"explicit candidate", one, by_id, "explicit_candidate", "selected", nullptr},
        {"explicit id in upper case", one,
         [](const DocumentSpec& s) {
             std::string id = only_candidate_id(s);
             for (char& ch : id) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
             return SelectionRequest{id, false};
         },
         "explicit_candidate", "not_found", "candidate_id is absent from this exact input; no fallback selection"},
        {"current state with a valid id", one, [](const DocumentSpec& s) { return SelectionRequest{only_candidate_id(s), true}; },
         "require_current_state", "state_unverified",
         "No profile has a vendor-qualified current Model State binding; stored-table selection cannot satisfy "
         "require_current_state"},
        {"assembly with an id",
         [] {
             DocumentSpec s;
             s.kind = testkit::DocumentKind::assembly;
             return s;
         },
         [](const DocumentSpec&) { return SelectionRequest{"anything", false}; }, "explicit_candidate", "unavailable",
         "only part geometry is admitted; assembly/drawing inventory is retained"},
        {"no database header",
         [&] {
             DocumentSpec s = one();
             s.databases.clear();
             return s;
         },
         automatic, "sole_stored_table", "database_unresolved",
         "automatic selection requires one decoded RSeDb; database identity/state remains unresolved"},
        {"two database headers",
         [&] {
             DocumentSpec s = one();
             s.databases.push_back({"/RSeStorage/V2/RSeDb", 31, u"Part1"});
             return s;
         },
         automatic, "sole_stored_table", "database_unresolved",
         "automatic selection requires one decoded RSeDb; database identity/state remains unresolved"},
        {"registry not decoded",
         [&] {
             DocumentSpec s = one();
             s.registry = false;
             return s;
         },
         automatic, "sole_stored_table", "incomplete", "candidate inventory incomplete: "},
        {"unsupported B-rep major", [] { return testkit::kernel_part({CarrierSpec{}}, 30); }, automatic,
         "sole_stored_table", "incomplete", "candidate inventory incomplete: unsupported PmBRep segment major 30"},
        {"no candidate", [] { return testkit::kernel_part({}); }, automatic, "sole_stored_table", "unavailable",
         "expected one typed kernel carrier, found 0; no active-state selection rule"},
        {"two candidates", [] { return testkit::kernel_part({CarrierSpec{}, CarrierSpec{}}); }, automatic,
         "sole_stored_table", "ambiguous", "expected one typed kernel carrier, found 2; no active-state selection rule"},
        {"two B-rep segments, one candidate", [] { return two_brep_segments({CarrierSpec{}}, {}); }, automatic,
         "sole_stored_table", "ambiguous", "multiple PmBRep segments require explicit stored-candidate selection"},
        {"two B-rep segments, chosen by id", [] { return two_brep_segments({CarrierSpec{}}, {}); }, by_id,
         "explicit_candidate", "selected", nullptr},
        {"disabled carrier",
         [] {
             CarrierSpec c;
             c.enabled = 0;
             return testkit::kernel_part({c});
         },
         automatic, "sole_stored_table", "state_unverified",
         "carrier enabled=false is outside automatic selection; suppression semantics are unresolved"},
        {"carrier that did not parse",
         [] {
             CarrierSpec c;
             c.terminator = 1;
             return testkit::kernel_part({c});
         },
         automatic, "sole_stored_table", "selected", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentSpec spec = c.document();
        const SelectionRequest request = c.request(spec);
        const DocumentReadResult r = read_ok(testkit::build_document(spec), request);
        const CandidateSelection& s = r.geometry.selection;
        EXPECT_EQ(s.policy, c.policy);
        EXPECT_EQ(s.status, c.status);
        EXPECT_EQ(s.requested_id, request.candidate_id);
        if (c.reason) {
            EXPECT_EQ(s.reason, c.reason);
            EXPECT_FALSE(s.selected_id || s.basis);
            ASSERT_FALSE(r.diagnostics.empty());
            EXPECT_EQ(r.diagnostics.back(), c.reason);
            EXPECT_EQ(r.document.stages.geometry, "unavailable");
        } else {
            EXPECT_FALSE(s.reason);
            ASSERT_FALSE(r.geometry.candidates.empty());
            EXPECT_EQ(s.basis, request.candidate_id ? "user_requested_stored_candidate"
                                                    : "sole_structurally_located_stored_candidate");
            EXPECT_EQ(s.selected_id, r.geometry.candidates[0].id);
        }
    }
}

TEST(StoredCandidateSelection, InspectLeavesTheSelectionUntouched) {
    const auto r = test::scan_ok(testkit::build_document(testkit::kernel_part({CarrierSpec{}})));
    EXPECT_EQ(test::json_of(r.geometry.selection),
              R"({"policy":"not_requested","requested_id":null,"selected_id":null,"status":"not_requested",)"
              R"("basis":null,"state_verification":"unverified","reason":null})");
    EXPECT_EQ(r.document.stages.geometry, "not_attempted");
}

}  // namespace
}  // namespace plenwick::inspect
