// _testkit functions of the authoring area, for the write benchmark: time the
// authors, the writer and the reader on the same authored solids.
#include <chrono>
#include <cmath>
#include <string>

#include "convert.hpp"
#include "solid/author/analytic_author.hpp"
#include "solid/author/box_author.hpp"
#include "solid/author/profile_write.hpp"
#include "solid/sab/sab_reader.hpp"
#include "support/analytic_solids.hpp"

namespace plenwick::testkit::py {

namespace {

using Clock = std::chrono::steady_clock;

// duration<double> counts in seconds, so 1500 ms elapsed gives 1.5.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A right prism over a regular polygon of `sides` corners, radius 50 mm, height 20 mm.
author::Solid regular_prism(std::uint64_t sides) {
    std::vector<std::pair<double, double>> polygon;
    // Twice acos(-1) is a full turn. With 4 sides the corners fall at angles 0, π/2, π and 3π/2,
    // that is (50, 0), (0, 50), (-50, 0) and (0, -50).
    const double turn = 2 * std::acos(-1.0);
    for (std::uint64_t i = 0; i < sides; ++i) {
        const double a = turn * static_cast<double>(i) / static_cast<double>(sides);
        polygon.emplace_back(50 * std::cos(a), 50 * std::sin(a));
    }
    return prism_solid(polygon, 20);
}

// Each time is the best seen in seconds and stays at -1 until a repeat measures it. A non-empty
// failure marks the whole run as failed.
struct Timing {
    std::size_t entities = 0;
    std::size_t bytes = 0;
    double author = -1, write = -1, read = -1;
    std::string failure;
};

// The -1 start value is always replaced. After that only a faster time wins, so 0.3, then 0.2,
// then 0.5 leaves 0.2.
void keep_best(double& best, double seconds) {
    if (best < 0 || seconds < best) best = seconds;
}

// Authors `repeats` times, writes the model `repeats` times, reads the bytes `repeats` times.
template <class Author, class Write>
Timing time_solid(int repeats, Author author, Write write) {
    Timing t;
    sab::SabModel model;
    // Every stage loop also checks failure, so nothing runs after the first error. With repeats of
    // 0 or less no loop runs and all three times stay at -1.
    for (int i = 0; i < repeats && t.failure.empty(); ++i) {
        const auto start = Clock::now();
        auto authored = author();
        keep_best(t.author, seconds_since(start));
        // Each successful repeat replaces the model, so the write stage works on the last authored
        // one.
        if (!authored) t.failure = authored.error().text();
        else model = std::move(authored).value();
    }
    Bytes bytes;
    for (int i = 0; i < repeats && t.failure.empty(); ++i) {
        const auto start = Clock::now();
        auto written = write(model);
        keep_best(t.write, seconds_since(start));
        if (!written) t.failure = written.error().text();
        else bytes = std::move(written).value();
    }
    for (int i = 0; i < repeats && t.failure.empty(); ++i) {
        const auto start = Clock::now();
        // Reads the bytes of the last successful write. Only success is kept; the decoded result
        // is dropped.
        auto read = sab::read_sab(bytes, "bench", sab::SabLimits::self_read());
        keep_best(t.read, seconds_since(start));
        if (!read.ok()) t.failure = read.error().text();
    }
    t.entities = model.entities.size();
    t.bytes = bytes.size();
    return t;
}

// A failure in any stage goes out through value_error instead of a partial tuple. Otherwise 'n'
// packs the counts as Py_ssize_t and 'd' packs the three times.
PyObject* timing_tuple(const Timing& t) {
    if (!t.failure.empty()) return value_error(t.failure);
    return Py_BuildValue("(nnddd)", static_cast<Py_ssize_t>(t.entities), static_cast<Py_ssize_t>(t.bytes), t.author,
                         t.write, t.read);
}

// authored_prism_timing(sides, repeats) -> (entities, SAB bytes, author s, write s, read s), best of each.
PyObject* authored_prism_timing(PyObject*, PyObject* args) {
    unsigned long long sides = 0;
    int repeats = 1;
    // 'K' converts without overflow checking, so the range check that follows is what keeps sides
    // from 3 to 100000.
    if (!PyArg_ParseTuple(args, "Ki", &sides, &repeats)) return nullptr;
    if (sides < 3 || sides > 100000) return value_error("sides must be 3 to 100000");
    Timing t;
    // The interpreter lock is released only around native work. The solid is built before
    // time_solid, so its construction is not counted as authoring time. The tuple is built only
    // after the lock is held again.
    Py_BEGIN_ALLOW_THREADS
    const author::Solid solid = regular_prism(sides);
    t = time_solid(
        repeats, [&] { return author::author_analytic_brep(solid); },
        [](const sab::SabModel& m) { return author::write_analytic_sab(sab::SabWriteOptions::analytic(), m, false); });
    Py_END_ALLOW_THREADS
    return timing_tuple(t);
}

// authored_box_timing(repeats) -> (entities, SAB bytes, author s, write s, read s), best of each.
PyObject* authored_box_timing(PyObject*, PyObject* args) {
    int repeats = 1;
    if (!PyArg_ParseTuple(args, "i", &repeats)) return nullptr;
    Timing t;
    Py_BEGIN_ALLOW_THREADS
    t = time_solid(
        repeats,
        [] {
            // Unwraps the box result into the same AuthoringResult<SabModel> shape the prism path
            // returns, either moving the model out or passing the error on, so time_solid treats
            // both authors alike.
            auto box = author::author_box({10, 20, 30}, {-5, 1, 2});
            return box.ok() ? sab::AuthoringResult<sab::SabModel>(std::move(box->model))
                            : sab::AuthoringResult<sab::SabModel>(box.error());
        },
        [](const sab::SabModel& m) { return author::write_checked_box_sab(sab::SabWriteOptions::box(), m, false); });
    Py_END_ALLOW_THREADS
    return timing_tuple(t);
}

// Each entry gives the Python name, the C function, METH_VARARGS (arguments arrive as one tuple)
// and the docstring.
const Registrar kRegistrar{
    {"authored_prism_timing", authored_prism_timing, METH_VARARGS,
     "Best author, write and read seconds of a regular prism solid."},
    {"authored_box_timing", authored_box_timing, METH_VARARGS, "Best author, write and read seconds of a box."},
};

}  // namespace
}  // namespace plenwick::testkit::py
