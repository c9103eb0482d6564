"""Talvoren's transcription engine: audio in, transcript, speakers and summary out.

`scribe.py` is the entry point the application runs; everything it does lives in this
package, one module per stage or concern, using nothing beyond Python's standard library
and the `ffmpeg` program (the optional local recogniser and diarizer are imported only
when recognition runs on this computer).
"""
