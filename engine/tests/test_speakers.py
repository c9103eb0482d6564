import json
import os
import tempfile
import unittest
from pathlib import Path

from scribelib import speakers
from scribelib.speakers import acoustic_voices, assign, coverage, decode_timeline, timeline_voices
from scribelib.transcript import Segment, Word


def segment(text, *timed, speaker=None):
    words = [Word(w, s, e) for w, s, e in timed]
    return Segment(timed[0][1], timed[-1][2], text, words=words, voice=speaker)


def timeline(**members):
    data = {"speaking": [], "selfMuted": [], "mic": [], "call": []}
    data.update(members)
    return decode_timeline(data)


class TimelineFile(unittest.TestCase):
    def test_required_members(self):
        self.assertEqual(timeline(me="Я").me, "Я")
        self.assertIsNone(timeline().me)
        for broken in [
            {"speaking": [], "selfMuted": [], "mic": []},  # no "call"
            {"speaking": [{"speaker": "A", "start": 0}], "selfMuted": [], "mic": [], "call": []},
            {"speaking": [], "selfMuted": [], "mic": [{"start": True, "end": 1}], "call": []},
            {"speaking": [], "selfMuted": [], "mic": [], "call": [], "me": 5},
            [],
        ]:
            with self.subTest(broken=broken):
                with self.assertRaises(ValueError):
                    decode_timeline(broken)


    def test_only_a_regular_file_is_read(self):
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "speakers.json"
            self.assertEqual(speakers.read_timeline(path), (None, ""))
            os.mkfifo(path)  # no writer: opening it to read would wait for ever
            found, why = speakers.read_timeline(path)
            self.assertIsNone(found)
            self.assertIn("not a regular file", why)
            path.unlink()
            path.write_text(json.dumps({"speaking": [], "selfMuted": [], "mic": [], "call": [], "me": "Я"}))
            self.assertEqual(speakers.read_timeline(path)[0].me, "Я")
            with open(path, "r+b") as stream:
                stream.truncate(speakers.TIMELINE_LIMIT + 1)  # sparse: costs no disk
            found, why = speakers.read_timeline(path)
            self.assertIsNone(found)
            self.assertIn("larger than", why)


class Assignment(unittest.TestCase):
    def test_own_voice_and_participants_by_name(self):
        line = timeline(me="Тест Тестов", mic=[{"start": 0.0, "end": 1.0}],
                        speaking=[{"speaker": "Анна", "start": 1.2, "end": 2.5},
                                  {"speaker": "Тест Тестов", "start": 3.0, "end": 4.0}])
        segs = [segment("Hello everyone.", ("Hello", 0.1, 0.45), ("everyone", 0.45, 0.9)),
                segment("Let us plan.", ("Let", 1.3, 1.5), ("us", 1.5, 1.7), ("plan", 1.7, 2.2)),
                segment("Sure thing.", ("Sure", 3.1, 3.4), ("thing", 3.4, 3.8))]
        result = assign(segs, timeline_voices(line), [])
        self.assertEqual([s.speaker for s in result], ["Тест Тестов", "Анна", "Тест Тестов"])

    def test_a_segment_is_split_where_the_speaker_changes(self):
        line = timeline(me="Я", mic=[{"start": 0.0, "end": 1.0}],
                        speaking=[{"speaker": "Борис", "start": 1.6, "end": 3.2}])
        seg = segment("Ready? Yes, I am ready now.", ("Ready", 0.1, 0.8),
                      ("Yes", 1.7, 1.9), ("I", 2.0, 2.1), ("am", 2.1, 2.3), ("ready", 2.3, 2.7), ("now", 2.7, 3.0))
        result = assign([seg], timeline_voices(line), [])
        self.assertEqual([(s.speaker, s.text, s.start, s.end) for s in result],
                         [("Я", "Ready?", 0.1, 0.8), ("Борис", "Yes, I am ready now.", 1.7, 3.0)])
        self.assertEqual([w.word for w in result[1].words], ["Yes", "I", "am", "ready", "now"])

    def test_a_stray_word_does_not_split(self):
        line = timeline(me="Я", mic=[{"start": 0.0, "end": 0.35}],
                        speaking=[{"speaker": "Борис", "start": 1.0, "end": 3.0}])
        seg = segment("So we go on and on.", ("So", 0.0, 0.3), ("we", 1.0, 1.2), ("go", 1.2, 1.4),
                      ("on", 1.4, 1.6), ("and", 1.6, 1.8), ("on", 1.8, 2.0))
        result = assign([seg], timeline_voices(line), [])
        self.assertEqual([(s.speaker, s.text) for s in result], [("Борис", "So we go on and on.")])

    def test_acoustic_clusters_fill_gaps_and_take_the_names_they_match(self):
        line = timeline(speaking=[{"speaker": "Анна", "start": 0.0, "end": 3.0}])
        segs = [segment("One two three.", ("One", 0.2, 0.8), ("two", 0.8, 1.6), ("three", 1.6, 2.6)),
                segment("Four five.", ("Four", 10.0, 10.5), ("five", 10.5, 11.0)),
                segment("Six seven.", ("Six", 20.0, 20.5), ("seven", 20.5, 21.0))]
        clusters = acoustic_voices([(0.0, 3.0, "A"), (9.8, 11.2, "A"), (19.8, 21.2, "B")])
        named = timeline_voices(line)
        self.assertLess(coverage(segs, named), 0.85)
        result = assign(segs, named, clusters)
        self.assertEqual([s.speaker for s in result], ["Анна", "Анна", "SPEAKER_00"])

    def test_without_any_voice_everyone_is_one_anonymous_speaker(self):
        segs = [segment("a b", ("a", 0, 1), ("b", 1, 2)), Segment(3, 4, "no words")]
        self.assertEqual([s.speaker for s in assign(segs, [], [])], ["SPEAKER_00", "SPEAKER_00"])

    def test_anonymous_labels_follow_first_appearance(self):
        segs = [segment("x", ("x", 0, 1)), segment("y", ("y", 2, 3)), segment("z", ("z", 4, 5))]
        clusters = acoustic_voices([(0, 1, "SPEAKER_05"), (2, 3, "SPEAKER_01"), (4, 5, "SPEAKER_05")])
        self.assertEqual([s.speaker for s in assign(segs, [], clusters)], ["SPEAKER_00", "SPEAKER_01", "SPEAKER_00"])

    def test_own_voice_without_a_name_is_anonymous(self):
        line = timeline(mic=[{"start": 0, "end": 1}], speaking=[{"speaker": "Анна", "start": 2, "end": 3}])
        segs = [segment("x", ("x", 0.2, 0.8)), segment("y", ("y", 2.2, 2.8))]
        self.assertEqual([s.speaker for s in assign(segs, timeline_voices(line), [])], ["SPEAKER_00", "Анна"])

    def test_text_that_disagrees_with_its_words_is_not_split(self):
        self.assertIsNone(speakers.split_text("one two", [Word("one"), Word("two"), Word("three")], [1]))
        self.assertEqual(speakers.split_text("Hi! How are you?", [Word("Hi"), Word("How"), Word("are"),
                                                                  Word("you")], [1]), ["Hi!", "How are you?"])


if __name__ == "__main__":
    unittest.main()
