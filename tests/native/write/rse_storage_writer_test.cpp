// The storage writer's record loop, its budgets and its stream census, over
// the box example's write context with single edits.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <fmt/format.h>

#include "storage/rse/storage_name.hpp"
#include "support/part_writer_fixtures.hpp"
#include "write/part/analytic_part_writer.hpp"
#include "write/part/rse_storage_writer.hpp"

namespace plenwick::write {
namespace {

using json = ProfileValue;

// Owns the prepared part and the registry built from it. It is kept behind a unique_ptr so the
// part never moves after the registry has taken pointers into it.
struct Context {
    PreparedPart part;
    ProfileRegistry registry;
};

// A fresh write context of an example; the registry points into `part`.
std::unique_ptr<Context> context_of(const std::string& name) {
    // The part is moved into the context before the registry is built, so the registry's pointers
    // name the heap copy. Completing the registry also needs the original document.
    const PartDocument document = testkit::example_document(name);
    auto prepared = prepare_analytic_part(document);
    EXPECT_TRUE(prepared) << prepared.error_text();
    auto c = std::make_unique<Context>(Context{std::move(*prepared), {}});
    auto registry = build_part_registry(c->part);
    EXPECT_TRUE(registry) << registry.error_text();
    c->registry = std::move(*registry);
    EXPECT_TRUE(complete_part_registry(c->registry, c->part, document));
    return c;
}

// A fixed clock makes two writes of the same registry comparable byte for byte.
const auto kClock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1767323045)); };

// Returns a mutable reference into the registry's profile, so an edit lands in what the writer
// reads. A missing record throws, so a case cannot silently edit nothing.
json& record_of(ProfileRegistry& r, std::string_view owner, std::string_view role) {
    for (json& record : r.profile["records"])
        if (record["owner"] == owner && record["role"] == role) return record;
    throw std::runtime_error("no record");
}

// The same for owners, matched by name.
json& owner_of(ProfileRegistry& r, std::string_view name) {
    for (json& owner : r.profile["owners"])
        if (owner["name"] == name) return owner;
    throw std::runtime_error("no owner");
}

// Each example must give 24 streams: the segment registry, plus an M and a B stream per segment
// GUID, whose storage names are 26 characters. A second write with the same clock must be
// identical. Dropping the document metadata must remove two streams, leaving 22.
TEST(RseStorageWriter, StreamsOfEveryExample) {
    for (const char* name : testkit::kExampleSpecifications) {
        SCOPED_TRACE(name);
        auto c = context_of(name);
        auto streams = write_rse_storage(c->registry, kClock);
        ASSERT_TRUE(streams) << streams.error_text();
        EXPECT_EQ(streams->size(), 24u);
        EXPECT_TRUE(streams->count(std::string(rse::kSegmentRegistryPath)));
        for (const auto& [owner, guid] : c->registry.segment_guids) {
            const std::string storage = rse::guid_storage_name(guid);
            EXPECT_EQ(storage.size(), 26u);
            EXPECT_TRUE(streams->count("/RSeStorage/M" + storage)) << owner;
            EXPECT_TRUE(streams->count("/RSeStorage/B" + storage)) << owner;
        }
        auto again = write_rse_storage(c->registry, kClock);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *streams);
        // Without the title and part number the two property sets are left out.
        c->registry.document_metadata.reset();
        auto bare = write_rse_storage(c->registry, kClock);
        ASSERT_TRUE(bare) << bare.error_text();
        EXPECT_EQ(bare->size(), 22u);
    }
}

// Each case edits a fresh box context once; an empty expected error means the write must succeed,
// so "unchanged" fixes the baseline. Missing arrays, fields and constructors report their own
// texts. A record class absent from its owner's list, given as a number, or checked against an
// empty list is refused as missing from the descriptor table.
TEST(RseStorageWriter, Failures) {
    struct Case {
        const char* name;
        std::function<void(ProfileRegistry&)> edit;
        std::string error;
    };
    // For either carrier, 999968 bytes still write and 999969 are refused. A recipe emptied of
    // fields gives an empty payload, which the budget refuses too. Two owners on one segment GUID
    // produce the same storage names, so the stream count no longer matches.
    const std::vector<Case> cases = {
        {"unchanged", [](ProfileRegistry&) {}, ""},
        {"no owners", [](ProfileRegistry& r) { r.profile.erase("owners"); }, "missing profile array owners"},
        {"no records", [](ProfileRegistry& r) { r.profile["records"] = 1; }, "missing profile array records"},
        {"no endpoints", [](ProfileRegistry& r) { r.profile.erase("endpoints"); }, "missing profile array endpoints"},
        {"no protocols", [](ProfileRegistry& r) { r.profile.erase("protocols"); }, "missing profile array protocols"},
        {"owner without a name", [](ProfileRegistry& r) { r.profile["owners"][2].erase("name"); },
         "missing profile text field name"},
        {"owner without classes", [](ProfileRegistry& r) { owner_of(r, "PmResultSegment").erase("classes"); },
         "missing profile array classes"},
        {"unknown contract",
         [](ProfileRegistry& r) {
             json& record = record_of(r, "PmBRepSegment", "unit");
             record["generation_contract"] = "brep-sheet";
         },
         "missing constructor brep-sheet"},
        {"null recipe and no contract",
         [](ProfileRegistry& r) { record_of(r, "PmBRepSegment", "unit").erase("generation_contract"); },
         "missing profile text field generation_contract"},
        {"class of another owner",
         [](ProfileRegistry& r) {
             // The first class of PmDCSegment is not in PmBRepSegment's list, so the lookup fails
             // even though the value is a valid class GUID.
             record_of(r, "PmBRepSegment", "unit")["class"] = owner_of(r, "PmDCSegment")["classes"][0]["guid"];
         },
         "record class missing from descriptor table"},
        {"class given as a number", [](ProfileRegistry& r) { record_of(r, "PmBRepSegment", "unit")["class"] = 7; },
         "record class missing from descriptor table"},
        {"owner with no classes", [](ProfileRegistry& r) { owner_of(r, "PmBRepSegment")["classes"] = json::array(); },
         "record class missing from descriptor table"},
        {"classes from index 256 on",
         [](ProfileRegistry& r) {
             // Puts 256 new classes before the owner's own, so every real class lands at index 256
             // or above. The writer refuses that with the budget error, not the missing-class one.
             json& classes = owner_of(r, "PmBRepSegment")["classes"];
             json padded = json::array();
             for (int i = 0; i < 256; ++i)
                 padded.push_back(json{{"guid", fmt::format("{:08x}-0000-0000-0000-000000000001", i + 1)}});
             for (const json& c : classes) padded.push_back(c);
             classes = padded;
         },
         "record encoding budget exceeded"},
        {"result carrier of 1000000 bytes",
         [](ProfileRegistry& r) { r.labelled_sab->second = Bytes(999968, 0x41); }, ""},
        {"result carrier of 1000001 bytes",
         [](ProfileRegistry& r) { r.labelled_sab->second = Bytes(999969, 0x41); }, "record encoding budget exceeded"},
        {"source carrier of 1000001 bytes",
         [](ProfileRegistry& r) { r.labelled_sab->first = Bytes(999969, 0x41); }, "record encoding budget exceeded"},
        {"empty recipe payload",
         [](ProfileRegistry& r) {
             // Only the first PmAppSegment record with a recipe object is emptied; the return
             // stops the loop there.
             for (json& record : r.profile["records"])
                 if (record["owner"] == "PmAppSegment" && record["recipe"].is_object()) {
                     record["recipe"]["fields"] = json::array();
                     return;
                 }
         },
         "record encoding budget exceeded"},
        {"two owners on one segment GUID",
         [](ProfileRegistry& r) { r.segment_guids["PmResultSegment"] = r.segment_guids["DesignViewSegment"]; },
         "stream census differs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = context_of("box.json");
        c.edit(context->registry);
        auto streams = write_rse_storage(context->registry, kClock);
        EXPECT_EQ(streams ? std::string() : streams.error_text(), c.error);
    }
    // A clock before the epoch is refused with its own error text.
    auto context = context_of("box.json");
    auto early = write_rse_storage(context->registry, [] {
        return std::chrono::system_clock::time_point(std::chrono::seconds(-1));
    });
    EXPECT_EQ(early.error_text(), kClockBeforeEpoch);
}

// record_class_index returns the first index whose guid equals the record's class, so the repeated
// "b" gives 1, not 2. The payload size must be between 1 and kMaxRecordPayload inclusive, or the
// budget error follows. A class that matches no entry, or is absent, gives the missing-class
// error.
TEST(RseStorageWriter, ClassIndexIsTheFirstEqualClass) {
    const json owner = {{"classes", json::array({json{{"guid", "a"}}, json{{"guid", "b"}}, json{{"guid", "b"}}})}};
    struct Case {
        json cls;
        std::size_t payload;
        std::string result;  // the index, or the error
    };
    const std::vector<Case> cases = {
        {"a", 1, "0"},       {"b", 1, "1"},
        {"c", 1, std::string(kRecordClassMissing)},
        {"b", 0, std::string(kRecordBudget)},
        {"b", kMaxRecordPayload, "1"},
        {"b", kMaxRecordPayload + 1, std::string(kRecordBudget)},
    };
    for (const Case& c : cases) {
        auto index = record_class_index(owner, json{{"class", c.cls}}, c.payload);
        EXPECT_EQ(index ? std::to_string(*index) : index.error_text(), c.result) << c.cls << " " << c.payload;
    }
    EXPECT_EQ(record_class_index(owner, json::object(), 1).error_text(), kRecordClassMissing);
}

}  // namespace
}  // namespace plenwick::write
