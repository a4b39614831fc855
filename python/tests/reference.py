"""The library's own answers, from the C++ reference program next to the tests.

Each command sent is answered by lines starting "= " and closed by "= end";
numbers are printed so that float() gives back the same double.
"""
import os
import subprocess

import numpy as np

import kavramuon as km

EMAX = 1e5  # small tables build fast


def water():
    return km.MediumPreset("water")


def medium_command(medium, emax=EMAX):
    parts = ",".join(f"{code}:{weight!r}" for code, weight in medium.composition.items())
    return f"medium {emax!r} {medium.density!r} {parts}"


def composition_token(composition):
    return "c=" + ",".join(f"{code}:{weight!r}" for code, weight in composition.items())


def run(commands):
    """Answers of the reference program, one list of fields per answer line, one block per command."""
    program = os.environ["KAVRAMUON_PY_REFERENCE"]
    done = subprocess.run([program], input="\n".join(commands) + "\n", capture_output=True, text=True,
                          check=True, timeout=120)
    blocks, current = [], []
    for line in done.stdout.splitlines():
        if not line.startswith("= "):
            continue
        fields = line[2:].split()
        if fields == ["end"]:
            blocks.append(current)
            current = []
        else:
            current.append(fields)
    if len(blocks) != len(commands):
        raise RuntimeError(f"{len(commands)} commands but {len(blocks)} answers:\n{done.stdout}{done.stderr}")
    return blocks


def assert_same(test, got, expected):
    """The same columns with identical arrays (and the same for the losses' columns)."""
    test.assertEqual(sorted(got), sorted(expected))
    for key, values in expected.items():
        if key == "losses":
            assert_same(test, got[key], values)
        else:
            np.testing.assert_array_equal(got[key], values, err_msg=key)
