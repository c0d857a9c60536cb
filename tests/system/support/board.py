"""A board for a test."""

import shutil

import driver.board

LOG_LINES_SHOWN = 150


class Board(driver.board.Board):
    def close(self):
        """Ends the programs, and fails when one has crashed or a sanitizer has reported."""
        self.stop_programs()
        faults = [fault for program in self._programs if (fault := program.fault())]
        for program in self._programs:  # pytest shows this only for a test that has failed
            print(f"---- {self.root.name}: {program.name} ----")
            print("\n".join(program.log().splitlines()[-LOG_LINES_SHOWN:]))
        self._programs.clear()
        shutil.rmtree(self.root, ignore_errors=True)
        if faults:
            raise AssertionError("\n".join(faults))
