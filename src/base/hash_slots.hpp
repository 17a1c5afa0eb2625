// An index from keys to positions, built once: open addressing in one table of
// at least twice as many slots as keys, each slot holding the high half of a
// key's hash and its position (eight bytes, so that the table of 65,536 keys
// stays within a core's cache). The keys live with the caller, which hashes
// them and says whether a position holds a given key; a probe asks only when
// the hashes match. Building allocates once and a look-up touches one slot,
// rarely a few, so the cost per key stays flat however many keys there are (a
// node-based map allocates per key and scatters its nodes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace plenwick {

class HashSlots {
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;

    // Empties the index and sizes it for up to `keys` keys.
    void reset(std::size_t keys) {
        std::size_t slots = 16;
        while (slots < 2 * keys) slots *= 2;
        slots_.assign(slots, Slot{});
    }

    // The position whose key has `hash` and satisfies `holds(position)`, or kNone.
    template <class Holds>
    std::uint32_t find(std::uint64_t hash, Holds&& holds) const {
        return slots_.empty() ? kNone : slots_[probe(hash, holds)].position;
    }

    // Adds `position` under `hash` unless a position satisfying `holds` is
    // there already (the first added wins); returns the position kept.
    template <class Holds>
    std::uint32_t insert(std::uint64_t hash, std::uint32_t position, Holds&& holds) {
        Slot& slot = slots_[probe(hash, holds)];
        if (slot.position == kNone) slot = Slot{tag_of(hash), position};
        return slot.position;
    }

    // Slots examined so far, adding and looking up; lets tests hold both to
    // a constant per key.
    std::uint64_t probes() const { return probes_; }

private:
    struct Slot {
        std::uint32_t tag = 0;  // the hash's high half; the low bits pick the slot
        std::uint32_t position = kNone;
    };
    static std::uint32_t tag_of(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

    template <class Holds>
    std::size_t probe(std::uint64_t hash, Holds& holds) const {
        const std::size_t mask = slots_.size() - 1;
        const std::uint32_t tag = tag_of(hash);
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            ++probes_;
            const Slot& slot = slots_[at];
            if (slot.position == kNone || (slot.tag == tag && holds(slot.position))) return at;
        }
    }

    std::vector<Slot> slots_;
    mutable std::uint64_t probes_ = 0;
};

inline std::uint64_t text_hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

}  // namespace plenwick
