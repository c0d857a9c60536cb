"""What the system tests share beyond scripts/driver/: their board, and a module for each peer."""
