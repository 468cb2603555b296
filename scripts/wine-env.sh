# Sourced by scripts/wine-run and scripts/wine-ui: which Wine runs the programs. The DLL and
# its test programs are 32-bit and run under 32-bit Wine (the default); with
# ALCADAS_WINE_ARCH=win64 the 64-bit test build (scripts/build-windows with
# ALCADAS_WINDOWS_ARCH=x86_64) runs under 64-bit Wine, for machines whose kernel runs no
# 32-bit programs. Sets WINEARCH, alcadas_wine and alcadas_wineserver (the commands).
alcadas_wine_arch=${ALCADAS_WINE_ARCH:-win32}
case $alcadas_wine_arch in
  win32)
    alcadas_wine=wine
    alcadas_wineserver=wineserver
    ;;
  win64)
    # Debian's `wine` prefers the 32-bit loader whenever it is installed.
    alcadas_wine=/usr/lib/wine/wine64
    alcadas_wineserver=/usr/lib/wine/wineserver64
    export WINELOADER=$alcadas_wine
    ;;
  *)
    echo "ALCADAS_WINE_ARCH must be win32 or win64" >&2
    exit 2
    ;;
esac
export WINEARCH=$alcadas_wine_arch alcadas_wine alcadas_wineserver
