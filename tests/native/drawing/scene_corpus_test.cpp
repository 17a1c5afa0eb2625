// The scene of every real drawing under the corpus folder. Per drawing the
// scene's status, spaces, views (with and without cached pictures), items by
// kind, omissions by reason, view-bitmap streams and diagnostic lines are
// pinned in scene_corpus_outcomes.tsv beside this file (set
// PLENWICK_WRITE_CORPUS_OUTCOMES=1 to rewrite it after a deliberate change).
// Every space must also hold exactly the display items the plain sheet walk
// finds for that sheet, plus its image items.
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "base/guid.hpp"
#include "drawing/inventory.hpp"
#include "drawing/scene.hpp"
#include "drawing/sheets.hpp"
#include "support/corpus.hpp"
#include "support/corpus_pins.hpp"
#include "support/drawing_sheets.hpp"

namespace plenwick::drawing {
namespace {

namespace fs = std::filesystem;

using testkit::joined_counts;

TEST(SceneCorpus, EveryDrawingYieldsItsPinnedScene) {
    const fs::path corpus = PLENWICK_CORPUS_DIR;
    // Without the corpus folder the test is skipped, not failed, so builds that lack the corpus
    // still pass.
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    // The pinned table is found from this source file's compile-time path, so the .tsv has to stay
    // in the same folder as this file.
    const fs::path table = fs::path(__FILE__).parent_path() / "scene_corpus_outcomes.tsv";
    std::map<std::string, std::string> actual;
    for (const auto& doc : testkit::corpus_manifest(corpus)) {
        // Only manifest entries of kind "idw" are read; every other kind is passed over.
        if (doc.kind != "idw") continue;
        const Bytes data = testkit::read_whole_file(corpus / "files" / doc.relative);
        auto inv = inventory_drawing(data, doc.relative, Limits::hard(), DrawingLimits::hard());
        // An ASSERT inside the loop ends the whole test, so one drawing that fails to inventory
        // stops every drawing after it.
        ASSERT_TRUE(inv.ok()) << doc.relative << ": " << inv.error_text();
        const DrawingScene scene = read_drawing_scene(*inv, Limits::hard(), DrawingLimits::hard());
        EXPECT_EQ(scene.source_sha256, inv->source_sha256);
        EXPECT_FALSE(scene.qualified);

        const testkit::DrawingSheetWalk walk = testkit::walk_drawing_sheets(*inv, DrawingLimits::hard());
        std::map<std::string, const testkit::SheetWalk*> walked;
        // The walked sheets are keyed by segment id text, so each scene space can be matched
        // through format_guid. The pointers point into walk.sheets, which does not change after
        // this.
        for (const auto& sheet : walk.sheets) walked[sheet.segment_id] = &sheet;

        std::map<std::string, std::uint64_t> kinds, reasons;
        std::uint64_t views = 0, cached = 0;
        for (const SceneSpace& space : scene.spaces) {
            const std::string id = format_guid(space.segment_id);
            // Every built space must match a sheet found by the plain walk, and that walk must
            // have reported no error.
            ASSERT_TRUE(walked.contains(id)) << doc.relative << " " << id;
            const testkit::SheetWalk& plain = *walked[id];
            EXPECT_EQ(plain.error, "") << doc.relative << " " << id;
            std::uint64_t drawn = 0, images = 0;
            for (const DisplayItem& item : space.display.items)
                ++(std::holds_alternative<ImageGeometry>(item.geometry) ? images : drawn);
            std::uint64_t plain_drawn = 0;
            for (const DisplayItem& item : plain.space.items) plain_drawn += !std::holds_alternative<ImageGeometry>(item.geometry);
            EXPECT_EQ(drawn, plain_drawn) << doc.relative << " " << id;
            EXPECT_EQ(space.bindings.size(), plain.roots) << doc.relative << " " << id;
            std::uint64_t space_cached = 0;
            // A view with an image_reference has a cached picture. Each such view adds one image
            // item on top of the images the plain walk finds.
            for (const DrawingView& v : space.views) space_cached += v.image_reference.has_value();
            EXPECT_EQ(images, plain.images + space_cached) << doc.relative << " " << id;
            EXPECT_GT(space.extent_candidate[0], 0);
            EXPECT_GT(space.extent_candidate[1], 0);
            views += space.views.size();
            cached += space_cached;
            // Item and omission counts are summed over all spaces of the drawing before they are
            // joined into one outcome line.
            for (const auto& [k, n] : testkit::item_counts(space.display)) kinds[k] += n;
            for (const auto& [r, n] : testkit::omission_counts(space.display)) reasons[r] += n;
        }
        // Sheets bound to a built space have that space's stored size.
        const DrawingSheets sheets = read_drawing_sheets(*inv, Limits::hard(), DrawingLimits::hard());
        // bound counts every sheet that names a space segment. The size check below runs only when
        // a built space has that id, so a bound sheet with no built space is counted but not
        // compared.
        std::uint64_t bound = 0;
        for (const DrawingSheet& sheet : sheets.sheets) {
            if (!sheet.space_segment) continue;
            ++bound;
            for (const SceneSpace& space : scene.spaces) {
                if (space.segment_id == *sheet.space_segment) {
                    EXPECT_EQ(sheet.size_in_source_units, space.extent_candidate) << doc.relative << " " << sheet.id;
                }
            }
        }
        // An example line is "stored_order_unverified_state:2:bound=1". Only the second sheet-list
        // diagnostic, if there is one, is appended.
        std::string sheet_line = std::string(word(sheets.status)) + ":" + std::to_string(sheets.sheets.size()) +
                                 ":bound=" + std::to_string(bound);
        if (sheets.diagnostics.size() > 1) sheet_line += ":" + sheets.diagnostics[1];
        std::string lines;
        // Scene diagnostics are joined with "|", and a drawing with none writes "-".
        for (const std::string& d : scene.diagnostics) lines += (lines.empty() ? "" : "|") + d;
        actual[doc.relative] = "sheets=" + sheet_line + " scene=" + std::string(word(scene.status)) + " spaces=" + std::to_string(scene.spaces.size()) +
                               " views=" + std::to_string(views) + " cached=" + std::to_string(cached) +
                               " bitmap_streams=" + std::to_string(scene.view_bitmap_majors.size()) +
                               " items:" + joined_counts(kinds) + " omitted:" + joined_counts(reasons) +
                               " diagnostics:" + (lines.empty() ? "-" : lines);
    }
    // The comparison is made once, after the loop, so the line of every drawing is gathered before
    // any mismatch is reported.
    testkit::expect_pinned_outcomes(table, actual);
}

}  // namespace
}  // namespace plenwick::drawing
