// Progress managers and destinations (placeholder until they land).
