# shellcheck shell=bash disable=SC2154
# The static libraries that go into the DLL, cross-compiled from Debian 13's sources.

cross_configure() {
    PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG="pkg-config --static" ./configure \
        --host=x86_64-w64-mingw32 --prefix="$prefix" --libdir="$prefix/lib" --disable-shared --enable-static \
        --disable-dependency-tracking CC=x86_64-w64-mingw32-gcc-posix \
        CFLAGS="-O2" CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" "$@"
}

prepare() {
    unpack_source "$1"
    GTKDOCIZE=true autoreconf -fi
}

build_gmp() {
    prepare gmp
    cross_configure --enable-fat CC_FOR_BUILD=gcc
    make -j"$jobs"
    make install
}

build_nettle() {
    unpack_source nettle
    cross_configure --enable-fat --disable-documentation --disable-openssl
    make -j"$jobs" libnettle.a libhogweed.a
    make install-static install-headers install-pkgconfig
}

build_gnutls() {
    cd gnutls28 || return
    cross_configure --with-included-{libtasn1,unistring} --without-{p11-kit,idn,tpm,tpm2,zlib,brotli,zstd} \
        --disable-{doc,tools,tests,cxx,nls,libdane,gost}
    make -j"$jobs" -C gl
    make -j"$jobs" -C lib
    make -C lib install
}

build_ngtcp2() {
    cd ngtcp2 || return
    cross_configure --enable-lib-only --with-gnutls --without-openssl
    # Without the definition its symbols are marked for export and leak into the DLL's.
    make -j"$jobs" install CPPFLAGS="-DNGTCP2_STATICLIB -I$prefix/include"
}

build_sodium() {
    prepare libsodium
    cross_configure
    make -j"$jobs" -C src install
}

build_opus() {
    unpack_source opus
    cross_configure --disable-doc --disable-extra-programs
    make -j"$jobs" install
}

cook() {
    local sources=() others=()
    step windows-index trixie_index
    step windows-gnutls-source prepare gnutls28 & sources+=($!)
    step windows-ngtcp2-source prepare ngtcp2 & sources+=($!)
    step windows-sodium build_sodium & others+=($!)
    step windows-opus build_opus & others+=($!)
    step windows-gmp build_gmp
    step windows-nettle build_nettle
    join "${sources[@]}"
    step windows-gnutls build_gnutls
    step windows-ngtcp2 build_ngtcp2
    join "${others[@]}"
}
