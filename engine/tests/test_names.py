import unittest

from scribelib.speakers import parse_names


class NamesArgument(unittest.TestCase):
    def test_pairs(self):
        labels = {"SPEAKER_00", "SPEAKER_01", "Анна", "Smith, John", "a=b"}
        cases = [
            ("SPEAKER_00=Анна", {"SPEAKER_00": "Анна"}),
            ("SPEAKER_00=Иван Петров,SPEAKER_01=Мария", {"SPEAKER_00": "Иван Петров", "SPEAKER_01": "Мария"}),
            # A name may hold commas and equals signs of its own.
            ("SPEAKER_00=Петров, Иван,SPEAKER_01=x=y", {"SPEAKER_00": "Петров, Иван", "SPEAKER_01": "x=y"}),
            ("SPEAKER_01=a,b,SPEAKER_00=c", {"SPEAKER_01": "a,b", "SPEAKER_00": "c"}),
            # Labels the timeline gave, with commas or equals signs in them.
            ("Smith, John=Johnny,Анна=Анна Сергеевна", {"Smith, John": "Johnny", "Анна": "Анна Сергеевна"}),
            ("a=b=B,SPEAKER_00=zero", {"a=b": "B", "SPEAKER_00": "zero"}),
            # Any SPEAKER_<digits> counts as a label, even one this transcript lacks.
            ("SPEAKER_07=Семь,SPEAKER_12=Двенадцать", {"SPEAKER_07": "Семь", "SPEAKER_12": "Двенадцать"}),
            # A comma followed by an unknown word stays inside the name.
            ("SPEAKER_00=Анна,Борис=x", {"SPEAKER_00": "Анна,Борис=x"}),
            ("SPEAKER_00=", {"SPEAKER_00": ""}),
            ("", {}),
            (None, {}),
            # An unknown first label still reads up to its first "=".
            ("Гость=Пётр", {"Гость": "Пётр"}),
            ("no pairs at all", {}),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(parse_names(text, labels), expected)


if __name__ == "__main__":
    unittest.main()
