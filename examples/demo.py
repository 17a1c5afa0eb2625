"""A short tour of plenwick's surface."""

import json

import plenwick._plenwick as m


def main() -> None:
    print("plenwick._plenwick exports:")
    for name in m.__all__:
        value = getattr(m, name)
        if callable(value):
            print(f"  {name}{value.__text_signature__}")
        else:
            print(f"  {name} = {value}")
    print("\ndefault limits:")
    for key, value in json.loads(m.default_limits()).items():
        print(f"  {key:28} {value}")
    print("\ndefault drawing limits:")
    for key, value in json.loads(m.default_drawing_limits()).items():
        print(f"  {key:28} {value}")


if __name__ == "__main__":
    main()
