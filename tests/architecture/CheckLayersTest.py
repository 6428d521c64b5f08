#!/usr/bin/env python3
"""The layer check on small trees made here: it passes on a tree that keeps
the rules and fails, naming file and header, on one that breaks them."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers.py")


def run(root):
    p = subprocess.run([sys.executable, SCRIPT, "--root", root, "--strict"], capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


class CheckLayers(unittest.TestCase):
    def tree(self, files):
        d = tempfile.mkdtemp(prefix="layers")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", d]))
        for rel, text in files.items():
            path = os.path.join(d, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        return d

    BASE = {
        "core/Settings.h": "#pragma once\n",
        "storage/CProfile.h": '#include "Settings.h"\n',
        "positioning/Geodesy.h": '#include "CProfile.h"\n',
        "link/KV_Ethernet.h": '#include "Settings.h"\n',
        "link/LinkOptionsLogic.h": "#pragma once\n",
        "link/protocol/KvProtocol.h": "#pragma once\n",
        "acquisition/CDELVA_Doc.cpp": '#include "KV_Ethernet.h"\n#include <vector>\n',
        "app/ui/LinkDlg.cpp": '#include "LinkOptionsLogic.h"\n#include "KvProtocol.h"\n',
        "app/ui/main.cpp": '#include "LinkDlg.cpp"\n',
        "tests/link/T.cpp": '#include "KV_Ethernet.h"\n',
    }

    def test_a_tree_that_keeps_the_rules_passes_and_prints_its_graph(self):
        rc, out = run(self.tree(self.BASE))
        self.assertEqual(rc, 0, out)
        self.assertIn("  acquisition -> link (1 files)", out)
        self.assertIn("  positioning -> storage (1 files)", out)
        self.assertNotIn("tests", out)

    def test_each_broken_rule_names_the_file_and_the_header(self):
        cases = [
            ("cli/cmd_probe.cpp", '#include "KV_Ethernet.h"\n', "cli/cmd_probe.cpp -> link/KV_Ethernet.h"),
            ("core/X.cpp", '#include "CProfile.h"\n', "core/X.cpp -> storage/CProfile.h"),
            ("storage/G.cpp", '#include "Geodesy.h"\n', "storage/G.cpp -> positioning/Geodesy.h"),
            ("display/V.cpp", '#include "CDELVA_Doc.cpp"\n', "display/V.cpp -> acquisition/CDELVA_Doc.cpp"),
            ("map/M.cpp", '#include "../link/KV_Ethernet.h"\n', "map/M.cpp -> link/KV_Ethernet.h"),
            ("acquisition/A.cpp", '#include "LinkDlg.cpp"\n', "acquisition/A.cpp -> app/ui/LinkDlg.cpp"),
            ("app/Main.cpp", '#include "LinkDlg.cpp"\n', "app/Main.cpp -> app/ui/LinkDlg.cpp"),
        ]
        for rel, text, line in cases:
            with self.subTest(rel):
                files = dict(self.BASE)
                files[rel] = text
                rc, out = run(self.tree(files))
                self.assertEqual(rc, 1, out)
                self.assertIn(line, out)

    def test_an_empty_tree_is_an_error_not_a_pass(self):
        rc, out = run(self.tree({"README": ""}))
        self.assertEqual(rc, 2, out)


if __name__ == "__main__":
    unittest.main()
