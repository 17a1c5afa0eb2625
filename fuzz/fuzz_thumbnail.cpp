// The thumbnail decoder on property 17 of the thumbnail set, holding a
// clipboard value: the input is the u32 clipboard format followed by the
// clipboard data (the wrapper and the PNG).
#include "base/json_writer.hpp"
#include "fuzz_input.hpp"
#include "oracle/json_check.hpp"
#include "storage/thumbnail/thumbnail.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace plenwick;
    fuzz::Frame in(fuzz::input(data, size));
    property::ClipboardValue clipboard;
    clipboard.format = in.u32();
    const ByteView rest = in.rest();
    clipboard.data.assign(rest.begin(), rest.end());
    property::Property prop;
    prop.pid = thumbnail::kThumbnailPid;
    prop.value = property::TypedValue{std::move(clipboard)};
    prop.source = new_evidence("fuzz", "/\x05Thumbnail", 48, 48 + size);
    auto thumb = thumbnail::decode_thumbnail(thumbnail::kThumbnailFmtid, prop);
    if (thumb.ok()) {
        if (!*thumb) internal_fault("thumbnail property not recognised");
        JsonWriter w;
        thumbnail::write_json(w, **thumb);
        if (!w.ok() || !fuzz::json_is_well_formed(w.text())) internal_fault("thumbnail JSON is not well formed");
    }
    return 0;
}
