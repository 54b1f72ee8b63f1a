# shellcheck shell=bash disable=SC2154
# Debian 13 with Wine 10 and DXVK in root/, and a Wine prefix in home/. tools/wine enters them.

bootstrap() {
    as_root rm -rf "$prefix/root"
    as_root unshare -m debootstrap --variant=minbase trixie "$prefix/root" "$(debian_mirror)"
}

install_wine() {
    as_root cp -L /etc/hosts /etc/resolv.conf "$prefix/root/etc/"
    # The mirror is reached as the machine reaches it.
    apt-config dump | grep -E '^Acquire::(Check-|https?::Proxy)' |
        as_root tee "$prefix/root/etc/apt/apt.conf.d/90machine"
    as_root chroot "$prefix/root" env DEBIAN_FRONTEND=noninteractive sh -ec '
        dpkg --configure -a
        apt-get update
        apt-get install -y --no-install-recommends "$@"
        apt-get clean' - \
        wine wine64 dxvk-wine64 mesa-vulkan-drivers libvulkan1 libgl1 libegl1 libgl1-mesa-dri libglx-mesa0 \
        gstreamer1.0-{libav,plugins-base,plugins-good,plugins-bad,plugins-ugly} libxrandr2 libxcursor1 libxi6 \
        libxfixes3 libxcomposite1 libxrender1 libxinerama1 libxxf86vm1 libpulse0 fonts-dejavu-core
}

make_prefix() {
    rm -rf "${prefix:?}/home" && mkdir "$prefix/home"
    # DXVK crashes without a virtual desktop.
    # shellcheck disable=SC2016
    "$root/tools/wine" --maintain "$prefix" sh -ec '
        wine wineboot --init
        for library in d3d11 dxgi; do
            cp "/usr/lib/dxvk/wine64/$library.dll.so" "$WINEPREFIX/drive_c/windows/system32/$library.dll"
        done
        wine reg add "HKCU\Software\Wine\Explorer" /v Desktop /d Default /f
        wine reg add "HKCU\Software\Wine\Explorer\Desktops" /v Default /d 1280x720 /f
        wineserver --wait'
}

cook() {
    step wine-debian bootstrap
    step wine-packages install_wine
    step wine-prefix make_prefix
}
