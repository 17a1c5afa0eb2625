"""inspect() over the real documents: every one returns, with the kind its file extension names."""

import json
from collections import Counter

import pytest

import plenwick._plenwick as m

KIND_OF_EXTENSION = {".ipt": "part", ".iam": "assembly", ".idw": "drawing", ".ipn": "presentation"}


def test_inspect_every_corpus_document(corpus, testkit):
    statuses = Counter()
    for path in corpus:
        data = path.read_bytes()
        result = json.loads(m.inspect(data, path.name))
        document = result["document"]
        expected = KIND_OF_EXTENSION[path.suffix.lower()]
        # The root class identifier alone names the kind of every real document.
        assert document["identification"]["basis"] == "observed_root_clsid", path
        assert result["kind"] == expected, path
        assert document["identification"]["status"] == "identified", path

        # Every property set the property reader decodes appears in the result.
        probe = json.loads(testkit.read_property_sets_json(data))
        expected_sets = [(s["fmtid"], s["stream"], s["status"], len(s["properties"])) for s in probe["property_sets"]]
        got_sets = [(s["fmtid"], s["stream"], s["status"], len(s["properties"])) for s in document["property_sets"]]
        assert got_sets == expected_sets, path
        statuses[(expected, document["stages"]["registry"], document["stages"]["properties"])] += 1
    assert sum(statuses.values()) == len(corpus)


def test_inspect_is_deterministic(corpus):
    path = corpus[0]
    data = path.read_bytes()
    assert m.inspect(data, "a") == m.inspect(data, "a")
