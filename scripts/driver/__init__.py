"""Works the programs of a virtual board from outside, for ./run and the system tests.

Whatever does not go as expected is an AssertionError.
"""
