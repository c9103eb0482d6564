# A screen reader's client for the benchmarks: it listens to the events a screen reader listens
# to, so the program's bridge sends them over the accessibility bus, and reads out the element
# that takes the focus or the selection, as a screen reader speaks it. Runs until terminated.
import os

import pyatspi

# The client library warns of every signal it cannot take apart; those are not the program's.
os.dup2(os.open(os.devnull, os.O_WRONLY), 2)


def heard(event):
    try:
        if event.type.startswith("focus") or event.type.endswith(":focused") or event.type.endswith(":selected"):
            if event.detail1 == 1:
                source = event.source
                source.name
                source.getRoleName()
    except Exception:  # the element went while it was read
        pass


pyatspi.Registry.registerEventListener(
    heard,
    "focus:",
    "object:state-changed",
    "object:property-change",
    "object:children-changed",
    "object:selection-changed",
    "object:text-changed",
)
print("listening", flush=True)
pyatspi.Registry.start()
