"""The fitted growth exponent and the columns mean/n^3 and mean/(n^2 ln n)."""

import math
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report_test_support  # noqa: E402

report_test_support.require_modules()

import pandas as pd  # noqa: E402
from campaign_report import campaign_data, scaling  # noqa: E402
from synthetic_campaign import run_row, write_campaign  # noqa: E402


def scaled_runs(selectors, lengths, runtime, runs_per_length=3, **per_length_settings):
    """per_length_settings: a setting name and a function of n, e.g. alpha=lambda n: n + 1."""
    rows, number = [], 1
    for selector in selectors:
        for n in lengths:
            extra = {name: value(n) for name, value in per_length_settings.items()}
            for _ in range(runs_per_length):
                rows.append(run_row(number, runtime(selector, n), selector=selector, length=n,
                                    block_length=n, maxgen=100 * n**3, **extra))
                number += 1
    with tempfile.TemporaryDirectory() as folder:
        write_campaign(folder, rows, progress=False)
        runs = campaign_data.read_campaign(folder)
    return scaling.assign_series(runs)


class scaling_test(unittest.TestCase):
    def test_runtimes_of_exactly_c_n_cubed_give_exponent_three(self):
        factors = {"semo": 2.5, "femo": 0.5}
        runs = scaled_runs(factors, (4, 8, 16, 32), lambda s, n: factors[s] * n**3)
        lengths = scaling.per_length(runs)
        fits = scaling.fits(lengths).set_index("series")
        for selector, c in factors.items():
            with self.subTest(selector=selector):
                fit = fits.loc[selector]
                self.assertEqual(fit["lengths"], 4)
                self.assertAlmostEqual(fit["exponent"], 3, places=9)
                self.assertAlmostEqual(fit["exponent_ci_low"], 3, places=6)
                self.assertAlmostEqual(fit["exponent_ci_high"], 3, places=6)
                self.assertAlmostEqual(fit["factor"], c, places=9)
                mine = lengths[lengths["series"] == selector]
                for value in mine["mean_over_n3"]:
                    self.assertAlmostEqual(value, c)

    def test_settings_that_follow_the_length_do_not_split_a_series(self):
        # The default bit probability 1/length and a population of 4 (n + 1) take one value
        # per length; a second mutation probability at every length is a series of its own.
        runs = scaled_runs(["nsga2"], (4, 8, 16), lambda s, n: n**3,
                           bit_probability=lambda n: 1 / n, alpha=lambda n: 4 * (n + 1),
                           mu=lambda n: 4 * (n + 1), **{"lambda": lambda n: 4 * (n + 1)})
        self.assertEqual(set(runs["series"]), {"nsga2"})
        self.assertEqual(scaling.fits(scaling.per_length(runs)).iloc[0]["lengths"], 3)
        other = runs.assign(mutation_probability=0.5, run=runs["run"] + "-half")
        both = scaling.assign_series(pd.concat([runs.drop(columns="series"), other.drop(
            columns="series")], ignore_index=True))
        self.assertEqual(len(set(both["series"])), 2)

    def test_n_squared_log_n_levels_off_in_its_own_column(self):
        runs = scaled_runs(["femo"], (4, 8, 16), lambda s, n: 3 * n**2 * math.log(n))
        for value in scaling.per_length(runs)["mean_over_n2_ln_n"]:
            self.assertAlmostEqual(value, 3)

    def test_interval_needs_three_lengths_and_runs_without_the_front_are_left_out(self):
        runs = scaled_runs(["semo"], (4, 8), lambda s, n: n**2)
        failed = run_row(99, None, length=8, block_length=8, maxgen=100 * 512)
        with tempfile.TemporaryDirectory() as folder:
            rows = [dict(r) for r in runs[campaign_data.CSV_COLUMNS].to_dict("records")]
            write_campaign(folder, rows + [failed], progress=False)
            runs = scaling.assign_series(campaign_data.read_campaign(folder))
        lengths = scaling.per_length(runs)
        self.assertEqual(list(lengths["runs"]), [3, 4])
        self.assertEqual(list(lengths["median"]), [16, 64])
        fit = scaling.fits(lengths).iloc[0]
        self.assertAlmostEqual(fit["exponent"], 2)
        self.assertTrue(math.isnan(fit["exponent_ci_low"]))


if __name__ == "__main__":
    report_test_support.main()
