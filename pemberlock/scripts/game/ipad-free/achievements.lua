-- Achievement identifiers, run in the scripts' environment.
achievements = {}
