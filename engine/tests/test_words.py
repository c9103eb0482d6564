import unittest

from scribelib.words import fold, words


class WordRule(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("Hello, world e-mail’s fine", ["Hello", "world", "e-mail’s", "fine"]),
            ("well — yes", ["well", "yes"]),
            ("don't -dash- a--b x'", ["don't", "dash", "a", "b", "x"]),
            ("Два раза два", ["Два", "раза", "два"]),
            ("5API API-key myAPI", ["5API", "API-key", "myAPI"]),
            ("٣ 東京 ½", ["٣", "東京", "½"]),
            ("", []),
            ("... !!", []),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(words(text), expected)

    def test_combining_marks_split_words_as_in_the_application(self):
        # "e" followed by a combining acute accent: the mark is no letter of its own.
        self.assertEqual(words("cafe\u0301s"), ["cafe", "s"])

    def test_fold_keeps_diacritics(self):
        self.assertEqual(fold("ЁЛКА"), "ёлка")
        self.assertNotEqual(fold("ёлка"), fold("елка"))


if __name__ == "__main__":
    unittest.main()
