"""The compound-file reader and writer against olefile.

Every real document opens with the project's reader, which lists the same
entries (path, type, declared size, CLSID) and reads the same stream bytes as
olefile; the walk lists each storage's entries in compound-file name order.
Files written by the project's writer open in olefile with the same entries,
CLSIDs and bytes.
"""
import io
import random

import olefile
import pytest

from conftest import corpus_dir, corpus_documents

NIL = "00000000-0000-0000-0000-000000000000"
PART = "4d29b490-49b2-11d0-93c3-7e0706000000"
ASSEMBLY = "e60f81e1-49b3-11d0-93c3-7e0706000000"


def name_key(name: str):
    """Compound-file name order: UTF-16 length first, then upper-cased units."""
    units = name.encode("utf-16-le")
    upper = [
        ord(ch.upper()) if len(ch.upper()) == 1 else ord(ch)
        for ch in units.decode("utf-16-le", "surrogatepass")
    ]
    return (len(units) // 2, upper)


def olefile_view(data: bytes):
    """{path: (type, size, clsid)} and {stream path: bytes} as olefile sees them."""
    ole = olefile.OleFileIO(io.BytesIO(data))
    try:
        entries = {"/": ("root", None, (ole.root.clsid or NIL).lower())}
        streams = {}
        for names in ole.listdir(streams=True, storages=True):
            path = "/" + "/".join(names)
            if ole.get_type(names) == olefile.STGTY_STREAM:
                entries[path] = ("stream", ole.get_size(names), (ole.getclsid(names) or NIL).lower())
                streams[path] = ole.openstream(names).read()
            else:
                entries[path] = ("storage", 0, (ole.getclsid(names) or NIL).lower())
        return entries, streams
    finally:
        ole.close()


def project_view(testkit, data: bytes):
    rows = testkit.cfb_entries(data)
    entries = {path: (kind, None if kind == "root" else size, clsid) for path, kind, size, clsid in rows}
    streams = {path: testkit.cfb_read(data, path) for path, kind, _, _ in rows if kind == "stream"}
    return rows, entries, streams


def assert_walk_order(rows):
    """Pre-order, each storage before its contents, siblings in name order."""
    paths = [path for path, _, _, _ in rows]
    assert paths[0] == "/"
    last_child = {}
    for path in paths[1:]:
        parent, _, name = path.rpartition("/")
        parent = parent or "/"
        assert parent in last_child or parent == "/" or parent in paths[: paths.index(path)], path
        previous = last_child.get(parent)
        if previous is not None:
            assert name_key(previous) < name_key(name), (previous, name)
        last_child[parent] = name


DOCUMENTS = corpus_documents()


@pytest.mark.parametrize(
    "document", DOCUMENTS or [None], ids=lambda p: str(p.relative_to(corpus_dir() / "files")) if p else "absent"
)
def test_corpus_document_reads_as_olefile_reads_it(testkit, document):
    if document is None:
        pytest.skip(f"corpus not found at {corpus_dir()}")
    data = document.read_bytes()
    rows, entries, streams = project_view(testkit, data)
    assert_walk_order(rows)
    ole_entries, ole_streams = olefile_view(data)
    assert entries == ole_entries
    assert streams.keys() == ole_streams.keys()
    for path, body in streams.items():
        assert body == ole_streams[path], path


def random_bytes(rng: random.Random, n: int) -> bytes:
    return rng.randbytes(n)


def built_documents():
    rng = random.Random(20240611)
    part = {
        "/\x05SummaryInformation": random_bytes(rng, 412),
        "/\x05DocumentSummaryInformation": random_bytes(rng, 300),
        "/RSeStorage/V1/RSeDb": random_bytes(rng, 56),
        "/RSeStorage/RSeSegInfo": random_bytes(rng, 9000),
        "/RSeStorage/RSeEmbeddings/DatabaseInterfaces": b"",
        "/UFRxDoc": random_bytes(rng, 120),
    }
    many = {}
    for i in range(300):
        size = rng.choice([0, 1, 63, 64, 65, 511, 512, 513, 4095, 4096, 4097, 20000])
        many[f"/RSeStorage/S{i % 7}/M{i:04d}"] = random_bytes(rng, size)
    many["/Large"] = random_bytes(rng, 3 << 20)
    names = {"/" + name: random_bytes(rng, 10) for name in ["b", "A", "aa", "B0", "a_", "ä", "Zz", "Ωmega", "数据"]}
    return [
        pytest.param(part, PART, {"/RSeStorage/V1": PART}, 3, id="part-v3"),
        pytest.param(many, ASSEMBLY, {"/RSeStorage/S3": ASSEMBLY}, 3, id="many-streams-v3"),
        pytest.param(many, None, None, 4, id="many-streams-v4"),
        pytest.param(names, None, None, 3, id="name-order"),
        pytest.param({}, PART, None, 3, id="empty"),
    ]


@pytest.mark.parametrize("streams, root_clsid, storage_clsids, version", built_documents())
def test_written_document_reads_in_olefile(testkit, streams, root_clsid, storage_clsids, version):
    data = testkit.pack_cfb(streams, root_clsid, storage_clsids, version)
    ole_entries, ole_streams = olefile_view(data)
    assert ole_streams == streams
    assert ole_entries["/"][2] == (root_clsid or NIL)
    for path, (kind, size, clsid) in ole_entries.items():
        if kind == "storage":
            assert clsid == (storage_clsids or {}).get(path, NIL), path
    rows, entries, project_streams = project_view(testkit, data)
    assert entries == ole_entries
    assert project_streams == streams
    assert_walk_order(rows)
    assert testkit.cfb_open_error(data, True) is None
    assert testkit.pack_cfb(streams, root_clsid, storage_clsids, version) == data
