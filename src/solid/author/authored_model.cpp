/*
 * Fills in the metadata shared by every authored model and builds single entity records. Each
 * record gets attribute -1, an empty field list and the given semantic ID. The asmheader is record
 * 0, carrying the write version as its only text field.
 */
#include "solid/author/authored_model.hpp"

#include <string>

#include "solid/sab/sab_writer.hpp"

namespace plenwick::author {

sab::SabMetadata authored_metadata(std::string_view format_label) {
    sab::SabMetadata m;
    m.units_scale = kUnitsScale;
    m.resabs = kResabs;
    m.resnor = kResnor;
    m.container = sab::SabContainer::AsmSab;
    m.save_version = BigInt(sab::kWriteSaveVersion);
    m.product_id = sab::kWriteProductId;
    m.kernel_version = sab::write_kernel_version();
    // The date is left empty.
    m.date = std::string();
    m.format_label = std::string(format_label);
    return m;
}

sab::SabEntity authored_entity(std::uint64_t index, std::string_view type_name, std::int64_t semantic_id,
                               sab::SabKind kind) {
    sab::SabEntity e;
    e.common.index = index;
    e.common.type_name = std::string(type_name);
    e.common.attribute = -1;
    e.common.semantic_id = BigInt(semantic_id);
    e.kind = std::move(kind);
    return e;
}

sab::SabEntity authored_asm_header() {
    // The header has semantic ID -1 and a Raw kind, so its fields carry its content.
    sab::SabEntity e = authored_entity(0, record::kAsmHeader, -1, sab::Raw{});
    e.common.fields.push_back(sab::field::Text{sab::kWriteAsmVersion});
    return e;
}

}  // namespace plenwick::author
