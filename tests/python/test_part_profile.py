"""The committed part recipe profile and example specifications are what
their generators make."""
import subprocess
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]


def test_committed_profile_equals_a_fresh_generation(tmp_path):
    out = tmp_path / "part_profile.json"
    subprocess.run([sys.executable, str(REPO / "tools" / "gen_part_profile.py"), str(out)], check=True,
                   capture_output=True)
    assert out.read_bytes() == (REPO / "profiles" / "part_profile.json").read_bytes()


def test_committed_examples_equal_a_fresh_generation(tmp_path):
    script = (REPO / "examples" / "make_examples.py").read_text(encoding="utf-8")
    copy = tmp_path / "make_examples.py"
    copy.write_text(script, encoding="utf-8")
    subprocess.run([sys.executable, str(copy)], check=True, capture_output=True)
    for name in ("box.json", "cylinder.json", "plate_with_hole.json", "l_bracket.json"):
        assert (tmp_path / name).read_bytes() == (REPO / "examples" / name).read_bytes(), name
