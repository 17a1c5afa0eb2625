// The whole drawing read of every real drawing under the corpus folder. Each
// read must return its result text within the budgets; per drawing the
// sheet list, scene, images by status, distinct styles, diagnostics and the
// result's size class are pinned in result_corpus_outcomes.tsv beside this
// file (set PLENWICK_WRITE_CORPUS_OUTCOMES=1 to rewrite it after a
// deliberate change).
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "drawing/images.hpp"
#include "drawing/inventory.hpp"
#include "drawing/preview.hpp"
#include "drawing/result.hpp"
#include "drawing/scene.hpp"
#include "drawing/sheets.hpp"
#include "support/corpus.hpp"
#include "support/corpus_pins.hpp"

namespace plenwick::drawing {
namespace {

namespace fs = std::filesystem;

// Each idw document must read to ok text that starts with the version keys and the SHA-256 of its
// bytes. Running the stages one by one must then give the same text, and counts taken from those
// stages are compared with the pinned table.
TEST(DrawingResultCorpus, EveryDrawingReturnsItsPinnedResult) {
    const fs::path corpus = PLENWICK_CORPUS_DIR;
    // The test is skipped, not failed, when the corpus folder is absent.
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    const fs::path table = fs::path(__FILE__).parent_path() / "result_corpus_outcomes.tsv";
    std::map<std::string, std::string> actual;
    for (const auto& doc : testkit::corpus_manifest(corpus)) {
        if (doc.kind != "idw") continue;
        const Bytes data = testkit::read_whole_file(corpus / "files" / doc.relative);
        // read_drawing is the one-call path, and its text is compared below with the stages run by
        // hand.
        auto text = read_drawing(data, doc.relative, Limits::hard(), DrawingLimits::hard());
        ASSERT_TRUE(text.ok()) << doc.relative << ": " << text.error_text();
        const std::string prefix = R"({"api_version":1,"wire_version":2,"source_sha256":")" + sha256_hex(data) + "\"";
        EXPECT_EQ(text->rfind(prefix, 0), 0u) << doc.relative;

        // The same steps again, for the counts the text holds.
        auto inv = inventory_drawing(data, doc.relative, Limits::hard(), DrawingLimits::hard());
        ASSERT_TRUE(inv.ok());
        // Sheets and scene both come from the inventory. Images need the raw bytes and the scene,
        // and the preview needs only the scene.
        const DrawingSheets sheets = read_drawing_sheets(*inv, Limits::hard(), DrawingLimits::hard());
        const DrawingScene scene = read_drawing_scene(*inv, Limits::hard(), DrawingLimits::hard());
        auto images = collect_embedded_images(data, scene, Limits::hard(), DrawingLimits::hard());
        ASSERT_TRUE(images.ok()) << doc.relative << ": " << images.error_text();
        auto preview = build_drawing_preview(scene, DrawingLimits::hard());
        ASSERT_TRUE(preview.ok()) << doc.relative << ": " << preview.error_text();
        JsonWriter w;
        serialize_drawing_result({*inv, sheets, *preview, *images, gather_drawing_diagnostics(*inv)}, w);
        // Equal text shows that read_drawing is exactly this sequence of stages with these limits.
        EXPECT_EQ(w.text(), *text) << doc.relative;

        // items counts one entry of style_indices per display item. styles adds up each space's
        // interned table, so a style used in two spaces counts twice.
        std::uint64_t items = 0, styles = 0;
        for (const PreviewSpace& space : preview->spaces) {
            items += space.style_indices.size();
            styles += space.styles.size();
        }
        std::map<std::string, std::uint64_t> image_statuses, codes;
        for (const DrawingImage& image : *images) {
            // An image is keyed by its status word, plus its diagnostic in parentheses when it has
            // one, so the same status with different causes counts apart.
            std::string key(word(image.status));
            if (image.diagnostic) key += "(" + *image.diagnostic + ")";
            ++image_statuses[key];
        }
        for (const Diagnostic* d : gather_drawing_diagnostics(*inv)) ++codes[d->code];
        // One summary line for each drawing, keyed by its relative path.
        actual[doc.relative] = std::string("inventory=") + std::string(word(inv->status)) +
                               " sheets=" + std::string(word(sheets.status)) + ":" + std::to_string(sheets.sheets.size()) +
                               " scene=" + std::string(word(scene.status)) + ":" + std::to_string(scene.spaces.size()) +
                               " items=" + std::to_string(items) + " styles=" + std::to_string(styles) +
                               " images:" + testkit::joined_counts(image_statuses) +
                               " diagnostics:" + testkit::joined_counts(codes);
    }
    testkit::expect_pinned_outcomes(table, actual);
}

}  // namespace
}  // namespace plenwick::drawing
