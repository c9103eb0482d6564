"""An agent of an earlier protocol revision: it opens with initialize and then uses every
tool on the fixture library."""

from __future__ import annotations

import re
import unittest

from .support import (INTERVIEW, PLANNING, REVIEW, TOOL_NAMES, LibraryTestCase, ServerProcess)


class HandshakeTest(LibraryTestCase):
    def test_initialize_answers_the_revision_asked_for_or_the_newest_handshake(self):
        for asked, answered in (("2025-06-18", "2025-06-18"), ("2024-11-05", "2024-11-05"),
                                ("2025-11-25", "2025-11-25"), ("1999-01-01", "2025-11-25"),
                                ("2026-07-28", "2025-11-25")):
            with self.subTest(asked=asked):
                server = ServerProcess(self.root)
                result = server.initialize(asked)["result"]
                self.assertEqual(result["protocolVersion"], answered)
                self.assertEqual(result["capabilities"], {"tools": {}})
                self.assertEqual(result["serverInfo"]["name"], "talvoren")
                self.assertTrue(result["serverInfo"]["version"])
                self.assertIn("read-only", result["instructions"].lower())
                # notifications/initialized has no answer: the next line answers the ping.
                self.assertEqual(server.request("ping")["result"], {})
                self.assertEqual(server.finish(), 0)

    def test_tools_are_the_four_read_only_tools_in_order(self):
        self.server.initialize("2025-06-18")
        tools = self.server.request("tools/list")["result"]["tools"]
        self.assertEqual([tool["name"] for tool in tools], TOOL_NAMES)
        for tool in tools:
            with self.subTest(tool=tool["name"]):
                self.assertTrue(tool["description"])
                self.assertIs(tool["annotations"]["readOnlyHint"], True)
                self.assertIs(tool["annotations"]["openWorldHint"], False)
                self.assertEqual(tool["inputSchema"]["type"], "object")
                self.assertIs(tool["inputSchema"]["additionalProperties"], False)

    def test_list_meetings_newest_first_with_titles_by_the_library_rules(self):
        self.server.initialize()
        listing = self.server.call("list_meetings")["structuredContent"]
        self.assertEqual(listing["total"], 3)
        self.assertEqual([m["id"] for m in listing["meetings"]], [REVIEW, PLANNING, INTERVIEW])
        review, planning, interview = listing["meetings"]
        # Own title; room name from rooms.json; the source file's name.
        self.assertEqual([review["title"], planning["title"], interview["title"]],
                         ["Ревью проекта", "Планёрка", "interview"])
        # The date written in the file name, else the added date, in local time.
        self.assertEqual([review["date"], planning["date"], interview["date"]],
                         ["2025-03-20T09:30:00+03:00", "2025-03-12T14:05:00+03:00", "2025-02-01T12:15:00+03:00"])
        self.assertEqual(planning["source"], "Яндекс Телемост")
        self.assertEqual(review["source"], "Zoom")
        self.assertNotIn("source", interview)
        self.assertEqual(planning["participants"], ["Анна Петрова", "Спикер 2"])
        self.assertEqual(planning["duration_seconds"], 31.0)
        self.assertNotIn("duration_seconds", interview)
        self.assertEqual([m["processed"] for m in listing["meetings"]], [True, True, False])
        self.assertEqual([m["has_summary"] for m in listing["meetings"]], [True, True, False])

        page = self.server.call("list_meetings", {"limit": 1, "offset": 1})["structuredContent"]
        self.assertEqual(([m["id"] for m in page["meetings"]], page["total"], page["next_offset"]),
                         ([PLANNING], 3, 2))
        march = self.server.call("list_meetings", {"since": "2025-03-01", "until": "2025-03-12"})
        self.assertEqual([m["id"] for m in march["structuredContent"]["meetings"]], [PLANNING])

    def test_get_meeting_gives_summary_tasks_with_done_marks_participants_and_notes(self):
        self.server.initialize()
        meeting = self.server.call("get_meeting", {"id": PLANNING})["structuredContent"]
        self.assertEqual(meeting["title"], "Планёрка")
        self.assertEqual(meeting["link"], "https://telemost.yandex.ru/j/12345678")
        self.assertEqual([(p["label"], p["name"]) for p in meeting["participants"]],
                         [("SPEAKER_00", "Анна Петрова"), ("SPEAKER_01", "Спикер 2")])
        self.assertAlmostEqual(meeting["participants"][0]["share"], 22 / 30, places=3)
        summary = meeting["summary"]
        self.assertEqual(summary["decisions"], ["Переносим релиз на апрель."])
        self.assertEqual(summary["open_questions"], ["Кто ведёт закупки?"])
        self.assertEqual(summary["tasks"], [
            {"who": "SPEAKER_00", "what": "Разослать протокол", "due": "пятница", "done": True},
            {"who": "Борис", "what": "Обновить смету", "done": False},
        ])
        self.assertEqual(meeting["notes"], "Позвонить поставщику до среды.\n")

    def test_search_reads_yo_as_ye_and_gives_the_time_and_speaker(self):
        self.server.initialize()
        found = self.server.call("search_meetings", {"query": "ЕЛКУ на"})["structuredContent"]["meetings"]
        self.assertEqual([m["id"] for m in found], [PLANNING])
        self.assertEqual(found[0]["snippets"], [{"in": "transcript", "time": "00:12", "seconds": 12.0,
                                                 "speaker": "Спикер 2",
                                                 "text": "Ёлку на праздник закажем заранее."}])
        places = self.server.call("search_meetings", {"query": "протокол"})["structuredContent"]["meetings"]
        self.assertEqual([(s["in"], s.get("part")) for s in places[0]["snippets"]], [("summary", "tasks")])

    def test_transcript_names_speakers_and_joins_their_phrases_into_turns(self):
        self.server.initialize()
        transcript = self.server.call("get_transcript", {"id": PLANNING})["structuredContent"]
        self.assertEqual(transcript["transcript"].split("\n"), [
            "[00:00] Анна Петрова: Добрый день, начинаем. Сначала про бюджет.",
            "[00:12] Спикер 2: Ёлку на праздник закажем заранее.",
            "[00:20] Анна Петрова: Хорошо, записала.",
        ])
        self.assertNotIn("next_from_seconds", transcript)
        window = self.server.call("get_transcript", {"id": PLANNING, "from_seconds": 5.5, "to_seconds": 20})
        self.assertEqual(window["structuredContent"]["transcript"].split("\n"),
                         ["[00:05] Анна Петрова: Сначала про бюджет.", "[00:12] Спикер 2: Ёлку на праздник закажем заранее."])

    def test_a_long_transcript_comes_in_parts_that_cover_it_once(self):
        self.server.initialize()
        whole = self.server.call("get_transcript", {"id": REVIEW})["structuredContent"]["transcript"]
        self.assertIn("[1:00:10] Спикер 2: Фраза номер 38", whole)
        parts, start = [], 0
        while start is not None and len(parts) < 20:
            result = self.server.call("get_transcript", {"id": REVIEW, "from_seconds": start, "max_chars": 1000})
            part = result["structuredContent"]
            self.assertLessEqual(len(part["transcript"]), 1000)
            parts.append(part["transcript"])
            start = part.get("next_from_seconds")
        self.assertGreater(len(parts), 1)
        phrases = [int(n) for n in re.findall(r"Фраза номер (\d+)", "\n".join(parts))]
        self.assertEqual(phrases, list(range(40)))


if __name__ == "__main__":
    unittest.main()
