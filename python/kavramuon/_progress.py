"""The progress bar of a long call given progress=True: tqdm's when tqdm can
be imported (Debian: python3-tqdm), else one plain line on standard error,
rewritten in place at most a few times a second and ended by a newline."""
import sys
import time

# Seconds between two rewrites of the plain line.
_PLAIN_INTERVAL = 0.25


class Bar:
    """Called as bar(done, total) as the run goes on; close() ends it."""

    def __init__(self, unit="muons"):
        self._unit = unit
        self._bar = None
        self._written = False
        self._last = None
        try:
            import tqdm
        except ImportError:
            self._tqdm = None
        else:
            self._tqdm = tqdm.tqdm

    def __call__(self, done, total):
        if self._tqdm is not None:
            if self._bar is None:
                self._bar = self._tqdm(total=total, unit=" " + self._unit, unit_scale=True, file=sys.stderr)
            self._bar.update(done - self._bar.n)
            return
        now = time.monotonic()
        if done < total and self._last is not None and now - self._last < _PLAIN_INTERVAL:
            return
        self._last = now
        percent = 100.0 * done / total if total else 100.0
        sys.stderr.write(f"\r{self._unit} {done} of {total} ({percent:.0f} %)")
        sys.stderr.flush()
        self._written = True

    def close(self):
        if self._bar is not None:
            self._bar.close()
            self._bar = None
        elif self._written:
            sys.stderr.write("\n")
            sys.stderr.flush()
            self._written = False
