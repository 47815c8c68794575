"""The manual pages of maildig and maildig-search: they render without a warning, and the install puts
them and the programs under PREFIX (and DESTDIR)."""

import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.abspath(os.environ.get("MAILDIG_BUILD", os.path.join(ROOT, "build")))
PAGES = [os.path.join(ROOT, "docs", "maildig.1"), os.path.join(ROOT, "src", "maildig-search", "maildig-search.1")]


class ManualTest(unittest.TestCase):
    def test_pages_render_without_warnings(self):
        env = dict(os.environ, MANWIDTH="80", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        for page in PAGES:
            with self.subTest(page=page):
                result = subprocess.run(["man", "--warnings", "-l", page], env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, timeout=60)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertIn("NAME", result.stdout)

    def test_install_puts_programs_and_pages_under_the_prefix(self):
        destination = tempfile.mkdtemp(prefix="maildig-install-")
        try:
            env = dict(os.environ, DESTDIR=destination)
            subprocess.run(["cmake", "--install", BUILD, "--prefix", "/opt/maildig"], env=env, check=True,
                           stdout=subprocess.DEVNULL, timeout=120)
            prefix = os.path.join(destination, "opt", "maildig")
            for program in ("maildig", "maildig-search"):
                self.assertTrue(os.access(os.path.join(prefix, "bin", program), os.X_OK), program)
            for page in PAGES:
                installed = os.path.join(prefix, "share", "man", "man1", os.path.basename(page))
                with open(installed, "rb") as a, open(page, "rb") as b:
                    self.assertEqual(a.read(), b.read(), installed)
            self.assertEqual(os.path.getsize(os.path.join(prefix, "share", "maildig", "maildig.scr")), 4007)
        finally:
            shutil.rmtree(destination, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
