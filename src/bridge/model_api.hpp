// The outside model package as the bridge sees it: the version test and the
// class call. Every object is made by a class fetched by name from
// tarn_well.model at the moment it is needed; nothing is cached, so a package
// swapped in at run time is honoured from the next object on.
#pragma once

#include <array>
#include <span>

#include "cpython/python.hpp"

namespace plenwick::bridge {

inline constexpr const char* kModelModule = "tarn_well.model";
inline constexpr const char* kModelApiAttribute = "MODEL_API_VERSION";
inline constexpr long kModelApiVersion = 2;
inline constexpr const char* kModelApiRequirement =
    "velmarin requires tarn-well Python model API 2 (tarn-well >=0.3.0,<0.4); install a compatible native wheel";

// `result` as an owned reference. A null result always carries a Python
// error: an interpreter call that failed without setting one gets SystemError.
py::Ref owned(PyObject* result);

// True, or false with ImportError carrying the requirement text. Whatever
// error the import or the conversion raised is dropped.
bool check_model_api_version();

// A new object of `class_name` from tarn_well.model, called with `arguments`
// as positional arguments, or null with the Python error of the import, the
// lookup or the call. The arguments are taken over in every case. A null
// argument stands for a conversion that failed with its error set: the call
// then fails at once with that error.
py::Ref call_model_class(const char* class_name, std::span<py::Ref> arguments);

// call_model_class with the objects that `make` returns, made one after the
// other in argument order; the first that fails ends the call with its error,
// and no later one is made.
template <class... Make>
py::Ref call_model_class_with(const char* class_name, Make&&... make) {
    std::array<py::Ref, sizeof...(Make)> arguments;
    std::size_t made = 0;
    bool ok = true;
    ((ok = ok && static_cast<bool>(arguments[made++] = make())), ...);
    return call_model_class(class_name, arguments);
}

}  // namespace plenwick::bridge
