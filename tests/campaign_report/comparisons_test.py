"""Mann–Whitney U, Holm's correction, A12 and which configurations get compared."""

import math
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report_test_support  # noqa: E402

report_test_support.require_modules()

from campaign_report import campaign_data, comparisons  # noqa: E402
from synthetic_campaign import run_row, write_campaign  # noqa: E402

INF = math.inf


class rank_statistics_test(unittest.TestCase):
    def test_mann_whitney_on_a_published_example(self):
        # Ludbrook, J. and Dudley, H. (1998), "Why permutation tests are superior to t and F
        # tests in biomedical research", The American Statistician 52(2), 127-132: ages at
        # diagnosis of type II diabetes, men against women; U = 17, exact two-sided P = 0.111
        # (by hand: 7 of the C(9,4) = 126 arrangements give U >= 17, so P = 14/126).
        men = [19, 22, 16, 29, 24]
        women = [20, 11, 17, 12]
        u, p = comparisons.mann_whitney(men, women)
        self.assertEqual(u, 17)
        self.assertAlmostEqual(p, 14 / 126, places=12)

    def test_holm_on_known_p_values(self):
        # Sorted 0.005, 0.01, 0.03, 0.04 times 4, 3, 2, 1 gives 0.02, 0.03, 0.06, 0.04; each
        # adjusted value is at least the one before it, so the last is 0.06 too.
        adjusted = comparisons.holm([0.01, 0.04, 0.03, 0.005])
        self.assertEqual([round(v, 12) for v in adjusted], [0.03, 0.06, 0.06, 0.02])
        self.assertEqual(list(comparisons.holm([0.6, 0.9])), [1.0, 1.0])

    def test_a12_by_hand(self):
        cases = [
            ([1, 2, 3], [2, 2, 4], 3 / 9),  # 3>2 twice, 2=2 twice at half
            ([5, 5], [5, 5], 0.5),
            ([7, 8], [1, 2, 3], 1.0),
            ([1, INF], [INF, INF], 1 / 4),  # runs without the front tie with each other
        ]
        for x, y, expected in cases:
            with self.subTest(x=x, y=y):
                self.assertAlmostEqual(comparisons.a12(x, y), expected)

    def test_runs_without_the_front_rank_behind_every_run_with_it(self):
        u, p = comparisons.mann_whitney([1000, 2000, 3000], [10, 20, INF, INF])
        self.assertEqual(u, 6)  # each of the 3 beats the 2 infinite, loses to the 2 finite
        self.assertEqual(p, comparisons.mann_whitney([1000, 2000, 3000], [10, 20, 5000, 5000])[1])
        self.assertTrue(all(math.isnan(v) for v in comparisons.mann_whitney([INF], [INF])))


class compare_test(unittest.TestCase):
    def test_only_configurations_differing_in_the_selector_are_compared(self):
        rows, number = [], 1
        for n in (4, 8):
            for selector, base in (("semo", 300), ("femo", 100), ("nsga2", 200)):
                for k in range(6):
                    rows.append(run_row(number, base * n + k, selector=selector, length=n,
                                        block_length=n))
                    number += 1
        # Left out of the test: a failed run; entering as the slowest: one that ran out.
        rows.append(run_row(number, None, selector="semo", length=4, block_length=4,
                            status="failed", ended_by="failure"))
        rows.append(run_row(number + 1, None, selector="semo", length=4, block_length=4))
        with tempfile.TemporaryDirectory() as folder:
            write_campaign(folder, rows, progress=False)
            runs = campaign_data.read_campaign(folder)
        table = comparisons.compare(runs, ["length", "block_length"])
        self.assertEqual(len(table), 6)
        for n in (4, 8):
            group = table[table["block_length"] == n]
            self.assertEqual(sorted(zip(group["selector_a"], group["selector_b"])),
                             [("femo", "nsga2"), ("femo", "semo"), ("nsga2", "semo")])
            # Separated completely: exact p = 2/C(12,6) for 6 against 6; Holm over 3 pairs.
            self.assertTrue((group["p_holm"] >= group["p"]).all())
            self.assertTrue(group["significant"].all())
        femo_semo = table[(table["block_length"] == 4) & (table["selector_b"] == "semo")
                          & (table["selector_a"] == "femo")].iloc[0]
        self.assertEqual((femo_semo["runs_a"], femo_semo["runs_b"]), (6, 7))
        self.assertEqual(femo_semo["a12"], 0.0)


if __name__ == "__main__":
    report_test_support.main()
