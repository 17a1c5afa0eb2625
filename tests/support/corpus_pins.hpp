// Compares a corpus test's outcomes with the table pinned beside it, or
// rewrites the table when PLENWICK_WRITE_CORPUS_OUTCOMES=1 asks for it (the
// test is then reported as skipped). Documents missing from the table are
// ones added to the corpus after it was pinned and are not compared.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/corpus.hpp"

namespace plenwick::testkit {

inline void expect_pinned_outcomes(const std::filesystem::path& table,
                                   const std::map<std::string, std::string>& actual) {
    if (rewrite_pinned_outcomes()) {
        write_pinned_outcomes(table, actual);
        GTEST_SKIP() << "wrote " << table;
    }
    ASSERT_TRUE(std::filesystem::exists(table)) << "missing " << table;
    const std::map<std::string, std::string> expected = read_pinned_outcomes(table);
    ASSERT_FALSE(expected.empty()) << "no pinned outcomes at " << table;
    for (const auto& [key, outcome] : actual) {
        auto it = expected.find(key);
        if (it == expected.end()) continue;
        EXPECT_EQ(outcome, it->second) << key;
    }
}

}  // namespace plenwick::testkit
