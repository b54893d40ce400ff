tessel_module(lang)
