"""Tables as CSV (full precision), Markdown and LaTeX booktabs (rounded for reading)."""

import math
import os

# Headings for the columns the report shows; any other column is headed by its name.
HEADINGS = {
    "configuration": "config", "selector": "selector", "runs": "runs", "done": "done",
    "failed": "failed", "unfinished": "unfinished", "found": "found", "mean": "mean",
    "median": "median", "q1": "Q1", "q3": "Q3", "min": "min", "max": "max",
    "median_ci_low": "median CI low", "median_ci_high": "median CI high",
    "a": "A", "selector_a": "selector A", "b": "B", "selector_b": "selector B",
    "runs_a": "runs A", "runs_b": "runs B", "u": "U", "p": "p", "p_holm": "p (Holm)",
    "a12": "A12", "significant": "significant", "series": "series",
    "block_length": "n", "mean_over_n3": "mean/n^3", "mean_over_n2_ln_n": "mean/(n^2 ln n)",
    "lengths": "lengths", "exponent": "exponent", "exponent_ci_low": "exponent CI low",
    "exponent_ci_high": "exponent CI high", "factor": "factor c",
}
LATEX_HEADINGS = {"mean_over_n3": r"mean$/n^3$", "mean_over_n2_ln_n": r"mean$/(n^2 \ln n)$",
                  "a12": r"$A_{12}$", "q1": r"$Q_1$", "q3": r"$Q_3$", "block_length": r"$n$"}
PROBABILITIES = {"p", "p_holm"}
LATEX_SPECIAL = {"\\": r"\textbackslash{}", "&": r"\&", "%": r"\%", "$": r"\$", "#": r"\#",
                 "_": r"\_", "{": r"\{", "}": r"\}", "~": r"\textasciitilde{}",
                 "^": r"\textasciicircum{}"}


def format_value(column, value):
    """A cell as text: counts as integers, p-values to three significant digits, other
    numbers to four, booleans as yes/no, missing numbers as an empty string."""
    if isinstance(value, bool):
        return "yes" if value else "no"
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        if isinstance(value, float) and math.isnan(value):
            return ""
        if isinstance(value, float) and math.isinf(value):
            return "inf"
        if column in PROBABILITIES:
            return f"{value:.3g}"
        if float(value).is_integer() and abs(value) < 1e15:
            return str(int(value))
        return f"{value:.4g}" if abs(value) < 1e4 else f"{value:.0f}"
    return str(value)


def is_numeric_column(table, column):
    return table[column].dtype.kind in "iuf"


def formatted_rows(table):
    return [[format_value(c, row[c]) for c in table.columns] for row in table.to_dict("records")]


def markdown(table):
    """A pipe table, numbers right-aligned."""
    headings = [HEADINGS.get(c, c) for c in table.columns]
    align = ["---:" if is_numeric_column(table, c) else "---" for c in table.columns]
    lines = ["| " + " | ".join(headings) + " |", "|" + "|".join(align) + "|"]
    lines += ["| " + " | ".join(cell.replace("|", "\\|") for cell in row) + " |"
              for row in formatted_rows(table)]
    return "\n".join(lines) + "\n"


def latex_escape(text):
    return "".join(LATEX_SPECIAL.get(ch, ch) for ch in text)


def latex(table, caption, label):
    """A booktabs table in a floating table environment."""
    alignment = "".join("r" if is_numeric_column(table, c) else "l" for c in table.columns)
    headings = [LATEX_HEADINGS.get(c, latex_escape(HEADINGS.get(c, c))) for c in table.columns]
    lines = [r"\begin{table}", r"\centering", rf"\caption{{{latex_escape(caption)}}}",
             rf"\label{{{label}}}", rf"\begin{{tabular}}{{{alignment}}}", r"\toprule",
             " & ".join(headings) + r" \\", r"\midrule"]
    lines += [" & ".join(latex_escape(cell) for cell in row) + r" \\"
              for row in formatted_rows(table)]
    lines += [r"\bottomrule", r"\end{tabular}", r"\end{table}"]
    return "\n".join(lines) + "\n"


def write_table(table, out_dir, name, caption):
    """name.csv, name.md and name.tex in out_dir; returns the three paths."""
    os.makedirs(out_dir, exist_ok=True)
    paths = [os.path.join(out_dir, f"{name}.{ext}") for ext in ("csv", "md", "tex")]
    table.to_csv(paths[0], index=False, lineterminator="\n")
    with open(paths[1], "w", encoding="utf-8") as f:
        f.write(markdown(table))
    with open(paths[2], "w", encoding="utf-8") as f:
        f.write(latex(table, caption, f"tab:{name}"))
    return paths
