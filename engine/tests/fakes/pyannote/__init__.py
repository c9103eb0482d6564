"""Stand-in for the pyannote namespace in the engine's tests."""
