/*
 * Tests parse_typed_kernel_carrier directly on carrier payloads from the test kit, placed inside a
 * synthetic record body. place() puts 6 filler bytes before the payload and 4 after, and records
 * the bounds, so every reported offset can be checked against a known position. The tests cover
 * field decoding under two segment majors, the footer checks and their error texts, and how the
 * smallest accepted payload depends on the major.
 */
#include <gtest/gtest.h>

#include "inspect/kernel_carrier.hpp"
#include "support/kernel_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::inspect {
namespace {

using testkit::CarrierLayout;

// A body holding `payload` after 6 bytes of something else, and its record.
struct Placed {
    Bytes body;
    rse::BulkRecord record;
};

// For a payload of n bytes the body is n plus 10 bytes long: payload_start is 6, payload_end is 6
// plus n, and record_end is 10 plus n. Ordinal 9 must come back as record_ordinal.
Placed place(const Bytes& payload) {
    Placed p;
    p.body = Bytes(6, 0xEE);
    p.body.insert(p.body.end(), payload.begin(), payload.end());
    p.body.insert(p.body.end(), 4, 0xDD);
    p.record.ordinal = 9;
    p.record.payload_start = 6;
    p.record.payload_end = 6 + payload.size();
    p.record.record_end = p.record.payload_end + 4;
    return p;
}

// The context supplies the major, source id, stream path, codec and 77, which the carrier echoes
// as meta_expanded_bytes.
auto parse(const Placed& p, std::uint8_t major) {
    return parse_typed_kernel_carrier(p.body, p.record, {major, "doc", "/RSeStorage/Bx", "zlib", 77});
}

// Both majors give the same layout: the typed header spans body bytes 6 to 20 and the three SAB
// bytes sit at 20 to 23. Version, width, scale and history are left unset, because only the
// carrier is parsed here.
TEST(KernelCarrier, FieldsAndSpans) {
    CarrierLayout layout;
    layout.sab = Bytes{0xA1, 0xA2, 0xA3};
    layout.enabled = 0;
    for (std::uint8_t major : {std::uint8_t{19}, std::uint8_t{31}}) {
        SCOPED_TRACE(int(major));
        const Placed p = place(testkit::carrier_payload(layout, major));
        auto r = parse(p, major);
        ASSERT_TRUE(r.ok()) << r.error_text();
        const auto& [carrier, header] = *r;
        EXPECT_EQ(header.state, 1u);
        EXPECT_EQ(header.kind, 2u);
        EXPECT_EQ(header.value, 3u);
        EXPECT_EQ(header.schema, 4u);
        EXPECT_EQ(header.source, (Evidence{"doc", "/RSeStorage/Bx", "inflated_stream", 6, 20}));
        EXPECT_EQ(carrier.stream, "/RSeStorage/Bx");
        EXPECT_EQ(carrier.source_id, "doc:/RSeStorage/Bx:inflated");
        EXPECT_EQ(carrier.record_ordinal, 9u);
        EXPECT_EQ(carrier.segment_major, major);
        EXPECT_EQ(carrier.kernel_offset, 20u);
        EXPECT_EQ(carrier.kernel_end, 23u);
        EXPECT_EQ(carrier.codec, "zlib");
        EXPECT_EQ(carrier.expanded_bytes, p.body.size());
        EXPECT_EQ(carrier.meta_expanded_bytes, 77u);
        EXPECT_EQ(carrier.selected_key, 5u);
        EXPECT_FALSE(carrier.enabled);
        EXPECT_EQ(carrier.delta_state, 6u);
        EXPECT_EQ(carrier.history_reference, 7u);
        EXPECT_FALSE(carrier.save_version || carrier.integer_width || carrier.header_scale || carrier.has_history);
    }
}

TEST(KernelCarrier, FooterRules) {
    struct Case {
        const char* name;
        std::uint8_t major;
        CarrierLayout layout;
        const char* error;  // "" when it parses
    };
    // Each case starts from an empty SAB body and applies one change.
    auto with = [](auto change) {
        CarrierLayout s;
        s.sab = Bytes{};
        change(s);
        return s;
    };
    // The rows show the minimum payload per major and the order of the checks: a bad Boolean is
    // reported before a bad terminator, and so is nonzero padding. Major 22 has no padding byte,
    // so padding 1 is not checked.
    const Case cases[] = {
        {"empty SAB body, major 19", 19, with([](CarrierLayout&) {}), ""},
        {"empty SAB body, major 31", 31, with([](CarrierLayout&) {}), ""},
        {"31 bytes in major 25", 25, with([](CarrierLayout& s) { s.payload = Bytes(31, 0); }), "truncated typed kernel carrier"},
        {"30 bytes in major 19", 19, with([](CarrierLayout& s) { s.payload = Bytes(30, 0); }), "truncated typed kernel carrier"},
        {"terminator FFFFFFFE", 31, with([](CarrierLayout& s) { s.terminator = 0xFFFFFFFE; }), "invalid carrier footer"},
        {"enabled 2 before a bad terminator", 31, with([](CarrierLayout& s) { s.enabled = 2; s.terminator = 0; }),
         "invalid carrier Boolean"},
        {"padding 1", 31, with([](CarrierLayout& s) { s.padding = 1; }), "invalid carrier versioned padding"},
        {"padding before terminator", 23, with([](CarrierLayout& s) { s.padding = 1; s.terminator = 0; }),
         "invalid carrier versioned padding"},
        {"major 22 has no padding byte", 22, with([](CarrierLayout& s) { s.padding = 1; }), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Placed p = place(testkit::carrier_payload(c.layout, c.major));
        auto r = parse(p, c.major);
        if (*c.error) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error_text(), c.error);
        } else {
            ASSERT_TRUE(r.ok()) << r.error_text();
            // An empty SAB body parses to a zero-length kernel range.
            EXPECT_EQ(r->first.kernel_offset, r->first.kernel_end);
        }
    }
}

// The payload of exactly 31 bytes parses in a major-19 segment only.
TEST(KernelCarrier, MinimumPayloadFollowsTheFooterWidth) {
    CarrierLayout layout;
    layout.sab = Bytes{};
    // The same 31 bytes are refused as truncated under major 25, whose footer needs more room.
    const Bytes payload = testkit::carrier_payload(layout, 19);
    ASSERT_EQ(payload.size(), 31u);
    EXPECT_TRUE(parse(place(payload), 19).ok());
    auto in_25 = parse(place(payload), 25);
    ASSERT_FALSE(in_25.ok());
    EXPECT_EQ(in_25.error_text(), "truncated typed kernel carrier");
}

}  // namespace
}  // namespace plenwick::inspect
