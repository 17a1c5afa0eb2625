"""Stand-in for the solid-model object package (tests and demo only)."""
