# shellcheck shell=bash disable=SC2154
# From Debian 13, for both targets: the header-only libraries, and fmt, whose one source file CMake compiles.

fetch_headers() {
    local archive
    trixie_index
    trixie download libasio-dev libminiaudio-dev nlohmann-json3-dev
    for archive in *.deb; do dpkg-deb -x "$archive" unpacked; done
    cp -r unpacked/usr/include "$prefix/"
    unpack_source fmtlib
    cp -r include src "$prefix/"
}

cook() {
    step headers fetch_headers
}
