// Overload: one visitor of a variant from several lambdas, one per alternative.
#pragma once

namespace plenwick::sab {

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace plenwick::sab
