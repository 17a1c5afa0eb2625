// One forward pass over the specification text. Records and lists are built
// as their values arrive; only a curve or surface object is held as a
// generic tree until its "kind" is known. Messages follow the wording of the
// module's other typed JSON inputs.
#include "write/typed_json_reader.hpp"
#include "write/part/part_document.hpp"

namespace plenwick::write {
namespace {

using namespace typed_json;

// ---- held curves and surfaces ---------------------------------------------

struct Held {
    // The kind tag says which member holds the value: b, u, i, f or s for a scalar, items for an
    // array, keys and values for an object; the other members stay at their defaults.
    enum class Kind : std::uint8_t { Null, Bool, UInt, Int, Float, String, Array, Object };
    Kind kind = Kind::Null;
    bool b = false;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
    std::string s;
    std::vector<Held> items;
    // An object's members: keys and values side by side (a pair of an
    // incomplete type cannot be a member here).
    std::vector<std::string> keys;
    std::vector<Held> values;
};

// Reads any JSON value at the cursor into a Held tree, recursing through array items and object
// members. It is used only inside a curve or surface object, whose fields cannot be typed until
// its "kind" tag has been seen, and that tag may come after them.
Result<Held> read_held(Ctx& c) {
    auto next = c.r.peek_token();
    if (!next) return c.r.error("EOF while parsing a value");
    Held h;
    if (*next == '[') {
        PW_TRY(enter(c));
        h.kind = Held::Kind::Array;
        bool first = true;
        while (true) {
            // next_element reports false at the closing bracket, and next_key gives an empty key
            // at the closing brace; either ends the loop and returns the finished node.
            PW_ASSIGN_OR_RETURN(bool more, next_element(c, first));
            if (!more) return h;
            PW_ASSIGN_OR_RETURN(Held item, read_held(c));
            h.items.push_back(std::move(item));
        }
    }
    if (*next == '{') {
        PW_TRY(enter(c));
        h.kind = Held::Kind::Object;
        bool first = true;
        while (true) {
            PW_ASSIGN_OR_RETURN(std::optional<std::string> key, next_key(c, first));
            if (!key) return h;
            PW_ASSIGN_OR_RETURN(Held value, read_held(c));
            h.keys.push_back(std::move(*key));
            h.values.push_back(std::move(value));
        }
    }
    if (*next == '"') {
        h.kind = Held::Kind::String;
        PW_ASSIGN_OR_RETURN(h.s, c.r.parse_string());
        return h;
    }
    if (starts_number(*next)) {
        PW_ASSIGN_OR_RETURN(JsonReader::Number n, c.r.parse_number());
        // The first present of n.u, n.i and n.f decides the kind, in that order; f is read
        // unchecked when neither integer form is present.
        if (n.u) h.kind = Held::Kind::UInt, h.u = *n.u;
        else if (n.i) h.kind = Held::Kind::Int, h.i = *n.i;
        else h.kind = Held::Kind::Float, h.f = *n.f;
        return h;
    }
    // Anything else goes through describe_unexpected. Any word other than "null" becomes a Bool,
    // which is true only for the text "boolean `true`".
    PW_ASSIGN_OR_RETURN(std::string word, c.r.describe_unexpected());
    if (word != "null") h.kind = Held::Kind::Bool, h.b = word == "boolean `true`";
    return h;
}

// Renders a held value in the wording the typed readers use in type errors: an unsigned 7 gives
// "integer `7`" and an array gives "sequence". The final return covers a kind outside the
// enumeration.
std::string describe(const Held& h) {
    switch (h.kind) {
        case Held::Kind::Null: return "null";
        case Held::Kind::Bool: return h.b ? "boolean `true`" : "boolean `false`";
        case Held::Kind::UInt: return fmt::format("integer `{}`", h.u);
        case Held::Kind::Int: return fmt::format("integer `{}`", h.i);
        case Held::Kind::Float: return fmt::format("floating point `{}`", JsonReader::float_text(h.f));
        case Held::Kind::String: return "string " + JsonReader::quoted(h.s);
        case Held::Kind::Array: return "sequence";
        case Held::Kind::Object: return "map";
    }
    return "null";
}

Error held_invalid_type(Ctx& c, const Held& h, std::string_view expected) {
    return c.r.error(fmt::format("invalid type: {}, expected {}", describe(h), expected));
}

// Accepts all three numeric kinds as a double, so an integer coordinate such as 2 is allowed;
// integers beyond 2^53 lose precision in the cast. Strings, booleans, null and containers fail
// with the expectation f64.
Status held_f64(Ctx& c, const Held& h, double& out) {
    switch (h.kind) {
        case Held::Kind::UInt: out = static_cast<double>(h.u); return Ok{};
        case Held::Kind::Int: out = static_cast<double>(h.i); return Ok{};
        case Held::Kind::Float: out = h.f; return Ok{};
        default: return held_invalid_type(c, h, "f64");
    }
}

// Each present element, up to three, is converted before the length is judged, so a bad element is
// reported ahead of a wrong length. ["a"] fails as a type error, [1, 2] as invalid length 2, and
// [1, 2, 3, 4] as invalid length 4 with a differently worded expectation.
Status held_point(Ctx& c, const Held& h, Point& out) {
    if (h.kind != Held::Kind::Array) return held_invalid_type(c, h, "an array of length 3");
    const std::size_t n = h.items.size();
    for (std::size_t i = 0; i < n && i < 3; ++i) PW_TRY(held_f64(c, h.items[i], out[i]));
    if (n < 3) return c.r.error(fmt::format("invalid length {}, expected an array of length 3", n));
    if (n > 3) return c.r.error(fmt::format("invalid length {}, expected 3 elements in sequence", n));
    return Ok{};
}

// One named member of a variant, with the function that converts its held value into that member
// of T.
template <class T>
struct HeldField {
    std::string_view name;
    Status (*read)(Ctx&, const Held&, T&);
};

// Describes one variant. Its fields are listed in JSON field order, which is also the required
// order of the positional array form.
template <class T, std::size_t N>
struct VariantDef {
    std::string_view array_text;  // "struct variant Curve::Line with 2 elements"
    std::array<HeldField<T>, N> fields;
};

// Fills out from an object's held members by name. The kind key is skipped because the tag was
// already read. Each other key must name a field and may appear only once, and once all keys are
// read every field must have been seen. The missing-field error names the first absent field in
// declaration order, so a line object holding only origin reports missing field `direction`.
template <class T, std::size_t N>
Status held_members(Ctx& c, const Held& object, T& out,
                    const VariantDef<T, N>& def) {
    std::bitset<N> seen;
    for (std::size_t m = 0; m < object.keys.size(); ++m) {
        const std::string& key = object.keys[m];
        const Held& value = object.values[m];
        if (key == "kind") continue;
        std::size_t index = N;
        // There is no break here; the names within each def shown are distinct, so at most one
        // field matches.
        for (std::size_t i = 0; i < N; ++i)
            if (def.fields[i].name == key) index = i;
        if (index == N) {
            std::array<std::string_view, N> names;
            for (std::size_t i = 0; i < N; ++i) names[i] = def.fields[i].name;
            return c.r.error(fmt::format("unknown field `{}`, expected {}", key, name_list(names)));
        }
        if (seen[index]) return c.r.error(fmt::format("duplicate field `{}`", key));
        seen[index] = true;
        PW_TRY(def.fields[index].read(c, value, out));
    }
    for (std::size_t i = 0; i < N; ++i)
        if (!seen[i]) return c.r.error(fmt::format("missing field `{}`", def.fields[i].name));
    return Ok{};
}

template <class T, std::size_t N>
Status held_values(Ctx& c, const std::vector<Held>& values, T& out, const VariantDef<T, N>& def) {
    const std::size_t n = values.size();
    for (std::size_t i = 0; i < n && i < N; ++i) PW_TRY(def.fields[i].read(c, values[i], out));
    if (n < N) return c.r.error(fmt::format("invalid length {}, expected {}", n, def.array_text));
    if (n > N) return c.r.error(fmt::format("invalid length {}, expected {} elements in sequence", n, N));
    return Ok{};
}

// The stringized member name is the JSON key. Renaming a member of Line, Ellipse, Plane or
// Cylinder therefore renames its field in the specification.
#define PW_HELD_POINT(T, member) \
    HeldField<T> { #member, [](Ctx& c, const Held& h, T& v) { return held_point(c, h, v.member); } }
#define PW_HELD_F64(T, member) \
    HeldField<T> { #member, [](Ctx& c, const Held& h, T& v) { return held_f64(c, h, v.member); } }

const VariantDef<Line, 2> kLine{"struct variant Curve::Line with 2 elements",
                                {PW_HELD_POINT(Line, origin), PW_HELD_POINT(Line, direction)}};
const VariantDef<Ellipse, 4> kEllipse{
    "struct variant Curve::Ellipse with 4 elements",
    {PW_HELD_POINT(Ellipse, center), PW_HELD_POINT(Ellipse, normal), PW_HELD_POINT(Ellipse, major_axis),
     PW_HELD_F64(Ellipse, ratio)}};
const VariantDef<Plane, 3> kPlane{
    "struct variant Surface::Plane with 3 elements",
    {PW_HELD_POINT(Plane, origin), PW_HELD_POINT(Plane, normal), PW_HELD_POINT(Plane, u_direction)}};
const VariantDef<Cylinder, 4> kCylinder{
    "struct variant Surface::Cylinder with 4 elements",
    {PW_HELD_POINT(Cylinder, center), PW_HELD_POINT(Cylinder, axis), PW_HELD_POINT(Cylinder, x_direction),
     PW_HELD_F64(Cylinder, radius)}};

#undef PW_HELD_POINT
#undef PW_HELD_F64

// A tagged union of two variants named by its "kind".
template <class Union, class A, std::size_t NA, class B, std::size_t NB>
struct UnionDef {
    // The wording used when the value is neither an object nor an array.
    std::string_view expected;  // "internally tagged enum Curve"
    std::string_view name_a;
    // These references bind to the namespace-scope constants kLine, kEllipse, kPlane and
    // kCylinder, which outlive every read.
    const VariantDef<A, NA>& a;
    std::string_view name_b;
    const VariantDef<B, NB>& b;
};

// Reads the tag at the cursor: 0 for the first variant, 1 for the second.
template <class Def>
Result<int> read_tag(Ctx& c, const Def& def) {
    auto next = c.r.peek_token();
    if (!next) return c.r.error("EOF while parsing a value");
    // The tag must be a JSON string; a number, array or object here fails through invalid_type
    // with variant identifier as the expectation.
    if (*next != '"') return invalid_type(c, "variant identifier");
    PW_ASSIGN_OR_RETURN(std::string tag, c.r.parse_string());
    if (tag == def.name_a) return 0;
    if (tag == def.name_b) return 1;
    // For a curve, a tag of "circle" gives: unknown variant `circle`, expected `line` or
    // `ellipse`.
    return c.r.error(fmt::format("unknown variant `{}`, expected `{}` or `{}`", tag, def.name_a, def.name_b));
}

template <class Union, class A, std::size_t NA, class B, std::size_t NB>
Status read_union(Ctx& c, Union& out, const UnionDef<Union, A, NA, B, NB>& def) {
    auto next = c.r.peek_token();
    if (!next) return c.r.error("EOF while parsing a value");
    int tag = -1;
    Held held;
    if (*next == '{') {
        PW_TRY(enter(c));
        bool first = true;
        while (true) {
            PW_ASSIGN_OR_RETURN(std::optional<std::string> key, next_key(c, first));
            if (!key) break;
            // The tag is read directly rather than held. An empty placeholder keeps keys and
            // values aligned, and held_members skips it by name.
            if (*key == "kind") {
                if (tag >= 0) return c.r.error("duplicate field `kind`");
                PW_ASSIGN_OR_RETURN(tag, read_tag(c, def));
                held.keys.push_back(std::move(*key));
                held.values.emplace_back();
                continue;
            }
            // Members that come before the tag cannot be typed yet, so every non-tag member is
            // held until the object closes.
            PW_ASSIGN_OR_RETURN(Held value, read_held(c));
            held.keys.push_back(std::move(*key));
            held.values.push_back(std::move(value));
        }
        // Field checks run only after the whole object has been read, so a missing kind is
        // reported ahead of unknown, duplicate or ill-typed members.
        if (tag < 0) return c.r.error("missing field `kind`");
        if (tag == 0) return held_members(c, held, out.template emplace<A>(), def.a);
        return held_members(c, held, out.template emplace<B>(), def.b);
    }
    if (*next == '[') {
        PW_TRY(enter(c));
        bool first = true;
        PW_ASSIGN_OR_RETURN(bool any, next_element(c, first));
        // An empty array [] carries no tag.
        if (!any) return c.r.error("missing field `kind`");
        PW_ASSIGN_OR_RETURN(tag, read_tag(c, def));
        while (true) {
            PW_ASSIGN_OR_RETURN(bool more, next_element(c, first));
            if (!more) break;
            PW_ASSIGN_OR_RETURN(Held item, read_held(c));
            held.items.push_back(std::move(item));
        }
        if (tag == 0) return held_values(c, held.items, out.template emplace<A>(), def.a);
        return held_values(c, held.items, out.template emplace<B>(), def.b);
    }
    // Strings, numbers, booleans and null are rejected with the union's expected text, such as
    // internally tagged enum Curve.
    return invalid_type(c, def.expected);
}

const UnionDef<Curve, Line, 2, Ellipse, 4> kCurve{"internally tagged enum Curve", "line", kLine, "ellipse",
                                                  kEllipse};
const UnionDef<Surface, Plane, 3, Cylinder, 4> kSurface{"internally tagged enum Surface", "plane", kPlane,
                                                        "cylinder", kCylinder};

// ---- the records of a PartDocument ----------------------------------------

Status read_point(Ctx& c, Point& p) { return read_floats(c, p); }
Status read_pair(Ctx& c, Pair& p) { return read_floats(c, p); }

// Reads the two-element array [edge index, reversed flag]. An array with zero or one element fails
// with its length; close_array handles whatever follows the second element.
Status read_edge_use(Ctx& c, EdgeUse& use) {
    auto next = c.r.peek_token();
    if (!next) return c.r.error("EOF while parsing a value");
    if (*next != '[') return invalid_type(c, "a tuple of size 2");
    PW_TRY(enter(c));
    bool first = true;
    PW_ASSIGN_OR_RETURN(bool more, next_element(c, first));
    if (!more) return c.r.error("invalid length 0, expected a tuple of size 2");
    PW_TRY(read_index(c, use.edge));
    PW_ASSIGN_OR_RETURN(more, next_element(c, first));
    if (!more) return c.r.error("invalid length 1, expected a tuple of size 2");
    PW_TRY(read_bool(c, use.reversed));
    return close_array(c);
}

Status read_loop(Ctx& c, Loop& loop) { return read_list(c, loop, read_edge_use); }

Status read_triangle(Ctx& c, Triangle& t) { return read_fixed(c, t, "an array of length 3", read_u32); }

// Builds a FieldDef whose captureless lambda runs the reader expression, with c bound to the
// context and v to the record being filled. The key is the stringized member name.
#define PW_FIELD(T, member, reader) \
    FieldDef<T> { #member, [](Ctx& c, T& v) { return reader; } }

Status read_edge(Ctx& c, Edge& e) {
    // The table is static, so it is built once. The lambdas capture nothing, so sharing it carries
    // no state from one read to the next.
    static const std::array<FieldDef<Edge>, 3> fields{
        PW_FIELD(Edge, vertices, read_fixed(c, v.vertices, "an array of length 2", read_index)),
        PW_FIELD(Edge, parameters, read_floats(c, v.parameters)),
        PW_FIELD(Edge, curve, read_union(c, v.curve, kCurve)),
    };
    return read_record(c, e, "Edge", fields);
}

Status read_face(Ctx& c, Face& f) {
    static const std::array<FieldDef<Face>, 3> fields{
        PW_FIELD(Face, surface, read_union(c, v.surface, kSurface)),
        PW_FIELD(Face, reversed, read_bool(c, v.reversed)),
        PW_FIELD(Face, loops, read_list(c, v.loops, read_loop)),
    };
    return read_record(c, f, "Face", fields);
}

// Loops refer to edges by index, and edges refer to vertices by index. Here those indices are only
// read as numbers; whether they are in range is not checked.
Status read_solid(Ctx& c, Solid& s) {
    static const std::array<FieldDef<Solid>, 4> fields{
        PW_FIELD(Solid, vertices_mm, read_list(c, v.vertices_mm, read_point)),
        PW_FIELD(Solid, edges, read_list(c, v.edges, read_edge)),
        PW_FIELD(Solid, faces, read_list(c, v.faces, read_face)),
        PW_FIELD(Solid, tolerance_mm, read_f64(c, v.tolerance_mm)),
    };
    return read_record(c, s, "Solid", fields);
}

Status read_face_display(Ctx& c, FaceDisplay& f) {
    static const std::array<FieldDef<FaceDisplay>, 5> fields{
        PW_FIELD(FaceDisplay, bounds_mm, read_floats(c, v.bounds_mm)),
        PW_FIELD(FaceDisplay, vertices_mm, read_list(c, v.vertices_mm, read_point)),
        PW_FIELD(FaceDisplay, normals, read_list(c, v.normals, read_point)),
        PW_FIELD(FaceDisplay, uv, read_list(c, v.uv, read_pair)),
        PW_FIELD(FaceDisplay, triangles, read_list(c, v.triangles, read_triangle)),
    };
    return read_record(c, f, "FaceDisplay", fields);
}

Status read_edge_display(Ctx& c, EdgeDisplay& e) {
    static const std::array<FieldDef<EdgeDisplay>, 2> fields{
        PW_FIELD(EdgeDisplay, bounds_mm, read_floats(c, v.bounds_mm)),
        PW_FIELD(EdgeDisplay, points_mm, read_list(c, v.points_mm, read_point)),
    };
    return read_record(c, e, "EdgeDisplay", fields);
}

Status read_display(Ctx& c, Display& d) {
    static const std::array<FieldDef<Display>, 3> fields{
        PW_FIELD(Display, bounds_mm, read_floats(c, v.bounds_mm)),
        PW_FIELD(Display, faces, read_list(c, v.faces, read_face_display)),
        PW_FIELD(Display, edges, read_list(c, v.edges, read_edge_display)),
    };
    return read_record(c, d, "Display", fields);
}

Status read_metadata(Ctx& c, Metadata& m) {
    static const std::array<FieldDef<Metadata>, 5> fields{
        PW_FIELD(Metadata, document_name, read_string(c, v.document_name)),
        PW_FIELD(Metadata, feature_name, read_string(c, v.feature_name)),
        PW_FIELD(Metadata, body_name, read_string(c, v.body_name)),
        PW_FIELD(Metadata, title, read_string(c, v.title)),
        PW_FIELD(Metadata, part_number, read_string(c, v.part_number)),
    };
    return read_record(c, m, "Metadata", fields);
}

Status read_part_document(Ctx& c, PartDocument& d) {
    static const std::array<FieldDef<PartDocument>, 4> fields{
        PW_FIELD(PartDocument, profile, read_string(c, v.profile)),
        PW_FIELD(PartDocument, solid, read_solid(c, v.solid)),
        PW_FIELD(PartDocument, display, read_display(c, v.display)),
        PW_FIELD(PartDocument, metadata, read_metadata(c, v.metadata)),
    };
    return read_record(c, d, "PartDocument", fields);
}

#undef PW_FIELD

}  // namespace

// Parses one PartDocument from the start of text, then has end_of_input check the rest. The
// document is returned only if both succeed, and a fresh Ctx per call keeps no state between
// documents.
Result<PartDocument> parse_part_document(std::string_view text) {
    Ctx c{JsonReader(text)};
    PartDocument document;
    PW_TRY(read_part_document(c, document));
    PW_TRY(c.r.end_of_input());
    return document;
}

}  // namespace plenwick::write
