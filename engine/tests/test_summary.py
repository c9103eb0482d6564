import unittest

from scribelib.failures import EngineFailure
from scribelib.summary import Settings, messages, parse_content, validate
from scribelib.transcript import Segment


class SummaryAnswer(unittest.TestCase):
    def test_fenced_or_wrapped_json_is_read(self):
        self.assertEqual(parse_content('```json\n{"title": "T"}\n```'), {"title": "T"})
        self.assertEqual(parse_content('Here it is: {"title": "T"} — done'), {"title": "T"})
        with self.assertRaises(EngineFailure):
            parse_content("no json here")

    def test_the_shape_the_application_reads(self):
        result = validate({
            "title": " Планёрка ",
            "speakers": [{"label": "SPEAKER_00", "name": "Анна", "evidence": "«я Анна»"},
                         {"label": "SPEAKER_09", "name": "Призрак", "evidence": "нет такого"},
                         {"label": "SPEAKER_01", "evidence": "без имени"},
                         "junk"],
            "short": ["a", "", 3, None],
            "tasks": [{"who": "SPEAKER_00", "what": "сделать", "due": "завтра"}, {"who": "x"}, {"what": "без кого"}],
            "openQuestions": "один вопрос",
        }, {"SPEAKER_00", "SPEAKER_01"})
        self.assertEqual(result, {
            "title": "Планёрка",
            "speakers": [{"label": "SPEAKER_00", "name": "Анна", "evidence": "«я Анна»"},
                         {"label": "SPEAKER_01", "name": None, "evidence": "без имени"}],
            "short": ["a", "3"],
            "decisions": [],
            "tasks": [{"who": "SPEAKER_00", "what": "сделать", "due": "завтра"},
                      {"who": "", "what": "без кого", "due": None}],
            "open_questions": ["один вопрос"],
        })

    def test_a_long_title_is_cut(self):
        for given, expected in [("Т" * 200, "Т" * 200), ("Т" * 201, "Т" * 199 + "…"),
                                ("Т" * 9_000_000, "Т" * 199 + "…"), ("Т" * 198 + " хвост", "Т" * 198 + "…")]:
            with self.subTest(length=len(given)):
                self.assertEqual(validate({"title": given}, set())["title"], expected)

    def test_unusable_answers_fail(self):
        for broken in [[], {"short": []}, {"title": ""}, {"title": "T", "short": {"a": 1}}]:
            with self.subTest(broken=broken):
                with self.assertRaises(EngineFailure):
                    validate(broken, set())

    def test_prompt_carries_settings_and_names(self):
        settings = Settings("https://x/v1", "k", "m", "German", "short", "Пиши кратко")
        system, user = messages(settings, [Segment(65, 70, "Hallo", "SPEAKER_00")], {"SPEAKER_00": "Анна"})
        self.assertIn("Write every text in German", system["content"])
        self.assertIn("2 to 4 points", system["content"])
        self.assertIn("Пиши кратко", system["content"])
        self.assertIn("SPEAKER_00 is Анна", user["content"])
        self.assertIn("[01:05] SPEAKER_00: Hallo", user["content"])
        auto = Settings("https://x/v1", "k", "m", "auto", "unknown", "")
        self.assertIn("the language most of the conversation", messages(auto, [], {})[0]["content"])


if __name__ == "__main__":
    unittest.main()
