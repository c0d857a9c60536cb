"""What the system tests share: boards, programs, waiting, and a module for each peer."""
