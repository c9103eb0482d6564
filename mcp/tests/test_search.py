"""Search ignores case and reads ё as е in every way a file may hold the text, finds nothing
that is not there, and says where each find stands."""

from __future__ import annotations

import importlib.util
import json
import unittest
from pathlib import Path

from .support import SERVER, LibraryTestCase, current_meta, meta, segment


def plain(items) -> str:
    return json.dumps(items, ensure_ascii=False, separators=(",", ":"))


def escaped(items) -> str:
    return json.dumps(items, ensure_ascii=True, indent=1)


def escaping(text: str, escape: str):
    """Plain JSON with `text` written as the escape `escape`, as other JSON writers may."""
    def write(items) -> str:
        return plain(items).replace(text, escape)
    return write


# (meeting, how its transcript is written, its phrases, the query, where it is found or None)
ROWS = [
    ("ёлка", plain, ["Ставим ёлку в зале."], "ЕЛКУ", ("transcript", "01:00")),
    ("капсом", plain, ["ЁЖИК В ТУМАНЕ"], "ёжик в", ("transcript", "01:00")),
    ("экранировано", escaped, ["Бюджет утверждён."], "утвержден", ("transcript", "01:00")),
    ("кавычки", plain, ['Он сказал "стоп" и вышел.'], "стоп", ("transcript", "01:00")),
    ("обратная косая", plain, ["Файл лежит в C:\\Users\\отчёт."], "users", ("transcript", "01:00")),
    ("почти", plain, ["Сюжет фильма обсудили."], "бюжет", None),
    ("кельвин", plain, ["Мощность 5 \u212aW на блок."], "5 kw", ("transcript", "01:00")),
    ("стамбул", plain, ["Рейс в İSTANBUL отменили."], "istanbul", ("transcript", "01:00")),
    ("кафе", plain, ["Встреча в CAFÉ у офиса."], "café", ("transcript", "01:00")),
    ("греческий", plain, ["Пишем ΣΟΦΙΑ заглавными."], "σοφια", ("transcript", "01:00")),
    ("буква кодом", escaping("ё", "\\u0451"), ["Смета готова, расчёт сдан."], "расчет сдан", ("transcript", "01:00")),
    ("заглавная кодом", escaping("Ё", "\\u0401"), ["ЁМКОСТЬ склада мала."], "емкость", ("transcript", "01:00")),
    ("пара кодов", escaping("🙂", "\\ud83d\\ude42"), ["Отправил 🙂 в чат."], "🙂 в чат", ("transcript", "01:00")),
    ("косая кодом", escaping("/", "\\/"), ["Лежит в docs/архив."], "docs/архив", ("transcript", "01:00")),
    ("кавычки в запросе", plain, ['Табличка "Выход" висит.'], '"выход"', ("transcript", "01:00")),
    ("косая в запросе", plain, ["Путь D:\\Сметы\\2025."], "d:\\сметы", ("transcript", "01:00")),
    ("табуляция", plain, ["Итог:\tплан принят."], "итог:\tплан", ("transcript", "01:00")),
    ("нет слова", escaped, ["Квартальный план готов."], "квазар", None),
    ("две фразы", plain, ["Итак,", "начнём с плана."], "итак, начнем", ("transcript", "01:00")),
    ("вторая фраза", plain, ["Сначала одно.", "Потом квитанции."], "квитанци", ("transcript", "01:05")),
]


def write_meeting(root: Path, number: int, name: str, write, phrases) -> None:
    folder = root / name
    folder.mkdir()
    (folder / "meta.json").write_text(json.dumps(meta(f"/x/Созвон {number + 1:02d}.01.2025 10-00.m4a")),
                                      encoding="utf-8")
    items = [segment(60.0 + 5 * i, 64.0 + 5 * i, text, "SPEAKER_00") for i, text in enumerate(phrases)]
    (folder / "segments.json").write_text(write(items), encoding="utf-8")


class SearchTest(LibraryTestCase):
    def make_library(self, base: Path) -> Path:
        root = base / "library"
        root.mkdir()
        for number, (name, write, phrases, _query, _where) in enumerate(ROWS):
            write_meeting(root, number, name, write, phrases)
        many = root / "много"
        many.mkdir()
        (many / "meta.json").write_text(json.dumps(meta("/x/Созвон 01.02.2025 10-00.m4a")), encoding="utf-8")
        long = "слово " * 100
        (many / "segments.json").write_text(plain(
            [segment(10.0 * i, 10.0 * i + 9, f"{long}маяк {long}", f"SPEAKER_0{i % 2}") for i in range(8)]),
            encoding="utf-8")
        (many / "notes.md").write_text("Маяк в заметках.", encoding="utf-8")
        (many / "summary.json").write_text(json.dumps({
            "title": "Про маяк", "speakers": [], "short": ["Маяк один.", "Маяк два.", "Маяк три."],
            "decisions": [], "tasks": [], "open_questions": []}, ensure_ascii=False), encoding="utf-8")
        return root

    def search(self, query: str, **extra) -> list:
        result = self.server.call("search_meetings", {"query": query, **extra}, meta=current_meta())
        return result["structuredContent"]["meetings"]

    def test_each_way_of_writing_is_found_and_nothing_else(self):
        for name, _write, _phrases, query, where in ROWS:
            with self.subTest(name):
                found = self.search(query)
                if where is None:
                    self.assertEqual(found, [])
                    continue
                self.assertEqual([m["id"] for m in found], [name])
                snippet = found[0]["snippets"][0]
                self.assertEqual((snippet["in"], snippet["time"]), where)
                self.assertEqual(snippet["speaker"], "Спикер 1")

    def test_a_meeting_gives_at_most_five_short_snippets_from_every_place(self):
        found = self.search("маяк")
        self.assertEqual([m["id"] for m in found], ["много"])
        snippets = found[0]["snippets"]
        self.assertEqual([s["in"] for s in snippets], ["title", "summary", "summary", "notes", "transcript"])
        for snippet in snippets:
            self.assertIn("маяк", snippet["text"].lower())
            self.assertLessEqual(len(snippet["text"]), 202)
        self.assertTrue(snippets[-1]["text"].startswith("…") and snippets[-1]["text"].endswith("…"))

    def test_meetings_come_newest_first_up_to_the_limit(self):
        ids = [m["id"] for m in self.search("в", limit=3)]
        self.assertEqual(ids, ["много", "вторая фраза", "две фразы"])


class ByteFoldTest(unittest.TestCase):
    """The quick test that rules a transcript file out before parsing must never rule out a
    file that holds the query."""

    @classmethod
    def setUpClass(cls):
        spec = importlib.util.spec_from_file_location("talvoren_mcp_server", SERVER)
        cls.server = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(cls.server)

    def test_folding_keeps_every_character_one_character(self):
        for code in range(0x110000):
            if not 0xD800 <= code < 0xE000:
                self.assertEqual(len(self.server.fold(chr(code))), 1, hex(code))

    def test_characters_that_fold_alike_have_bytes_that_fold_alike(self):
        server = self.server
        covers = server.byte_fold_covers
        table = server.BYTE_FOLD
        for code in range(0x110000):
            character = chr(code)
            if 0xD800 <= code < 0xE000 or character.isascii() and not character.isalpha():
                continue
            folded = server.fold(character)
            if folded == character or not covers(folded):
                continue
            if covers(character):
                self.assertEqual(character.encode().translate(table), folded.encode().translate(table), hex(code))
            else:
                # Outside the covered ranges yet folding into them: the file test must know it.
                self.assertEqual(server.STRAY_CASES.get(folded), character.encode(), hex(code))

if __name__ == "__main__":
    unittest.main()
