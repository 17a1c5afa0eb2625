"""Property sets and thumbnails of the real documents.

Every property-set stream of every document is read through the project's
compound-file reader, decoded by the project's property reader and compared
with olefile's property reader (OleFileIO.getproperties, first section only)
wherever olefile decodes the value; every thumbnail the reader accepts must
open with Pillow at the same size.

olefile 0.47 reads the length of a VT_LPWSTR one word too late (it takes the
first two code units as the count), so its text runs on past the terminator
or is cut short; the comparison checks that olefile's text agrees with ours
up to our terminator. It returns None for VT_R4, VT_R8, vectors of them and
the dictionary, which are not compared.
"""
import io
import json
import struct
from dataclasses import dataclass
from pathlib import Path

import pytest

olefile = pytest.importorskip("olefile")
Image = pytest.importorskip("PIL.Image")

# Thumbnails of real documents that the rules refuse, with the reason. Each
# is a finding, not a fault of the reader.
KNOWN_THUMBNAIL_REFUSALS = {
    # The clipboard wrapper (3, 8, 180, 180, 0) holds a Windows metafile
    # (01 00 09 00 00 03 ...) with a device-independent bitmap, not a PNG.
    ("frc3566+2014-cad/FIRST-2014-KOP/Electrical/Parts/RingTerminal_Tyco_35149.ipt",
     "thumbnail payload is not PNG"),
}

SUMMARY_INFORMATION = "f29f85e0-4ff9-1068-ab91-08002b27b3d9"
DOCUMENT_SUMMARY_INFORMATION = "d5cdd502-2e9c-101b-9397-08002b2cf9ae"


def is_property_set_stream(entry: list[str]) -> bool:
    last = entry[-1]
    return bool(last) and (last.startswith("\x05") or (
        last == "CONTENTS" and len(entry) >= 2 and entry[-2].startswith("\x05")))


@dataclass
class DecodedStream:
    document: str  # relative to the corpus files folder
    entry: list[str]
    path: str
    sets: list  # our property sets of this stream, in section-table order
    olefile_properties: dict


@dataclass
class DecodedDocument:
    document: str
    ours: dict  # read_property_sets_json
    thumbnail: tuple  # read_thumbnail
    streams: list[DecodedStream]


def files_root(doc: Path) -> Path:
    for parent in doc.parents:
        if parent.name == "files":
            return parent
    raise AssertionError(f"{doc} is not below a files folder")


@pytest.fixture(scope="session")
def decoded_documents(corpus, testkit) -> list[DecodedDocument]:
    documents = []
    for doc in corpus:
        relative = doc.relative_to(files_root(doc)).as_posix()
        data = doc.read_bytes()
        ours = json.loads(testkit.read_property_sets_json(data))
        streams = []
        with olefile.OleFileIO(data) as ole:
            for entry in ole.listdir(streams=True, storages=False):
                if not is_property_set_stream(entry):
                    continue
                path = "/" + "/".join(entry)
                sets = [ps for ps in ours["property_sets"] if ps["stream"] == path]
                streams.append(DecodedStream(relative, entry, path, sets, ole.getproperties(entry)))
        documents.append(DecodedDocument(relative, ours, testkit.read_thumbnail(data), streams))
    return documents


@pytest.fixture(scope="session")
def decoded_streams(decoded_documents) -> list[DecodedStream]:
    return [s for d in decoded_documents for s in d.streams]


def test_the_same_property_set_streams_as_olefile(decoded_documents):
    for d in decoded_documents:
        ours = {ps["stream"] for ps in d.ours["property_sets"]} | {f["stream"] for f in d.ours["stream_failures"]}
        assert ours == {s.path for s in d.streams}, d.document


def test_every_property_stream_decodes(decoded_documents):
    assert decoded_documents
    failures = [(d.document, f["stream"], f["message"]) for d in decoded_documents for f in d.ours["stream_failures"]]
    assert failures == []
    not_decoded = [(d.document, ps["stream"], ps["fmtid"], ps["status"])
                   for d in decoded_documents for ps in d.ours["property_sets"] if ps["status"] != "decoded"]
    assert not_decoded == []
    warnings = [(d.document, w["code"], w["message"]) for d in decoded_documents for w in d.ours["diagnostics"]]
    assert warnings == []


def text_agrees_with_olefile(ours: str, stored_units: int, theirs: str) -> bool:
    if stored_units == 0:
        # Nothing stored; olefile's misread count makes it read what follows.
        return ours == ""
    if len(theirs) <= len(ours):
        return ours.startswith(theirs)
    return theirs.startswith(ours) and theirs[len(ours)] == "\0"


def agrees(prop: dict, theirs) -> bool | None:
    """Whether our decoded value matches olefile's; None when not comparable."""
    value, type_code = prop["value"], prop["type_code"]
    if theirs is None or type_code is None:
        return None
    if type_code in (2, 10, 11, 17, 18, 19):  # I2, ERROR, BOOL, UI1, UI2, UI4
        return value["value"] == theirs
    if type_code in (3, 22):  # I4, INT: olefile reads them unsigned
        return value["value"] & 0xFFFFFFFF == theirs
    if type_code == 64:  # FILETIME: olefile gives whole seconds
        return value["ticks_100ns"] // 10**7 == theirs
    if type_code == 72:  # CLSID: olefile writes upper case
        return value["value"].upper() == theirs
    if type_code == 71:  # CF: olefile keeps the format with the data
        return struct.pack("<I", value["format"]) + bytes.fromhex(value["data"]) == theirs
    if type_code == 65:  # BLOB
        return bytes.fromhex(value["data"]) == theirs
    if type_code in (8, 30):  # BSTR, LPSTR: olefile gives the bytes without zeros
        text = value["value"].replace("\0", "")
        return not text.isascii() or text.encode("ascii") == theirs
    if type_code == 31:  # LPWSTR
        stored_units = struct.unpack_from("<I", bytes.fromhex(prop["raw_data"]), 4)[0]
        return text_agrees_with_olefile(value["value"], stored_units, theirs)
    return None


def test_values_match_olefile(decoded_streams):
    compared, mismatches = 0, []
    for s in decoded_streams:
        first = s.sets[0]
        ours = {p["pid"]: p for p in first["properties"]}
        assert set(ours) == set(s.olefile_properties), (s.document, s.path)
        for pid, theirs in s.olefile_properties.items():
            verdict = agrees(ours[pid], theirs)
            if verdict is None:
                continue
            compared += 1
            if not verdict:
                mismatches.append((s.document, s.path, pid, ours[pid]["value"], repr(theirs)[:80]))
    assert mismatches == []
    assert compared > 1000


def test_titles_authors_dates_and_part_numbers_match_olefile(decoded_streams):
    """The named values: the semantic names of the rules where they apply,
    and the same identifiers in the summary set the documents use."""
    checked = 0
    for s in decoded_streams:
        first = s.sets[0]
        for p in first["properties"]:
            named = p["semantic_name"] is not None or (
                first["fmtid"] == "3d38de39-0588-4c14-bb37-18f4d5dd31c7" and p["pid"] in (2, 3, 4, 6))
            if not named and not (p["type_code"] == 64):
                continue
            theirs = s.olefile_properties[p["pid"]]
            assert agrees(p, theirs), (s.document, s.path, p["pid"], p["value"], repr(theirs)[:80])
            checked += 1
    assert checked > 400


def test_standard_summary_streams_match_olefile_metadata(corpus, decoded_streams):
    by_document = {}
    for s in decoded_streams:
        if len(s.entry) == 1 and s.entry[0] in ("\x05SummaryInformation", "\x05DocumentSummaryInformation"):
            by_document.setdefault(s.document, []).append(s)
    assert by_document
    for document, streams in by_document.items():
        doc = next(d for d in corpus if d.as_posix().endswith(document))
        with olefile.OleFileIO(str(doc)) as ole:
            meta = ole.get_metadata()
        for s in streams:
            first = s.sets[0]
            ours = {p["pid"]: p for p in first["properties"]}
            summary = first["fmtid"] == SUMMARY_INFORMATION
            assert first["fmtid"] in (SUMMARY_INFORMATION, DOCUMENT_SUMMARY_INFORMATION)
            attribs = meta.SUMMARY_ATTRIBS if summary else meta.DOCSUM_ATTRIBS
            for index, attrib in enumerate(attribs):
                pid, theirs = index + 1, getattr(meta, attrib)
                if pid not in ours:
                    assert theirs is None, (document, attrib)
                elif pid == 1:
                    assert ours[1]["value"]["value"] & 0xFFFF == theirs, (document, attrib)
                elif ours[pid]["type_code"] != 64:
                    assert agrees(ours[pid], theirs) in (True, None), (document, attrib)
            if summary:
                for name in ("title", "subject", "author", "comments"):
                    prop = next((p for p in first["properties"] if p["semantic_name"] == name), None)
                    theirs = getattr(meta, name)
                    assert (prop is None) == (theirs is None), (document, name)


def test_thumbnails_open_with_pillow_at_the_same_size(decoded_documents):
    accepted, refused = 0, set()
    for d in decoded_documents:
        for t in d.ours["thumbnails"]:
            with Image.open(io.BytesIO(bytes.fromhex(t["data"]))) as image:
                assert image.format == "PNG"
                assert image.size == (t["width"], t["height"]), d.document
                image.load()
            accepted += 1
        for f in d.ours["thumbnail_failures"]:
            refused.add((d.document, f["message"]))
    assert refused <= KNOWN_THUMBNAIL_REFUSALS, refused - KNOWN_THUMBNAIL_REFUSALS
    assert accepted > 400


def test_read_thumbnail_gives_the_first_thumbnail(decoded_documents):
    for d in decoded_documents:
        status, png, width, height = d.thumbnail
        if d.ours["thumbnails"]:
            first = d.ours["thumbnails"][0]
            assert (status, png.hex(), width, height) == ("decoded", first["data"], first["width"], first["height"])
        elif d.ours["thumbnail_failures"]:
            assert (status, png) == (d.ours["thumbnail_failures"][0]["message"], None), d.document
        else:
            assert (status, png, width, height) == ("missing", None, 0, 0), d.document


def test_sample_stream_from_the_fixture_builder_decodes(testkit):
    data = testkit.sample_property_set_stream()
    ours = json.loads(testkit.read_property_set_stream_json(data, "/\x05SummaryInformation"))
    summary, thumbnail_set = ours["property_sets"]
    values = {p["semantic_name"]: p["value"] for p in summary["properties"] if p["semantic_name"]}
    assert values == {"title": {"kind": "text", "value": "Bracket"},
                      "author": {"kind": "text", "value": "Ad\u00e9le"}}
    (thumbnail,) = ours["thumbnails"]
    assert (thumbnail["width"], thumbnail["height"]) == (5, 4)
    with Image.open(io.BytesIO(bytes.fromhex(thumbnail["data"]))) as image:
        assert image.size == (5, 4)
        image.load()
    assert thumbnail_set["status"] == "decoded"
