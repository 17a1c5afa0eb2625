#include <climits>

#include <zlib.h>

#include "storage/fail.hpp"
#include "storage/inflate_output.hpp"

namespace plenwick::detail {

namespace {

constexpr std::string_view kNeedsDictionary = "deflate decompression error: requires a dictionary";

class Inflater {
public:
    Inflater() { ok_ = inflateInit(&z_) == Z_OK; }
    ~Inflater() { if (ok_) inflateEnd(&z_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    bool ok() const { return ok_; }
    z_stream& z() { return z_; }

private:
    z_stream z_{};
    bool ok_ = false;
};

}  // namespace

Result<Bytes> inflate_zlib_member(ByteView body, InflateOutput& out) {
    // zlib states no size; a first guess from typical ratios saves most
    // regrowth, and the limit still bounds it.
    out.reserve(std::uint64_t{body.size()} * 4);
    Inflater inflater;
    if (!inflater.ok()) return fail(kDeflateError);
    z_stream& z = inflater.z();
    std::size_t offered = 0;  // bytes of `body` handed to the inflater so far
    for (;;) {
        // zlib counts input in uInt; a larger body is offered in slices.
        if (z.avail_in == 0 && offered < body.size()) {
            std::size_t slice = std::min<std::size_t>(body.size() - offered, UINT_MAX);
            z.next_in = const_cast<Bytef*>(body.data() + offered);
            z.avail_in = static_cast<uInt>(slice);
            offered += slice;
        }
        z.next_out = out.open_step();
        z.avail_out = static_cast<uInt>(out.step_size());
        int rc = inflate(&z, Z_NO_FLUSH);
        std::size_t produced = out.step_size() - z.avail_out;
        Status step = out.close_step(produced);
        if (rc == Z_NEED_DICT) return fail(kNeedsDictionary);
        if (rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR || rc == Z_MEM_ERROR) {
            return fail(kDeflateError);
        }
        PW_TRY(step);
        if (rc == Z_STREAM_END) {
            if (z.avail_in != 0 || offered != body.size()) return fail(kTrailingAfterZlibMember);
            return out.take();
        }
        // Z_BUF_ERROR: no progress is possible, and with an output window
        // open that means the input ran out before the stream ended.
        if (rc == Z_BUF_ERROR) return fail(kIncompleteZlibMember);
    }
}

}  // namespace plenwick::detail
