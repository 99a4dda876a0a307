#!/usr/bin/env python3
"""Turns the zipcodes package's data into the app's compact ZIP table.

Output, UTF-8 text, one record a line, tab-separated:
  S <full state name upper-cased> <two-letter state>
  Z <two-letter state> <city upper-cased> <zip>[,<zip>...]
Usage: make_zip_table.py <package folder> <output file>
"""
import json
import re
import sys


def object_after(text, name):
    """The JSON object assigned to exports.<name> in a CommonJS file."""
    m = re.search(r"exports\." + name + r"\s*=\s*", text)
    if not m:
        sys.exit(f"make_zip_table: no exports.{name} in the package data")
    obj, _ = json.JSONDecoder().raw_decode(text, m.end())
    return obj


def main():
    package, out = sys.argv[1], sys.argv[2]
    codes = object_after(open(f"{package}/lib/codes.js", encoding="utf-8").read(), "codes")
    states = open(f"{package}/lib/states.js", encoding="utf-8").read()
    full = dict(re.findall(r"'([A-Z ]+)'\s*:\s*'([A-Z]{2})'", states))
    if len(codes) < 40000 or len(full) < 50:
        sys.exit("make_zip_table: the package data looks incomplete")

    by_place = {}
    for entry in codes.values():
        state = entry.get("state", "").strip().upper()
        city = " ".join(entry.get("city", "").split()).upper()
        zip_code = entry.get("zip", "").strip()
        if state and city and re.fullmatch(r"\d{5}", zip_code):
            by_place.setdefault((state, city), set()).add(zip_code)

    with open(out, "w", encoding="utf-8", newline="\n") as f:
        for name, abbr in sorted(full.items()):
            f.write(f"S\t{name}\t{abbr}\n")
        for (state, city), zips in sorted(by_place.items()):
            f.write(f"Z\t{state}\t{city}\t{','.join(sorted(zips))}\n")


if __name__ == "__main__":
    main()
