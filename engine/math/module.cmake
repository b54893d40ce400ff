tessel_module(math DEPS tessel_lang)
