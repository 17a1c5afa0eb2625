/*
 * Exercises author_box end to end: each input case is reduced to either a success marker or the
 * refusal text. The tests then pin the fixed entity layout: type names, semantic IDs, table
 * indices and the coedge, edge and vertex links. Finally the authored model is fed to
 * validate_box_profile to check the reported bounds and volume. The same input is authored twice
 * and written through write_checked_box_sab to show that entities, metadata and written bytes come
 * out identical.
 */
#include "solid/author/box_author.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "solid/author/box_profile.hpp"
#include "solid/author/profile_write.hpp"
#include "support/testkit.hpp"

namespace plenwick::author {
namespace {

using Triple = std::array<double, 3>;

using testkit::kNaN;
using testkit::kInf;

// Collapses the result to the "<authored>" marker or the error text, so every case compares as a
// single string.
std::string author_text(const Triple& size, const Triple& origin) {
    auto r = author_box(size, origin);
    return r.ok() ? "<authored>" : r.error().text();
}

// The cases sit on both sides of each limit. The smallest size accepted here is 0.00032 (including
// its nearest lower double), while 0.00031, zero and negative sizes are refused. A size of 1000000
// is accepted but the next double above it is not.
TEST(BoxAuthor, InputLimits) {
    struct Case {
        Triple size;
        Triple origin;
        const char* expected;
    };
    constexpr const char* kSize = "box size outside tolerance/coordinate budget";
    // Placement cases show the origin and the far corner both kept within plus or minus 1000000.
    // For example, origin z -1000000 with size 1 ends at -999999 and authors, while origin z
    // 1000000 ends at 1000001 and is refused.
    constexpr const char* kPlacement = "box placement outside coordinate budget";
    // The NaN case also carries a too-small size (0.00001) yet expects this text, so non-finite
    // input is rejected before the size rule is applied.
    constexpr const char* kNonFinite = "non-finite box input";
    const Case cases[] = {
        {{0.00032, 0.00032, 0.00032}, {0, 0, 0}, "<authored>"},
        {{0.00031999999999999997, 1, 1}, {0, 0, 0}, "<authored>"},
        {{0.00031, 1, 1}, {0, 0, 0}, kSize},
        {{1, 1, 0}, {0, 0, 0}, kSize},
        {{1, -1, 1}, {0, 0, 0}, kSize},
        {{1000000, 1000000, 1000000}, {-500000, -1000000, 0}, "<authored>"},
        {{1000000.0000000001, 1, 1}, {-500000, 0, 0}, kSize},
        // Inside the input limits, so it authors although its far corner
        // rounds a little above 100000 model units.
        {{1, 1, 1}, {999999, 0, 0}, "<authored>"},
        {{1, 1, 1}, {999999, 999999, 999999}, "<authored>"},
        {{0.00032, 0.00032, 0.00032}, {999999.99968, -1000000, 999999.99968}, "<authored>"},
        {{2, 1, 1}, {999999, 0, 0}, kPlacement},
        {{1, 1, 1}, {0, -1000000.5, 0}, kPlacement},
        {{1, 1, 1}, {0, 0, -1000000}, "<authored>"},
        {{1, 1, 1}, {0, 0, 1000000}, kPlacement},
        {{0.00001, 1, 1}, {kNaN, 0, 0}, kNonFinite},
        {{1, kInf, 1}, {0, 0, 0}, kNonFinite},
        {{1, 1, 1}, {0, 0, -kInf}, kNonFinite},
    };
    // The streamed message prints the size and origin of a failing case, since the table rows
    // carry no names.
    for (const Case& c : cases) {
        EXPECT_EQ(author_text(c.size, c.origin), c.expected)
            << c.size[0] << " " << c.size[1] << " " << c.size[2] << " at " << c.origin[0] << " " << c.origin[1]
            << " " << c.origin[2];
    }
}

// For a 10 by 20 by 30 box at the origin, point 66 is expected at {1, 2, 3} and the plane
// u_direction has length 0.1. So stored positions are the millimetre values times 0.1, while edge
// parameters and plane ranges stay in millimetres, e.g. edge 40 ends at 10 and u_range runs 0 to
// 20.
TEST(BoxAuthor, LayoutOfTheExampleBox) {
    auto box = author_box({10, 20, 30}, {0, 0, 0});
    ASSERT_TRUE(box.ok()) << box.error().text();
    const auto& e = box->model.entities;
    ASSERT_EQ(e.size(), kBoxEntityCount);
    EXPECT_EQ(std::get<sab::Point>(e[66].kind).position, (sab::Vec3{1, 2, 3}));
    EXPECT_EQ(std::get<sab::Edge>(e[40].kind).end_parameter, 10.0);
    const auto& plane = sab::kind_get<sab::PlaneSurface>(e[68].kind);
    EXPECT_EQ(plane.normal, (sab::Vec3{0, 0, -1}));
    EXPECT_EQ(plane.u_direction, (sab::Vec3{0, 0.1, 0}));
    EXPECT_EQ(plane.u_range, (sab::ParameterRange{0.0, 20.0}));
    EXPECT_EQ(plane.v_range, (sab::ParameterRange{0.0, 10.0}));
    EXPECT_EQ(box->model.metadata.format_label, "authored-asm23200-metric-box");
    EXPECT_EQ(box->size, (Triple{10, 20, 30}));
    // Names, semantic IDs and kinds of the fixed layout.
    const std::pair<std::size_t, const char*> firsts[] = {{0, "asmheader"}, {1, "body"},   {2, "lump"},
                                                          {3, "shell"},     {4, "face"},   {10, "loop"},
                                                          {16, "coedge"},   {40, "edge"},  {52, "vertex"},
                                                          {60, "point"},    {68, "plane-surface"},
                                                          {74, "straight-curve"}};
    for (const auto& [index, name] : firsts) EXPECT_EQ(e[index].common.type_name, name) << index;
    for (std::size_t i = 0; i < e.size(); ++i) {
        // Only the body and the faces and edges carry semantic IDs. Body 1 gets 0, faces 4..9 get
        // 1..6, and edges 40..51 get 7..18 (edge 40 gets 7, edge 51 gets 18); every other entity
        // is expected to hold -1.
        const std::int64_t id = i == 1 ? 0 : (i >= 4 && i < 10) ? std::int64_t(i) - 3 : (i >= 40 && i < 52) ? std::int64_t(i) - 33 : -1;
        EXPECT_EQ(e[i].common.semantic_id, BigInt(id)) << i;
        EXPECT_EQ(e[i].common.index, i);
    }
}

// Row k of the table describes coedge 16 + k, and sense is compared as 0 or 1 through the int
// cast.
TEST(BoxAuthor, CoedgeTopologyOfTheFixedLayout) {
    // coedge: next, previous, partner, edge, sense
    const std::array<std::array<int, 5>, 24> table{{
        {17, 19, 27, 41, 0}, {18, 16, 39, 45, 1}, {19, 17, 28, 43, 1}, {16, 18, 32, 40, 1},
        {21, 23, 34, 48, 0}, {22, 20, 30, 50, 0}, {23, 21, 37, 51, 0}, {20, 22, 25, 49, 1},
        {25, 27, 35, 42, 0}, {26, 24, 23, 49, 0}, {27, 25, 36, 47, 1}, {24, 26, 16, 41, 1},
        {29, 31, 18, 43, 0}, {30, 28, 38, 46, 0}, {31, 29, 21, 50, 1}, {28, 30, 33, 44, 1},
        {33, 35, 19, 40, 0}, {34, 32, 31, 44, 0}, {35, 33, 20, 48, 1}, {32, 34, 24, 42, 1},
        {37, 39, 26, 47, 0}, {38, 36, 22, 51, 1}, {39, 37, 29, 46, 1}, {36, 38, 17, 45, 0},
    }};
    // Entry k gives the coedge stored on edge 40 + k, and vertex_edge gives the edge stored on
    // vertex 52 + k, each of whose point must be 60 + k.
    const std::array<int, 12> edge_coedge{19, 16, 24, 18, 31, 17, 29, 26, 20, 23, 21, 22};
    const std::array<int, 8> vertex_edge{40, 40, 43, 41, 42, 44, 46, 47};
    // A size and a negative origin unlike the example box, so the topology is shown to be the same
    // whatever the dimensions and placement.
    auto box = author_box({1, 2, 3}, {-4, 5, -6});
    ASSERT_TRUE(box.ok());
    const auto& e = box->model.entities;
    for (std::size_t k = 0; k < table.size(); ++k) {
        const auto& c = std::get<sab::Coedge>(e[16 + k].kind);
        const auto& row = table[k];
        EXPECT_EQ((std::array<int, 5>{int(c.next_coedge), int(c.previous_coedge), int(c.partner_coedge),
                                      int(c.edge), int(c.sense)}),
                  row)
            << "coedge " << 16 + k;
        // Four coedges per loop in table order, e.g. coedge 23 (k = 7) belongs to loop 11.
        EXPECT_EQ(c.loop, 10 + std::int64_t(k) / 4);
    }
    for (std::size_t k = 0; k < 12; ++k) EXPECT_EQ(std::get<sab::Edge>(e[40 + k].kind).coedge, edge_coedge[k]);
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(std::get<sab::Vertex>(e[52 + k].kind).edge, vertex_edge[k]);
        EXPECT_EQ(std::get<sab::Vertex>(e[52 + k].kind).point, 60 + std::int64_t(k));
    }
}

TEST(BoxAuthor, SummaryAndDeterminism) {
    auto box = author_box({10, 20, 30}, {-5, 1, 2});
    ASSERT_TRUE(box.ok());
    auto summary = validate_box_profile(box->model);
    ASSERT_TRUE(summary.ok());
    // The expected bounds are the origin and origin plus size, here {-5, 1, 2} + {10, 20, 30} =
    // {5, 21, 32}, and the volume is 10 * 20 * 30 = 6000.
    const Triple min{-5, 1, 2}, max{5, 21, 32};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(summary->min_mm[i], min[i], 1e-12);
        EXPECT_NEAR(summary->max_mm[i], max[i], 1e-12);
    }
    EXPECT_NEAR(summary->volume_mm3, 6000, 1e-9);
    // Authoring the same input again must reproduce equal entities and metadata.
    auto again = author_box({10, 20, 30}, {-5, 1, 2});
    EXPECT_EQ(again->model.entities, box->model.entities);
    EXPECT_EQ(again->model.metadata, box->model.metadata);
    const auto options = sab::SabWriteOptions::box();
    // Both models are written with the same options and flag; equal byte output shows that writing
    // adds no run-dependent content.
    EXPECT_EQ(*write_checked_box_sab(options, box->model, false), *write_checked_box_sab(options, again->model, false));
}

}  // namespace
}  // namespace plenwick::author
