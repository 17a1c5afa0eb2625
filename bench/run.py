"""Runs every bench script of this folder in turn (each prints its own figures)."""

import pathlib
import runpy

for script in sorted(pathlib.Path(__file__).parent.glob("*.py")):
    if script.name != "run.py":
        print(f"== {script.stem}")
        runpy.run_path(str(script), run_name="__main__")
