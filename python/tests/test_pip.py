"""pip installs the module from the source tree without network access into a
virtual environment that sees the system's packages, and it works there."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

# What the wheel is built from; the rest of the tree is not needed.
SOURCES = ["CMakeLists.txt", "pyproject.toml", "setup.py", "cmake", "src", "apps", "python", "data"]

PROBE = """
import os, sys
import kavramuon as km
import kavramuon.plot as kp
site = os.path.realpath(sys.argv[1])
assert os.path.realpath(km.__file__).startswith(site), km.__file__
mu = km.KavraMuon.from_preset("water", 100.0)
mu.set_seed(5)
beam = mu.propagate_many(50.0, 100.0, n=20)
assert beam["energy"].shape == (20,) and beam["survived"].all(), beam
fig = kp.final_energy("water", energy=50.0, distance=100.0, muons=20, output="final.png")
print(km.__version__, len(fig.axes))
"""


class PipInstall(unittest.TestCase):
    def test_install_into_a_virtual_environment(self):
        work = tempfile.mkdtemp(prefix="kavramuon-pip-")
        self.addCleanup(shutil.rmtree, work)
        source = os.path.join(work, "source")
        os.mkdir(source)
        for name in SOURCES:
            path = os.path.join(os.environ["KAVRAMUON_SOURCE_DIR"], name)
            if os.path.isdir(path):
                shutil.copytree(path, os.path.join(source, name),
                                ignore=shutil.ignore_patterns("__pycache__", "*.pyc"))
            else:
                shutil.copy(path, os.path.join(source, name))
        # Nothing of this build's own module, and no network.
        env = {k: v for k, v in os.environ.items() if not k.startswith(("PYTHON", "PIP_", "LD_PRELOAD", "ASAN"))}
        env.update(PIP_NO_INDEX="1", PIP_NO_INPUT="1", PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_CACHE_DIR="1")
        venv = os.path.join(work, "venv")
        subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", venv], env=env, check=True,
                       capture_output=True, timeout=120)
        python = os.path.join(venv, "bin", "python")
        install = subprocess.run([python, "-m", "pip", "install", "--no-build-isolation", source], env=env,
                                 capture_output=True, text=True, timeout=900)
        self.assertEqual(install.returncode, 0, install.stdout[-3000:] + install.stderr[-3000:])
        site = subprocess.run([python, "-c", "import sysconfig; print(sysconfig.get_path('platlib'))"], env=env,
                              check=True, capture_output=True, text=True).stdout.strip()

        elsewhere = os.path.join(work, "elsewhere")
        os.mkdir(elsewhere)
        done = subprocess.run([python, "-c", PROBE, site], env=env, cwd=elsewhere, capture_output=True, text=True,
                              timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.split()[-2:], [os.environ["KAVRAMUON_VERSION"], "1"])
        with open(os.path.join(elsewhere, "final.png"), "rb") as stream:
            self.assertEqual(stream.read(8), b"\x89PNG\r\n\x1a\n")

        # The console script runs the program the wheel carries.
        command = os.path.join(venv, "bin", "kavramuon")
        version = subprocess.run([command, "--version"], env=env, cwd=elsewhere, capture_output=True, text=True,
                                 timeout=60)
        self.assertEqual((version.returncode, version.stderr), (0, ""))
        self.assertEqual(version.stdout, f"kavramuon {os.environ['KAVRAMUON_VERSION']}\n")
        beam = subprocess.run([command, "propagate", "--medium", "water", "--energy", "50", "--distance", "100",
                               "-n", "5", "--seed", "3", "--max-energy", "100", "--quiet", "--output", "beam.csv"],
                              env=env, cwd=elsewhere, capture_output=True, text=True, timeout=120)
        self.assertEqual((beam.returncode, beam.stderr), (0, ""))
        with open(os.path.join(elsewhere, "beam.csv")) as stream:
            rows = stream.read().splitlines()
        self.assertEqual(rows[0].split(",")[:3], ["index", "start_energy", "final_energy"])
        self.assertEqual([row.split(",")[0] for row in rows[1:]], ["0", "1", "2", "3", "4"])
        # 50 GeV through 100 m of water (about 2.7 MeV/cm, PDG table): all
        # through with some 27 GeV lost, more after a rare hard interaction.
        for row in rows[1:]:
            final = float(row.split(",")[2])
            self.assertTrue(5 < final < 26, row)


if __name__ == "__main__":
    unittest.main()
