"""The fitted growth exponent, its bootstrap interval and the constants', and the candidate
orders."""

import math
import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report_test_support  # noqa: E402

report_test_support.require_modules()

import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402
from scipy import stats  # noqa: E402

from campaign_report import campaign_data, figures, scaling  # noqa: E402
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


ORDERS = ["n^2", "n^2 log n", "n^3"]


def fitted(runs):
    """(per-length table, fits, candidate orders) as the report makes them."""
    lengths = scaling.per_length(runs)
    times = scaling.series_times(runs)
    return lengths, scaling.fits(lengths, times), scaling.candidate_orders(lengths, ORDERS, times)


def flattest(orders, series):
    mine = orders[orders["series"] == series]
    return mine.loc[mine["flattest"], "order"].tolist()


def campaign_runs(rows):
    with tempfile.TemporaryDirectory() as folder:
        write_campaign(folder, rows, progress=False)
        return scaling.assign_series(campaign_data.read_campaign(folder))


class scaling_test(unittest.TestCase):
    def test_runtimes_of_exactly_c_n_cubed_give_exponent_three_and_order_n_cubed(self):
        factors = {"semo": 2.5, "femo": 0.5}
        runs = scaled_runs(factors, (4, 8, 16, 32), lambda s, n: factors[s] * n**3)
        lengths, fits, orders = fitted(runs)
        fits = fits.set_index("series")
        for selector, c in factors.items():
            with self.subTest(selector=selector):
                fit = fits.loc[selector]
                self.assertEqual(fit["lengths"], 4)
                self.assertAlmostEqual(fit["exponent"], 3, places=9)
                self.assertAlmostEqual(fit["exponent_ci_low"], 3, places=6)
                self.assertAlmostEqual(fit["exponent_ci_high"], 3, places=6)
                self.assertAlmostEqual(fit["local_slope"], 3, places=9)
                self.assertAlmostEqual(fit["factor"], c, places=9)
                self.assertEqual(flattest(orders, selector), ["n^3"])
                cubic = orders[(orders["series"] == selector) & (orders["order"] == "n^3")]
                self.assertAlmostEqual(cubic.iloc[0]["constant"], c, places=9)
                self.assertAlmostEqual(cubic.iloc[0]["constant_ci_low"], c, places=9)

    def test_exact_n_squared_log_n_leads_to_n_squared_log_n_not_to_its_fitted_exponent(self):
        runs = scaled_runs(["femo"], (8, 16, 24, 32), lambda s, n: 10 * n**2 * math.log(n))
        _, fits, orders = fitted(runs)
        fit = fits.iloc[0]
        # The overall fit excludes the leading power 2 ...
        self.assertGreater(fit["exponent_ci_low"], 2.2)
        # ... but median / (n^2 log n) is flat, at the factor 10.
        self.assertEqual(flattest(orders, "femo"), ["n^2 log n"])
        orders = orders.set_index("order")
        self.assertAlmostEqual(orders.loc["n^2 log n", "trend"], 0, places=9)
        self.assertAlmostEqual(orders.loc["n^2 log n", "spread"], 1, places=9)
        self.assertAlmostEqual(orders.loc["n^2 log n", "ratio_at_largest"], 10, places=9)
        self.assertGreater(orders.loc["n^2", "trend"], 0.3)
        self.assertLess(orders.loc["n^3", "trend"], -0.5)

    def test_settings_that_follow_the_length_do_not_split_a_series(self):
        # The default bit probability 1/length and a population of 4 (n + 1) take one value
        # per length; a second mutation probability at every length is a series of its own.
        runs = scaled_runs(["nsga2"], (4, 8, 16), lambda s, n: n**3, mutation=lambda n: "per-bit",
                           bit_probability=lambda n: 1 / n, alpha=lambda n: 4 * (n + 1),
                           mu=lambda n: 4 * (n + 1), **{"lambda": lambda n: 4 * (n + 1)})
        self.assertEqual(set(runs["series"]), {"nsga2"})
        self.assertEqual(fitted(runs)[1].iloc[0]["lengths"], 3)
        other = runs.assign(mutation_probability=0.5, run=runs["run"] + "-half")
        both = scaling.assign_series(pd.concat([runs.drop(columns="series"), other.drop(
            columns="series")], ignore_index=True))
        self.assertEqual(len(set(both["series"])), 2)

    def test_populations_scaled_in_two_grids_of_one_selector_do_not_split_their_series(self):
        # 4 (n + 1) on oneminmax and 4 (n - 1) on ojzj meet at every length with two values,
        # yet each follows the length; a fixed population of 100 is a series of its own.
        grids = [("oneminmax", lambda n: 4 * (n + 1)), ("ojzj", lambda n: 4 * (n - 1)),
                 ("ojzj", lambda n: 100)]
        cells = [(problem, population(n), n) for problem, population in grids
                 for n in (8, 16, 32) for _ in range(3)]
        rows = [run_row(i, n**3, selector="nsga2", length=n, block_length=n, problem=problem,
                        alpha=size, mu=size, **{"lambda": size})
                for i, (problem, size, n) in enumerate(cells, start=1)]
        runs = campaign_runs(rows)
        self.assertEqual(sorted(set(runs["series"])),
                         ["nsga2 (alpha=100, mu=100, lambda=100, problem=ojzj)",
                          "nsga2 (alpha=scaled with n, mu=scaled with n, lambda=scaled with n, "
                          "problem=ojzj)",
                          "nsga2 (alpha=scaled with n, mu=scaled with n, lambda=scaled with n, "
                          "problem=oneminmax)"])
        self.assertEqual(list(fitted(runs)[1]["lengths"]), [3, 3, 3])
        # The runs keep their own populations.
        self.assertEqual(sorted(set(runs["alpha"].astype(int))), [28, 36, 60, 68, 100, 124, 132])

    def test_a_bit_probability_blank_for_one_bit_runs_still_follows_the_length(self):
        # SEMO and GSEMO (per-bit 1/n) share the selector: two series, not one per length.
        cells = [(n, mutation) for n in (4, 8, 16) for mutation in ("one-bit", "per-bit")
                 for _ in range(3)]
        rows = [run_row(i, n**3, length=n, block_length=n, mutation=mutation,
                        bit_probability=1 / n) for i, (n, mutation) in enumerate(cells, start=1)]
        runs = campaign_runs(rows)
        self.assertEqual(sorted(set(runs["series"])),
                         ["semo (mutation=one-bit)", "semo (mutation=per-bit)"])
        self.assertEqual(list(fitted(runs)[1]["lengths"]), [3, 3])

    def test_a_length_where_half_or_fewer_found_the_front_is_left_out_and_named(self):
        rows, number = [], 1
        for n in (4, 8, 16, 32):
            for k in range(4):
                # At 32 only two of four runs find the front, and quickly: kept, they would
                # pull the fit down.
                found = n**2 if n < 32 or k < 2 else None
                rows.append(run_row(number, found, length=n, block_length=n, maxgen=4 * n**3))
                number += 1
        lengths, fits, _ = fitted(campaign_runs(rows))
        self.assertEqual(list(lengths["found_of"]), ["4/4", "4/4", "4/4", "2/4"])
        self.assertTrue(math.isnan(lengths["median"].iloc[-1]))
        fit = fits.iloc[0]
        self.assertEqual((fit["lengths"], fit["left_out"]), (3, "32 (2/4)"))
        self.assertAlmostEqual(fit["exponent"], 2)

    def test_the_t_interval_needs_three_lengths(self):
        runs = scaled_runs(["semo"], (4, 8), lambda s, n: n**2)
        fit = fitted(runs)[1].iloc[0]
        self.assertAlmostEqual(fit["exponent"], 2)
        self.assertTrue(math.isnan(fit["exponent_t_low"]))
        self.assertAlmostEqual(fit["exponent_ci_low"], 2)

    def test_hard_lengths_are_fitted_through_a_quantile_that_is_observed(self):
        # The medians grow as n^2 up to 16; at 32 the runs need 32^3 x and only the three
        # fastest of eight find the front: the median fit leaves 32 out and says 2.
        growth = {4: 4**2, 8: 8**2, 16: 16**2, 32: 32**3}
        cells = [(n, growth[n] * (1 + k / 4) if n < 32 or k <= 3 else None)
                 for n in growth for k in range(1, 9)]
        rows = [run_row(i, found, length=n, block_length=n)
                for i, (n, found) in enumerate(cells, start=1)]
        fit = fitted(campaign_runs(rows))[1].iloc[0]
        self.assertEqual((fit["lengths"], fit["left_out"]), (3, "32 (3/8)"))
        self.assertAlmostEqual(fit["exponent"], 2)
        self.assertEqual(fit["all_lengths_quantile"], 0.25)
        expected = stats.linregress(np.log(list(growth)), np.log(list(growth.values()))).slope
        self.assertAlmostEqual(fit["all_lengths_exponent"], expected)
        self.assertGreater(fit["all_lengths_exponent"], 2.5)
        self.assertLess(fit["all_lengths_ci_low"], fit["all_lengths_exponent"])


def svg_comments(svg, after):
    """The texts matplotlib notes in comments, from the group `after` on."""
    return re.findall(r"<!-- (.*?) -->", svg[svg.index(f'id="{after}"'):])


class scaling_figure_test(unittest.TestCase):
    def draw(self, runs, axis):
        lengths = scaling.per_length(runs, axis)
        fits = scaling.fits(lengths, scaling.series_times(runs, axis))
        with tempfile.TemporaryDirectory() as folder:
            svg, _ = figures.scaling_figure(runs, lengths, fits, ORDERS, axis, folder)
            with open(svg, encoding="utf-8") as f:
                return lengths, f.read()

    def test_boxes_stay_near_their_n_and_apart(self):
        # Six series at lengths a decade and more apart: each box within 0.04 of a decade of
        # its n (the SPEA2 box for n = 100 sat at 115, 0.06 away), none overlapping.
        offsets, half = figures.dodged([10, 100, 500], 6)
        self.assertLessEqual(max(abs(o) for o in offsets) / math.log(10), 0.04)
        self.assertGreaterEqual(min(np.diff(offsets)), 2 * half)
        # Lengths closer than the dodge narrow it so neighbouring lengths never overlap.
        offsets, half = figures.dodged([100, 102], 6)
        self.assertLess(offsets[-1] + half - (offsets[0] - half), math.log(102 / 100))

    def test_axes_say_what_they_are_with_enough_labelled_ticks_over_the_page(self):
        selectors = {f"s{i}": 1 + i / 5 for i in range(6)}
        # Three lengths spanning less than a decade of evaluations.
        runs = scaled_runs(selectors, (100, 200, 400), lambda s, n: selectors[s] * n**2)
        _, svg = self.draw(runs, "length")
        self.assertGreaterEqual(float(re.search(r'width="([0-9.]+)pt"', svg).group(1)), 900)
        y_texts = svg_comments(svg, "matplotlib.axis_2")
        labels = y_texts[:y_texts.index("evaluations to the front")]
        self.assertGreaterEqual(len(labels), 3, labels)
        self.assertIn("string length n", svg_comments(svg, "matplotlib.axis_1"))
        # Four objectives: the block length is half the string length, and says so.
        four = scaled_runs(["semo"], (4, 8, 16), lambda s, n: n**3).assign(dim="4")
        four["length"] = (2 * four["block_length_value"]).astype(int).astype(str)
        lengths, svg = self.draw(four, "block_length")
        self.assertEqual(list(lengths["block_length"]), [4, 8, 16])
        self.assertIn("block length 2n/m (n the string length, m objectives)",
                      svg_comments(svg, "matplotlib.axis_1"))
        lengths, svg = self.draw(four, "length")
        self.assertEqual(list(lengths["length"]), [8, 16, 32])

    def test_ticks_on_a_short_range(self):
        self.assertEqual(figures.log_ticks(300, 900), [300, 400, 500, 600, 700, 800, 900])
        self.assertEqual(figures.log_ticks(90, 2100), [100, 200, 500, 1000, 2000])


def lognormal_study(rng, runs_per_length, budget_quantile):
    """Runtimes c n^3 X at n = 8 ... 128, X lognormal(0, 0.5), each run censored (+inf) above
    the budget_quantile of X: the same share runs out at every length, so the true exponent
    of the median is 3 and its factor c = 2 (the median of X is 1)."""
    lengths = [8, 16, 32, 64, 128]
    cut = math.exp(0.5 * stats.norm.ppf(budget_quantile))
    samples = []
    for n in lengths:
        x = rng.lognormal(0, 0.5, runs_per_length)
        samples.append(np.where(x <= cut, 2 * n**3 * x, np.inf))
    return lengths, samples


class bootstrap_test(unittest.TestCase):
    def test_medians_that_fit_exactly_still_get_the_runs_spread(self):
        # Five runs per length, the middle one exactly n^3: the t interval over the medians
        # is [3, 3]; resampling the runs gives the uncertainty they carry.
        cells = [(n, n**3 * f) for n in (4, 8, 16, 32) for f in (0.4, 0.7, 1, 1.6, 2.5)]
        rows = [run_row(i, found, length=n, block_length=n)
                for i, (n, found) in enumerate(cells, start=1)]
        fit = fitted(campaign_runs(rows))[1].iloc[0]
        self.assertAlmostEqual(fit["exponent_t_low"], 3)
        self.assertAlmostEqual(fit["exponent_t_high"], 3)
        self.assertLess(fit["exponent_ci_low"], 2.9)
        self.assertGreater(fit["exponent_ci_high"], 3.1)
        self.assertLess(fit["factor_ci_low"], 1)
        self.assertGreater(fit["factor_ci_high"], 1)
        self.assertEqual(fit["resamples"], scaling.RESAMPLES)

    def test_coverage_of_the_exponent_and_the_factor_is_near_nominal_with_censoring(self):
        # 300 simulated studies (seed 2) of five lengths and ten runs each, 15 % of the runs
        # censored at every length: the 95 % intervals should hold the true exponent 3 and
        # factor 2 in 95 % of them; we allow 0.91 to 0.99 (three standard errors).
        rng = np.random.default_rng(2)
        held = {"exponent": 0, "factor": 0}
        studies = 300
        for _ in range(studies):
            lengths, samples = lognormal_study(rng, 10, 0.85)
            interval, _ = scaling.bootstrap(lengths, samples, 0.5)
            held["exponent"] += interval["exponent"][0] <= 3 <= interval["exponent"][1]
            held["factor"] += interval["factor"][0] <= 2 <= interval["factor"][1]
        for name, count in held.items():
            with self.subTest(name):
                self.assertGreaterEqual(count / studies, 0.91)
                self.assertLessEqual(count / studies, 0.99)

    def test_the_same_runs_give_the_same_interval(self):
        lengths, samples = lognormal_study(np.random.default_rng(4), 10, 0.9)
        self.assertEqual(scaling.bootstrap(lengths, samples, 0.5),
                         scaling.bootstrap(lengths, samples, 0.5))


if __name__ == "__main__":
    report_test_support.main()
