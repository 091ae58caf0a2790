"""The campaign report: statistics, tables, figures and one HTML page from a campaign folder."""
