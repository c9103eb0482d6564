"""Time windows of a transcript whose turns were corrected in the program: a correction puts a
turn's whole text into its first phrase and leaves the turn's other phrases empty, and the
agent must still read that turn wherever its window begins, and read the whole transcript
once when it reads on part by part."""

from __future__ import annotations

import re
import unittest
from pathlib import Path

from .support import LibraryTestCase, meta, segment, write_json

CORRECTED = "corrected"


def corrected_segments() -> list:
    """Twelve turns of two speakers taking turns, each of three phrases of five seconds with a
    second's pause after the turn. Every other turn was corrected: its text, numbered, stands in
    its first phrase and the other two are empty."""
    items = []
    for turn in range(12):
        start = turn * 16.0
        speaker = "SPEAKER_00" if turn % 2 == 0 else "SPEAKER_01"
        texts = [f"Фраза {turn}.{k} с длинным хвостом слов, чтобы части выходили короче ходов." for k in range(3)]
        if turn % 2 == 1:
            texts = [" ".join(texts), "", ""]
        for k, text in enumerate(texts):
            items.append(segment(start + 5 * k, start + 5 * (k + 1), text, speaker, words=False))
    return items


class TranscriptWindowTest(LibraryTestCase):
    def make_library(self, base: Path) -> Path:
        root = base / "library"
        folder = root / CORRECTED
        write_json(folder / "meta.json", meta("/home/u/corrected.m4a", names={"SPEAKER_01": "Борис"}))
        write_json(folder / "segments.json", corrected_segments())
        (folder / "meeting.md").write_text("# Исправленная\n", encoding="utf-8")
        return root

    def window(self, **arguments) -> dict:
        return self.server.call("get_transcript", {"id": CORRECTED, **arguments})["structuredContent"]

    def test_a_window_inside_a_corrected_turn_reads_that_turn(self):
        self.server.initialize()
        turn_one = ("[00:16] Борис: Фраза 1.0 с длинным хвостом слов, чтобы части выходили короче ходов. "
                    "Фраза 1.1 с длинным хвостом слов, чтобы части выходили короче ходов. "
                    "Фраза 1.2 с длинным хвостом слов, чтобы части выходили короче ходов.")
        # Turn 1 lasts from 16 s to 31 s; its text is all in the phrase at 16 s.
        for name, arguments, first_lines in (
                ("inside its second phrase", {"from_seconds": 23, "to_seconds": 30}, [turn_one]),
                ("at its second phrase", {"from_seconds": 21, "to_seconds": 26}, [turn_one]),
                ("inside its last phrase, reading on", {"from_seconds": 30.5, "to_seconds": 33}, [
                    turn_one,
                    "[00:32] Спикер 1: Фраза 2.0 с длинным хвостом слов, чтобы части выходили короче ходов."]),
                ("in the pause after it", {"from_seconds": 31.5, "to_seconds": 33}, [
                    "[00:32] Спикер 1: Фраза 2.0 с длинным хвостом слов, чтобы части выходили короче ходов."]),
                ("inside an uncorrected phrase", {"from_seconds": 34, "to_seconds": 38}, [
                    "[00:32] Спикер 1: Фраза 2.0 с длинным хвостом слов, чтобы части выходили короче ходов. "
                    "Фраза 2.1 с длинным хвостом слов, чтобы части выходили короче ходов."]),
        ):
            with self.subTest(name):
                self.assertEqual(self.window(**arguments)["transcript"].split("\n"), first_lines)

    def test_reading_on_part_by_part_reads_every_phrase_once(self):
        self.server.initialize()
        everything = [f"{turn}.{k}" for turn in range(12) for k in range(3)]
        # Where reading begins, and the first phrase it must give: the one under way then,
        # which in a corrected turn is the turn's first.
        for begin, first in ((0, "0.0"), (7, "0.1"), (16, "1.0"), (23, "1.0"), (29.9, "1.0"),
                             (100, "6.0"), (120, "7.0")):
            with self.subTest(from_seconds=begin):
                parts, start = [], begin
                while start is not None and len(parts) < 40:
                    part = self.window(from_seconds=start, max_chars=1000)
                    self.assertLessEqual(len(part["transcript"]), 1000)
                    parts.append(part["transcript"])
                    following = part.get("next_from_seconds")
                    if following is not None:
                        self.assertGreater(following, start)
                    start = following
                self.assertGreater(len(parts), 1)
                read = re.findall(r"Фраза (\d+\.\d)", "\n".join(parts))
                self.assertEqual(read, everything[everything.index(first):])


if __name__ == "__main__":
    unittest.main()
