-- Options, run in an object of their own; they act through gamelua.
gamelua.physicsSpeedFactor = 1
