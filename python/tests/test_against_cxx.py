"""The module gives, bit for bit, what the library gives a C++ caller."""
import unittest

import numpy as np

import kavramuon as km
import reference

WATER = reference.water()

# Runs of propagations: (engine, seed or None for the default, record losses,
# [(distance, energy, position, direction, time, aux, label1, label2), ...]).
# They cover a survivor, a stopping muon, one below 1 GeV, one at emax with
# another start, refusals (above emax, distance not positive), reseeding,
# both generators and recording.
RUNS = [
    ("basic", None, False, [
        (1000.0, 1000.0, (0, 0, 0), (0, 0, 1), 0.0, 0.0, 0, 0),
        (100.0, 10.0, (0, 0, 0), (0, 0, 1), 0.0, 0.0, 1, 2),
        (1.0, 0.5, (1, 2, 3), (0.6, 0.0, 0.8), 0.0, 0.0, 3, 4),
        (500.0, reference.EMAX, (-5.5, 2.25, 10), (0.0, -0.28, 0.96), 5.0, 3.5, 7, -2),
        (100.0, 2 * reference.EMAX, (0, 0, 0), (0, 0, 1), 0.0, 0.0, 9, 9),
        (-1.0, 100.0, (0, 0, 0), (0, 0, 1), 0.0, 0.0, 9, 9),
    ]),
    ("basic", 7, True, [
        (2000.0, 3000.0, (0, 0, 0), (0, 0, 1), 0.0, 1.25, 11, 12),
        (300.0, 150.0, (0, 0, 0), (0, 1, 0), 0.0, 0.0, 13, 14),
    ]),
    ("mersenne64", 7, True, [
        (2000.0, 3000.0, (0, 0, 0), (0, 0, 1), 0.0, 0.0, 0, 0),
        (1000.0, 5e4, (0, 0, 0), (0, 0, -1), 2.5, 0.0, 0, 0),
    ]),
    ("mersenne64", 4294967295, False, [
        (1000.0, 1000.0, (0, 0, 0), (0, 0, 1), 0.0, 0.0, 0, 0),
    ]),
]

ION, BREM1, BREM2, PAIR, NUCL = km.KavraIon(), km.KavraBrem(1), km.KavraBrem(2), km.KavraPair(), km.KavraNucl()
CALCULATORS = {"Ion": ION, "Brem1": BREM1, "Brem2": BREM2, "Pair": PAIR, "Nucl": NUCL}
C = WATER.composition
# (calculator, operation, arguments): every overload at least once.
CALLS = [
    ("Ion", "ACoeff", (10.0, 8.0, 16.0)), ("Ion", "ACoeff", (10.0, C)),
    ("Ion", "dE_dx", (1000.0, 1.0, 1.0)), ("Ion", "dE_dx", (1000.0, C)),
    ("Brem1", "BCoeff", (1e3, 8.0, 16.0)), ("Brem1", "BCoeff", (1e3, 8.0, 16.0, 0.01, 0.5)),
    ("Brem1", "dE_dx", (1e4, 1.0, 1.0)), ("Brem1", "dE_dx", (1e4, 1.0, 1.0, 0.0, 0.003)),
    ("Brem1", "SigmaTot", (1e3, 8.0, 16.0)), ("Brem1", "SigmaTot", (1e3, 8.0, 16.0, 0.003, 1.0)),
    ("Brem1", "Lambda", (1e3, 8.0, 16.0)), ("Brem1", "Lambda", (1e3, 8.0, 16.0, 0.003, 1.0)),
    ("Brem2", "BCoeff", (1e3, C)), ("Brem2", "BCoeff", (1e3, C, 0.0, 0.003)),
    ("Brem2", "dE_dx", (1e3, C)), ("Brem2", "dE_dx", (1e3, C, 0.003, 1.0)),
    ("Brem2", "SigmaTot", (1e3, C)), ("Brem2", "SigmaTot", (1e3, C, 0.003, 1.0)),
    ("Brem2", "Lambda", (1e3, C)), ("Brem2", "Lambda", (1e3, C, 0.003, 1.0)),
    ("Pair", "SigmaTot", (1e3, 8.0)), ("Pair", "SigmaTot", (1e3, 8.0, 0.003, 1.0)),
    ("Pair", "SigmaTot", (1e3, C)), ("Pair", "SigmaTot", (1e3, C, 0.003, 1.0)),
    ("Pair", "BCoeff", (1e3, 8.0, 16.0)), ("Pair", "BCoeff", (1e3, 8.0, 16.0, 0.0, 0.003)),
    ("Pair", "BCoeff", (1e3, C, 0.0, 0.003)), ("Pair", "dE_dx", (1e3, C)),
    ("Pair", "Lambda", (1e3, 8.0, 16.0, 0.003, 1.0)), ("Pair", "Lambda", (1e3, C)),
    ("Nucl", "BCoeff", (1e3, 8.0, 16.0, 0.0, 0.003)), ("Nucl", "BCoeff", (1e3, C)),
    ("Nucl", "dE_dx", (1e3, 8.0, 16.0, 0.003, 1.0)), ("Nucl", "SigmaTot", (1e3, 8.0, 16.0)),
    ("Nucl", "SigmaTot", (1e3, C, 0.003, 1.0)), ("Nucl", "Lambda", (1e3, C, 0.003, 1.0)),
    ("Free", "B", (8.0,)), ("Free", "BremXSecDiff", (1e3, 8.0, 16.0, 0.1, 1)),
    ("Free", "BremXSecDiff", (1e3, 8.0, 16.0, 0.1, 2)), ("Free", "PairXSecDiff", (1e3, 8.0, 0.01, 0.5)),
    ("Free", "NuclXSecDiff", (1e3, 16.0, 0.1)),
]

CURVES = ["graph_a", "graph_b", "lambda_brem", "lambda_pair", "lambda_nucl", "lambda_tot"]
HISTS = ["hist_brem", "hist_pair", "hist_nucl"]


def track_fields(ok, t, rng, path):
    return (ok, t.x, t.y, t.z, t.ux, t.uy, t.uz, t.energy, t.time, t.aux, t.label1, t.label2, rng, path)


def parse_track(fields):
    v = [float(f) for f in fields[1:]]
    return (fields[0] == "1", *v[:9], int(fields[10]), int(fields[11]), v[11], v[12])


def parse_loss(fields):
    return (fields[1], *(float(f) for f in fields[2:8]), int(fields[8]))


def arg_text(a):
    return reference.composition_token(a) if isinstance(a, dict) else repr(a)


class AgainstCxx(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.muon = km.KavraMuon(WATER.composition, WATER.density, reference.EMAX)

    def test_tracks_and_losses_bit_for_bit(self):
        commands = [reference.medium_command(WATER)]
        got = []
        for engine, seed, record, propagations in RUNS:
            commands.append(f"engine {engine}")
            self.muon.set_random_engine(km.KavraRandomEngine.kBasic if engine == "basic"
                                        else km.KavraRandomEngine.kMersenne64)
            if seed is not None:
                commands.append(f"seed {seed}")
                self.muon.set_seed(seed)
            commands.append(f"record {int(record)}")
            self.muon.set_record_losses(record)
            for dist, energy, pos, direc, time, aux, l1, l2 in propagations:
                commands.append("propagate " + " ".join(repr(float(v)) for v in (dist, energy, *pos, *direc, time, aux))
                                + f" {l1} {l2}")
                track = km.KavraTrack(x=pos[0], y=pos[1], z=pos[2], ux=direc[0], uy=direc[1], uz=direc[2],
                                      energy=energy, time=time, aux=aux, label1=l1, label2=l2)
                ok = self.muon.propagate(track, dist)
                losses = [(l.process, l.x, l.y, l.z, l.time, l.energy, l.lost, l.pdg)
                          for l in self.muon.get_stochastic_losses()]
                got.append((track_fields(ok, self.muon.get_track(), self.muon.get_range(),
                                         self.muon.get_tot_path()), losses))
        answers = [b for c, b in zip(commands, reference.run(commands)) if c.startswith("propagate")]
        self.assertEqual(len(answers), len(got))
        for i, (block, (track, losses)) in enumerate(zip(answers, got)):
            with self.subTest(propagation=i):
                self.assertEqual(track, parse_track(block[0][1:]))
                self.assertEqual(losses, [parse_loss(f) for f in block[1:]])
        survived = [t[0] for t, _ in got]
        self.assertEqual(survived[:6], [True, False, True, True, False, False])
        self.assertTrue(any(losses for _, losses in got), "recording gave no losses at all")

    def test_calculators_bit_for_bit(self):
        commands = [f"calc {cls} {op} " + " ".join(arg_text(a) for a in args) for cls, op, args in CALLS]
        commands.append("calc Ion CorrFactors 8")
        answers = reference.run(commands)
        for (cls, op, args), block in zip(CALLS, answers):
            with self.subTest(call=f"{cls}.{op}{args}"):
                fn = getattr(km, op) if cls == "Free" else getattr(CALCULATORS[cls], op)
                self.assertEqual(fn(*args), float(block[0][1]))
        s = ION.CorrFactors(8)
        self.assertEqual((s.I, s.X0, s.X1, s.a, s.k, s.C), tuple(float(f[1]) for f in answers[-1]))

    def test_tables_bit_for_bit(self):
        names = CURVES + HISTS + ["x0"]
        answers = reference.run([reference.medium_command(WATER)] + [f"table {n}" for n in names])[1:]
        for name, block in zip(names, answers):
            with self.subTest(table=name):
                if name == "x0":
                    self.assertEqual(self.muon.x0, float(block[0][1]))
                elif name in CURVES:
                    x, y = getattr(self.muon, name)()
                    expected = np.array([[float(f[1]), float(f[2])] for f in block])
                    np.testing.assert_array_equal(np.column_stack([x, y]), expected)
                else:
                    content = getattr(self.muon, name)()["content"]
                    expected = np.zeros_like(content)
                    for f in block:
                        expected[int(f[1]), int(f[2])] = float(f[3])
                    self.assertEqual(len(block), content.size)
                    np.testing.assert_array_equal(content, expected)


if __name__ == "__main__":
    unittest.main()
