# Sources that compile on their own in a unity build (cmake/QmHelpers.cmake, QM_UNITY_BUILD): a
# file-local name of theirs (a helper, a constant, a using-directive) clashes with one of another
# source of the same target (none: a clash is mended where it is, by a rename or a shared helper,
# and the source stays in its batch). A configure reports an entry that names no source any more.
set(QM_UNITY_SOLO_SOURCES)

# Targets that compile source by source as a whole (none: every target's sources are batched, and
# a clash is mended where it is, by a rename or a shared helper).
set(QM_UNITY_SOLO_TARGETS)
