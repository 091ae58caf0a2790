"""How the evaluations to the front grow with the block length n, per selector."""

import math

import numpy as np
import pandas as pd
from scipy import stats

from .campaign_data import (SELECTOR_COLUMNS, SETTING_COLUMNS, entering_runs,
                            evaluations_to_front, label_of, varying_columns)
from .report_settings import order_function
from .run_statistics import censored_median, expected_running_time

CONFIDENCE = 0.95
# A series is one selector with everything else fixed but the length. The generation limit
# is left out too, since campaigns usually scale it with the length, and so is any setting
# that takes one value per length (a population of "4 * (block_length + 1)", the default
# bit probability 1/length): such a setting follows the length rather than telling series
# apart.
SCALED_COLUMNS = ["length", "block_length", "maxgen"]
SERIES_COLUMNS = [c for c in SETTING_COLUMNS if c not in SCALED_COLUMNS]


def follows_length(runs, column):
    """Whether `column` takes exactly one value at each length of the runs it applies to: a
    bit probability 1/length follows the length though one-bit runs leave it blank."""
    applies = runs[runs[f"{column}_applies"]] if f"{column}_applies" in runs else runs
    return bool((applies.groupby("length")[column].nunique(dropna=False) <= 1).all())


def series_keys(runs):
    """The settings that tell one selector's series apart: those with several values at one
    length."""
    return [c for c in SERIES_COLUMNS
            if c in SELECTOR_COLUMNS or not follows_length(runs, c)]


# Stands for the values of a setting that each come at one length only.
SCALED_VALUE = "scaled with n"


def mark_scaled_values(group, columns):
    """The runs with each number of `columns` that comes at one length only replaced by
    SCALED_VALUE: two grids of one selector with populations of "4 * (block_length + 1)" and
    "4 * (block_length - 1)" on two problems take two values at one length, yet each follows
    the length in its own series. A number met at several lengths (a fixed population) still
    tells series apart, and so does any other value."""
    if group["length"].nunique() <= 1:
        return group
    marked = group.copy()
    for column in columns:
        if column in SELECTOR_COLUMNS:
            continue
        numbers = pd.to_numeric(group[column], errors="coerce")
        lengths_per_value = group[numbers.notna()].groupby(column)["length"].nunique()
        once = lengths_per_value[lengths_per_value == 1].index
        marked[column] = marked[column].where(~(numbers.notna() & group[column].isin(once)),
                                              SCALED_VALUE)
    return marked


def assign_series(runs):
    """Adds `series` (a label) to the runs: the selector, plus the settings that tell series
    of the same selector apart."""
    labelled = []
    for _, group in runs.groupby("selector_label", sort=False, dropna=False):
        columns = series_keys(group)
        marked = mark_scaled_values(group, columns)
        keys = marked[columns + ["selector_label"]].drop_duplicates()
        shown = [c for c in varying_columns(keys, columns)
                 if c not in SELECTOR_COLUMNS]
        keys = keys.assign(series=[label_of(row, shown) for _, row in keys.iterrows()])
        series = marked[columns].merge(keys[columns + ["series"]], on=columns, how="left")
        labelled.append(group.reset_index(drop=True).assign(series=series["series"].values))
    return pd.concat(labelled, ignore_index=True) if labelled else runs.assign(series=[])


AXES = {"block_length": "block_length_value", "length": "length_value"}
# The exponent's and the constants' intervals: a bootstrap that resamples the runs within each
# length, this many times, from a generator with this seed made afresh for each series.
RESAMPLES = 1999
RESAMPLE_SEED = 1
# When the median is censored at some length, every length is fitted through the largest of
# these quantiles that is observed at all of them.
LOWER_QUANTILES = [0.25, 0.1]


def axis_of(table):
    """The setting the lengths of a per-length table are: length or block_length."""
    return "length" if "length" in table.columns else "block_length"


def per_length(runs, axis="block_length"):
    """One row per series and length n (the block length, or the string length when `axis`
    says so): the runs entering the statistics and how many found the front, the median over
    all of them (unfound counted as infinitely late; defined when more than half found it),
    ERT, and the mean of the runs that found it."""
    rows = []
    values = runs.assign(length_value=pd.to_numeric(runs["length"], errors="coerce"))
    for (series, n), group in values.groupby(["series", AXES[axis]], sort=True):
        entering = entering_runs(group)
        times = evaluations_to_front(entering)
        found = times[np.isfinite(times)]
        rows.append({
            "series": series,
            axis: int(n),
            "runs": len(times),
            "not_entering": len(group) - len(entering),
            "found": len(found),
            "found_of": f"{len(found)}/{len(times)}",
            "median": censored_median(times),
            "ert": expected_running_time(times, entering["evaluations"]),
            "mean_found": float(np.mean(found)) if len(found) else float("nan"),
        })
    return pd.DataFrame(rows, columns=["series", axis, "runs", "not_entering", "found",
                                       "found_of", "median", "ert", "mean_found"])


def series_times(runs, axis="block_length"):
    """{series: {n: evaluations to the front of the entering runs, +inf unfound}}, the runs in
    the order of campaign.csv."""
    values = runs.assign(length_value=pd.to_numeric(runs["length"], errors="coerce"))
    result = {}
    for (series, n), group in values.groupby(["series", AXES[axis]], sort=True):
        result.setdefault(series, {})[int(n)] = evaluations_to_front(entering_runs(group))
    return result


def fitted(lengths_table):
    """The lengths a fit may use: where more than half the runs found the front, so that the
    median over all runs exists."""
    return lengths_table[lengths_table["median"].notna()]


def quantiles(samples, q):
    """The q-quantile along the last axis (linear interpolation between order statistics, as
    numpy's default), +inf when it falls among the unfound."""
    x = np.sort(samples, axis=-1)
    position = q * (x.shape[-1] - 1)
    low, high = x[..., math.floor(position)], x[..., math.ceil(position)]
    with np.errstate(invalid="ignore"):
        return np.where(np.isfinite(high), low + (high - low) * (position - math.floor(position)),
                        np.inf)


def resampled_quantiles(samples, q, rng):
    """RESAMPLES bootstrap replicates of the q-quantile at each length: a RESAMPLES-by-lengths
    array, each length's runs drawn with replacement from its own runs, lengths in order."""
    result = np.empty((RESAMPLES, len(samples)))
    for j, values in enumerate(samples):
        drawn = rng.integers(0, len(values), size=(RESAMPLES, len(values)))
        result[:, j] = quantiles(values[drawn], q)
    return result


def line_fits(x, y):
    """Least-squares slopes and intercepts of each row of y on x."""
    centred = x - x.mean()
    slopes = (y - y.mean(axis=-1, keepdims=True)) @ centred / (centred @ centred)
    return slopes, y.mean(axis=-1) - slopes * x.mean()


def percentile_interval(values):
    if len(values) == 0:
        return float("nan"), float("nan")
    low, high = np.quantile(values, [0.5 - CONFIDENCE / 2, 0.5 + CONFIDENCE / 2])
    return float(low), float(high)


def bootstrap(lengths, samples, q, orders=()):
    """Percentile intervals from the stratified bootstrap of the fit of log(q-quantile) on
    log n: {"exponent": (low, high), "factor": (low, high), order: (low, high) of the constant
    of median ≈ c·order(n)}, and how many replicates entered (those where the quantile was
    observed at every length)."""
    rng = np.random.default_rng(RESAMPLE_SEED)
    replicates = resampled_quantiles(samples, q, rng)
    kept = replicates[np.all(np.isfinite(replicates), axis=1)]
    x = np.log(np.asarray(lengths, dtype=float))
    slopes, intercepts = line_fits(x, np.log(kept))
    result = {"exponent": percentile_interval(slopes),
              "factor": percentile_interval(np.exp(intercepts))}
    for text in orders:
        order = order_function(text)(np.asarray(lengths, dtype=float))
        result[text] = percentile_interval(np.exp(np.mean(np.log(kept / order), axis=1)))
    return result, len(kept)


def fit_power_law(lengths, medians):
    """Least squares of log(median) on log(n): exponent, its t-based interval (needs three
    lengths), and the factor c of median ≈ c·n^exponent; and the local slope between the two
    largest lengths, which a curved log-log line tells apart from the overall one."""
    x = np.log(np.asarray(lengths, dtype=float))
    y = np.log(np.asarray(medians, dtype=float))
    result = {"lengths": len(x), "exponent": float("nan"), "exponent_t_low": float("nan"),
              "exponent_t_high": float("nan"), "factor": float("nan"),
              "local_slope": float("nan")}
    if len(x) < 2:
        return result
    line = stats.linregress(x, y)
    result["exponent"] = float(line.slope)
    result["factor"] = float(math.exp(line.intercept))
    result["local_slope"] = float((y[-1] - y[-2]) / (x[-1] - x[-2]))
    if len(x) >= 3:
        half = stats.t.ppf(0.5 + CONFIDENCE / 2, len(x) - 2) * line.stderr
        result["exponent_t_low"] = float(line.slope - half)
        result["exponent_t_high"] = float(line.slope + half)
    return result


def left_out(group):
    """The lengths of a series left out of its fit, as "n (found/runs)"."""
    out = group[group["median"].isna()]
    axis = axis_of(group)
    return ", ".join(f"{n} ({f})" for n, f in zip(out[axis], out["found_of"]))


def observed_quantile(samples):
    """The largest of the lower quantiles observed at every length, or None."""
    for q in LOWER_QUANTILES:
        if all(np.isfinite(quantiles(s, q)) for s in samples):
            return q
    return None


FIT_COLUMNS = ["series", "lengths", "exponent", "exponent_ci_low", "exponent_ci_high",
               "factor", "factor_ci_low", "factor_ci_high", "resamples", "exponent_t_low",
               "exponent_t_high", "local_slope", "left_out", "all_lengths_quantile",
               "all_lengths_exponent", "all_lengths_ci_low", "all_lengths_ci_high"]


def all_lengths_fit(lengths, samples):
    """Every length fitted through the largest lower quantile observed at all of them, with
    its bootstrap interval; empty when none is."""
    q = observed_quantile(samples)
    row = {c: float("nan") for c in FIT_COLUMNS[-4:]}
    if q is None or len(lengths) < 2:
        return row
    values = [float(quantiles(s, q)) for s in samples]
    row["all_lengths_quantile"] = q
    row["all_lengths_exponent"] = float(stats.linregress(np.log(lengths), np.log(values)).slope)
    interval, _ = bootstrap(lengths, samples, q)
    row["all_lengths_ci_low"], row["all_lengths_ci_high"] = interval["exponent"]
    return row


def fits(lengths_table, times):
    """One fit per series over the lengths where more than half the runs found the front
    (the others named in left_out), with percentile intervals of the exponent and the factor
    from the stratified bootstrap of the runs (`times`: series_times), and the t interval
    beside them. When lengths were left out, every length is fitted too, through a lower
    quantile observed at all of them."""
    rows = []
    axis = axis_of(lengths_table)
    for series, group in lengths_table.groupby("series", sort=True):
        usable = fitted(group).sort_values(axis)
        row = {"series": series}
        row.update(fit_power_law(usable[axis], usable["median"]))
        row.update({"exponent_ci_low": float("nan"), "exponent_ci_high": float("nan"),
                    "factor_ci_low": float("nan"), "factor_ci_high": float("nan"),
                    "resamples": 0})
        if len(usable) >= 2:
            samples = [times[series][int(n)] for n in usable[axis]]
            interval, kept = bootstrap(list(usable[axis]), samples, 0.5)
            row["exponent_ci_low"], row["exponent_ci_high"] = interval["exponent"]
            row["factor_ci_low"], row["factor_ci_high"] = interval["factor"]
            row["resamples"] = kept
        row["left_out"] = left_out(group)
        everything = group.sort_values(axis)
        if row["left_out"]:
            row.update(all_lengths_fit(np.array(everything[axis], dtype=float),
                                       [times[series][int(n)] for n in everything[axis]]))
        else:
            row.update({c: float("nan") for c in FIT_COLUMNS[-4:]})
        rows.append(row)
    return pd.DataFrame(rows, columns=FIT_COLUMNS)


def order_trend(lengths, medians, order):
    """How far median / order(n) is from flat: the slope of log(median / order) on log n (0
    for a flat ratio), and the ratio's largest over its smallest value."""
    n = np.asarray(lengths, dtype=float)
    ratio = np.asarray(medians, dtype=float) / order(n)
    slope = stats.linregress(np.log(n), np.log(ratio)).slope
    return float(slope), float(ratio.max() / ratio.min())


def candidate_orders(lengths_table, orders, times):
    """Per series and candidate growth order: the constant c of median ≈ c·order(n) (the
    geometric mean of median / order over the fitted lengths) with its bootstrap interval,
    the trend of median / order, and which order stays flattest (the smallest |trend|)."""
    rows = []
    axis = axis_of(lengths_table)
    for series, group in lengths_table.groupby("series", sort=True):
        usable = fitted(group).sort_values(axis)
        intervals = {}
        if len(usable) >= 2:
            samples = [times[series][int(n)] for n in usable[axis]]
            intervals, _ = bootstrap(list(usable[axis]), samples, 0.5, orders)
        mine = []
        for text in orders:
            row = {"series": series, "order": text, "constant": float("nan"),
                   "constant_ci_low": float("nan"), "constant_ci_high": float("nan"),
                   "trend": float("nan"), "spread": float("nan"),
                   "ratio_at_largest": float("nan")}
            if len(usable) >= 2:
                order = order_function(text)
                ratio = usable["median"].to_numpy(float) / order(usable[axis].to_numpy(float))
                row["constant"] = float(np.exp(np.mean(np.log(ratio))))
                row["constant_ci_low"], row["constant_ci_high"] = intervals[text]
                row["trend"], row["spread"] = order_trend(usable[axis], usable["median"], order)
                row["ratio_at_largest"] = float(ratio[-1])
            mine.append(row)
        trends = [abs(r["trend"]) for r in mine]
        best = int(np.nanargmin(trends)) if not all(math.isnan(t) for t in trends) else None
        for i, row in enumerate(mine):
            row["flattest"] = i == best
        rows += mine
    return pd.DataFrame(rows, columns=["series", "order", "constant", "constant_ci_low",
                                       "constant_ci_high", "trend", "spread",
                                       "ratio_at_largest", "flattest"])
