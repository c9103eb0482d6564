"""Talvoren's transcription engine.

    uv run [--extra local] scribe.py <source> --out <folder> [--names <label=name,…>]
                                     [--no-summary] [--glossary <path>]

The application runs it with the engine folder as the working folder; see scribelib/cli.py
for what it reads, prints and writes.
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from scribelib.cli import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
