# OpenSSL is the anchor of the crypto benchmark only; the engine does not link it.
find_package(OpenSSL REQUIRED)
target_link_libraries(bench_Crypto PRIVATE OpenSSL::Crypto)
