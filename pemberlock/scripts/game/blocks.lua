-- Block materials and themes; the start-up keeps this table as blockTable.
damageFactors = {}
themes = {}
