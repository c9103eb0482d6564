"""The audio stage: a source already in the playback format is copied into audio.m4a packet for
packet, any other is encoded; either way the recogniser's WAV comes from the same pass."""

import shutil
import subprocess
import tempfile
import unittest
import wave
from pathlib import Path

from scribelib import audio

from .support import EngineCase, converted, speech


def packets(path: Path) -> list[tuple[str, str]]:
    """(size, checksum) of every packet of the first audio stream, as stored in the file."""
    listing = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", str(path), "-map", "0:a:0",
                              "-c", "copy", "-f", "framemd5", "-"], capture_output=True, text=True, check=True)
    rows = [line.split(",") for line in listing.stdout.splitlines() if line and not line.startswith("#")]
    return [(row[4].strip(), row[5].strip()) for row in rows]


def decoded_seconds(path: Path) -> float:
    with tempfile.TemporaryDirectory() as folder:
        wav = Path(folder) / "decoded.wav"
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", str(path), "-ac", "1",
                        "-c:a", "pcm_s16le", "-f", "wav", str(wav)], check=True)
        with wave.open(str(wav), "rb") as reader:
            return reader.getnframes() / reader.getframerate()


class PlaybackFile(unittest.TestCase):
    def setUp(self):
        self.work = Path(tempfile.mkdtemp(prefix="scribe-audio-"))
        self.addCleanup(shutil.rmtree, self.work, True)

    def prepared(self, source: Path) -> audio.Audio:
        folder = self.work / source.name
        folder.mkdir()
        return audio.prepare(str(source), folder)

    def test_aac_in_mp4_is_copied_as_it_is(self):
        for source in [speech(),
                       converted(speech(), "stereo.m4a", "-ac", "2", "-ar", "44100", "-c:a", "aac", "-b:a", "96k")]:
            with self.subTest(source=source.name):
                prepared, seconds = self.prepared(source), decoded_seconds(source)
                self.assertEqual(packets(prepared.playback), packets(source))
                self.assertAlmostEqual(prepared.duration, seconds, delta=0.01)
                self.assertAlmostEqual(decoded_seconds(prepared.playback), seconds, delta=0.01)
                # Ready to play at once: the index comes before the sound.
                data = prepared.playback.read_bytes()
                self.assertLess(data.index(b"moov"), data.index(b"mdat"))

    def test_other_sources_are_encoded(self):
        sources = [
            converted(speech(), "call.wav", "-c:a", "pcm_s16le"),
            converted(speech(), "call.mp3", "-c:a", "libmp3lame", "-b:a", "64k"),
            converted(speech(), "call.opus", "-c:a", "libopus", "-b:a", "32k"),
            converted(speech(), "surround.m4a", "-ac", "6", "-c:a", "aac", "-b:a", "192k"),
            converted(speech(), "call.aac", "-c:a", "aac", "-b:a", "64k", "-f", "adts"),
        ]
        for source in sources:
            with self.subTest(source=source.name):
                self.assertFalse(audio.can_copy("ffmpeg", str(source)))
                prepared, seconds = self.prepared(source), decoded_seconds(source)
                header = audio.stream_header("ffmpeg", str(prepared.playback))
                self.assertEqual((header["codec_id"], header["channel_layout_name"]), ("aac", "mono"))
                self.assertNotEqual(packets(prepared.playback), packets(source))
                self.assertAlmostEqual(decoded_seconds(prepared.playback), seconds, delta=0.05)
                self.assertAlmostEqual(prepared.duration, seconds, delta=0.05)

    def test_a_renamed_file_is_judged_by_its_content(self):
        disguised = self.work / "disguised.m4a"
        disguised.write_bytes(converted(speech(), "call.mp3", "-c:a", "libmp3lame", "-b:a", "64k").read_bytes())
        self.assertFalse(audio.can_copy("ffmpeg", str(disguised)))
        self.assertTrue(audio.can_copy("ffmpeg", str(speech())))


class PlaybackFileOfARun(EngineCase):
    def test_the_recording_reaches_the_meeting_folder_unchanged(self):
        self.assertSucceeded(self.run_engine(speech(), "--no-summary"))
        self.assertEqual(packets(self.folder / "audio.m4a"), packets(speech()))


if __name__ == "__main__":
    unittest.main()
