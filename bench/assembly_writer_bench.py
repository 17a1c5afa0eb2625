"""The assembly writer's record allocation: the embedded profile parsed and
expanded to 1 and 32 occurrences of one part, per second, and the share of
that time spent parsing the profile.

Run after `make install native` (or through `make bench`):

    PLENWICK_TESTKIT_PATH=$PWD/build/native/python python3 bench/assembly_writer_bench.py [repeats]

The allocation is the part of a write that grows with the occurrences; the
stream encoding, packing and self-inspection that follow it are not built
yet, so whole assemblies per second are not measured here.
"""
import sys

import _testkit


def main():
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    print("occurrences  profile load  allocation  allocations/s  load share")
    for n in (1, 32):
        load, allocate = _testkit.assembly_allocation_timing(n, repeats)
        print(f"{n:11d}  {load * 1e3:9.2f} ms  {allocate * 1e3:7.2f} ms  {1 / allocate:13.1f}  {load / allocate:9.2f}")


if __name__ == "__main__":
    main()
