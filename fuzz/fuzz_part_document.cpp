// The semantic part specification reader, then the writer's own checks and
// display validation on what it read. Every message must carry its position.
#include "fuzz_input.hpp"
#include "write/part/analytic_part_writer.hpp"
#include "write/part/display_validation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace plenwick;
    const ByteView bytes = fuzz::input(data, size);
    auto document = write::parse_part_document(as_chars(bytes));
    if (!document) {
        if (document.error_text().find(" at line ") == std::string::npos) internal_fault("message without position");
        return 0;
    }
    (void)write::check_part_document(*document);
    (void)write::validate_display(document->display, document->solid);
    return 0;
}
