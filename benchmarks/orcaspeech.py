# Orca itself (Debian's orca package, /usr/bin/orca) for the benchmarks, with what it says printed:
# each string it hands its speech server as "said SECONDS<tab>TEXT", SECONDS on the monotonic
# clock, the moment Orca is done working out what to say. Its preferences live in a folder of
# their own (the first argument), so no user's settings count; the rest are Orca's arguments.
# With ORCASPEECH_DEBUG=FILE in the environment Orca also writes its debug output to FILE (which
# slows it several times over).
#   orcaspeech.py PREFS [orca's arguments...]
import os
import runpy
import sys
import time

sys.dont_write_bytecode = True
# The client library warns of every signal it cannot take apart; those are not the program's.
os.dup2(os.open(os.devnull, os.O_WRONLY), 2)

from orca import speech  # noqa: E402

spoken = speech._speak


def _speak(text, acss, interrupt):
    print(f"said {time.monotonic():.6f}\t{text}", flush=True)
    spoken(text, acss, interrupt)


speech._speak = _speak

prefs = sys.argv[1]
os.makedirs(prefs, exist_ok=True)
sys.argv = ["orca", "--user-prefs", prefs] + sys.argv[2:]
if os.environ.get("ORCASPEECH_DEBUG"):
    sys.argv += ["--debug-file", os.environ["ORCASPEECH_DEBUG"]]
runpy.run_path("/usr/bin/orca", run_name="__main__")
