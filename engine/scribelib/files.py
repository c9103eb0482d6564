"""Writing into the meeting folder so that a reader never sees half a file: each file is
written beside its place under a hidden name, flushed to disk, then renamed over it."""

from __future__ import annotations

import os
import shutil
import tempfile
from pathlib import Path

WORK_PREFIX = ".scribe-work-"


def write_atomic(path: Path, data: bytes) -> None:
    handle, temporary = tempfile.mkstemp(prefix=f".{path.name}.", suffix=".part", dir=path.parent)
    try:
        with os.fdopen(handle, "wb") as stream:
            stream.write(data)
            stream.flush()
            os.fsync(stream.fileno())
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        Path(temporary).unlink(missing_ok=True)
        raise


def place(prepared: Path, path: Path) -> None:
    """Moves a finished file from the work folder (same file system) to its place."""
    with open(prepared, "rb") as stream:
        os.fsync(stream.fileno())
    os.chmod(prepared, 0o644)
    os.replace(prepared, path)


def work_folder(folder: Path) -> Path:
    """A private folder inside the meeting folder, so finished files move in by renaming.
    Leftovers of a run that was killed are removed first."""
    for stale in folder.glob(WORK_PREFIX + "*"):
        shutil.rmtree(stale, ignore_errors=True)
    return Path(tempfile.mkdtemp(prefix=WORK_PREFIX, dir=folder))
