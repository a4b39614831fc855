"""The installed module imports from its prefix and finds the installed library."""
import os
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import unittest


class Install(unittest.TestCase):
    def test_import_from_installed_prefix(self):
        prefix = tempfile.mkdtemp(prefix="kavramuon-install-")
        self.addCleanup(shutil.rmtree, prefix)
        # cmake is not ours to instrument: no sanitizer runtime preloaded into it.
        tool_env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
        subprocess.run([os.environ["KAVRAMUON_CMAKE"], "--install", os.environ["KAVRAMUON_BUILD_DIR"],
                        "--prefix", prefix], env=tool_env, check=True, capture_output=True, timeout=120)
        module_dir = os.path.join(prefix, os.environ["KAVRAMUON_PYTHON_INSTALL_DIR"])
        env = {k: v for k, v in os.environ.items() if k not in ("LD_LIBRARY_PATH", "PYTHONPATH")}
        env["PYTHONPATH"] = module_dir
        probe = ("import kavramuon as km\n"
                 "mu = km.KavraMuon.from_preset('water', 1e5)\n"
                 "print(mu.propagate(km.KavraTrack(energy=100.0), 10.0))\n"
                 "print(km.__file__)\n"
                 "from kavramuon.plot import _reference\n"
                 "print(_reference.water_table())\n"
                 "print(open('/proc/self/maps').read())\n")
        out = subprocess.run([sys.executable, "-c", probe], env=env, cwd=prefix, check=True,
                             capture_output=True, text=True, timeout=120).stdout.splitlines()
        self.assertIn("True", out)
        self.assertTrue(any(line.startswith(module_dir + os.sep + "kavramuon") for line in out), out[:3])
        self.assertIn(os.path.join(module_dir, "kavramuon", "data", "pdg_muon_loss_water.txt"), out)
        libraries = {line.split()[-1] for line in out if "libKavraMuon" in line}
        self.assertTrue(libraries, "libKavraMuon not loaded")
        for library in libraries:
            self.assertTrue(os.path.realpath(library).startswith(os.path.realpath(prefix)), library)

    @unittest.skipUnless("deb_system" in sysconfig.get_scheme_names(), "not Debian's interpreter")
    def test_default_prefix_is_on_the_interpreter_path(self):
        # Installed under /usr/local, the module needs no PYTHONPATH.
        env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
        out = subprocess.run([sys.executable, "-c", "import sys; print('\\n'.join(sys.path))"], env=env,
                             check=True, capture_output=True, text=True).stdout.splitlines()
        self.assertIn(os.path.join("/usr/local", os.environ["KAVRAMUON_PYTHON_INSTALL_DIR"]), out)


if __name__ == "__main__":
    unittest.main()
