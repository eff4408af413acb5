"""What the installation checks share: each failed check is said at once and
counted, and the count decides the status at the end."""

ECHECS = []


def verifier(condition, quoi):
    if not condition:
        ECHECS.append(quoi)
        print("FAIL:", quoi)


def bilan(nom):
    """The exit status: 1 when any check failed, else 0."""
    if ECHECS:
        print(f"{len(ECHECS)} check(s) failed")
        return 1
    print(f"{nom}: all checks passed")
    return 0
