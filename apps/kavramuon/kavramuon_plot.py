#!/usr/bin/python3
"""Draws the figures of `kavramuon plot` from the data files it computes.

kavramuon starts this script with Debian's python3 and an argument list (no
shell), hands it CSV files in a private folder and the path of the picture to
write; the picture is always PNG.
"""

import argparse
import csv
import math
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

MUON_MASS_GEV = 0.1056584

PROCESSES = [  # column, label, colour
    ("ion", "ionization", "tab:blue"),
    ("brem", "bremsstrahlung", "tab:orange"),
    ("pair", "pair production", "tab:green"),
    ("nucl", "photonuclear", "tab:red"),
    ("total", "total", "black"),
]


def read_columns(path):
    """CSV with a header line -> dict of column name -> numpy array."""
    with open(path, newline="") as stream:
        rows = list(csv.reader(stream))
    header, body = rows[0], rows[1:]
    return {name: np.array([float(row[i]) for row in body]) for i, name in enumerate(header)}


def read_reference(path):
    """The published muon energy-loss table: rows of kinetic energy T (MeV),
    momentum, then ionization, bremsstrahlung, pair, photonuclear, radiative
    and total loss (MeV cm2/g); comment lines start with '#'."""
    rows = []
    with open(path) as stream:
        for line in stream:
            if line.lstrip().startswith("#"):
                continue
            try:
                values = [float(token) for token in line.split()]
            except ValueError:
                continue
            if len(values) >= 8:
                rows.append(values)
    if not rows:
        raise SystemExit("no table rows in " + path)
    table = np.array(rows)
    return {
        "energy": table[:, 0] / 1e3 + MUON_MASS_GEV,  # total energy, GeV
        "ion": table[:, 2],
        "brem": table[:, 3],
        "pair": table[:, 4],
        "nucl": table[:, 5],
        "total": table[:, 7],
    }


def energy_label(gev):
    for unit, scale in (("PeV", 1e6), ("TeV", 1e3), ("GeV", 1.0)):
        if gev >= scale:
            value = gev / scale
            text = ("%.0f" % value) if value == round(value) else ("%.3g" % value)
            return text + " " + unit
    return "%.3g GeV" % gev


def loglog_interp(x, xp, fp):
    """Interpolation of positive values linear in log-log."""
    return np.exp(np.interp(np.log(x), np.log(xp), np.log(fp)))


def critical_energy(energy, ion, radiative):
    """Energy at which the radiative loss overtakes ionization, or None."""
    diff = np.log(radiative) - np.log(ion)
    for i in range(len(diff) - 1):
        if diff[i] < 0 <= diff[i + 1]:
            t = -diff[i] / (diff[i + 1] - diff[i])
            return math.exp(math.log(energy[i]) + t * (math.log(energy[i + 1]) - math.log(energy[i])))
    return None


def plot_eloss(args):
    model = read_columns(args.data)
    energy = model["energy"]
    reference = read_reference(args.reference) if args.reference else None
    if reference is not None:
        keep = (reference["energy"] >= energy[0] * 0.999) & (reference["energy"] <= energy[-1] * 1.001)
        reference = {key: value[keep] for key, value in reference.items()}
        if len(reference["energy"]) < 2:
            reference = None

    if reference is not None:
        fig, (ax, ratio) = plt.subplots(2, 1, figsize=(8, 7.5), sharex=True,
                                        gridspec_kw={"height_ratios": [3, 1], "hspace": 0.06})
    else:
        fig, ax = plt.subplots(figsize=(8, 6))
        ratio = None

    for column, label, colour in PROCESSES:
        width = 2.2 if column == "total" else 1.6
        ax.plot(energy, model[column], color=colour, lw=width, label=label)
    ax.plot(energy, model["continuous"], color="0.45", lw=1.4, ls="--",
            label="continuous part (v < 0.003)")

    if reference is not None:
        # A dense table keeps every second row, so the markers stay apart.
        step = 2 if len(reference["energy"]) > 40 else 1
        for column, _, colour in PROCESSES:
            e = reference["energy"][::step]
            y = reference[column][::step]
            positive = y > 0
            ax.plot(e[positive], y[positive], ls="none", marker="o", ms=4.5, mfc="none", mec=colour, mew=1.0)
        ax.plot([], [], ls="none", marker="o", ms=4.5, mfc="none", mec="0.3", label=args.reference_label)

    radiative = model["brem"] + model["pair"] + model["nucl"]
    critical = critical_energy(energy, model["ion"], radiative)
    if critical is not None:
        ax.axvline(critical, color="0.6", lw=0.8, ls=":")
        ax.annotate("critical energy\n%s" % energy_label(critical), xy=(critical, 0.02),
                    xycoords=("data", "axes fraction"), xytext=(4, 0), textcoords="offset points",
                    fontsize=8.5, color="0.35", va="bottom")

    ax.set_xscale("log")
    ax.set_yscale("log")
    top = max(model["total"].max(), reference["total"].max() if reference is not None else 0)
    positive = np.concatenate([model[c][model[c] > 0] for c, _, _ in PROCESSES])
    ax.set_ylim(max(positive.min() * 0.5, top * 1e-7), top * 2.5)
    ax.set_xlim(energy[0], energy[-1])
    ax.set_ylabel(r"energy loss $-\langle dE/dX \rangle$  (MeV cm$^2$/g)")
    ax.set_title("Muon energy loss in %s" % args.medium)
    ax.grid(True, which="major", color="0.88", lw=0.6)
    ax.legend(loc="upper left", fontsize=8.5, frameon=True, framealpha=0.9)

    if ratio is not None:
        for column, label, colour in PROCESSES:
            e = reference["energy"]
            y = reference[column]
            ok = (y > 0) & (e >= energy[0]) & (e <= energy[-1])
            if ok.sum() < 2:
                continue
            model_at = loglog_interp(e[ok], energy, model[column])
            ratio.plot(e[ok], model_at / y[ok], color=colour, lw=1.8 if column == "total" else 1.2,
                       marker="o", ms=2.5)
        ratio.axhline(1.0, color="0.3", lw=0.8)
        ratio.set_ylim(0.7, 1.3)
        ratio.set_ylabel("model / table")
        ratio.grid(True, which="major", color="0.88", lw=0.6)
        ratio.set_xlabel("muon energy E (GeV)")
    else:
        ax.set_xlabel("muon energy E (GeV)")

    fig.savefig(args.output, format="png", dpi=130, bbox_inches="tight")


def plot_final_energy(args):
    data = read_columns(args.data)
    survived = data["survived"] > 0.5
    final = data["final_energy"][survived]
    n = len(data["survived"])
    k = int(survived.sum())

    fig, ax = plt.subplots(figsize=(8, 5.5))
    if k:
        bins = np.linspace(0, args.energy, 101)
        ax.hist(final, bins=bins, color="tab:blue", alpha=0.75, edgecolor="tab:blue", lw=0.4,
                label="surviving muons")
        mean = final.mean()
        median = float(np.median(final))
        ax.axvline(mean, color="black", lw=1.4, label="mean %.4g GeV" % mean)
        ax.axvline(median, color="tab:orange", lw=1.4, ls="--", label="median %.4g GeV" % median)
        ax.set_yscale("log")
        ax.set_ylim(bottom=0.7)
    else:
        ax.text(0.5, 0.5, "no muon survived", transform=ax.transAxes, ha="center", fontsize=14, color="0.4")
    p = k / n
    sigma = math.sqrt(p * (1 - p) / n)
    ax.text(0.03, 0.95, "%d muons\nsurvival %.4f $\\pm$ %.4f" % (n, p, sigma), transform=ax.transAxes,
            va="top", fontsize=10, bbox={"boxstyle": "round", "fc": "white", "ec": "0.7"})
    ax.set_xlim(0, args.energy)
    ax.set_xlabel("final energy (GeV)")
    ax.set_ylabel("muons per %.3g GeV" % (args.energy / 100))
    ax.set_title("%s muons after %.4g m of %s (%.3g g/cm$^3$)"
                 % (energy_label(args.energy), args.distance, args.medium, args.density))
    ax.grid(True, which="major", color="0.9", lw=0.6)
    if k:
        ax.legend(loc="upper right", fontsize=9)
    fig.savefig(args.output, format="png", dpi=130, bbox_inches="tight")


def plot_survival(args):
    data = read_columns(args.data)
    distance = data["distance"]
    columns = [name for name in data if name.startswith("survival_")]
    colours = plt.cm.viridis(np.linspace(0.1, 0.85, max(len(columns), 1)))

    fig, ax = plt.subplots(figsize=(8, 5.5))
    for colour, name in zip(colours, columns):
        energy = float(name[len("survival_"):])
        p = data[name]
        sigma = np.sqrt(p * (1 - p) / args.muons)
        ax.fill_between(distance, np.clip(p - sigma, 0, 1), np.clip(p + sigma, 0, 1), color=colour, alpha=0.25,
                        lw=0)
        ax.plot(distance, p, color=colour, lw=1.8, label="E$_0$ = %s" % energy_label(energy))
    if args.scale == "log":
        ax.set_xscale("log")
        ax.set_xlim(distance[0], distance[-1])
    else:
        ax.set_xlim(0, distance[-1])
    ax.set_ylim(0, 1.04)
    ax.set_xlabel("distance travelled (m)")
    ax.set_ylabel("survival probability")
    ax.set_title("Muon survival in %s (%.3g g/cm$^3$), %d muons per energy"
                 % (args.medium, args.density, args.muons))
    ax.grid(True, color="0.9", lw=0.6)
    ax.legend(loc="lower left" if args.scale == "log" else "upper right", fontsize=9)
    density = args.density
    top = ax.secondary_xaxis("top", functions=(lambda x: x * density / 1e3, lambda y: y * 1e3 / density))
    top.set_xlabel("depth (km water equivalent)")
    fig.savefig(args.output, format="png", dpi=130, bbox_inches="tight")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("figure", choices=["eloss", "final-energy", "survival"])
    parser.add_argument("--data", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--medium", default="medium")
    parser.add_argument("--reference")
    parser.add_argument("--reference-label", default="reference table")
    parser.add_argument("--density", type=float, default=1.0)
    parser.add_argument("--energy", type=float, default=1000.0)
    parser.add_argument("--distance", type=float, default=1000.0)
    parser.add_argument("--muons", type=int, default=1)
    parser.add_argument("--scale", choices=["linear", "log"], default="linear")
    args = parser.parse_args()
    {"eloss": plot_eloss, "final-energy": plot_final_energy, "survival": plot_survival}[args.figure](args)


if __name__ == "__main__":
    sys.exit(main())
