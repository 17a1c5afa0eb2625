#!/usr/bin/env python3
"""Writes profiles/assembly_profile.json, the assembly writer's recipe profile.

Usage: tools/gen_assembly_profile.py [OUTPUT]

The profile describes an assembly of database major 31 with one part
definition and one occurrence: 489 records in eight segments, their class
tables, Meta6 pages and registry nodes, and the 601 typed fields of the
reference stream /UFRxDoc. No document of that release is public, so nothing
here is copied from a stored file. Where each kind of value comes from:

- Fixed by the layout the writer writes: the profile and schema names, the eight
  segments with their type names, header words, type words, registry state
  words, allocators, record reservations and Meta6 page counts; the records
  per segment with their per-occurrence positions and keys; every record and
  field the allocation finds by role or name (member runs, display names,
  bounds, display planes, camera, view state); the counts of fields per
  policy and per kind; the reserved context GUIDs.
- Derived so that the readers accept the written document: the occurrence
  identity record (AmDcSegment) and the occurrence placement record
  (AmGraphicsSegment) follow the assembly record readers' layouts with an
  identity transform; the /UFRxDoc fields follow the reference-stream
  decoder (section profile, header, representations, one model state, the
  reference group, the occurrence group with two property sections, export
  and terminal words) and end with a tail that the decoder does not read.
- Neutral: the value of every other fixed field (zero numbers, empty texts,
  the record's own class as GUID value), generated class and interface GUIDs
  (name-based version 5 GUIDs under one namespace), and which further
  records refer to which.

The geometry numbers are those of one part whose bounds are 0..1 cm on every
axis. The output is deterministic: the same script writes the same bytes.
"""
import json
import math
import sys
import uuid
from collections import Counter
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DEFAULT_OUTPUT = ROOT / "profiles" / "assembly_profile.json"

NAMESPACE = uuid.UUID("0b6c3f52-9d21-5e84-a7f3-4c1e2d9b8a60")
PROFILE_NAME = "inventor-iam-rse31-fixed-parts-v1"
LIST_MARKER = 805306370


def gen_guid(name):
    return str(uuid.uuid5(NAMESPACE, name))


DC, GR, BR, APP, NB, RX, BREP, DV = (
    "AmDcSegment", "AmGraphicsSegment", "AmBrowserSegment", "AmAppSegment", "NBNotebookSegment", "AmRxSegment",
    "AmBREPSegment", "DesignViewSegment")
SEGMENTS = [DC, GR, BR, APP, NB, RX, BREP, DV]

SEGMENT_INFO = {
    # name: (type name, records, per-occurrence positions, keyed records, reserved context,
    #        header words, allocator, selected ids, registry state, record reservation, type word, classes)
    DC: ("AmDcSegmentType", 37, [8, 21, 25, 26, 27, 36], 37, "ae26ac7d-cd33-11d3-b589-00902707c6f2",
         [2000, 2, 2424, 2037, 0, 16415, 0, 15500], 41, 28, [0, 3, 1, 37, 37, 6], 1, 272, 48),
    GR: ("AmGRxSegmentType", 204, [10, 11, 32, 33, 34, 114, 115, 170, 171, 172], 69,
         "ae26ac83-cd33-11d3-b589-00902707c6f2", [2000, 2, 2424, 2037, 0, 16415, 0, 15500], 162, 69,
         [0, 5, 1, 204, 72, 10], 0, 112, 59),
    BR: ("AmBRxSegmentType", 25, [12], 25, "ae26ac85-cd33-11d3-b589-00902707c6f2",
         [2000, 2, 2424, 2037, 0, 16415, 0, 15500], 112, 46, [0, 4, 1, 25, 26, 13], 3, 125, 21),
    APP: ("AmAppSegmentType", 201, [], 186, "ae26ac87-cd33-11d3-b589-00902707c6f2",
          [2000, 2, 2424, 2037, 0, 16415, 0, 15500], 1651, 313, [0, 14, 4, 201, 186, 2], 1, 13, 98),
    NB: ("NotebookSegmentType", 2, [], 2, "ae26ac89-cd33-11d3-b589-00902707c6f2",
         [2000, 2, 2424, 2037, 0, 16415, 0, 15500], 2, 8, [0, 1, 1, 2, 2, 2], 0, 3, 6),
    RX: ("AmRxSegmentType", 10, [2, 5, 7, 9], 6, "901b8282-3e43-11d5-8dce-00b0d03d3835",
         [0, 32773, 3000, 9000, 0, 16415, 0, 15500], 6, 8, [0, 2, 1, 10, 6, 1], 0, 5, 15),
    BREP: ("AmBREPSegmentType", 6, [], 5, "38a42066-1ce6-11d6-8e0b-00b0d03d3835",
           [0, 32774, 1300, 9000, 0, 16415, 0, 15500], 5, 8, [0, 2, 1, 6, 5, 1], 1, 105, 12),
    DV: ("FWxDesignViewManagerType", 4, [], 4, "d25c16f6-229d-4df5-8539-a7c5f63edb55",
         [0, 16400, 9000, 6800, 0, 16415, 0, 15500], 4, 8, [0, 2, 1, 4, 4, 1], 0, 113, 9),
}

# Distinct record classes per segment (151 in all); the rest of each class table is dependency classes.
RECORD_CLASSES = {DC: 31, GR: 40, BR: 15, APP: 45, NB: 2, RX: 8, BREP: 6, DV: 4}
EXTRA_CONTEXTS = {BR: 2, APP: 3, RX: 1}

# Classes the readers recognise or the format names.
IDENTITY_CLASS = "90874d60-11d0-d1f8-0008-cabc0663dc09"
PLACEMENT_CLASS = "b9d0d007-11d4-5f2d-6000-f8830e73fcb0"
NOTEBOOK_ROOT_CLASS = "3c95b7ce-11d1-3388-0008-20a5b17adc09"
NOTEBOOK_LINK_CLASS = "7abdf905-11d2-3bab-6000-52bead9287b0"

# Targets of the registry nodes: (target segment, target position, interface, context). Entries whose
# target is a per-occurrence record are repeated per occurrence by the allocation.
NODE_TARGETS = {
    DC: [(BREP, 3, "75a257e0-9c78-4929-a59c-88fa024c3eac", "90874d59-11d0-d1f8-0008-cabc0663dc09"),
         (BREP, 4, "75a257e0-9c78-4929-a59c-88fa024c3eac", "90874d59-11d0-d1f8-0008-cabc0663dc09"),
         (RX, 0, "4c56f980-f45e-4799-ac50-543034412c16", "90874d5a-11d0-d1f8-0008-cabc0663dc09"),
         (RX, 5, "4c56f980-f45e-4799-ac50-543034412c16", "90874d60-11d0-d1f8-0008-cabc0663dc09"),
         (RX, 7, "4c56f980-f45e-4799-ac50-543034412c16", "90874d61-11d0-d1f8-0008-cabc0663dc09")],
    GR: [(GR, p, None, None) for p in (0, 1, 5, 6, 7, 8, 9, 12)] + [(DC, 21, None, None)],
    BR: [(BR, 0, None, None), (BR, 1, None, None), (BR, 2, None, None), (BR, 12, None, None)]
        + [(BR, p, None, None) for p in (3, 5, 6, 7, 8, 9, 10, 11)],
    APP: [(APP, 0, None, None)],
    NB: [(DC, 0, None, None)],
    RX: [], BREP: [], DV: [],
}
# Records whose class is chosen so that the nodes name 13 classes in all.
NODE_CLASS_GROUPS = {GR: {0: 0, 1: 1, 5: 2, 6: 0, 7: 1, 8: 2, 9: 0, 12: 1},
                     BR: {0: 0, 1: 1, 2: 0, 12: 1, 3: 1, 5: 0, 6: 1, 7: 0, 8: 1, 9: 0, 10: 1, 11: 0}}

# Field counts the graph must hold.
KIND_TARGETS = {"u32": 3270, "i32": 2724, "f64": 1851, "u8": 1677, "u16": 528, "f32": 475, "utf16": 391,
                "ascii": 61, "guid": 25}
POLICY_TARGETS = {"fixed": 10024, "local-reference": 606, "assigned-key": 332, "registry-reference": 34,
                  "document-state": 5, "document-revision": 1}
NAMESPACE_TARGETS = {"local_qualified": 349, "local_bare": 257}
UFRX_KIND_TARGETS = {"u8": 259, "u32": 157, "guid": 88, "u16": 73, "utf16": 17, "f32": 6, "ascii": 1}

# The unit cube: bounds 0..1 cm on every axis.
UNIT_BOUNDS = [0.0, 0.0, 0.0, 1.0, 1.0, 1.0]


def fixed(name, kind, value):
    return {"name": name, "kind": kind, "policy": "fixed", "value": value}


def local(name, namespace, target_role, target_class):
    return {"name": name, "kind": "u32", "policy": "local-reference", "namespace": namespace,
            "target_role": target_role, "target_class": target_class}


def registry_ref(name, node):
    return {"name": name, "kind": "u32", "policy": "registry-reference", "target_node": node}


def state(name, role):
    return {"name": name, "kind": "guid", "policy": "document-state", "state_role": role}


def numbered(prefix, kind, values):
    return [fixed(f"{prefix}_{i}", kind, v) for i, v in enumerate(values)]


class Segment:
    def __init__(self, name):
        info = SEGMENT_INFO[name]
        self.name = name
        self.kind, self.count, self.occ, self.keyed_count = info[0], info[1], info[2], info[3]
        self.context = info[4]
        self.roles = [f"occ/0/{i}" if i in self.occ else f"base/{i}" for i in range(self.count)]
        self.keys = [None] * self.count
        self.classes = [None] * self.count
        self.fields = [None] * self.count  # None: an empty solid-model carrier
        self.helper = {}
        self.exempt = set()  # records whose field list is complete as built

    def role(self, i):
        return self.roles[i]


def assign_keys(segs):
    dc = segs[DC]
    occ_keys = {8: 36, 21: 34, 25: 37, 36: 35, 26: 40, 27: 41}
    pool = list(range(1, 14)) + list(range(15, 34))
    plain = [i for i in range(dc.count) if i not in dc.occ and i != 24]
    free = pool[:len(plain) - 2] + [38, 39]
    for i, k in zip(plain, free):
        dc.keys[i] = k
    dc.keys[24] = 14
    for i, k in occ_keys.items():
        dc.keys[i] = k

    gr = segs[GR]
    plain = [i for i in range(gr.count) if i not in gr.occ]
    for n, i in enumerate(plain[:66]):
        gr.keys[i] = n + 1
    gr.keys[10], gr.keys[33], gr.keys[11] = 160, 161, 162

    br = segs[BR]
    for n, i in enumerate([i for i in range(br.count) if i != 12]):
        br.keys[i] = n + 1
    br.keys[12] = 112

    app = segs[APP]
    unkeyed = {13 * n + 13 for n in range(15)}
    keyed = [i for i in range(app.count) if i not in unkeyed]
    for n, i in enumerate(keyed):
        app.keys[i] = 1 + round(n * 1650 / (len(keyed) - 1))

    segs[NB].keys = [1, 2]
    rx = segs[RX]
    rx.keys = [1, 2, 6, 3, None, 4, None, 5, None, None]
    segs[BREP].keys = [1, 2, 3, 4, 5, None]
    segs[DV].keys = [1, 2, 3, 4]


def assign_classes(segs):
    for seg in segs.values():
        pool = [gen_guid(f"{seg.name}/class/{n}") for n in range(RECORD_CLASSES[seg.name])]
        special = {}
        if seg.name == DC:
            pool[0] = IDENTITY_CLASS
            special[21] = IDENTITY_CLASS
        if seg.name == GR:
            pool[0] = PLACEMENT_CLASS
            special[10] = PLACEMENT_CLASS
        if seg.name == NB:
            pool = [NOTEBOOK_ROOT_CLASS, NOTEBOOK_LINK_CLASS]
        groups = NODE_CLASS_GROUPS.get(seg.name, {})
        # The first classes of the pool after any reader class serve the node groups; the rest cycle.
        first = 1 if seg.name in (DC, GR) else 0
        cycle = pool[first + max(groups.values()) + 1:] if groups else pool[first:]
        n = 0
        for i in range(seg.count):
            if i in special:
                seg.classes[i] = special[i]
            elif i in groups:
                seg.classes[i] = pool[first + groups[i]]
            else:
                seg.classes[i] = cycle[n % len(cycle)]
                n += 1
        used = set(seg.classes)
        assert used == set(pool), (seg.name, len(used), len(pool))


def head(seg, i):
    out = [fixed("header_state_unknown", "u32", 0)]
    if seg.keys[i] is not None:
        name = "assigned_key_candidate" if seg.name == APP and 1 <= i <= 6 else "assigned_key"
        out.append({"name": name, "kind": "u16", "policy": "assigned-key"})
    return out


def member_run(seg, prefix, targets, framing, namespace="local_qualified", member_names=None,
               framing_names=None):
    names = framing_names or (f"{prefix}_framing_0", f"{prefix}_framing_1")
    out = [fixed(f"{prefix}_marker", "u32", LIST_MARKER), fixed(f"{prefix}_count", "u32", len(targets)),
           fixed(names[0], "u32", framing), fixed(names[1], "u32", 16)]
    for n, t in enumerate(targets):
        name = member_names[n] if member_names else f"{prefix}_{n}"
        out.append(local(name, namespace, seg.role(t), seg.classes[t]))
    return out


def node_text(segs, owner, entry):
    target, position, interface, context = entry
    return (f"{target}/{segs[target].role(position)}/interface:{interface}/context:{context}")


def resolve_nodes(segs):
    """Fills in generated interfaces and contexts of the registry nodes."""
    contexts = [gen_guid(f"node-context/{n}") for n in range(9)]
    n = 0
    for owner in SEGMENTS:
        entries = []
        for target, position, interface, context in NODE_TARGETS[owner]:
            if interface is None:
                interface = gen_guid(f"{owner}/interface/{target}")
            if context is None:
                context = contexts[n % len(contexts)]
                n += 1
            entries.append((target, position, interface, context))
        NODE_TARGETS[owner] = entries


def build_fields(segs):
    dc, gr, br, rx, nb, dv, brep = segs[DC], segs[GR], segs[BR], segs[RX], segs[NB], segs[DV], segs[BREP]
    nodes = {s: [node_text(segs, s, e) for e in NODE_TARGETS[s]] for s in SEGMENTS}
    for seg in segs.values():
        for i in range(seg.count):
            seg.fields[i] = head(seg, i)

    # Empty solid-model carriers.
    dc.fields[24] = None
    dc.helper[24] = None
    brep.fields[1] = None
    brep.helper[1] = "base/2"

    # AmDcSegment.
    dc.fields[0] += [fixed("document_name", "utf16", "Assembly"), state("document_context_id", "document-context")]
    dc.fields[0] += member_run(dc, "document_extra_members", [8], 1)
    dc.fields[1] += member_run(dc, "label_members", [13, 14, 15, 16, 17, 18, 19, 8, 20], 11)
    dc.fields[2] += member_run(dc, "members", [3, 4, 5, 6, 7, 9, 10, 11, 21, 8, 22], 12)
    dc.fields[2] += [fixed("header_flags_unknown", "u32", 256), fixed("root_word_unknown_3", "u32", 12),
                     fixed("root_word_unknown_4", "u32", 11)]
    dc.fields[12] += member_run(dc, "context_members", [26, 27], 2)
    dc.fields[8] += [fixed("document_object_id_candidate", "u32", 1), state("placement_state_id", "placement-state/1")]
    dc.fields[25] += [fixed("display_name", "utf16", "Part:1"), state("placement_state_id", "placement-state/1"),
                      registry_ref("occurrence_context_key_candidate", nodes[DC][4])]
    dc.fields[26] += [fixed("label_document_object_id_candidate", "u32", 2)]
    dc.fields[27] += numbered("bounds_coordinate", "f64", UNIT_BOUNDS)
    dc.fields[36] += [fixed("placement_id_candidate", "u32", 1)]
    dc.fields[36] += numbered("context_bounds_coordinate", "f64", UNIT_BOUNDS)
    # The occurrence identity record, laid out as the assembly reader reads it.
    dc.fields[21] += [
        local("next_reference", "local_bare", dc.role(25), dc.classes[25]),
        fixed("identity_flags_unknown", "u32", 0), fixed("header_extension_unknown", "u32", 0),
        local("owner_reference", "local_qualified", dc.role(2), dc.classes[2]),
        fixed("node_index_unknown", "u32", 0), fixed("identity_state_unknown_0", "u32", 0),
        fixed("identity_state_unknown_1", "u32", 0), fixed("ordinal_marker", "u32", LIST_MARKER),
        fixed("ordinal_reserved_zero", "u32", 0),
        registry_ref("occurrence_ordinal_key_candidate", nodes[DC][3]),
        fixed("related_marker", "u32", LIST_MARKER), fixed("related_count", "u32", 0),
        local("child_reference", "local_qualified", dc.role(8), dc.classes[8]),
        fixed("identity_trailer_word", "u16", 0x0200), fixed("occurrence_id", "u32", 1),
        fixed("identity_label", "utf16", "DCx"), fixed("identity_label_version", "u16", 1)]
    dc.exempt.add(21)

    # AmGraphicsSegment.
    gr.fields[0] += member_run(gr, "members", [1, 2, 3, 4, 5, 6, 7, 8, 10, 11], 12)
    # The occurrence placement record at the identity, laid out as the assembly reader reads it.
    gr.fields[10] = [
        fixed("header_state_unknown", "u32", 0), {"name": "assigned_key", "kind": "u16", "policy": "assigned-key"},
        local("owner_reference", "local_qualified", gr.role(0), gr.classes[0]),
        local("attribute_reference", "local_bare", gr.role(11), gr.classes[11]),
        fixed("placement_state_unknown", "u8", 0),
        fixed("transform_unit_mask", "u16", 0x8421), fixed("transform_sign_zero_mask", "u16", 0x7BDE),
        fixed("placement_branch_unknown", "u8", 0), fixed("placement_graphics_state_unknown", "u8", 1),
        fixed("graphics_occurrence_id_mirror", "u32", 1),
        fixed("placement_label", "utf16", "GRx"), fixed("placement_label_version", "u16", 1),
        fixed("graphics_index_candidate", "u32", 1),
        local("object_reference", "local_qualified", gr.role(33), gr.classes[33]),
        fixed("occurrence_id", "u32", 1)]
    gr.exempt.add(10)
    gr.fields[11] += [fixed("graphics_link_word_unknown_0", "u32", 1),
                      registry_ref("occurrence_graphics_key_candidate", nodes[GR][8])]
    u = UNIT_BOUNDS
    dx, dy, dz = u[3] - u[0], u[4] - u[1], u[5] - u[2]
    mx, my, mz = 0.05 * dx, 0.05 * dy, 0.05 * dz
    planes = [(u[1] - my, u[2] - mz, u[4] + my, u[5] + mz),
              (-(u[3] + mx), u[2] - mz, mx - u[0], u[5] + mz),
              (u[0] - mx, u[1] - my, u[3] + mx, u[4] + my)]
    for k, (a0, b0, a1, b1) in enumerate(planes):
        p = [(a0, b0, 0.0), (a0, b1, 0.0), (a1, b1, 0.0), (a1, b0, 0.0)]
        gr.fields[k + 2] += numbered("plane_container_numbers", "f64", [a0, b0, 0.0, a1, b1, 0.0])
        gr.fields[39 + 14 * k] += numbered("mesh_vertices_number", "f32", [c for q in p for c in q])
        for i in range(4):
            gr.fields[40 + 14 * k + i] += numbered("line_numbers", "f64", list(p[i]) + list(p[(i + 1) % 4]))
            gr.fields[44 + 14 * k + i] += numbered("point_numbers", "f64", list(p[i]))
        gr.fields[48 + 14 * k] += numbered("named_numbers", "f64", [a0, b1, 0.0, a1 - a0, 0.0, 0.0])
        gr.fields[176 + 5 * k] += numbered("property_value_candidate_0", "f64", [a0, b0, 0.0, a1, b1, 0.0])

    # AmBrowserSegment.
    br.fields[0] += [fixed("terminal_unknown_word", "u32", 102)]
    br.fields[4] += member_run(br, "list", [6, 7, 8, 9, 10, 11, 12], 7,
                               member_names=[f"list_{n}_reference" for n in range(7)],
                               framing_names=("list_unknown_word_0", "list_unknown_word_1"))
    br.fields[12] += [fixed("display_name", "utf16", "Part:1"), fixed("tail_unknown_26", "u32", 1),
                      registry_ref("occurrence_browser_key_candidate", nodes[BR][3])]

    # NBNotebookSegment.
    nb.fields[0] += [local("notebook_root_reference", "local_qualified", "base/0", NOTEBOOK_ROOT_CLASS),
                     registry_ref("notebook_document_reference", nodes[NB][0])]
    nb.fields[1] += [fixed("notebook_link_members_marker", "u32", 805306371),
                     fixed("notebook_link_members_count", "u32", 0),
                     {"name": "notebook_document_id_candidate", "kind": "guid", "policy": "document-revision"},
                     fixed("notebook_link_word_unknown", "u32", 1), fixed("notebook_link_flag_unknown", "u8", 0)]
    nb.exempt.add(1)

    # AmRxSegment.
    rx.fields[0] += member_run(rx, "rx_members", [2], 1)
    rx.fields[2] += [fixed("rx_prefix", "u32", 515), fixed("rx_transform_unit_mask", "u16", 0x8421),
                     fixed("rx_transform_sign_zero_mask", "u16", 0x7BDE),
                     fixed("rx_transform_flag1_unknown", "u32", 1), fixed("rx_transform_terminal_unknown", "u32", 1),
                     state("placement_state_id", "placement-state/1")]
    rx.fields[5] += numbered("rx_bounds_coordinate", "f64", UNIT_BOUNDS)
    rx.fields[6] += member_run(rx, "rx_definitions", [8], 1, member_names=["rx_definition_0_id_candidate"])
    rx.fields[6] += [fixed("rx_definition_count_candidate", "u32", 1)]
    rx.fields[7] += [fixed("rx_member_id_unknown", "u32", 1), state("placement_state_id", "placement-state/1")]
    rx.fields[8] += member_run(rx, "part_members", [9], 1, member_names=["part_member_id_0"])
    rx.fields[8] += [fixed("part_display_name", "utf16", "Part"), fixed("part_state_unknown_0", "u32", 1),
                     fixed("part_bom_id", "u32", 1)]

    # DesignViewSegment: the camera of the unit cube and the view state of one occurrence.
    camera = [0.5, 0.5, 0.5, 2.5, 2.5, 2.5, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0]
    dv.fields[2] += numbered("camera_number", "f64", camera)
    dv.exempt.add(2)
    dv.fields[3] += [fixed("view_state_mode_unknown", "u32", 1), fixed("view_state_slot_count_candidate", "u32", 8)]
    dv.fields[3] += numbered("view_state_packed_slot_unknown", "u16", [32772, 32771, 0, 0, 0, 0, 0, 0])
    dv.exempt.add(3)


def graph_fields(segs):
    return [f for s in segs.values() for fl in s.fields if fl for f in fl]


def interleave(counts):
    """A deterministic sequence holding each key `counts[key]` times, spread evenly."""
    total = sum(counts.values())
    left = dict(counts)
    acc = {k: 0.0 for k in counts}
    out = []
    for _ in range(total):
        for k in counts:
            acc[k] += counts[k] / total
        k = max((k for k in counts if left[k]), key=lambda k: acc[k])
        acc[k] -= 1.0
        left[k] -= 1
        out.append(k)
    return out


def fill(segs):
    fields = graph_fields(segs)
    policy = Counter(f["policy"] for f in fields)
    namespace = Counter(f["namespace"] for f in fields if f["policy"] == "local-reference")
    eligible = [(s, i) for s in segs.values() for i in range(s.count) if s.fields[i] is not None and i not in s.exempt]

    # Further local references: each to the nearest plain record before it (itself for the first).
    extra_refs = ["local_qualified"] * (NAMESPACE_TARGETS["local_qualified"] - namespace["local_qualified"]) + \
                 ["local_bare"] * (NAMESPACE_TARGETS["local_bare"] - namespace["local_bare"])
    extra_refs = interleave(Counter(extra_refs))
    for n, ns in enumerate(extra_refs):
        seg, i = eligible[(n * 7) % len(eligible)]
        # Not AmRxSegment's definition template, which the allocation replaces by the definitions.
        target = max([p for p in range(i) if p not in seg.occ and (seg.name, p) != (RX, 8)] or [0])
        seg.fields[i].append(local(f"link_reference_{len(seg.fields[i])}", ns, seg.role(target), seg.classes[target]))

    # Further registry references, from plain records of segments with nodes to their plain nodes.
    extra = POLICY_TARGETS["registry-reference"] - policy["registry-reference"]
    holders = [(s, i) for (s, i) in eligible if NODE_TARGETS[s.name] and i not in s.occ]
    for n in range(extra):
        seg, i = holders[(n * 11) % len(holders)]
        plain_nodes = [k for k, e in enumerate(NODE_TARGETS[seg.name]) if e[1] not in segs[e[0]].occ]
        node = node_text(segs, seg.name, NODE_TARGETS[seg.name][plain_nodes[n % len(plain_nodes)]])
        seg.fields[i].append(registry_ref(f"registry_reference_{len(seg.fields[i])}", node))

    fields = graph_fields(segs)
    kinds = Counter(f["kind"] for f in fields)
    remaining = {k: KIND_TARGETS[k] - kinds[k] for k in KIND_TARGETS}
    assert all(v >= 0 for v in remaining.values()), remaining
    sequence = interleave({k: v for k, v in remaining.items() if v})
    per = len(sequence) // len(eligible)
    extra_one = len(sequence) % len(eligible)
    at = 0
    for n, (seg, i) in enumerate(eligible):
        take = per + (1 if n < extra_one else 0)
        for kind in sequence[at:at + take]:
            name = f"value_unknown_{len(seg.fields[i])}"
            value = {"utf16": "", "ascii": "", "guid": seg.classes[i]}.get(kind, 0.0 if kind in ("f64", "f32") else 0)
            seg.fields[i].append(fixed(name, kind, value))
        at += take


def owner_table(segs, seg, profile_records):
    info = SEGMENT_INFO[seg.name]
    header_words, allocator, selected, registry_state, reservation, type_word, class_count = info[5:12]
    record_classes = list(dict.fromkeys(seg.classes))
    extra = [gen_guid(f"{seg.name}/dependency/{n}") for n in range(class_count - len(record_classes))]
    guids = extra + record_classes
    classes = []
    for n, g in enumerate(guids):
        deps = [guids[n - 1]] if n % 7 == 6 else []
        classes.append({"guid": g, "word0": 1 + n % 3, "word2": 0, "word3": n % 2, "dependencies": deps})

    keys = sorted(k for k in seg.keys if k is not None)
    assert max(keys) == allocator, (seg.name, max(keys), allocator)
    if seg.name == APP:
        ids = sorted(set(keys) | {k + 1 for k in keys[:selected - len(keys)]})
        blocks = [{"kind": 1, "start": 256 * b, "end": 256 * (b + 1),
                   "selected_ids": [x for x in ids if 256 * b <= x < 256 * (b + 1)]} for b in range(7)]
        assert all(b["selected_ids"] for b in blocks)
    else:
        base = allocator // 8 * 8
        tail = list(range(base, base + 8))
        below = sorted(k for k in keys if k < base)
        spare = [x for x in range(base) if x not in below]
        below = sorted((below + spare)[:selected - len(tail)])
        blocks = [{"kind": 1, "start": 0, "end": 256, "selected_ids": below + tail}]
    assert sum(len(b["selected_ids"]) for b in blocks) == selected, seg.name

    contexts = [{"guid": seg.context, "index": 0}]
    contexts += [{"guid": gen_guid(f"{seg.name}/context/{n}"), "index": n + 1}
                 for n in range(EXTRA_CONTEXTS.get(seg.name, 0))]
    # A segment without registry nodes has no object owners.
    object_owners = [seg.name] if NODE_TARGETS[seg.name] else []
    for target, _, _, _ in NODE_TARGETS[seg.name]:
        if target not in object_owners:
            object_owners.append(target)
    interfaces = []
    nodes = []
    for target, position, interface, context in NODE_TARGETS[seg.name]:
        slot = object_owners.index(target)
        if interface not in [x["guid"] for x in interfaces]:
            interfaces.append({"guid": interface, "object_slot": slot})
        record = segs[target]
        interface_index = [x["guid"] for x in interfaces].index(interface)
        nodes.append({"object_slot": slot, "interface": interface_index, "class": record.classes[position],
                      "context": context, "key": record.keys[position], "target_owner": target,
                      "target_ordinal": position})
    return {"name": seg.name, "kind": seg.kind, "header_words": header_words, "classes": classes,
            "dependency_order": guids,
            "meta6": {"allocator": allocator, "blocks": blocks, "contexts": contexts,
                      "terminal": [{"word": allocator, "short": 1}]},
            "object_owners": object_owners, "interfaces": interfaces, "nodes": nodes,
            "roots": [1], "root_pairs": [{"word": 1, "short": 0}], "record_reservation": reservation,
            "registry_state": registry_state, "type_words": [type_word, 0]}


# ---- /UFRxDoc ----------------------------------------------------------------

SECTION_WORDS = [31, 32, 18, 28, 3, 12, 7, 4, 1, 5, 1, 2, 7, 2, 3, 7, 0, 5, 5, 0, 1, 0, 1, 0, 3, 2, 2]
STRING_TAGS = {5, 30}
BYTE_TAGS = {7, 13, 15, 16, 29}
INTEGER_TAGS = {25}
SECTION_0_TAGS = [2, 3, 5, 7, 13, 15, 16, 17, 18, 19, 21, 22, 25, 28, 29, 30, 31, 44, 45, 46]
SECTION_1_TAGS = [7, 13, 15, 16, 17, 18, 19, 21, 23, 24, 29, 30, 32, 34, 35]
STATE_ROLES = (["document-tag-24"] * 4 + ["document-context"] * 2 + ["document-tag-19"] * 2
               + ["document-tag-31"] * 2 + ["view-tag-24"] * 2 + ["document-tag-28", "document-tag-47", "design-view"])
NIL = "00000000-0000-0000-0000-000000000000"


def ufrx_value_field(name, tag):
    if tag in STRING_TAGS:
        return fixed(name, "utf16", "Part")
    if tag in BYTE_TAGS:
        return fixed(name, "u8", 0)
    if tag in INTEGER_TAGS:
        return fixed(name, "u32", 0)
    return fixed(name, "guid", NIL)


def ufrx_property(prefix, tag):
    p = f"{prefix}_tag_{tag}"
    return [fixed(f"{p}_flag", "u8", 1), fixed(f"{p}_tag", "u8", tag), fixed(f"{p}_header", "u32", 0),
            fixed(f"{p}_tag_repeat", "u8", tag), ufrx_value_field(f"{p}_property_value", tag),
            fixed(f"{p}_trailer", "u32", 0)]


def version(prefix, words):
    return numbered(prefix, "u16", words)


def stamp(prefix):
    return [fixed(f"{prefix}_0", "u32", 0), fixed(f"{prefix}_1", "u32", 0)]


def ufrx_fields():
    f = [fixed("sections_0", "u16", 15), fixed("sections_1", "u16", len(SECTION_WORDS))]
    f += [fixed(f"sections_{i + 2}", "u16", w) for i, w in enumerate(SECTION_WORDS)]
    f += version("save_version", [0, 16415, 0, 15500]) + stamp("save_filetime")
    f += version("creation_version", [10, 16415, 1, 27000]) + stamp("creation_filetime")
    f += [fixed("template_text", "utf16", "")]
    f += version("legacy_version", [0, 16415, 0, 15500]) + stamp("legacy_filetime")
    f += version("initial_version", [10, 16415, 1, 27000]) + stamp("initial_filetime")
    f += [{"name": "revision_id", "kind": "guid", "policy": "revision_id"}, fixed("identity_word", "u32", 1),
          {"name": "document_id", "kind": "guid", "policy": "document_id"},
          fixed("original_filename", "utf16", "Assembly1.iam"), fixed("prefix_final", "u16", 0)]
    # Representations: one view representation, one state, the active pair and the placement block.
    f += [fixed("representation_count", "u32", 1), fixed("representation_0_word", "u32", 0),
          fixed("representation_0_name", "utf16", "Master"), fixed("representation_0_flag", "u16", 1),
          fixed("representation_state_count", "u32", 1), fixed("representation_state_0_name", "utf16", "Master"),
          fixed("representation_state_0_value", "utf16", "Default"), fixed("representation_word", "u32", 0),
          fixed("representation_short", "u16", 0), fixed("active_representation_0", "utf16", "View"),
          fixed("active_representation_1", "utf16", "Master"), fixed("representation_mode", "u32", 0),
          fixed("secondary_representation", "utf16", "Master"),
          fixed("representation_reference_count", "u32", 1), fixed("representation_marker", "u32", 2),
          fixed("representation_placement_count", "u32", 1), fixed("representation_reserved", "u16", 0),
          fixed("representation_flag", "u16", 1), fixed("representation_class_word_0", "u32", 0),
          fixed("representation_class_word_1", "u32", 0),
          fixed("representation_class_0", "guid", gen_guid("representation-class/0")),
          fixed("representation_class_1", "guid", gen_guid("representation-class/1"))]
    # One model state with no entries and its 81-byte block.
    f += [fixed("model_state_count", "u32", 1), fixed("model_state_0_flag", "u8", 1),
          fixed("model_state_0_name", "utf16", "Master"), fixed("model_state_0_word_0", "u32", 0),
          fixed("model_state_0_word_1", "u32", 0), fixed("model_state_0_entry_count", "u32", 0)]
    block = [fixed(f"model_state_0_block_{n}", "u32", 0) for n in range(10)]
    block += [fixed(f"model_state_0_block_{n}", "u16", 0) for n in range(10, 20)]
    block += [fixed(f"model_state_0_block_{n}", "u8", 0) for n in range(20, 41)]
    f += block
    f += [fixed("reference_count", "u32", 1), fixed("reference_table_name", "utf16", ""),
          fixed("reference_table_state", "u32", 0)]
    assert len(f) == 131
    f += [{"name": "reference_0_path", "kind": "utf16", "policy": "part-path", "reference_index": 0},
          fixed("reference_0_library_id", "u32", 4294967295), fixed("reference_0_library_name", "utf16", ""),
          fixed("reference_0_prefix_state", "u16", 0), fixed("reference_0_display_name", "utf16", "Part"),
          fixed("reference_0_state_group_count", "u32", 0), fixed("reference_0_state_0", "u16", 0),
          fixed("reference_0_state_1", "u16", 0), fixed("reference_0_document_id", "guid", NIL),
          fixed("reference_0_revision_id", "guid", NIL), fixed("reference_0_reference_id", "u32", 1),
          fixed("reference_0_occurrence_count", "u32", 1), fixed("reference_0_version", "u32", 0),
          fixed("reference_0_flags", "u32", 1)]
    f += [fixed("embedded_flag", "u8", 0), fixed("embedded_count", "u32", 0), fixed("occurrence_flag", "u8", 0),
          fixed("occurrence_count", "u32", 1)]
    assert len(f) == 149
    o = "occurrence_0"
    f += [fixed(f"{o}_end_string_flag", "u32", 0), fixed(f"{o}_reference_id", "u32", 1),
          fixed(f"{o}_occurrence_id", "u32", 1), fixed(f"{o}_header_value", "u32", 1),
          fixed(f"{o}_title_marker", "u32", 1), fixed(f"{o}_title", "utf16", "Part:1")]
    f += [fixed(f"{o}_initial_padding_{n}", "u16", 0) for n in range(4)]
    f += [fixed(f"{o}_initial_marker", "u16", 8320), fixed(f"{o}_initial_word_0", "u32", 0),
          fixed(f"{o}_initial_word_1", "u32", 1), fixed(f"{o}_initial_word_2", "u32", 0)]
    f += [fixed(f"{o}_section_0_0", "u32", 20), fixed(f"{o}_section_0_1", "u32", 20)]
    for tag in SECTION_0_TAGS:
        f += ufrx_property(f"{o}_section_0", tag)
    f += [fixed(f"{o}_section_1_0", "u32", 15), fixed(f"{o}_section_1_1", "u32", 15)]
    for tag in SECTION_1_TAGS:
        f += ufrx_property(f"{o}_section_1", tag)
    f += [fixed(f"{o}_export_count", "u32", 0)]
    f += [fixed(f"{o}_export_reserved_{n}", "u8", 0) for n in range(11)]
    f += [fixed(f"{o}_terminal_{n}", "u8", 0) for n in range(3)] + [fixed(f"{o}_terminal_flag", "u8", 0)]
    assert len(f) == 393, len(f)

    # The tail after the occurrences: document tags, the class table, views and exports, the final bounds.
    tail = [state(f"document_tag_{n}", role) for n, role in enumerate(STATE_ROLES)]
    tail += [fixed("view_export_name", "ascii", "")]
    have = Counter(x["kind"] for x in f + tail)
    need = {k: UFRX_KIND_TARGETS[k] - have[k] for k in UFRX_KIND_TARGETS}
    need["f32"] -= 6
    need["u32"] -= 1
    assert all(v >= 0 for v in need.values()), need
    for n in range(need["guid"]):
        tail.append(fixed(f"class_table_{n}", "guid", gen_guid(f"ufrx-class/{n}")))
    for kind in ("u32", "u16", "u8"):
        for n in range(need[kind]):
            tail.append(fixed(f"view_{kind}_word_{n}", kind, 0))
    tail += [fixed(f"final_bounds_coordinate_{i}", "f32", float(v)) for i, v in enumerate(UNIT_BOUNDS)]
    tail += [fixed("final_sentinel", "u32", 4294967295)]
    return f + tail


def build():
    segs = {name: Segment(name) for name in SEGMENTS}
    assign_keys(segs)
    assign_classes(segs)
    resolve_nodes(segs)
    build_fields(segs)
    fill(segs)
    owners = {}
    for seg in segs.values():
        records = []
        for i in range(seg.count):
            if seg.fields[i] is None:
                recipe = {"kind": "empty-asm-carrier", "helper_role": seg.helper[i]}
            else:
                recipe = {"kind": "fields", "fields": seg.fields[i]}
            records.append({"role": seg.role(i), "class": seg.classes[i], "assigned_key": seg.keys[i],
                            "recipe": recipe})
        owners[seg.name] = records
    registry_nodes = {s: [node_text(segs, s, e) for e in NODE_TARGETS[s]] for s in SEGMENTS}
    tables = [owner_table(segs, segs[s], owners[s]) for s in SEGMENTS]
    node_classes = sorted({n["class"] for t in tables for n in t["nodes"]})
    node_contexts = sorted({n["context"] for t in tables for n in t["nodes"]})
    return {"schema": 1, "profile": PROFILE_NAME,
            "graph": {"occurrence_count": 1, "reference_count": 1, "owners": owners,
                      "registry_nodes": registry_nodes},
            "tables": {"owners": tables, "registry_classes": node_classes, "registry_contexts": node_contexts},
            "ufrx_fields": ufrx_fields()}


def check(profile):
    owners = profile["graph"]["owners"]
    records = [r for s in SEGMENTS for r in owners[s]]
    fields = [f for r in records if r["recipe"]["kind"] == "fields" for f in r["recipe"]["fields"]]
    assert len(records) == 489 and len(fields) == 11002
    assert len({r["class"] for r in records}) == 151
    assert Counter(f["kind"] for f in fields) == Counter(KIND_TARGETS)
    assert Counter(f["policy"] for f in fields) == Counter(POLICY_TARGETS)
    assert Counter(f["namespace"] for f in fields if "namespace" in f) == Counter(NAMESPACE_TARGETS)
    assert Counter(f["name"] for f in fields if f["policy"] == "assigned-key") == Counter(
        {"assigned_key": 326, "assigned_key_candidate": 6})
    assert Counter(f["state_role"] for f in fields if f["policy"] == "document-state") == Counter(
        {"document-context": 1, "placement-state/1": 4})
    for s in SEGMENTS:
        by_role = {r["role"]: r for r in owners[s]}
        nodes = set(profile["graph"]["registry_nodes"][s])
        for r in owners[s]:
            keyed = [f for f in r["recipe"].get("fields", []) if f["policy"] == "assigned-key"]
            assert (len(keyed) == 1 and r["recipe"]["fields"].index(keyed[0]) == 1) == (
                r["assigned_key"] is not None and r["recipe"]["kind"] == "fields"), r["role"]
            for f in r["recipe"].get("fields", []):
                if f["policy"] == "local-reference":
                    assert by_role[f["target_role"]]["class"] == f["target_class"], (s, r["role"], f["name"])
                if f["policy"] == "registry-reference":
                    assert f["target_node"] in nodes, (s, r["role"], f["name"])
            names = [f["name"] for f in r["recipe"].get("fields", [])]
            assert len(names) == len(set(names)), (s, r["role"])
        keys = [r["assigned_key"] for r in owners[s] if r["assigned_key"] is not None]
        assert len(keys) == len(set(keys)), s
    assert len(profile["tables"]["registry_classes"]) == 13
    assert len(profile["tables"]["registry_contexts"]) == 13
    ufrx = profile["ufrx_fields"]
    assert len(ufrx) == 601
    assert Counter(f["kind"] for f in ufrx) == Counter(UFRX_KIND_TARGETS)
    assert sum(f["name"].startswith("reference_0_") for f in ufrx) == 14
    assert sum(f["name"].startswith("occurrence_0_") for f in ufrx) == 244
    assert sum(any(f"section_0_tag_{t}_" in f["name"] for t in (28, 30, 44, 45)) for f in ufrx) == 24
    assert Counter(f["policy"] for f in ufrx) == Counter(
        {"fixed": 583, "document-state": 15, "revision_id": 1, "document_id": 1, "part-path": 1})
    assert math.isclose(sum(UNIT_BOUNDS), 3.0)


def main():
    output = Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT_OUTPUT
    profile = build()
    check(profile)
    text = json.dumps(profile, indent=1, ensure_ascii=False) + "\n"
    output.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
