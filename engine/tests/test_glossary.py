import unittest

from scribelib.glossary import Glossary, entries, parse_line
from scribelib.transcript import Segment, Word


class GlossaryFile(unittest.TestCase):
    def test_lines(self):
        cases = [
            ("Трекер <- трикер,  трекир,", ("Трекер", ["трикер", "трекир"])),
            ("# Трекер ← трикер", None),
            ("Трекер ← трикер # note", ("Трекер", ["трикер"])),
            ("← трикер", None),
            ("Трекер", ("Трекер", [])),
            ("a ← b ← c", ("a", ["b ← c"])),
            ("a <- b <- c", ("a", ["b ← c"])),
            ("", None),
            ("\tKubernetes\t<-\tcooper netties ,  cube nettys\r", ("Kubernetes", ["cooper netties", "cube nettys"])),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(parse_line(line), expected)

    def test_entries_keep_line_numbers_and_repeats(self):
        found = entries("# terms\nAPI ← эйпиай\n\nAPI ← апи\n")
        self.assertEqual([(e.line, e.term, e.wrong) for e in found],
                         [(1, "API", ["эйпиай"]), (3, "API", ["апи"])])

    def test_unreadable_file_is_empty(self):
        self.assertFalse(Glossary.load("/nonexistent/glossary.txt"))
        self.assertFalse(Glossary.load(None))


class Replacement(unittest.TestCase):
    glossary = Glossary(
        "Трекер ← трикер, трекир\n"
        "Kubernetes ← cooper netties, кубер\n"
        "API\n"
        "e-mail ← имейл\n"
        "Анна ← анна\n"  # a variant equal to the term changes nothing
        "Другой ← трикер\n"  # the first line that claims a variant wins
    )

    def test_whole_words_ignoring_case(self):
        cases = [
            ("Открой трикер, пожалуйста", "Открой Трекер, пожалуйста"),
            ("ТРИКЕР и Трекир", "Трекер и Трекер"),
            ("трикеры не трогаем", "трикеры не трогаем"),
            ("наш cooper netties кластер", "наш Kubernetes кластер"),
            ("Cooper  Netties.", "Kubernetes."),
            ("cooper, netties", "cooper, netties"),
            ("пришли имейл", "пришли e-mail"),
            ("анна пришла", "анна пришла"),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(self.glossary.replace_text(text), expected)

    def test_word_items_follow_the_text(self):
        words = [Word("Our", 0.0, 0.2), Word(" cooper", 0.2, 0.5), Word(" netties,", 0.5, 0.9),
                 Word(" трикер", 1.0, 1.3), Word("fine", 1.4, None)]
        replaced = self.glossary.replace_words(words)
        self.assertEqual([(w.word, w.start, w.end) for w in replaced], [
            ("Our", 0.0, 0.2), (" Kubernetes,", 0.2, 0.9), (" Трекер", 1.0, 1.3), ("fine", 1.4, None)])

    def test_segments(self):
        seg = Segment(0, 2, "трикер готов", words=[Word("трикер", 0, 1), Word("готов", 1, 2)])
        self.glossary.apply([seg])
        self.assertEqual(seg.text, "Трекер готов")
        self.assertEqual([w.word for w in seg.words], ["Трекер", "готов"])

    def test_prompt_lists_terms_once_within_its_limit(self):
        self.assertEqual(self.glossary.prompt(), "Трекер, Kubernetes, API, e-mail, Анна, Другой")
        self.assertEqual(self.glossary.prompt(limit=20), "Трекер, Kubernetes")


if __name__ == "__main__":
    unittest.main()
