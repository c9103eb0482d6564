"""Time windows of a transcript whose turns were corrected in the program: a correction puts a
turn's whole text into its first phrase and leaves the turn's other phrases empty, and the
agent must still read that turn wherever its window begins, and read the whole transcript
once when it reads on part by part, also where one phrase is longer than a part."""

from __future__ import annotations

import importlib.util
import re
import unittest
from pathlib import Path

from .support import SERVER, LibraryTestCase, meta, segment, write_json

CORRECTED = "corrected"
LONG_TURN = "long turn"
LONG_TURN_CORRECTED = "long turn, corrected"
LONG_PHRASE = "long phrase"
LONG_PHRASE_WITHOUT_WORDS = "long phrase without words"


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


STEMS = ("план", "срок", "отчёт", "бюджет", "закупка", "релиз", "сервер", "клиент", "встреча", "договор")


def numbered_text(first: int, length: int) -> str:
    """Words that each stand once in a meeting: план0 срок1 отчёт2 …, about `length` characters."""
    words, n = [], first
    while len(" ".join(words)) < length:
        words.append(f"{STEMS[n % len(STEMS)]}{n}")
        n += 1
    return " ".join(words) + "."


def timed(start: float, end: float, text: str, speaker: str, words=True) -> dict:
    """A phrase whose words the engine timed by where they stand in it."""
    item = {"start": start, "end": end, "text": text, "speaker": speaker}
    if words:
        item["words"] = [{"word": m.group(), "start": round(start + (end - start) * m.start() / len(text), 3),
                          "end": round(start + (end - start) * m.end() / len(text), 3)}
                         for m in re.finditer(r"\S+", text)]
    return item


def long_turn_segments(corrected: bool) -> list:
    """A turn of twelve phrases, about 1,700 characters from 24 s to 120 s, between two short
    turns of the other speaker. Corrected in the program, one of its words changed: the whole
    turn then stands in its first phrase, its other phrases are empty and keep the engine's
    words."""
    items = [timed(0, 12, "Добрый день, начинаем.", "SPEAKER_00"), timed(12, 24, "Сначала про сроки.", "SPEAKER_00")]
    texts, n = [], 0
    for k in range(12):
        texts.append(numbered_text(n, 136))
        n += len(texts[-1].split())
        items.append(timed(24 + 8 * k, 32 + 8 * k, texts[-1], "SPEAKER_01"))
    if corrected:
        whole = " ".join(texts).replace("срок151", "дедлайн151")
        for k in range(12):
            items[2 + k]["text"] = whole if k == 0 else ""
    items.append(timed(120, 128, "Спасибо, все свободны.", "SPEAKER_00"))
    return items


def long_phrase_segments(words: bool) -> list:
    """One phrase of about 2,500 characters, longer than two parts, and a short answer."""
    return [timed(0, 150, numbered_text(0, 2500), "SPEAKER_00", words),
            timed(150, 155, "Понятно, спасибо.", "SPEAKER_01", words)]


# Each meeting with the phrases as the engine heard them, which time the words the program shows.
LONG_MEETINGS = {
    LONG_TURN: (long_turn_segments(corrected=False), long_turn_segments(corrected=False)),
    LONG_TURN_CORRECTED: (long_turn_segments(corrected=True), long_turn_segments(corrected=False)),
    LONG_PHRASE: (long_phrase_segments(words=True), long_phrase_segments(words=True)),
    LONG_PHRASE_WITHOUT_WORDS: (long_phrase_segments(words=False), long_phrase_segments(words=True)),
}

_HEAD = re.compile(r"\[[0-9:]+\] (?:[^:\n]+: )?")
_WORD = re.compile(r"\w+")


def words_read(transcript: str) -> list:
    return [word for line in transcript.split("\n") if line
            for word in _WORD.findall(_HEAD.sub("", line, count=1))]


def words_shown(meeting: str) -> list:
    """Each word the program shows in order: (word, when it was said, when its turn began)."""
    written, heard = LONG_MEETINGS[meeting]
    words = [word for item in written for word in _WORD.findall(item["text"])]
    times, turn, speaker = [], None, object()
    for item in heard:
        if item["speaker"] != speaker:
            turn, speaker = item["start"], item["speaker"]
        for match in _WORD.finditer(item["text"]):
            times.append((item["start"] + (item["end"] - item["start"]) * match.start() / len(item["text"]), turn))
    assert len(words) == len(times)
    return [(word, time, began) for word, (time, began) in zip(words, times)]


class TranscriptWindowTest(LibraryTestCase):
    def make_library(self, base: Path) -> Path:
        root = base / "library"
        folder = root / CORRECTED
        write_json(folder / "meta.json", meta("/home/u/corrected.m4a", names={"SPEAKER_01": "Борис"}))
        write_json(folder / "segments.json", corrected_segments())
        (folder / "meeting.md").write_text("# Исправленная\n", encoding="utf-8")
        for name, (segments, _heard) in LONG_MEETINGS.items():
            write_json(root / name / "meta.json", meta(f"/home/u/{name}.m4a", names={"SPEAKER_01": "Борис"}))
            write_json(root / name / "segments.json", segments)
        return root

    def read_on(self, meeting: str, begin: float, max_chars: int) -> str:
        """Every part from `begin` on, as an agent reads on until no next_from_seconds comes."""
        parts, start = [], begin
        while start is not None and len(parts) < 40:
            part = self.server.call("get_transcript", {"id": meeting, "from_seconds": start,
                                                       "max_chars": max_chars})["structuredContent"]
            self.assertLessEqual(len(part["transcript"]), max_chars)
            parts.append(part["transcript"])
            following = part.get("next_from_seconds")
            if following is not None:
                self.assertGreater(following, start)
            start = following
        self.assertIsNone(start, "reading on did not come to an end")
        return "\n".join(parts)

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

    def test_reading_on_through_a_phrase_longer_than_a_part_reads_every_word_once(self):
        self.server.initialize()
        # The first phrase of the corrected turn holds the whole turn, 1,700 characters; the
        # long phrase holds 2,500 characters, timed by the engine or not at all.
        whole = self.read_on(LONG_TURN_CORRECTED, 0, 100_000)
        self.assertIn("дедлайн151", whole)
        self.assertNotIn("срок151", whole)
        for meeting in LONG_MEETINGS:
            shown = words_shown(meeting)
            words = [word for word, _time, _turn in shown]
            self.assertEqual(words_read(self.read_on(meeting, 0, 100_000)), words)
            for max_chars in (1000, 1700):
                for begin in (0, 24, 30, 50):
                    with self.subTest(meeting=meeting, max_chars=max_chars, from_seconds=begin):
                        read = words_read(self.read_on(meeting, begin, max_chars))
                        # From the word under way at that time, or from earlier in its turn,
                        # each word once and in order, to the end.
                        under_way = max(i for i, (_word, time, _turn) in enumerate(shown) if time <= begin)
                        first = len(words) - len(read)
                        self.assertLessEqual(first, under_way)
                        self.assertEqual(shown[first][2], shown[under_way][2])
                        self.assertEqual(read, words[first:])
        # Its last phrase ends at 128 s, written as a whole number.
        past = self.server.call("get_transcript", {"id": LONG_TURN, "from_seconds": 128})
        self.assertIs(past["isError"], True)
        self.assertEqual(past["content"][0]["text"],
                         'The window from 128 seconds is past the end of the meeting "long turn", which lasts '
                         "02:08 (128 seconds); ask for an earlier from_seconds.")


class WordRuleTest(unittest.TestCase):
    """Words as the program counts them, over user-perceived characters: the same words and
    indexes as it gives a turn, so a part of a turn never begins inside a letter."""

    @classmethod
    def setUpClass(cls):
        spec = importlib.util.spec_from_file_location("talvoren_mcp_server", SERVER)
        cls.server = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(cls.server)

    def test_words(self):
        rows = {
            "Hello, world e-mail’s fine -abc- a--b x' rock'n'roll": [
                "Hello", "world", "e-mail’s", "fine", "abc", "a", "b", "x", "rock'n'roll"],
            "Привет, мир 2025 中文 ٣٤": ["Привет", "мир", "2025", "中文", "٣٤"],
            "น้ำหน้าออกแบบ ระบบเคชั่น, ไม่ใช่": ["น้ำหน้าออกแบบ", "ระบบเคชั่น", "ไม่ใช่"],
            "我们用Python3写代码，明天2025年开会。OK": ["我们用Python3写代码", "明天2025年开会", "OK"],
            "cafe\u0301 na\u0308ive \u0301b": ["cafe\u0301", "na\u0308ive", "b"],
            "1\ufe0f\u20e3 #\ufe0f\u20e3 a👨\u200d👩\u200d👧b 🇷🇺x 👍🏽y x🏽y": [
                "1\ufe0f\u20e3", "a", "b", "x", "y", "x🏽y"],
            "\u0600١٢ و": ["\u0600١٢", "و"],
        }
        for text, expected in rows.items():
            with self.subTest(text=text):
                self.assertEqual([text[a:b] for a, b in self.server.words_of(text)], expected)


if __name__ == "__main__":
    unittest.main()
