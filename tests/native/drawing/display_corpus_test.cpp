// Display items of every sheet of every real drawing under the corpus
// folder. Per drawing, the sheets walked, the items by kind, the omissions
// by reason and every failed sheet's text are pinned in
// display_corpus_outcomes.tsv beside this file; set
// PLENWICK_WRITE_CORPUS_OUTCOMES=1 to rewrite it after a deliberate change.
// PLENWICK_DISPLAY_CORPUS_REPORT names a file that receives the totals.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "drawing/inventory.hpp"
#include "support/corpus.hpp"
#include "support/corpus_pins.hpp"
#include "support/drawing_sheets.hpp"

namespace plenwick::drawing {
namespace {

namespace fs = std::filesystem;

std::string joined(const std::map<std::string, std::uint64_t>& counts) {
    std::string out;
    for (const auto& [name, n] : counts) out += (out.empty() ? "" : ",") + name + "=" + std::to_string(n);
    return out.empty() ? "-" : out;
}

TEST(DisplayCorpus, EverySheetYieldsItsPinnedDisplayItems) {
    const fs::path corpus = PLENWICK_CORPUS_DIR;
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    const fs::path table = fs::path(__FILE__).parent_path() / "display_corpus_outcomes.tsv";
    std::map<std::string, std::string> actual;
    std::map<std::string, std::uint64_t> kinds, reasons, errors, style_words;
    std::uint64_t texts_with_font = 0, fonts_skipped = 0, layered = 0;
    std::uint64_t sheets = 0, failed = 0, roots = 0, images = 0, largest_used = 0, limit = 0;
    std::string largest;
    for (const auto& doc : testkit::corpus_manifest(corpus)) {
        if (doc.kind != "idw") continue;
        const Bytes data = testkit::read_whole_file(corpus / "files" / doc.relative);
        auto inv = inventory_drawing(data, doc.relative, Limits::hard(), DrawingLimits::hard());
        ASSERT_TRUE(inv.ok()) << doc.relative << ": " << inv.error_text();
        const testkit::DrawingSheetWalk walk = testkit::walk_drawing_sheets(*inv, DrawingLimits::hard());
        std::map<std::string, std::uint64_t> doc_kinds, doc_reasons;
        std::string doc_errors;
        for (const auto& sheet : walk.sheets) {
            ++sheets;
            roots += sheet.roots;
            images += sheet.images;
            for (const auto& [k, n] : testkit::item_counts(sheet.space)) doc_kinds[k] += n, kinds[k] += n;
            for (const auto& [r, n] : testkit::omission_counts(sheet.space)) doc_reasons[r] += n, reasons[r] += n;
            for (const DisplayItem& item : sheet.space.items) {
                for (StyleUnresolved u : item.style->unresolved) ++style_words[std::string(word(u))];
                if (item.style->layer) ++layered;
                if (const auto* t = std::get_if<TextGeometry>(&item.geometry); t && t->font) ++texts_with_font;
            }
            if (!sheet.error.empty()) {
                ++failed;
                ++errors[sheet.error];
                doc_errors += (doc_errors.empty() ? "" : "|") + sheet.error;
            }
        }
        fonts_skipped += walk.fonts_skipped;
        if (walk.visits_used > largest_used) largest_used = walk.visits_used, largest = doc.relative;
        limit = walk.visits_limit;
        actual[doc.relative] = "sheets=" + std::to_string(walk.sheets.size()) + " fonts=" + std::to_string(walk.fonts) +
                               " items:" + joined(doc_kinds) + " omitted:" + joined(doc_reasons) +
                               " failed:" + (doc_errors.empty() ? "-" : doc_errors) +
                               (walk.font_error.empty() ? "" : " font_error:" + walk.font_error);
    }
    if (const char* path = std::getenv("PLENWICK_DISPLAY_CORPUS_REPORT")) {
        std::ofstream report(path);
        report << "sheets " << sheets << " failed " << failed << " roots " << roots << " images " << images << "\n";
        report << "items " << joined(kinds) << "\nomitted " << joined(reasons) << "\n";
        for (const auto& [e, n] : errors) report << "sheet error " << n << " " << e << "\n";
        report << "items with a layer " << layered << ", texts with a font " << texts_with_font
               << ", font entries skipped " << fonts_skipped << "\nstyle words " << joined(style_words) << "\n";
        report << "most visits " << largest_used << " of " << limit << " in " << largest << "\n";
    }
    testkit::expect_pinned_outcomes(table, actual);
}

}  // namespace
}  // namespace plenwick::drawing
