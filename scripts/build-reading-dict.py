#!/usr/bin/env python3
"""Converts the phrase dictionary of @pinyin-pro/data (ISC licence) into the
compact file that the Mandarin reading front end loads.

Usage: build-reading-dict.py <json folder of @pinyin-pro/data> <output file>

Input: complete.json maps a word to [tone-marked pinyin, probability] and
chars.json maps a few characters to their pinyin. Characters that the data
has only inside words get the reading they carry most often there.

Output (little-endian), laid out so that the program can map it and use it
in place:
  "OSTRDICT" u32 version=2 u32 syllables u32 entries u32 wordUnits u32 readingIds
  u32 0                                                (entries start at 32)
  entries x [u32 wordOffset u16 wordUnits u16 count u32 readingOffset f32 cost]
  wordUnits x u16                                      UTF-16 code units
  readingIds x u16                                     indexes into the syllables
  syllables x [u8 length, ASCII bytes]                toned pinyin, "pian2"
Entries are sorted by their word's UTF-16 code units; cost is -ln(probability).
"""
import json
import math
import os
import struct
import sys
import unicodedata

TONE_MARKS = {
    "\u0304": 1, "\u0301": 2, "\u030c": 3, "\u0300": 4,
}


def toned(syllable):
    """'pián' -> 'pian2', 'lǜ' -> 'lv4', 'yi' -> 'yi5'."""
    tone = 5
    letters = []
    for ch in unicodedata.normalize("NFD", syllable.strip().lower()):
        if ch in TONE_MARKS:
            tone = TONE_MARKS[ch]
        elif ch == "\u0308":  # diaeresis: u + ¨ is ü
            if letters and letters[-1] == "u":
                letters[-1] = "v"
        elif "a" <= ch <= "z":
            letters.append(ch)
        else:
            return None
    if not letters:
        return None
    return "".join(letters) + str(tone)


def main():
    src, out = sys.argv[1], sys.argv[2]
    with open(os.path.join(src, "complete.json"), encoding="utf-8") as f:
        complete = json.load(f)
    extra = {}
    chars_path = os.path.join(src, "chars.json")
    if os.path.exists(chars_path):
        with open(chars_path, encoding="utf-8") as f:
            extra = json.load(f)

    entries = {}
    floor = 1.0
    for word, (pinyin, prob) in complete.items():
        syllables = [toned(s) for s in pinyin.split()]
        if any(s is None for s in syllables) or len(syllables) != len(word):
            continue
        # The data writes 一 and 不 with the tone they take before the next
        # syllable (一样 yí, 不要 bú); the program's sandhi rules decide that
        # from the context, which a word alone cannot (一月一日).
        syllables = [("yi1" if ch == "一" and syl in ("yi2", "yi4") else
                      "bu4" if ch == "不" and syl == "bu2" else syl)
                     for ch, syl in zip(word, syllables)]
        prob = max(float(prob), 1e-14)
        floor = min(floor, prob)
        entries[word] = (syllables, prob)

    # Readings of characters seen only inside words, weighted by the words' use.
    seen = {}
    for word, (syllables, prob) in entries.items():
        if len(word) < 2:
            continue
        for ch, syl in zip(word, syllables):
            if ch in entries:
                continue
            votes = seen.setdefault(ch, {})
            votes[syl] = votes.get(syl, 0.0) + prob
    for ch, votes in seen.items():
        best = max(votes.items(), key=lambda kv: kv[1])[0]
        entries[ch] = ([best], floor)
    for ch, pinyin in extra.items():
        syl = toned(pinyin)
        if syl and len(ch) == 1 and ch not in entries:
            entries[ch] = ([syl], floor)
    # On their own, 一 and 不 have their citation tones.
    entries["一"] = (["yi1"], entries.get("一", ([], floor))[1])
    entries["不"] = (["bu4"], max(entries.get("不", ([], floor))[1], 1e-7))

    syllable_ids = {}
    syllable_list = []
    for syllables, _ in entries.values():
        for s in syllables:
            if s not in syllable_ids:
                syllable_ids[s] = len(syllable_list)
                syllable_list.append(s)

    def units(word):
        data = word.encode("utf-16-le")
        return struct.unpack("<%dH" % (len(data) // 2), data)

    keyed = sorted(((units(w), w) for w in entries), key=lambda kv: kv[0])
    word_pool = []
    reading_pool = []
    records = []
    for key, word in keyed:
        syllables, prob = entries[word]
        records.append(struct.pack("<IHHIf", len(word_pool), len(key), len(syllables),
                                   len(reading_pool), -math.log(prob)))
        word_pool.extend(key)
        reading_pool.extend(syllable_ids[s] for s in syllables)

    tmp = out + ".tmp"
    with open(tmp, "wb") as f:
        f.write(b"OSTRDICT")
        f.write(struct.pack("<IIIIII", 2, len(syllable_list), len(records), len(word_pool),
                            len(reading_pool), 0))
        f.write(b"".join(records))
        f.write(struct.pack("<%dH" % len(word_pool), *word_pool))
        f.write(struct.pack("<%dH" % len(reading_pool), *reading_pool))
        for s in syllable_list:
            b = s.encode("ascii")
            f.write(struct.pack("<B", len(b)) + b)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
