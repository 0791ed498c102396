"""Reads the example pictures with Pillow, a PNG reader that did not write
them, and checks them against the examples' info objects:

    /usr/bin/python3 check_example_pictures.py EXAMPLES_DIR

Each NAME.png beside a NAME.info.json is an 8-bit palette image of the map's
size times 4 (the default scale) with no chunk that changes between runs; a
tile that holds no unit is one colour; every ordinary unit's tile has its
owner's colour in the middle, the same colour for all units of a player
and a different one for each player.
"""
import json
import pathlib
import sys

from PIL import Image

SCALE = 4
MARK_TYPES = {92, 93, 94, 95}  # gold mine, oil patch, the start locations


def check(picture: pathlib.Path, info: dict) -> list:
    faults = []
    image = Image.open(picture)
    rows, columns = info["size"]["rows"], info["size"]["columns"]
    if image.mode != "P":
        faults.append(f"mode {image.mode}, not a palette image")
    if image.size != (columns * SCALE, rows * SCALE):
        faults.append(f"size {image.size}, not {(columns * SCALE, rows * SCALE)}")
    for key in image.info:
        if key not in ("srgb",):
            faults.append(f"holds a {key} chunk")
    if faults:
        return faults
    pixels = image.convert("RGB").load()

    occupied = {(unit["x"], unit["y"]) for unit in info["units"]}
    for row in range(rows):
        for column in range(columns):
            if (column, row) in occupied:
                continue
            colours = {pixels[column * SCALE + dx, row * SCALE + dy]
                       for dx in range(SCALE) for dy in range(SCALE)}
            if len(colours) != 1:
                faults.append(f"tile {column}, {row} holds no unit but {len(colours)} colours")

    owner_colours = {}
    for unit in info["units"]:
        x, y = unit["x"], unit["y"]
        if unit["type"]["code"] in MARK_TYPES or x >= columns or y >= rows:
            continue
        # A unit at scale 4 is a black frame round its owner's 2 x 2 colour.
        middle = {pixels[x * SCALE + dx, y * SCALE + dy] for dx in (1, 2) for dy in (1, 2)}
        if len(middle) != 1:
            faults.append(f"unit at {x}, {y}: its middle is {len(middle)} colours")
            continue
        owner_colours.setdefault(min(unit["player"], 9), set()).update(middle)
    for player, colours in owner_colours.items():
        if len(colours) != 1:
            faults.append(f"player {player}'s units are drawn in {len(colours)} colours")
    drawn = [next(iter(c)) for c in owner_colours.values() if len(c) == 1]
    if len(set(drawn)) != len(drawn):
        faults.append("two players' units are drawn in the same colour")
    return faults


def main() -> int:
    examples = pathlib.Path(sys.argv[1])
    checked, failed = 0, False
    for info_path in sorted(examples.glob("*.info.json")):
        picture = examples / (info_path.name[: -len(".info.json")] + ".png")
        if not picture.exists():
            print(f"FAILED: {picture} is missing", file=sys.stderr)
            failed = True
            continue
        for fault in check(picture, json.loads(info_path.read_text())):
            print(f"FAILED: {picture.name}: {fault}", file=sys.stderr)
            failed = True
        checked += 1
    if checked == 0:
        print(f"FAILED: no example picture in {examples}", file=sys.stderr)
        return 1
    print(f"{checked} example pictures checked")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
