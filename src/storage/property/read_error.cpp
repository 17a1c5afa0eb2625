#include "storage/property/read_error.hpp"

namespace plenwick::property {

std::string_view kind_word(ReadErrorKind kind) {
    switch (kind) {
        case ReadErrorKind::malformed: return "malformed";
        case ReadErrorKind::unsupported: return "unsupported";
        case ReadErrorKind::limited: return "limited";
    }
    internal_fault("kind_word: unknown kind");
}

}  // namespace plenwick::property
