/*
 * Builds the payloads of the B-rep segment's records from a profile record and the registry. Each
 * builder first identifies the record by its owner, role and generation contract, and finds the
 * registry object that the owner and role name. Carriers then wrap one half of the registry's
 * labelled SAB pair. Shell records are written word by word from a layout table chosen by role.
 * References in both kinds are resolved through the registry, so the registry must already hold
 * the objects and the labelled SAB pair before these builders run.
 */
#include "write/part/brep_records.hpp"

#include <initializer_list>

#include "base/struct_writer.hpp"
#include "part/kernel_observation.hpp"
#include "storage/rse/bulk_stream.hpp"
#include "write/profile/record_encoding.hpp"

namespace plenwick::write {
namespace {

// Set on a carrier's own reference, above its ordinal plus one.
constexpr std::uint32_t kQualified = 0x80000000u;
// The word after the key in a source and in a result carrier's header.
constexpr std::uint32_t kSourceCarrierWord = 855;
constexpr std::uint32_t kResultCarrierWord = 797;

// A record's three identifying texts and the registry object named by its owner and role. A
// missing text or an unknown owner/role pair stops identification with that lookup's error.
struct RecordIdentity {
    std::string_view owner;
    std::string_view role;
    std::string_view contract;
    const RegistryObject* object = nullptr;
};

Result<RecordIdentity> identify(const ProfileRegistry& registry, const ProfileValue& record) {
    RecordIdentity id;
    PW_ASSIGN_OR_RETURN(id.owner, profile_text(record, "owner"));
    PW_ASSIGN_OR_RETURN(id.role, profile_text(record, "role"));
    PW_ASSIGN_OR_RETURN(id.contract, profile_text(record, "generation_contract"));
    PW_ASSIGN_OR_RETURN(id.object, lookup_registry_object(registry, id.owner, id.role));
    return id;
}

// One element of a shell record after its key prefix.
struct Word {
    // u32, u8 and u16 words are written as given. Qualified and bare words instead carry a role,
    // which put_word resolves to a u32 local reference when it writes them.
    enum class Kind : std::uint8_t { u32, u8, u16, qualified, bare } kind;
    std::uint32_t value = 0;
    std::string_view role{};
};
constexpr Word w(std::uint32_t v) { return {Word::Kind::u32, v}; }
constexpr Word byte(std::uint8_t v) { return {Word::Kind::u8, v}; }
constexpr Word half(std::uint16_t v) { return {Word::Kind::u16, v}; }
constexpr Word q(std::string_view role) { return {Word::Kind::qualified, 0, role}; }
constexpr Word b(std::string_view role) { return {Word::Kind::bare, 0, role}; }

struct ShellLayout {
    std::string_view role;
    std::initializer_list<Word> words;
};

// build_shell_payload searches this table by role and takes the first match. Each entry's words
// are emitted in order after the optional key prefix, so reordering them changes the payload
// layout.
const ShellLayout kShellLayouts[] = {
    {"geometry_list", {w(0x30000008), w(1), w(16), q("geometry")}},
    {"feature_map", {w(0x30000006), w(1), w(8), w(14), w(13), b("feature_token"), w(0), w(0)}},
    {"geometry", {w(2), byte(0), q("carrier"), w(0), w(part::kRecordSchema)}},
    {"feature_token", {w(13), half(269), w(0x30000006), w(0)}},
    {"history_helper",
     {w(0), q("carrier"), w(rse::kCountedListMarker), w(2), w(2), w(4), w(2), w(3), w(0x30000006), w(2), w(4),
      w(14), w(2), b("previous_child"), w(3), b("current_child"), b("terminal_child")}},
    {"previous_child", {q("history_helper"), w(2), w(rse::kCountedListMarker), w(0)}},
    {"current_child", {q("history_helper"), w(3), w(rse::kCountedListMarker), w(0)}},
    {"terminal_child", {q("history_helper"), w(0xFFFFFFFF), w(rse::kCountedListMarker), w(0)}},
    {"empty_list", {w(0x30000008), w(0)}},
    {"binding", {w(0), q("unit"), w(0), w(0), w(0), w(0)}},
    {"unit", {w(0), w(0), w(0)}},
};

Status put_word(StructWriter& out, const ProfileRegistry& registry, std::string_view owner, const Word& word) {
    switch (word.kind) {
        case Word::Kind::u32: out.u32(word.value); break;
        case Word::Kind::u8: out.u8(static_cast<std::uint8_t>(word.value)); break;
        case Word::Kind::u16: out.u16(static_cast<std::uint16_t>(word.value)); break;
        case Word::Kind::qualified:
        case Word::Kind::bare: {
            // Both kinds write one u32 and differ only in the reference style passed to the
            // resolver. A failed resolve aborts the whole payload.
            const bool qualified = word.kind == Word::Kind::qualified;
            PW_ASSIGN_OR_RETURN(std::uint32_t reference,
                                resolve_local_reference(registry, owner, word.role,
                                                        qualified ? "local_qualified" : "local_bare"));
            out.u32(reference);
            break;
        }
    }
    return Ok{};
}

}  // namespace

Bytes carrier_payload(std::uint16_t key, bool result, ByteView sab, std::uint32_t self_reference,
                      std::uint32_t delta_state, std::uint32_t history_reference) {
    StructWriter out;
    out.u32(0).u16(key).u32(result ? kResultCarrierWord : kSourceCarrierWord).u32(part::kRecordSchema);
    out.raw(sab);
    out.u32(self_reference).u8(1).u32(delta_state).u8(0).u32(history_reference).u32(part::kCarrierTerminalWord);
    return out.take();
}

Result<Bytes> build_carrier_payload(const ProfileRegistry& registry, const ProfileValue& record) {
    PW_ASSIGN_OR_RETURN(RecordIdentity id, identify(registry, record));
    // Any contract other than the result-carrier text is treated as a source carrier.
    const bool result = id.contract == kResultCarrier;
    // This check comes before the SAB check, so a keyless record fails with the key error even
    // when the pair is also absent.
    if (!id.object->key) return Error(std::string(kCarrierKeyRequired));
    if (!registry.labelled_sab) return Error(std::string(kLabelledSabAbsent));
    // The pair's first element is the source SAB and its second is the result SAB.
    const Bytes& sab = result ? registry.labelled_sab->second : registry.labelled_sab->first;
    // Only a result carrier refers to the history helper; a source carrier writes 0 there.
    std::uint32_t history = 0;
    if (result) {
        PW_ASSIGN_OR_RETURN(history, resolve_local_reference(registry, id.owner, "history_helper", "local_qualified"));
    }
    // The self reference is the object's ordinal plus one, with the top bit set, so ordinal 0
    // gives 0x80000001. The delta state is 3 for a result carrier and 2 for a source carrier.
    return carrier_payload(*id.object->key, result, ByteView(sab),
                           kQualified | static_cast<std::uint32_t>(id.object->ordinal + 1), result ? 3 : 2, history);
}

Result<Bytes> build_shell_payload(const ProfileRegistry& registry, const ProfileValue& record) {
    PW_ASSIGN_OR_RETURN(RecordIdentity id, identify(registry, record));
    StructWriter out;
    // A keyed object starts with u32 0 and its u16 key, as a carrier header does. An unkeyed
    // object starts directly with its layout words.
    if (id.object->key) out.u32(0).u16(*id.object->key);
    for (const ShellLayout& layout : kShellLayouts) {
        if (layout.role != id.role) continue;
        for (const Word& word : layout.words) PW_TRY(put_word(out, registry, id.owner, word));
        return out.take();
    }
    // Reached when no layout matches the role; the bytes written so far are discarded.
    return Error(std::string(kUnknownShellRole));
}

}  // namespace plenwick::write
