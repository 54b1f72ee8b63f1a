# shellcheck shell=bash disable=SC2154
# What Debian 12 has too old for the Linux library: ngtcp2, built against the system's GnuTLS.

build_ngtcp2() {
    trixie_index
    unpack_source ngtcp2
    autoreconf -fi
    ./configure --prefix="$prefix" --disable-shared --enable-static --with-pic --enable-lib-only \
        --with-gnutls --without-openssl CC=clang-19 CFLAGS="-O3 -g -ffunction-sections -fdata-sections"
    make -j"$jobs" install
}

cook() {
    step linux-ngtcp2 build_ngtcp2
}
