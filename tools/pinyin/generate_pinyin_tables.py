#!/usr/bin/env python3
"""Generates core/search/matching/pinyin_tables.cpp from Unihan_Readings.txt.

Source: Unihan_Readings.txt of Debian's `unicode-data` package
(/usr/share/unicode/Unihan_Readings.txt.bz2). Only the CJK Unified Ideographs U+4E00..U+9FFF
are covered.

Readings of one character, in this order:
  1. kMandarin: its first value is the primary reading; a second value (the reading preferred
     for traditional text) follows it.
  2. kHanyuPinyin, then kXHC1983, then kTGHZ2013: every reading in the order it appears.
Each reading is made toneless (tone marks dropped, "ü" written "v", lower case), repeated
syllables are dropped (the first occurrence keeps its place) and at most five are kept. A
character without kMandarin takes its primary reading from the first of the other fields that
has one. A character with no reading in any of these fields gets no reading.

Tables written (the layout the lookups in pinyin.cpp decode):
  - syllables: toneless lower-case ASCII, 1..6 letters, numbered by first appearance when the
    characters are walked in code-point order with their readings in the order above. The one
    exception is index 0: the reading lists end at the first all-zero field, so syllable 0 can
    only ever stand in a list's first field. Index 0 therefore goes to the first syllable (in
    that order) that never is a character's second or later reading; the others keep their
    order.
  - characters: one uint16 per code point: a syllable index (one reading), 0xFFFF (none), or
    0xFFFE - n for reading list n (several readings).
  - reading lists: uint64, up to five 12-bit syllable indices, the primary reading in the least
    significant field. One list per character with several readings, numbered in code-point
    order.

The output is deterministic: the same source gives the same file byte for byte.

Re-run from the checkout root after the source changes:
    python3 tools/pinyin/generate_pinyin_tables.py
    (options: --source PATH.bz2, --output PATH; the defaults are the paths above)
"""

import argparse
import bz2
import re
import sys
import unicodedata

FIRST = 0x4E00
LAST = 0x9FFF
MAX_READINGS = 5
FIELD_BITS = 12
NO_READING = 0xFFFF
LIST_BASE = 0xFFFE
FIELDS = ("kMandarin", "kHanyuPinyin", "kXHC1983", "kTGHZ2013")
SYLLABLE_PATTERN = re.compile(r"[a-z]{1,6}")

DEFAULT_SOURCE = "/usr/share/unicode/Unihan_Readings.txt.bz2"
DEFAULT_OUTPUT = "core/search/matching/pinyin_tables.cpp"


def toneless(reading, code_point):
    """The reading in toneless lower-case ASCII with "v" for "ü"."""
    letters = []
    for ch in unicodedata.normalize("NFD", reading.strip().lower()):
        if ch == "\u0308" and letters and letters[-1] == "u":
            letters[-1] = "v"
        elif not unicodedata.combining(ch):
            letters.append(ch)
    syllable = "".join(letters)
    if not SYLLABLE_PATTERN.fullmatch(syllable):
        sys.exit(f"U+{code_point:04X}: reading {reading!r} is not a pinyin syllable")
    return syllable


def field_readings(field, value):
    """The readings of one field's value, in the order they appear."""
    if field == "kMandarin":
        return value.split()
    readings = []
    for entry in value.split():
        # "location[,location]:reading[,reading]"
        readings.extend(r for r in entry.rpartition(":")[2].split(",") if r)
    return readings


def read_source(path):
    """Maps each code point of the block to its field values."""
    fields = {}
    with bz2.open(path, "rt", encoding="utf-8") as source:
        for line in source:
            if line.startswith("#") or not line.strip():
                continue
            code, field, value = line.rstrip("\n").split("\t", 2)
            code_point = int(code[2:], 16)
            if FIRST <= code_point <= LAST and field in FIELDS:
                fields.setdefault(code_point, {})[field] = value
    return fields


def source_version(path):
    with bz2.open(path, "rt", encoding="utf-8") as source:
        for line in source:
            if not line.startswith("#"):
                break
            if line.startswith("# Unicode version:"):
                return line[1:].strip()
    return "Unicode version: unknown"


def character_readings(code_point, values):
    readings = []
    for field in FIELDS:
        for reading in field_readings(field, values.get(field, "")):
            syllable = toneless(reading, code_point)
            if syllable not in readings:
                readings.append(syllable)
    return readings[:MAX_READINGS]


def number_syllables(readings_by_char):
    order = []
    seen = set()
    secondary = set()
    for readings in readings_by_char:
        secondary.update(readings[1:])
        for syllable in readings:
            if syllable not in seen:
                seen.add(syllable)
                order.append(syllable)
    first = next((s for s in order if s not in secondary), None)
    if first is None:
        sys.exit("every syllable is some character's later reading; no syllable can be index 0")
    order.remove(first)
    order.insert(0, first)
    if len(order) >= 1 << FIELD_BITS:
        sys.exit(f"{len(order)} syllables do not fit in {FIELD_BITS}-bit fields")
    return order


def build_tables(fields):
    readings_by_char = [
        character_readings(cp, fields.get(cp, {})) for cp in range(FIRST, LAST + 1)
    ]
    syllables = number_syllables(readings_by_char)
    index = {s: i for i, s in enumerate(syllables)}

    characters = []
    lists = []
    for readings in readings_by_char:
        if not readings:
            characters.append(NO_READING)
        elif len(readings) == 1:
            characters.append(index[readings[0]])
        else:
            packed = 0
            for position, syllable in enumerate(readings):
                packed |= index[syllable] << (FIELD_BITS * position)
            characters.append(LIST_BASE - len(lists))
            lists.append(packed)
    if LIST_BASE - (len(lists) - 1) < len(syllables):
        sys.exit("reading-list references overlap the syllable indices")
    return syllables, characters, lists, readings_by_char


def wrap(items, indent="    ", width=100):
    lines = []
    line = indent
    for item in items:
        piece = item + ","
        if len(line) + len(piece) + (0 if line == indent else 1) > width:
            lines.append(line)
            line = indent
        line += piece if line == indent else " " + piece
    if line != indent:
        lines.append(line)
    return "\n".join(lines)


def render(version, syllables, characters, lists, readings_by_char):
    single = sum(1 for r in readings_by_char if len(r) == 1)
    several = sum(1 for r in readings_by_char if len(r) > 1)
    none = sum(1 for r in readings_by_char if not r)
    return f"""\
// Generated by tools/pinyin/generate_pinyin_tables.py from Unihan_Readings.txt
// ({version}). Do not edit; re-run the generator instead.
// {len(syllables)} syllables; {single} characters with one reading, {several} with several,
// {none} without a reading.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/search/matching/pinyin.h"

namespace qm::pinyin_data {{
namespace {{

// clang-format off
constexpr std::array<std::string_view, {len(syllables)}> kSyllables = {{
{wrap(f'"{s}"' for s in syllables)}
}};

constexpr std::array<std::uint16_t, {len(characters)}> kCharacters = {{
{wrap(f"0x{v:04X}" for v in characters)}
}};

constexpr std::array<std::uint64_t, {len(lists)}> kReadingLists = {{
{wrap(f"0x{v:X}" for v in lists)}
}};
// clang-format on

}}  // namespace

std::span<const std::string_view> syllable_table() {{
    return kSyllables;
}}

std::span<const std::uint16_t> character_table() {{
    return kCharacters;
}}

std::span<const std::uint64_t> reading_list_table() {{
    return kReadingLists;
}}

}}  // namespace qm::pinyin_data
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", default=DEFAULT_SOURCE)
    parser.add_argument("--output", default=DEFAULT_OUTPUT)
    args = parser.parse_args()

    syllables, characters, lists, readings_by_char = build_tables(read_source(args.source))
    text = render(source_version(args.source), syllables, characters, lists, readings_by_char)
    with open(args.output, "w", encoding="utf-8", newline="\n") as output:
        output.write(text)
    print(f"{args.output}: {len(syllables)} syllables, {len(lists)} reading lists")


if __name__ == "__main__":
    main()
