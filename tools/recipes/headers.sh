# shellcheck shell=bash disable=SC2154
# The header-only libraries, from Debian 13, shared by both targets.

fetch_headers() {
    local archive
    trixie_index
    trixie download libasio-dev libfmt-dev libminiaudio-dev nlohmann-json3-dev
    for archive in *.deb; do dpkg-deb -x "$archive" unpacked; done
    cp -r unpacked/usr/include "$prefix/"
}

cook() {
    step headers fetch_headers
}
