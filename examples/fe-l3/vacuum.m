# vacuum: not magnetic (written by make-tables.sh)
680.00 0 0
750.00 0 0
