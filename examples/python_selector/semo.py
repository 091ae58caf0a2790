"""semo in Python: an unbounded archive of the non-dominated individuals
found so far, parents drawn from it uniformly with replacement.

    optrun run --selector-command "/usr/bin/python3 examples/python_selector/semo.py"
"""

import selector_kit


def weakly_dominates(a, b):
    return all(x <= y for x, y in zip(a.objectives, b.objectives))


class semo(selector_kit.Selector):
    def initial(self, population):
        return self.next([], population)

    def next(self, archive, offspring):
        for child in offspring:
            # A child enters unless a member is no worse everywhere; the
            # members it is no worse than leave.
            if not any(weakly_dominates(m, child) for m in archive):
                archive = [m for m in archive if not weakly_dominates(child, m)] + [child]
        parents = [self.random.choice(archive) for _ in range(self.mu)]
        return archive, parents


if __name__ == "__main__":
    selector_kit.run(semo)
