/*
 * Reads the repository's example specifications from disk and parses them into part documents, and
 * builds a bare model of eight corner point entities. example_document depends on
 * example_specification, and both throw instead of returning errors, so a test stops at the first
 * missing or unreadable example.
 */
#include "support/part_writer_fixtures.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace plenwick::testkit {

std::string example_specification(const std::string& name) {
    // The path is built from __FILE__, so the examples are found only where the source tree sits
    // at the path the compiler recorded; two levels up from tests/support is the root.
    const auto path = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "examples" / name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("missing example " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

write::PartDocument example_document(const std::string& name) {
    auto document = write::parse_part_document(example_specification(name));
    if (!document) throw std::runtime_error(name + ": " + document.error_text());
    return std::move(document).value();
}

sab::SabModel corner_points_model(const std::array<double, 3>& lo, const std::array<double, 3>& hi) {
    // Each row picks lo (0) or hi (1) per axis, so corner 0 is lo on all three axes and corner 6
    // is hi on all three.
    static constexpr int kBits[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                        {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    sab::SabModel model;
    for (int n = 0; n < 8; ++n) {
        sab::SabEntity entity;
        entity.common.index = static_cast<std::uint64_t>(n);
        entity.common.type_name = "point";
        sab::Point point;
        point.position = {kBits[n][0] ? hi[0] : lo[0], kBits[n][1] ? hi[1] : lo[1], kBits[n][2] ? hi[2] : lo[2]};
        entity.kind = point;
        model.entities.push_back(std::move(entity));
    }
    return model;
}

}  // namespace plenwick::testkit
