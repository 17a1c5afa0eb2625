// The text forms the resolver makes of outside bytes: file names and saved
// paths as lossy UTF-8, their folded forms, their components, and the debug
// forms of identity texts. Every form must be well-formed UTF-8, folding must
// be stable, and lexical normalisation must keep an absolute path absolute.
#include <string>

#include "assembly/debug_form.hpp"
#include "assembly/name_fold.hpp"
#include "assembly/path_text.hpp"
#include "base/text.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace plenwick;
    using namespace plenwick::assembly;
    const std::string_view bytes = as_chars(fuzz::input(data, size));

    const std::string text = path_to_string(bytes);
    if (!is_valid_utf8(text)) internal_fault("lossy path text is not UTF-8");
    const std::string folded = fold_name(bytes);
    if (!is_valid_utf8(folded)) internal_fault("folded name is not UTF-8");
    if (fold_name(folded) != folded) internal_fault("folding is not stable");
    const std::string debug = debug_text(text);
    if (!is_valid_utf8(debug) || debug.size() < 2 || debug.front() != '"' || debug.back() != '"')
        internal_fault("debug form is not a quoted UTF-8 text");

    const std::string normal = normalize_lexically(bytes);
    if (!bytes.empty() && bytes.front() == '/' && (normal.empty() || normal.front() != '/'))
        internal_fault("normalisation lost the root");
    for (std::string_view part : path_components(normal))
        if (part == "." || part == "..") internal_fault("normalised path keeps a dot component");
    if (compare_paths(bytes, normal) != -compare_paths(normal, bytes)) internal_fault("path order is not antisymmetric");
    (void)final_name(bytes);
    (void)parent_folder(bytes);
    return 0;
}
