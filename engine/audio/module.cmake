pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbis)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
# Tests only: libvorbisenc makes the Ogg fixtures, libvorbisfile is the decoding oracle.
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
tessel_module(audio DEPS tessel_io
              LIBS PkgConfig::OPENAL PkgConfig::OGG PkgConfig::VORBIS PkgConfig::MPG123 PkgConfig::SAMPLERATE
              TEST_LIBS PkgConfig::VORBISENC PkgConfig::VORBISFILE)
