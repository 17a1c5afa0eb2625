#include <memory>

#include <fmt/format.h>
#include <zstd.h>
#include <zstd_errors.h>

#include "storage/fail.hpp"
#include "storage/inflate_output.hpp"

namespace plenwick::detail {

namespace {

struct DStreamFree {
    void operator()(ZSTD_DStream* s) const { ZSTD_freeDStream(s); }
};
using DStream = std::unique_ptr<ZSTD_DStream, DStreamFree>;

Error zstd_error(std::size_t code) { return Error(ZSTD_getErrorName(code)); }
Error zstd_error(ZSTD_ErrorCode code) { return Error(ZSTD_getErrorString(code)); }

Result<DStream> make_decoder() {
    DStream ds(ZSTD_createDStream());
    if (!ds) return zstd_error(ZSTD_error_memory_allocation);
    std::size_t rc = ZSTD_initDStream(ds.get());
    if (ZSTD_isError(rc)) return zstd_error(rc);
    rc = ZSTD_DCtx_setParameter(ds.get(), ZSTD_d_windowLogMax, kZstdWindowLogMax);
    if (ZSTD_isError(rc)) return zstd_error(rc);
    return ds;
}

}  // namespace

Result<Bytes> inflate_zstd_frame(ByteView body, InflateOutput& out) {
    std::size_t frame = ZSTD_findFrameCompressedSize(body.data(), body.size());
    if (ZSTD_isError(frame)) return Error(fmt::format("zstd frame: {}", static_cast<std::uint64_t>(frame)));
    if (frame != body.size()) return fail(kTrailingAfterZstdFrame);
    PW_ASSIGN_OR_RETURN(DStream ds, make_decoder());

    // The declared content size only sizes the first allocation; the limit
    // still decides, step by step.
    unsigned long long declared = ZSTD_getFrameContentSize(body.data(), body.size());
    if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != ZSTD_CONTENTSIZE_ERROR) out.reserve(declared);

    ZSTD_inBuffer in{body.data(), body.size(), 0};
    for (;;) {
        ZSTD_outBuffer window{out.open_step(), out.step_size(), 0};
        std::size_t consumed_before = in.pos;
        std::size_t hint = ZSTD_decompressStream(ds.get(), &window, &in);
        if (ZSTD_isError(hint)) {
            // A frame that fails to decode spends the whole document budget.
            out.abandon_step();
            out.spend_budget();
            return zstd_error(hint);
        }
        PW_TRY(out.close_step(window.pos));
        // Only a return of 0 says the frame is decoded and flushed whole.
        if (hint == 0) return out.take();
        if (window.pos == 0 && in.pos == consumed_before) {
            // No progress with input exhausted: the frame ends early. The
            // size query above makes this unreachable for well-sized frames.
            out.abandon_step();
            out.spend_budget();
            return zstd_error(ZSTD_error_srcSize_wrong);
        }
    }
}

}  // namespace plenwick::detail
