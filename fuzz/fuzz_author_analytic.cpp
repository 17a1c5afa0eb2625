// Analytic B-rep and box authoring from random boundary descriptions. The
// input picks a small valid solid (cube, cylinder, plate with a hole, L
// prism, slanted cylinder, or a lone vertex) and then edits it: coordinates,
// indices, parameters, frames, flags, loops, counts, with values drawn from
// a table of limits and specials or taken raw. Every call must end in one of
// the authors' messages or in a model that writes, reads back to the same
// entities, passes the model check and writes again to the same bytes.
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <string>

#include "fuzz_input.hpp"
#include "solid/author/analytic_author.hpp"
#include "solid/author/box_author.hpp"
#include "solid/author/box_profile.hpp"
#include "solid/author/profile_write.hpp"
#include "solid/sab/sab_reader.hpp"
#include "support/analytic_solids.hpp"

namespace {

using namespace plenwick;
using namespace plenwick::author;

// The only refusal texts the analytic author may give; any other text, or a refusal that names an
// entity, counts as a fault in the entry point.
const std::set<std::string> kAnalyticMessages{
    "analytic topology budget exceeded or empty",
    "source tolerance exceeds analytic profile",
    "invalid vertex coordinate",
    "edge vertex outside table",
    "invalid analytic curve frame/radius/coordinate",
    "invalid analytic edge parameter interval",
    "ellipse interval exceeds one turn",
    "edge parameter does not meet vertex",
    "closed edge is not a full ellipse",
    "unused vertex",
    "invalid analytic surface frame/radius/coordinate",
    "empty face or loop budget exceeded",
    "empty loop or coedge budget exceeded",
    "coedge edge outside table",
    "loop walk is disconnected",
    "edge leaves supporting surface/coordinate budget",
    "edge must have two oppositely oriented uses",
    "disconnected shell",
};
// The only refusal texts author_box may give, checked the same way in author_box_from.
const std::set<std::string> kBoxMessages{
    "non-finite box input",
    "box size outside tolerance/coordinate budget",
    "box placement outside coordinate budget",
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// value() returns entry i for selectors 0 to 23, so selector 9 yields NaN and selector 11 yields
// positive infinity.
constexpr std::array<double, 24> kSpecials{
    0, 1, -1, 10, 1000000, -1000000, 1000000.5, 100000000, 100000001, kNaN, kInf, -kInf,
    0.00032, 0.00031999999999999997, 9.999999999999999e-06, 0.00001, 6.283185307179586, 6.283185308179586,
    3.141592653589793, 0.5, 1e-9, 2e-9, 999999, 0.000001};

// Reads every choice from one Frame; because Frame yields zeros past the end, an exhausted input
// still drives edits, and more() is what stops the edit loop.
class Editor {
public:
    explicit Editor(ByteView data) : in_(data) {}

    Solid base() {
        // Selector 5 reaches the default: one vertex at the origin with no edges or faces.
        switch (in_.u8() % 6) {
            case 0: return testkit::cube_solid();
            case 1: return testkit::cylinder_solid();
            case 2: return testkit::plate_with_hole_solid();
            case 3: return testkit::l_prism_solid();
            case 4: return testkit::slanted_cylinder_solid();
            default: return Solid{{{0, 0, 0}}, {}, {}, 0.000001};
        }
    }

    // A special, a small integer, a small perturbation of `current`, or raw bits.
    double value(double current) {
        // One byte picks one of four ranges: table entries, whole numbers, nudges of current, or
        // raw bits.
        const std::uint8_t selector = in_.u8();
        if (selector < kSpecials.size()) return kSpecials[selector];
        // Selectors 24 to 127 give whole numbers from -64 to 39; for example, 100 gives 12.
        if (selector < 128) return selector - 88.0;
        // Selectors 128 to 191 add a signed power of two to current. Selector 129 adds 2^-8
        // (exponent -(1)/2-8 = -8). Selector 130 subtracts 2^-9. Selector 191 adds 2^-39.
        if (selector < 192) return current + std::ldexp(selector & 1 ? 1.0 : -1.0, -(selector - 128) / 2 - 8);
        // Two u32 reads, the first as the low word, give any 64-bit pattern for the double.
        const std::uint64_t bits = static_cast<std::uint64_t>(in_.u32()) | (static_cast<std::uint64_t>(in_.u32()) << 32);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

    bool more() const { return in_.remaining() > 0; }
    void edit(Solid& s);

private:
    // An index into a list of n, or n itself (one past the end) now and then.
    std::size_t pick(std::size_t n) { return n == 0 ? 0 : in_.u16() % (n + 1); }
    template <class T>
    T* at(std::vector<T>& v) {
        // A pick of one past the end, or an empty list, returns null so the caller takes its else
        // branch, such as appending.
        const std::size_t i = pick(v.size());
        return i < v.size() ? &v[i] : nullptr;
    }
    void edit_point(Point3& p) {
        const std::size_t axis = in_.u8() % 3;
        p[axis] = value(p[axis]);
    }
    void edit_curve(Curve& c);
    void edit_surface(Surface& s);
    void edit_loops(Face& f);

    fuzz::Frame in_;
};

void Editor::edit_curve(Curve& c) {
    const std::uint8_t field = in_.u8();
    if (auto* line = std::get_if<Line>(&c)) {
        // A field of 4 mod 5 turns the line into a circle of ratio 1 about the z axis. Its major
        // axis length comes from value(1).
        if (field % 5 == 4) {
            c = Ellipse{line->origin, {0, 0, 1}, {value(1), 0, 0}, 1};
            return;
        }
        // The other line fields edit the direction when field is odd and the origin when it is
        // even.
        edit_point(field % 2 ? line->direction : line->origin);
        return;
    }
    auto& e = std::get<Ellipse>(c);
    switch (field % 5) {
        case 0: return edit_point(e.center);
        case 1: return edit_point(e.normal);
        case 2: return edit_point(e.major_axis);
        case 3: e.ratio = value(e.ratio); return;
        // The ellipse's fifth case turns it back into a line along x through its center.
        default: c = Line{e.center, {1, 0, 0}}; return;
    }
}

void Editor::edit_surface(Surface& s) {
    const std::uint8_t field = in_.u8();
    if (auto* plane = std::get_if<Plane>(&s)) {
        // A field of 3 mod 4 turns the plane into a cylinder on the same frame, with a radius
        // drawn around 10.
        if (field % 4 == 3) {
            s = Cylinder{plane->origin, plane->normal, plane->u_direction, value(10)};
            return;
        }
        edit_point(field % 4 == 0 ? plane->origin : field % 4 == 1 ? plane->normal : plane->u_direction);
        return;
    }
    auto& c = std::get<Cylinder>(s);
    switch (field % 5) {
        case 0: return edit_point(c.center);
        case 1: return edit_point(c.axis);
        case 2: return edit_point(c.x_direction);
        case 3: c.radius = value(c.radius); return;
        default: s = Plane{c.center, c.axis, c.x_direction}; return;
    }
}

void Editor::edit_loops(Face& f) {
    const std::uint8_t op = in_.u8();
    // The loop is picked before the op is known, so every op uses the same input bytes for that
    // choice.
    EdgeLoop* loop = at(f.loops);
    switch (op % 6) {
        case 0:
            if (loop) {
                if (EdgeUse* use = at(*loop)) use->edge = in_.u16();
            }
            return;
        case 1:
            if (loop) {
                if (EdgeUse* use = at(*loop)) use->reversed = !use->reversed;
            }
            return;
        case 2:
            // pick(size-1) is at most size-1, so the erased position always lies inside the loop.
            if (loop && !loop->empty()) loop->erase(loop->begin() + static_cast<std::ptrdiff_t>(pick(loop->size() - 1)));
            return;
        case 3:
            // The braced list evaluates its elements left to right, so u16 is read before u8.
            if (loop) loop->push_back({in_.u16(), (in_.u8() & 1) != 0});
            return;
        case 4:
            // Duplicates the picked loop, or adds an empty loop when none was picked.
            if (loop) f.loops.push_back(*loop);
            else f.loops.emplace_back();
            return;
        default:
            if (!f.loops.empty()) f.loops.erase(f.loops.begin() + static_cast<std::ptrdiff_t>(pick(f.loops.size() - 1)));
            return;
    }
}

void Editor::edit(Solid& s) {
    const std::uint8_t op = in_.u8();
    // Opcodes 12 and 13 both fall through to the whole-solid translation.
    switch (op % 14) {
        case 0:
            if (Point3* p = at(s.vertices_mm)) edit_point(*p);
            else s.vertices_mm.push_back({value(0), value(0), value(0)});
            return;
        case 1:
            // A raw u16 index may lie past the vertex table, which the author reports as "edge
            // vertex outside table".
            if (Edge* e = at(s.edges)) e->vertices[in_.u8() & 1] = in_.u16();
            return;
        case 2:
            if (Edge* e = at(s.edges)) {
                // Picks the start or end parameter by the low bit and redraws it near its current
                // value.
                double& p = e->parameters[in_.u8() & 1];
                p = value(p);
            }
            return;
        case 3:
            if (Edge* e = at(s.edges)) edit_curve(e->curve);
            else if (!s.edges.empty()) s.edges.push_back(s.edges.front());
            return;
        case 4:
            if (Face* f = at(s.faces)) edit_surface(f->surface);
            return;
        case 5:
            if (Face* f = at(s.faces)) f->reversed = !f->reversed;
            return;
        case 6:
            if (Face* f = at(s.faces)) edit_loops(*f);
            else if (!s.faces.empty()) s.faces.push_back(s.faces.front());
            return;
        case 7: s.tolerance_mm = value(s.tolerance_mm); return;
        case 8:
            // pick(size-1) keeps every erase index inside the list; the same holds for edges and
            // vertices below.
            if (!s.faces.empty()) s.faces.erase(s.faces.begin() + static_cast<std::ptrdiff_t>(pick(s.faces.size() - 1)));
            return;
        case 9:
            if (!s.edges.empty()) s.edges.erase(s.edges.begin() + static_cast<std::ptrdiff_t>(pick(s.edges.size() - 1)));
            return;
        case 10:
            if (!s.vertices_mm.empty())
                s.vertices_mm.erase(s.vertices_mm.begin() + static_cast<std::ptrdiff_t>(pick(s.vertices_mm.size() - 1)));
            return;
        case 11: {
            // Past the budgets: 4097 of one list, or a loop of 8193 entries.
            const std::uint8_t which = in_.u8() % 4;
            // Face copies without loops, so that a long loop is not multiplied 4097 times.
            if (which == 0) s.faces.resize(4097, Face{Plane{}, false, {}});
            if (which == 1 && !s.edges.empty()) s.edges.resize(4097, s.edges.front());
            if (which == 2 && !s.vertices_mm.empty()) s.vertices_mm.resize(4097, s.vertices_mm.front());
            // Only a first face with a non-empty first loop is lengthened, because its first use
            // is the fill value.
            if (which == 3 && !s.faces.empty() && !s.faces.front().loops.empty()) {
                EdgeLoop& l = s.faces.front().loops.front();
                if (!l.empty()) l.resize(8193, l.front());
            }
            return;
        }
        default: {
            // The whole solid moved along one axis, so that it stays valid far from the origin.
            const std::size_t axis = in_.u8() % 3;
            // One offset moves vertices, curve origins or centers, and surface origins or centers
            // together. Directions, radii and ratios stay as they are.
            const double d = value(0);
            for (Point3& v : s.vertices_mm) v[axis] += d;
            for (Edge& e : s.edges) std::visit([&](auto& c) {
                if constexpr (std::is_same_v<std::decay_t<decltype(c)>, Line>) c.origin[axis] += d;
                else c.center[axis] += d;
            }, e.curve);
            for (Face& f : s.faces) std::visit([&](auto& c) {
                if constexpr (std::is_same_v<std::decay_t<decltype(c)>, Plane>) c.origin[axis] += d;
                else c.center[axis] += d;
            }, f.surface);
            return;
        }
    }
}

void check_round_trip(const sab::SabModel& model, const sab::SabWriteResult& bytes, bool box) {
    if (!bytes.ok()) {
        // Only a model past the write budget may be refused.
        if (bytes.error().kind != sab::SabWriteError::Kind::Budget || model.entities.size() <= 32768)
            internal_fault("authored model refused by the writer");
        return;
    }
    // The written bytes must read back under the self-read limits.
    auto file = sab::read_sab(*bytes, "authored", sab::SabLimits::self_read());
    if (!file.ok()) internal_fault("authored model does not read back");
    const sab::SabModel& read = file->model;
    // A non-empty report from check_sab_model is treated as a broken model, as is a changed entity
    // count.
    if (read.entities.size() != model.entities.size() || sab::check_sab_model(read.entities, read.diagnostics))
        internal_fault("authored model reads back broken");
    if (const auto difference = testkit::authored_entity_difference(model.entities, read.entities)) {
        // Prints the first entity difference to stderr before faulting, so the crash report shows
        // it.
        std::fprintf(stderr, "%s\n", difference->c_str());
        internal_fault("authored model reads back different");
    }
    // Rewrites with the same writer and options that made the bytes, so byte equality compares
    // like with like.
    const auto again = box ? write_checked_box_sab(sab::SabWriteOptions::box(), read, false)
                           : write_analytic_sab(sab::SabWriteOptions::analytic(), read, false);
    if (!again.ok() || *again != *bytes) internal_fault("authored model rewrites to other bytes");
}

void author_box_from(Editor& in) {
    std::array<double, 3> size{}, origin{};
    // Sizes start near 1 and origins near 0, so small nudges probe the tolerance edges of the box
    // budgets.
    for (double& v : size) v = in.value(1);
    for (double& v : origin) v = in.value(0);
    auto box = author_box(size, origin);
    if (!box.ok()) {
        // A refusal must come with no entity and with one of the box author's own texts.
        if (box.error().entity || !kBoxMessages.count(box.error().message))
            internal_fault("box refused with a message outside the box author's");
        return;
    }
    check_round_trip(box->model, write_checked_box_sab(sab::SabWriteOptions::box(), box->model, false), true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Editor in(fuzz::input(data, size));
    Solid solid = in.base();
    // At most 64 edits, ending early once the input is used up.
    for (int edits = 0; in.more() && edits < 64; ++edits) in.edit(solid);
    auto model = author_analytic_brep(solid);
    if (!model.ok()) {
        // Refusal must carry no entity and one of the listed texts.
        if (model.error().entity || !kAnalyticMessages.count(model.error().message))
            internal_fault("analytic solid refused with a message outside the author's");
    } else {
        check_round_trip(*model, write_analytic_sab(sab::SabWriteOptions::analytic(), *model, false), false);
    }
    // A fresh editor re-reads the input from its first byte, so the box parameters reuse the bytes
    // that chose the base solid and the edits.
    Editor box_input(fuzz::input(data, size));
    author_box_from(box_input);
    return 0;
}
