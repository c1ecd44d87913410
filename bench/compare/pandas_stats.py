"""The same statistics through pandas' read_csv."""
import sys

import pandas

frame = pandas.read_csv(sys.argv[1])
print(*[v for c in frame.columns for v in (frame[c].mean(), frame[c].std(), frame[c].max() - frame[c].min())])
