// Members of the results' JSON objects: arrays of records and optional
// records, each written as its key and value. Element writers are found by
// argument-dependent lookup.
#pragma once

#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json_writer.hpp"

namespace plenwick {

template <class T>
void array_member(JsonWriter& w, std::string_view key, const std::vector<T>& items) {
    w.key(key);
    w.begin_array();
    for (const auto& item : items) {
        if constexpr (std::is_arithmetic_v<T> || std::is_convertible_v<const T&, std::string_view>) w.value(item);
        else write_json(w, item);
    }
    w.end_array();
}

// The record's object, or null when absent.
template <class T>
void record_member(JsonWriter& w, std::string_view key, const std::optional<T>& record) {
    w.key(key);
    if (record) write_json(w, *record);
    else w.null_value();
}

}  // namespace plenwick
