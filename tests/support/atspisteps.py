# The waiting that the screen-reader scripts share: a step is tried again until it finds what it
# looks for or its time is up, when the script ends with a message and status 1.
import sys
import time


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def until(what, probe, seconds):
    end = time.monotonic() + seconds
    while True:
        try:
            found = probe()
        except Exception as error:  # the tree changes under the walk: try again
            found = None
            last = error
        else:
            last = None
        if found is not None:
            return found
        if time.monotonic() > end:
            fail("not found: %s%s" % (what, " (%s)" % last if last else ""))
        time.sleep(0.2)
