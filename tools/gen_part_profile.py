#!/usr/bin/env python3
"""Writes profiles/part_profile.json, the part writer's recipe profile.

Usage: tools/gen_part_profile.py [OUTPUT]

The profile describes a part of database major 31 whose base feature is a
box: 789 records in eight segments, the segments' class tables and stream
header values, 39 cross-segment endpoints and 564 database protocols. No
document of that release is public, so nothing here is copied from a stored
file. Where each kind of value comes from:

- Fixed by the layout the writer writes: the profile and schema names, the
  eight owners in write order with their segment type names, type words,
  Meta header words, registry state words, allocator offsets, reserved
  Meta6 prefixes, context indices, interface and object-owner counts and
  Meta6 terminal counts; the per-owner record, key and recipe-less counts;
  the generation contracts and their counts; the named roles and classes
  that the writer resolves (first graphics record, draw groups, feature
  group, curve caches, DC helper and source carrier, body bounds record,
  named B-rep roles with their fixed keys, document-id roles, text roles);
  the source carrier's place (record 24 of the DC segment, key 27); the
  graphics segment's endpoints (10 into the DC segment, then 1 into the App
  segment); the first entries of the segment registry's sorted target class
  and context lists; the work-plane and work-axis geometry fields; the counts
  of fields per policy and per kind; the telling protocol row.
- Derived so that the consuming rules hold: keys (from the role numbers,
  unique per owner, below the graphics keys the writer generates), local and
  registry references (always to a record of the same owner whose class
  matches, registry references to an endpoint of the owner), endpoint
  targets (keyed records of an object owner, 19 target classes and 13
  context GUIDs in all), class tables (every record's class is in its
  owner's table, dependencies topologically ordered), Meta6 terminals (keyed
  records), bulk index and root roles.
- Neutral: the value of every other fixed field (zero numbers, empty texts,
  the record's own class as GUID value), generated class and context GUIDs
  (name-based version 5 GUIDs under one namespace, drawn so that they sort
  after the named first target class and first context), protocol flags and
  versions.

The output is deterministic: the same script writes the same bytes.
"""
import json
import sys
import uuid
from collections import Counter
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DEFAULT_OUTPUT = ROOT / "profiles" / "part_profile.json"

NAMESPACE = uuid.UUID("6f1d0c2a-3b5e-5c47-9a10-2d7e8b4f6a31")


def gen_guid(name):
    return str(uuid.uuid5(NAMESPACE, name))


def gen_guid_after(name, floor):
    """A generated GUID whose text sorts after floor: the first of name, name#1,
    name#2, ... that does."""
    n = 0
    while True:
        guid = gen_guid(name if n == 0 else f"{name}#{n}")
        if guid > floor:
            return guid
        n += 1


GRAPHICS, BREP, DC, BROWSER, APP, NOTEBOOK, RESULT, DESIGN_VIEW = (
    "PmGraphicsSegment", "PmBRepSegment", "PmDCSegment", "PmBrowserSegment",
    "PmAppSegment", "NBNotebookSegment", "PmResultSegment", "DesignViewSegment")
OWNERS = [GRAPHICS, BREP, DC, BROWSER, APP, NOTEBOOK, RESULT, DESIGN_VIEW]

# Named classes and roles the writer resolves.
FIRST_CLASS = "a529d1e2-11d0-d090-0008-bcbb21eddc09"
MAP_CLASS = "ca7163a3-11d0-d3b2-0008-bfbb21eddc09"
ENTITY_CLASS = "5194e9a3-11d2-289b-6000-6ab72c39cdb0"
FACE_DRAW_CLASS = "a79eacd2-11d1-c281-6000-a38ab46bceb0"
EDGE_DRAW_CLASS = "a79eaccb-11d1-c281-6000-a38ab46bceb0"
GROUP_CLASS = "a79eaccf-11d1-c281-6000-a38ab46bceb0"
PLANAR_BINDING_CLASS = "37db9d1e-11d4-38af-6000-b1b7b035f1b0"
FEATURE_GROUP_CLASS = "0de8e459-4c26-c35a-3711-178d7c4b9b01"
REGISTRY_HOLDER_CLASS = "14533d82-11d1-0871-0008-5ba406e5dc09"
TOPOLOGY_PARENT_CLASS = "9a676a50-11d4-5da6-6000-e3b81269f1b0"
MAP_CACHE_CLASS = "a94779e0-11d4-3806-6000-b1b7b035f1b0"
TOPOLOGY_CACHE_CLASS = "6a6931dc-46c9-c8bf-6e15-388ef67547f2"
SINGLETON_CLASS = "61b5e2d1-11d4-3c78-8000-5a9a88fdf9c6"
DC_TARGET_CLASS = "ce52df42-11d0-d2d0-0008-ccbc0663dc09"
DC_HELPER_CLASS = "452121b6-11d5-14d6-1000-61a6bba647b5"
SOURCE_CARRIER_CLASS = "f645595c-11d5-1333-1000-60a6bba647b5"
DC_DOCUMENT_CLASS = "90874d16-11d0-d1f8-0008-cabc0663dc09"
BODY_BOUNDS_CLASS = "128aaf24-465e-df32-e3f0-509dc05b0cca"
# The segment registry lists the endpoints' target classes and contexts in text
# order; these two lead the lists. The first target class is the class of the
# DC record that the graphics segment's first endpoint names.
FIRST_TARGET_CLASS = "2b241309-11d2-72cc-6000-7bb79b49ebb0"
FIRST_CONTEXT = "022ac1b5-11d2-0d35-6000-f99ac5361ab0"
DOCUMENT_ID_CLASS = "e5dde747-4196-ff57-b19c-fa870db26624"
CATEGORY_CLASS = "d8577fc4-4d7d-f3f4-9a82-db8d5ebd3482"
NAME_CLASS_A = "f7676ab1-11d2-3618-a000-1280d694c7c9"
NAME_CLASS_B = "f7676ab2-11d2-3618-a000-1280d694c7c9"
NAME_CLASS_C = "dd1adf96-4b8f-8262-0930-74b9bed6c949"
# The first protocol of the table, and one with creation and save versions.
PROTOCOL_FIRST = {"guid": "ae26ac27-cd33-11d3-b589-00902707c6f2", "flags": 0, "kind": 65535,
                  "versions": {"mode": "protocol_version", "protocol": [0, 16384, 0, 0]}}
PROTOCOL_TELLING = {"guid": "0a9e22cb-a1e7-4b3f-ba38-0c2f3adcb305", "flags": 532480, "kind": 65535,
                    "versions": {"mode": "creation_save_versions", "creation": [0, 16394, 21104, 0],
                                 "save": [0, 16394, 21100, 0]}}

LIST_MARKER = 805306370

# The DC segment's keys in record order.
DC_SOURCE_CARRIER_KEY, DC_SOURCE_CARRIER_RECORD = 27, 24
DC_KEY_ORDER = (list(range(1, DC_SOURCE_CARRIER_RECORD)) + [DC_SOURCE_CARRIER_KEY] +
                [k for k in range(DC_SOURCE_CARRIER_RECORD, 41) if k != DC_SOURCE_CARRIER_KEY])

# Field counts the profile must hold.
FIXED_KIND_TARGETS = {"u32": 3785, "i32": 2724, "f64": 1859, "u8": 1522, "f32": 492, "utf16": 381,
                      "u16": 202, "ascii": 64, "guid": 28}
LOCAL_TARGETS = {"local_qualified": 474, "local_bare": 385}
LARGEST_RECIPE = 4168


def fixed(name, kind, value):
    return {"name": name, "kind": kind, "policy": "fixed", "value": value}


def assigned(name="assigned_key"):
    return {"name": name, "kind": "u16", "policy": "assigned_key"}


def local(name, namespace, target_role, target_class):
    return {"name": name, "kind": "u32", "policy": "local_reference", "namespace": namespace,
            "target_role": target_role, "target_class": target_class}


def geometry(name, kind, channel, component):
    return {"name": name, "kind": kind, "policy": "geometry", "channel": channel, "component": component}


def policy(name, policy_name, kind="u32", **extra):
    field = {"name": name, "kind": kind, "policy": policy_name}
    field.update(extra)
    return field


class Record:
    def __init__(self, owner, role, cls, contract, keyed, head=None, tail=None, recipe=True, extra=None,
                 fill=True, repeat_owner=False):
        self.owner, self.role, self.cls, self.contract, self.keyed = owner, role, cls, contract, keyed
        self.head = head or []
        self.middle = []
        self.tail = tail or []
        self.recipe = recipe
        self.extra = extra or {}
        self.fill = fill and recipe
        self.repeat_owner = repeat_owner
        self.entity = None
        self.omit_recipe = False

    def fields(self):
        return self.head + self.middle + self.tail

    def to_json(self):
        out = {"owner": self.owner, "role": self.role, "class": self.cls,
               "generation_contract": self.contract, "keyed": self.keyed}
        if self.recipe:
            recipe = {}
            if self.repeat_owner:
                recipe["owner"] = self.owner
            recipe["role"] = self.role
            recipe["class"] = self.cls
            recipe.update(self.extra)
            recipe["fields"] = self.fields()
            out["recipe"] = recipe
        elif not self.omit_recipe:
            out["recipe"] = None
        if self.entity is not None:
            out["entity"] = self.entity
        return out


def keyed_role(cls, key, profile_key=False):
    return f"{cls}/{'profile-key' if profile_key else 'key'}:{key}"


def class_pool(owner, count, named):
    """The owner's class table: its named classes first, then generated ones.
    Generated classes sort after the first target class, so that whichever of
    them an endpoint names, the registry's class list still starts with it."""
    pool = list(dict.fromkeys(named))
    n = 0
    while len(pool) < count:
        pool.append(gen_guid_after(f"{owner}/class/{n}", FIRST_TARGET_CLASS))
        n += 1
    assert len(pool) == count, (owner, len(pool))
    return pool


def document_record_tail():
    """The document record after its name, as the part framing reads it: an empty
    reference list, words, null references, an empty result segment name, a scale
    number and a tail word."""
    words = ["document_word_0", "document_word_1", "document_word_2", "root_reference", "unit_record_reference",
             "document_word_3", "document_word_4", "application_reference", "document_word_5",
             "root_reference_repeat", "end_reference", "body_binding_reference", "document_word_6",
             "document_helper_reference", "body_root_reference"]
    return ([fixed("document_reference_marker", "u32", LIST_MARKER), fixed("document_reference_count", "u32", 0)]
            + [fixed(name, "u32", 0) for name in words]
            + [fixed("result_segment_name", "utf16", ""), fixed("document_scale_word", "f64", 0.0),
               fixed("document_tail_word", "u32", 0)])


def box_location(kind, i):
    """Where a box face or edge lies: per axis, 1 when it touches the minimum / maximum side."""
    if kind == "planar-face":
        axis, side = divmod(i, 2)
        lo = [1] * 3
        hi = [1] * 3
        (hi if side == 0 else lo)[axis] = 0
        return lo + hi
    axis, corner = divmod(i, 4)
    others = [a for a in range(3) if a != axis]
    lo = [1] * 3
    hi = [1] * 3
    for bit, a in zip((corner & 1, corner >> 1), others):
        (hi if bit == 0 else lo)[a] = 0
    return lo + hi


def build():
    records = []
    add = records.append

    # ---- graphics ---------------------------------------------------------
    g_classes = class_pool(GRAPHICS, 73, [
        FIRST_CLASS, MAP_CLASS, ENTITY_CLASS, FACE_DRAW_CLASS, EDGE_DRAW_CLASS, GROUP_CLASS,
        PLANAR_BINDING_CLASS, FEATURE_GROUP_CLASS, REGISTRY_HOLDER_CLASS, TOPOLOGY_PARENT_CLASS,
        MAP_CACHE_CLASS, TOPOLOGY_CACHE_CLASS, SINGLETON_CLASS])
    workplane_class, axis_class = g_classes[13], g_classes[14]
    g_general = g_classes[15:]

    face_group = keyed_role(GROUP_CLASS, 4)
    edge_group = keyed_role(GROUP_CLASS, 5)
    feature_group = keyed_role(FEATURE_GROUP_CLASS, 60)
    map_role = keyed_role(MAP_CLASS, 2)
    first_role = keyed_role(FIRST_CLASS, 1)

    add(Record(GRAPHICS, first_role, FIRST_CLASS, "graphics-fixed", True,
               head=[fixed("header_state_unknown", "u32", 0), assigned()],
               tail=[local("map_reference", "local_qualified", map_role, MAP_CLASS)]))
    add(Record(GRAPHICS, map_role, MAP_CLASS, "graphics-fixed", True,
               head=[fixed("header_state", "u32", 0), assigned()]))
    entity_roles = [keyed_role(ENTITY_CLASS, 202 + i) for i in range(18)]
    draw_roles = ([keyed_role(FACE_DRAW_CLASS, 220 + i) for i in range(6)] +
                  [keyed_role(EDGE_DRAW_CLASS, 226 + i) for i in range(12)])
    for role, members, contract in ((face_group, entity_roles[:6], "graphics-group"),
                                    (edge_group, entity_roles[6:], "graphics-fixed")):
        tail = [fixed("draw_members_marker", "u32", LIST_MARKER), fixed("draw_members_1", "u32", len(members)),
                fixed("draw_members_2", "u32", len(members)), fixed("draw_members_3", "u32", 16)]
        tail += [local(f"member_{k}", "local_qualified", m, ENTITY_CLASS) for k, m in enumerate(members)]
        tail.append(fixed("terminal", "u8", 0))
        add(Record(GRAPHICS, role, GROUP_CLASS, contract, True,
                   head=[fixed("header_state", "u32", 0), assigned()], tail=tail))
    add(Record(GRAPHICS, feature_group, FEATURE_GROUP_CLASS, "graphics-fixed", True,
               head=[fixed("header_state", "u32", 0), assigned()]))
    registry_holder = Record(GRAPHICS, keyed_role(REGISTRY_HOLDER_CLASS, 9), REGISTRY_HOLDER_CLASS,
                             "graphics-fixed", True, head=[fixed("header_state", "u32", 0), assigned()])
    add(registry_holder)
    topology_parent = keyed_role(TOPOLOGY_PARENT_CLASS, 55)
    add(Record(GRAPHICS, topology_parent, TOPOLOGY_PARENT_CLASS, "graphics-fixed", True,
               head=[fixed("header_state", "u32", 0), assigned()]))
    # The box's display entities, bindings and draws, which the writer replaces.
    for i in range(18):
        kind = "planar-face" if i < 6 else "straight-edge"
        r = Record(GRAPHICS, entity_roles[i], ENTITY_CLASS, "graphics-entity", True, recipe=False)
        r.entity = {"kind": kind, "location": box_location(kind, i if i < 6 else i - 6),
                    "owner": face_group if i < 6 else edge_group, "draw": draw_roles[i]}
        if i < 6:
            r.entity["binding"] = entity_roles[i] + "/primitive_header_word_unknown_2"
        add(r)
    for i in range(6):
        add(Record(GRAPHICS, entity_roles[i] + "/primitive_header_word_unknown_2", PLANAR_BINDING_CLASS,
                   "graphics-fixed", False,
                   head=[local("draw", "local_qualified", entity_roles[i], ENTITY_CLASS)],
                   tail=[fixed("members_0", "u32", LIST_MARKER), fixed("members_1", "u32", 1),
                         fixed("members_2", "u32", 1), fixed("members_3", "u32", 268435456),
                         local("feature", "local_bare", feature_group, FEATURE_GROUP_CLASS),
                         fixed("binding_tail_0", "u32", 4294967295), fixed("binding_tail_1", "u32", 0),
                         fixed("zero", "u8", 0)], fill=False))
    for i in range(18):
        face = i < 6
        cls = FACE_DRAW_CLASS if face else EDGE_DRAW_CLASS
        location = box_location("planar-face" if face else "straight-edge", i if face else i - 6)
        head = [fixed("header_state", "u32", 0), assigned(),
                local("primitive_owner", "local_qualified", entity_roles[i], ENTITY_CLASS)]
        if face:
            head += [geometry(f"vertices_{k}", "f32", "vertices", k) for k in range(12)]
            head += [geometry(f"normals_{k}", "f32", "normals", k) for k in range(12)]
            head += [geometry(f"uv_{k}", "f32", "uv", k) for k in range(8)]
            head += [geometry(f"indices_{k}", "u32", "indices", k) for k in range(6)]
        else:
            head += [geometry(f"coordinates_{k}", "f32", "coordinates", k) for k in range(6)]
        role_geometry = {"domain": "face" if face else "edge", "element": f"border-{i % 4}", "slot": i % 3,
                         "location": location}
        add(Record(GRAPHICS, draw_roles[i], cls, "graphics-display", True, head=head,
                   extra={"geometry_role": role_geometry}))
    # Work planes: twelve records for each of the three planes.
    key = 100
    for slot in range(3):
        plans = ([(f"border-{n}", [("border-%d" % n, 6, "f64")]) for n in range(4)] +
                 [(f"corner-{n}", [("corner-%d" % n, 3, "f64")]) for n in range(4)] +
                 [("border-0", [("rectangle", 6, "f64")]), ("border-1", [("label", 6, "f64")]),
                  ("border-2", [("rectangle", 6, "f64")]),
                  ("border-3", [("vertices", 12, "f32"), ("normals", 12, "f32"), ("indices", 6, "u32")])])
        for element, channels in plans:
            head = [fixed("header_state", "u32", 0), assigned()]
            for channel, count, kind in channels:
                head += [geometry(f"{channel}_{k}", kind, channel, k) for k in range(count)]
            add(Record(GRAPHICS, keyed_role(workplane_class, key), workplane_class, "graphics-display", True,
                       head=head, extra={"geometry_role": {"domain": "workplane", "element": element,
                                                           "slot": slot, "location": [0, 0, 0, 1, 1, 1]}}))
            key += 1
    key = 140
    for axis in "XYZ":
        for element, channel, count in (("line", "line", 6), ("start", "start", 3), ("end", "end", 3)):
            head = [fixed("header_state", "u32", 0), assigned()]
            head += [geometry(f"{channel}_{k}", "f64", channel, k) for k in range(count)]
            add(Record(GRAPHICS, keyed_role(axis_class, key), axis_class, "graphics-axis", True, head=head,
                       extra={"axis": axis, "element": element}))
            key += 1
    graphics_keyed_general = []
    for n in range(26):
        r = Record(GRAPHICS, keyed_role(g_general[n % len(g_general)], 10 + n), g_general[n % len(g_general)],
                   "graphics-fixed", True, head=[fixed("header_state", "u32", 0), assigned()])
        graphics_keyed_general.append(r)
        add(r)
    add(Record(GRAPHICS, SINGLETON_CLASS + "/singleton", SINGLETON_CLASS, "graphics-fixed", False,
               head=[fixed("singleton_state", "u32", 0), fixed("singleton_word", "u32", 0)]))
    curve_map = Record(GRAPHICS, map_role + "/graphics_map_0_reference", MAP_CACHE_CLASS, "graphics-curves",
                       False, recipe=False)
    curve_topology = Record(GRAPHICS, topology_parent + "/topology_curve_reference", TOPOLOGY_CACHE_CLASS,
                            "graphics-curves", False, recipe=False)
    add(curve_map)
    add(curve_topology)
    parents = [first_role, map_role, face_group, edge_group, feature_group] + [r.role for r in graphics_keyed_general]
    parent_class = {r.role: r.cls for r in records}
    for n in range(146):
        parent = parents[n % len(parents)]
        add(Record(GRAPHICS, f"{parent}/graphics_word{n}_unknown", parent_class[parent], "graphics-fixed",
                   False, head=[fixed("header_state", "u32", 0)]))

    # ---- B-rep ------------------------------------------------------------
    b_classes = class_pool(BREP, 14, [])
    brep_keys = {"geometry_list": 1, "carrier": 2, "history_helper": 3, "feature_map": 4, "empty_list": 5,
                 "binding": 6, "unit": 7, "geometry": 8}
    brep_words = ["geometry_list", "feature_map", "geometry", "feature_token", "carrier", "history_helper",
                  "previous_child", "current_child", "terminal_child", "empty_list", "binding", "unit"]
    # The result carrier holds the kernel: the kernel record class, as the source carrier's.
    b_classes.insert(brep_words.index("carrier"), SOURCE_CARRIER_CLASS)
    brep_records = {}
    for n, word in enumerate(brep_words):
        r = Record(BREP, word, b_classes[n], "result-carrier" if word == "carrier" else "brep-shell",
                   word in brep_keys, recipe=False)
        r.omit_recipe = word == "unit"
        brep_records[word] = r
        add(r)

    # ---- DC -----------------------------------------------------------------
    d_classes = class_pool(DC, 44, [DC_TARGET_CLASS, DC_HELPER_CLASS, SOURCE_CARRIER_CLASS, DC_DOCUMENT_CLASS,
                                    FIRST_TARGET_CLASS])
    d_general = d_classes[4:]  # d_general[0] is the first target class
    # Endpoint targets get their own classes so that the endpoints name 19 classes.
    dc_class_of_key = {1: d_general[0], 2: DC_DOCUMENT_CLASS, 9: DC_TARGET_CLASS, 22: d_general[3], 23: d_general[4],
                       26: DC_HELPER_CLASS, DC_SOURCE_CARRIER_KEY: SOURCE_CARRIER_CLASS}
    for k in range(10, 17):
        dc_class_of_key[k] = d_general[1]
    for k in range(17, 22):
        dc_class_of_key[k] = d_general[2]
    dc_records = {}
    # Keys 1 to 40; the source carrier (key 27) is record 24, ahead of keys 24 to
    # 26, so keys equal positions only outside records 24 to 27.
    for k in DC_KEY_ORDER:
        cls = dc_class_of_key.get(k, d_general[5 + k % (len(d_general) - 5)])
        role = keyed_role(cls, k)
        if k == DC_SOURCE_CARRIER_KEY:
            r = Record(DC, role, cls, "source-carrier", True, recipe=False)
        elif k == 26:
            r = Record(DC, role, cls, "dc-helper", True, head=[fixed("header_state", "u32", 0), assigned()],
                       tail=[local("kernel_reference", "local_qualified",
                                   keyed_role(SOURCE_CARRIER_CLASS, DC_SOURCE_CARRIER_KEY), SOURCE_CARRIER_CLASS)])
        elif k == 2:
            r = Record(DC, role, cls, "dc-retained", True, head=[
                fixed("header_state", "u32", 0), assigned("header_id"),
                local("next_reference", "local_qualified", keyed_role(dc_class_of_key[1], 1), dc_class_of_key[1]),
                fixed("header_flags", "u32", 0), fixed("header_word_14", "u32", 0),
                fixed("document_class", "guid", DC_DOCUMENT_CLASS),
                policy("document_name", "text", "utf16", text_role="document-name")] + document_record_tail())
        else:
            r = Record(DC, role, cls, "dc-retained", True, head=[fixed("header_state", "u32", 0), assigned()])
        dc_records[k] = r
        add(r)

    # ---- browser ----------------------------------------------------------
    w_classes = class_pool(BROWSER, 21, [])
    browser_records = []
    for k in range(1, 30):
        cls = w_classes[(k - 1) % len(w_classes)]
        r = Record(BROWSER, keyed_role(cls, k, True), cls, "browser", True,
                   head=[fixed("header_state", "u32", 0), assigned()], repeat_owner=True)
        browser_records.append(r)
        add(r)
    browser_records[0].tail.append(policy("group_terminal", "browser_group_terminal"))

    # ---- app --------------------------------------------------------------
    a_classes = class_pool(APP, 106, [DOCUMENT_ID_CLASS, CATEGORY_CLASS, NAME_CLASS_A, NAME_CLASS_B, NAME_CLASS_C])
    a_general = a_classes[5:]
    app_records = []
    named_app = {4: NAME_CLASS_A, 40: NAME_CLASS_B, 41: NAME_CLASS_C}
    contracts = ["app-cache", "app-cache", "app-note", "app-note", "app-measure", "app-parameter"]
    for k in range(1, 396):
        cls = named_app.get(k, a_general[0] if k <= 2 else a_general[k % len(a_general)])
        contract = contracts[k - 100] if 100 <= k < 100 + len(contracts) else "app-fixed"
        name = "header_id" if k <= 21 else "assigned_key_candidate" if k <= 50 else "assigned_key"
        r = Record(APP, keyed_role(cls, k, True), cls, contract, True,
                   head=[fixed("header_state", "u32", 0), assigned(name)])
        app_records.append(r)
        add(r)
    for n, key in ((0, 1336), (2, 1237)):
        r = Record(APP, f"{DOCUMENT_ID_CLASS}/document-id:{n}", DOCUMENT_ID_CLASS, "app-fixed", True,
                   head=[fixed("header_state", "u32", 0), assigned()])
        app_records.append(r)
        add(r)
    for name in ("LinearDimension", "AngularDimension", "RadialDimension", "DiameterDimension", "Sketch",
                 "WorkPlane", "WorkAxis", "WorkPoint", "Feature", "Body", "Surface", "Parameter", "Constraint",
                 "Annotation", "Note"):
        add(Record(APP, f"{CATEGORY_CLASS}/category:{name}", CATEGORY_CLASS, "app-fixed", False,
                   head=[fixed("category_state", "u32", 0), fixed("category_name", "utf16", name)]))
    texts = [("document-name", 0), ("feature-name", 1), ("body-name", 2),
             (keyed_role(NAME_CLASS_A, 4, True), 3), (keyed_role(NAME_CLASS_B, 40, True), 39),
             (keyed_role(NAME_CLASS_C, 41, True), 40)]
    for text_role, index in texts:
        if text_role == "document-name":
            continue  # the DC document record carries it
        app_records[index].tail.append(policy("name", "text", "utf16", text_role=text_role))
    specials = [("feature_counter", "fresh-feature-counter", {}), ("feature_counter_next", "fresh-feature-counter", {}),
                ("next_document", "fresh-next-document", {}), ("next_label", "fresh-next-label", {}),
                ("topology_label_count", "topology-label-count", {}),
                ("body_document", "body_document_id", {"body_role": keyed_role(a_general[0], 1, True)})]
    for n, (name, policy_name, extra) in enumerate(specials):
        app_records[10 + n].tail.append(policy(name, policy_name, **extra))
    parameter = next(r for r in app_records if r.contract == "app-parameter")

    # ---- notebook, result, design view ----------------------------------
    n_classes = class_pool(NOTEBOOK, 5, [])
    notebook = Record(NOTEBOOK, keyed_role(n_classes[0], 1), n_classes[0], "box-cache", True,
                      head=[fixed("header_state", "u32", 0), assigned()])
    add(notebook)
    r_classes = class_pool(RESULT, 29, [BODY_BOUNDS_CLASS])
    bounds = Record(RESULT, keyed_role(BODY_BOUNDS_CLASS, 1), BODY_BOUNDS_CLASS, "box-cache", True,
                    head=[fixed("header_state", "u32", 0), assigned()],
                    tail=[policy(f"body_bounds_{c}", "body-bounds", "f64", coordinate=c) for c in range(6)])
    add(bounds)
    result_records = [bounds]
    for k in (2, 3):
        r = Record(RESULT, keyed_role(r_classes[k - 1], k), r_classes[k - 1], "box-cache", True,
                   head=[fixed("header_state", "u32", 0), assigned()])
        result_records.append(r)
        add(r)
    for n, role in enumerate(["history-zero", "history-current", "history-terminal"] +
                             [f"change-{c}" for c in range(7)]):
        cls = r_classes[3 + n]
        add(Record(RESULT, role, cls, "box-cache", False,
                   head=[fixed("history_state", "u32", 0), fixed("history_word", "u32", 0)]))
    v_classes = class_pool(DESIGN_VIEW, 9, [])
    view_records = []
    for k in range(1, 14):
        cls = v_classes[(k - 1) % 5]
        r = Record(DESIGN_VIEW, keyed_role(cls, k, True), cls, "design-view", True,
                   head=[fixed("header_state", "u32", 0), assigned()], repeat_owner=True)
        view_records.append(r)
        add(r)
    for n in range(4):
        view_records[n].tail.append(policy("view_state", "view_state"))

    # ---- endpoints ---------------------------------------------------------
    contexts = [FIRST_CONTEXT] + [gen_guid_after(f"context/{n}", FIRST_CONTEXT) for n in range(1, 13)]
    # The graphics segment points 10 times into the DC segment, then once into
    # the App segment. The DC segment's result endpoint names a result record
    # other than the body-bounds one, whose class would sort before the first
    # target class.
    endpoint_targets = (
        [(GRAPHICS, dc_records[1]), (GRAPHICS, dc_records[9])] +
        [(GRAPHICS, dc_records[k]) for k in range(10, 18)] +
        [(GRAPHICS, app_records[0])] +
        [(DC, brep_records["geometry_list"]), (DC, brep_records["carrier"]), (DC, brep_records["geometry"]),
         (DC, result_records[1])] +
        [(BROWSER, r) for r in view_records] + [(BROWSER, dc_records[k]) for k in range(17, 22)] +
        [(BROWSER, notebook)] +
        [(APP, dc_records[22]), (APP, brep_records["binding"]), (APP, browser_records[0]),
         (APP, view_records[0]), (APP, dc_records[23])])
    interfaces = {GRAPHICS: [0] + [1] + [0] * 8 + [2], DC: [0, 1, 2, 0]}
    endpoints = []
    per_owner = Counter()
    for n, (owner, target) in enumerate(endpoint_targets):
        position = per_owner[owner]
        per_owner[owner] += 1
        interface = interfaces[owner][position] if owner in interfaces else position % 5
        key = int(target.role.rsplit(":", 1)[1]) if ":" in target.role else {
            "geometry_list": 1, "carrier": 2, "geometry": 8, "binding": 6}[target.role]
        endpoints.append({
            "owner": owner, "node_role": n + 1, "target_owner": target.owner, "target_role": target.role,
            "target_class": target.cls, "target_key_role": key, "context_guid": contexts[n % 13],
            "policy": "explicit-optional-cache-endpoint" if n in (9, 10) else "retained-required-record",
            "interface_index": interface})

    # Registry references: one field per endpoint, except the last App endpoint.
    def wanted_role(endpoint):
        return f"{endpoint['target_owner']}/{endpoint['target_role']}".replace("/profile-key:", "/key:")

    holders = {GRAPHICS: [r for r in graphics_keyed_general], DC: [dc_records[k] for k in (3, 4, 5, 6)],
               BROWSER: browser_records, APP: app_records[20:]}
    seen = Counter()
    for e in endpoints:
        owner = e["owner"]
        if owner == APP and seen[owner] == 4:
            continue
        if owner == GRAPHICS and seen[owner] == 1:
            holder = registry_holder
        else:
            holder = holders[owner][seen[owner]]
        seen[owner] += 1
        holder.tail.append({"name": "registry_reference", "kind": "u32", "policy": "registry_reference",
                            "target_owner": e["target_owner"], "target_role": wanted_role(e),
                            "target_class": e["target_class"]})

    # ---- fill: references and fixed fields ------------------------------
    kept = [r for r in records if r.fill and r is not parameter and not (
        r.owner == GRAPHICS and (r.contract == "graphics-display" and r.extra["geometry_role"]["domain"] != "workplane"
                                 or r.cls == PLANAR_BINDING_CLASS))]
    minimal = next(r for r in view_records if len(r.fields()) == 2)
    kept.remove(minimal)
    dc_document = dc_records[2]
    kept.remove(dc_document)
    # The body-bounds record holds only fixed words, its key and the bounds, so
    # that a reader can re-encode it from the recipe and the stored bounds alone.
    kept.remove(bounds)
    anchors = {}
    for r in records:
        if r.recipe and r.keyed and r.owner not in anchors and r.cls != PLANAR_BINDING_CLASS:
            anchors[r.owner] = r
    anchors[GRAPHICS] = records[0]

    def count_policy():
        counts = Counter()
        for r in records:
            if r.recipe:
                for f in r.fields():
                    if f["policy"] == "local_reference":
                        counts[f["namespace"]] += 1
                    elif f["policy"] == "fixed":
                        counts["fixed/" + f["kind"]] += 1
        return counts

    counts = count_policy()
    references = []
    for namespace, target in LOCAL_TARGETS.items():
        references += [namespace] * (target - counts[namespace])
    inherited = {"local_qualified": ["header_secondary_reference"] * 96,
                 "local_bare": ["primitive_source_reference"] * 81}
    for n, namespace in enumerate(references):
        r = kept[n % len(kept)]
        anchor = anchors[r.owner]
        field = local(f"reference_{len(r.middle)}", namespace, anchor.role, anchor.cls)
        if inherited[namespace]:
            field["inherited_role"] = inherited[namespace].pop()
        r.middle.append(field)

    counts = count_policy()
    remaining = {kind: target - counts["fixed/" + kind] for kind, target in FIXED_KIND_TARGETS.items()}
    assert all(v >= 0 for v in remaining.values()), remaining
    # Interleave the kinds so every record gets a mix.
    fill = []
    total = sum(remaining.values())
    issued = Counter()
    for n in range(total):
        kind = max(remaining, key=lambda k: (remaining[k] - issued[k]) / max(remaining[k], 1) if remaining[k] else -1)
        issued[kind] += 1
        fill.append(kind)
    assert Counter(fill) == Counter({k: v for k, v in remaining.items() if v})

    def filler(record, kind):
        n = len(record.middle)
        value = {"utf16": "", "ascii": "", "guid": record.cls, "f32": 0.0, "f64": 0.0}.get(kind, 0)
        return fixed(f"{kind}_word_{n}", kind, value)

    big = LARGEST_RECIPE - len(parameter.fields())
    for kind in fill[:big]:
        parameter.middle.append(filler(parameter, kind))
    for n, kind in enumerate(fill[big:]):
        r = kept[n % len(kept)]
        r.middle.append(filler(r, kind))

    owners = build_owners(records, endpoints, contexts, g_classes, b_classes, d_classes, w_classes, a_classes,
                          n_classes, r_classes, v_classes, app_records, notebook, bounds, view_records,
                          browser_records, dc_records)
    protocols = build_protocols()
    return {
        "schema": 1,
        "profile": "inventor-ipt-cfb3-rse31-metric-single-base-feature-box-app-root-table-v44",
        "records": [r.to_json() for r in records],
        "owners": owners,
        "endpoints": endpoints,
        "protocols": protocols,
    }


OWNER_VALUES = {
    # kind, type words, header words, registry state, allocator offset, context indices,
    # interfaces (object slots), object owners, Meta6 terminals
    GRAPHICS: ("PmGRxSegmentType", [116, 0], None, [0, 8, 3, 269, 122, 12], 1, [0, 1], [0, 0, 1], [DC, APP], 2),
    BREP: ("PmBrepSegmentType", [110, 0], None, [0, 2, 1, 12, 8, 1], 1, [0, 1], [], [], 2),
    DC: ("PmDcSegmentType", [352, 0], None, [0, 3, 1, 40, 40, 5], 1, [0], [0, 0, 1], [BREP, RESULT], 1),
    BROWSER: ("PmBRxSegmentType", [117, 0], None, [0, 4, 1, 29, 30, 20], 1, [0, 3, 4], [0, 0, 1, 2, 0],
              [DESIGN_VIEW, DC, NOTEBOOK], 5),
    APP: ("PmAppSegmentType", [24, 0], None, [0, 17, 4, 412, 397, 6], 1, [0, 4, 5, 6, 7], [0, 0, 1, 2, 3],
          [DC, BREP, BROWSER, DESIGN_VIEW], 8),
    NOTEBOOK: ("NotebookSegmentType", [3, 0], None, [0, 1, 1, 1, 1, 1], 0, [0], [], [], 3),
    RESULT: ("PmResultSegmentType", [0, 0], [0, 32782, 20400, 0, 0, 16415, 0, 15500], [0, 2, 1, 13, 3, 1], 0,
             [0], [], [], 1),
    DESIGN_VIEW: ("FWxDesignViewManagerType", [113, 0], [0, 16400, 9000, 6800, 0, 16415, 0, 15500],
                  [0, 2, 1, 13, 13, 1], 1, [0], [], [], 1),
}
COMMON_HEADER_WORDS = [2000, 2, 2424, 2037, 0, 16415, 0, 15500]


def build_owners(records, endpoints, contexts, *pools_and_records):
    (g, b, d, w, a, n, r, v, app_records, notebook, bounds, view_records, browser_records,
     dc_records) = pools_and_records
    pools = dict(zip(OWNERS, (g, b, d, w, a, n, r, v)))
    meta6_contexts = [gen_guid(f"meta6-context/{i}") for i in range(8)]
    keyed_by_owner = {o: [rec for rec in records if rec.owner == o and rec.keyed] for o in OWNERS}
    owners = []
    for owner in OWNERS:
        kind, type_words, header, state, offset, ctx, slots, object_owners, terminals = OWNER_VALUES[owner]
        pool = pools[owner]
        uses = Counter(rec.cls for rec in records if rec.owner == owner)
        classes = []
        for i, cls in enumerate(pool):
            dependencies = [pool[i - 1]] if i % 4 == 3 else []
            classes.append({"index": i, "guid": cls, "word0": 0, "dependency_count": len(dependencies),
                            "word2": 0, "word3": uses[cls], "dependencies": dependencies})
        terminal_list = []
        for t in range(terminals):
            keyed = keyed_by_owner[owner]
            if t % 2 == 0 and keyed:
                terminal_list.append({"word": t + 1, "key_role": keyed[t % len(keyed)].role})
            else:
                terminal_list.append({"word": t + 1, "short": 0})
        interface_list = []
        for i, slot in enumerate(slots):
            guid = "birth" if i == 0 else gen_guid(f"{owner}/interface/{i}")
            interface_list.append({"guid": guid, "object_slot": slot})
        entry = {
            "name": owner, "kind": kind, "type_words": type_words, "classes": classes,
            "dependency_order": list(pool),
            "contexts": [{"guid": meta6_contexts[i], "index": i} for i in ctx],
            "header_words": header or COMMON_HEADER_WORDS, "registry_state": state,
            "interfaces": interface_list, "object_owners": object_owners, "meta6_terminal": terminal_list,
            "allocator_offset": offset,
        }
        if owner in (NOTEBOOK, RESULT):
            entry["meta6_reserved_prefix"] = 8
        entry["bulk_index_roles"] = {NOTEBOOK: [None, None, notebook.role], RESULT: [bounds.role]}.get(owner)
        entry["root_roles"] = ([app_records[i].role if i != 4 else None for i in range(8)]
                               if owner == APP else None)
        owners.append(entry)
    return owners


# The kinds of protocols without versions; kind 65535 announces versions.
PLAIN_PROTOCOL_KINDS = [0, 1, 2, 8, 15, 19, 20, 24, 25, 32, 33, 41, 45, 47, 61]


def build_protocols():
    protocols = [PROTOCOL_FIRST, PROTOCOL_TELLING]
    for i in range(2, 564):
        versioned = i <= 61
        kind = 65535 if versioned else PLAIN_PROTOCOL_KINDS[i % len(PLAIN_PROTOCOL_KINDS)]
        entry = {"guid": gen_guid(f"protocol/{i}"), "flags": 0, "kind": kind}
        if i <= 45:
            entry["versions"] = {"mode": "protocol_version", "protocol": [1, 0, 0, 0]}
        elif i <= 61:
            entry["versions"] = {"mode": "creation_save_versions", "creation": [0, 16415, 27000, 0],
                                 "save": [0, 16415, 15500, 0]}
        else:
            entry["versions"] = {"mode": "none"}
        protocols.append(entry)
    return protocols


def check(profile):
    records = profile["records"]
    assert len(records) == 789 and len(profile["owners"]) == 8
    assert len(profile["endpoints"]) == 39 and len(profile["protocols"]) == 564
    per_owner = Counter(r["owner"] for r in records)
    keyed = Counter(r["owner"] for r in records if r["keyed"])
    bare = Counter(r["owner"] for r in records if not isinstance(r.get("recipe"), dict))
    expected = {GRAPHICS: (269, 114, 20), BREP: (12, 8, 12), DC: (40, 40, 1), BROWSER: (29, 29, 0),
                APP: (412, 397, 0), NOTEBOOK: (1, 1, 0), RESULT: (13, 3, 0), DESIGN_VIEW: (13, 13, 0)}
    for owner, (total, k, b) in expected.items():
        assert (per_owner[owner], keyed[owner], bare[owner]) == (total, k, b), owner
    contracts = Counter(r["generation_contract"] for r in records)
    assert contracts == Counter({"graphics-fixed": 185, "graphics-display": 54, "graphics-entity": 18,
                                 "graphics-axis": 9, "graphics-curves": 2, "graphics-group": 1, "brep-shell": 11,
                                 "result-carrier": 1, "source-carrier": 1, "dc-helper": 1, "dc-retained": 38,
                                 "browser": 29, "app-fixed": 406, "app-cache": 2, "app-note": 2,
                                 "app-measure": 1, "app-parameter": 1, "box-cache": 14, "design-view": 13}), contracts
    assert sum(1 for r in records if "recipe" not in r) == 1
    fields = [f for r in records if isinstance(r.get("recipe"), dict) for f in r["recipe"]["fields"]]
    sizes = [len(r["recipe"]["fields"]) for r in records if isinstance(r.get("recipe"), dict)]
    assert len(sizes) == 756 and min(sizes) == 2 and max(sizes) == LARGEST_RECIPE and len(fields) == 13143
    policies = Counter(f["policy"] for f in fields)
    assert policies == Counter({"fixed": 11057, "local_reference": 859, "geometry": 588, "assigned_key": 578,
                                "registry_reference": 38, "text": 6, "body-bounds": 6, "view_state": 4,
                                "fresh-feature-counter": 2, "fresh-next-document": 1, "fresh-next-label": 1,
                                "topology-label-count": 1, "browser_group_terminal": 1,
                                "body_document_id": 1}), policies
    assert Counter(f["kind"] for f in fields if f["policy"] == "fixed") == Counter(FIXED_KIND_TARGETS)
    assert Counter(f["namespace"] for f in fields if f["policy"] == "local_reference") == Counter(LOCAL_TARGETS)
    assert Counter(f["kind"] for f in fields if f["policy"] == "geometry") == Counter(
        {"f32": 336, "f64": 198, "u32": 54})
    assert Counter(f["name"] for f in fields if f["policy"] == "assigned_key") == Counter(
        {"assigned_key": 527, "assigned_key_candidate": 29, "header_id": 22})
    assert Counter(f["inherited_role"] for f in fields if "inherited_role" in f) == Counter(
        {"header_secondary_reference": 96, "primitive_source_reference": 81})
    roles = [r["role"] for r in records]
    assert sum("/profile-key:" in x for x in roles) == 437
    assert sum(x.count("/key:") == 1 and x.rsplit(":", 1)[1].isdigit() for x in roles) == 158
    assert sum("/document-id:" in x for x in roles) == 2
    endpoints = profile["endpoints"]
    target_classes = sorted({e["target_class"] for e in endpoints})
    contexts = sorted({e["context_guid"] for e in endpoints})
    assert len(target_classes) == 19 and target_classes[0] == FIRST_TARGET_CLASS, target_classes
    assert len(contexts) == 13 and contexts[0] == FIRST_CONTEXT, contexts
    assert [e["target_owner"] for e in endpoints if e["owner"] == GRAPHICS] == [DC] * 10 + [APP]
    dc_roles = [r["role"] for r in records if r["owner"] == DC]
    source = [r["role"] for r in records if r["generation_contract"] == "source-carrier"]
    assert source == [keyed_role(SOURCE_CARRIER_CLASS, DC_SOURCE_CARRIER_KEY)], source
    assert dc_roles.index(source[0]) + 1 == DC_SOURCE_CARRIER_RECORD
    owners = profile["owners"]
    assert [len(o["classes"]) for o in owners] == [73, 15, 44, 21, 106, 5, 29, 9]
    assert sum(len(o["contexts"]) for o in owners) == 16
    assert sum(len(o["interfaces"]) for o in owners) == 16
    assert sum(len(o["object_owners"]) for o in owners) == 11
    assert sum(len(o["meta6_terminal"]) for o in owners) == 23
    modes = Counter(p["versions"]["mode"] for p in profile["protocols"])
    assert modes == Counter({"none": 502, "protocol_version": 45, "creation_save_versions": 17}), modes
    assert len({p["guid"] for p in profile["protocols"]}) == 564
    for p in profile["protocols"]:
        assert (p["kind"] == 65535) == (p["versions"]["mode"] != "none"), p
        versions = [v for key in ("protocol", "creation", "save") for v in p["versions"].get(key, [])]
        assert all(0 <= v <= 61400 for v in versions), p
    assert profile["protocols"][0] == PROTOCOL_FIRST
    carriers = [r for r in records if r["generation_contract"] in ("source-carrier", "result-carrier")]
    assert [r["class"] for r in carriers] == [SOURCE_CARRIER_CLASS] * 2 and all(r["keyed"] for r in carriers)
    for o in owners:
        classes = {c["guid"] for c in o["classes"]}
        for r in records:
            if r["owner"] == o["name"]:
                assert r["class"] in classes, r["role"]


def main():
    output = Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT_OUTPUT
    profile = build()
    check(profile)
    text = json.dumps(profile, separators=(",", ":"), ensure_ascii=True) + "\n"
    output.write_text(text, encoding="ascii")


if __name__ == "__main__":
    main()
