// The reference-table maintainers.
