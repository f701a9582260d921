// Placeholder for a folder that has no source file yet.
