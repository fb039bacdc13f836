# scripts/mutation-score's own test (.ci/test-mutation-score): the mutants it
# draws from a small tree of the test's own, their outcomes, and what it
# writes of them. A few seconds; the score of the real suite takes hours and
# is not run here.
# needs: python3 git
source "$(dirname "$0")/common.sh"
.ci/test-mutation-score
