"""What the system tests share: a module for each peer, and those of scripts/driver/, which ./run uses too."""

from pathlib import Path

__path__.append(str(Path(__file__).resolve().parents[3] / "scripts/driver"))
