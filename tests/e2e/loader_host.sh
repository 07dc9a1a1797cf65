# Sourced by the end-to-end scripts that run hostsim with the plug-in in web mode, the
# scriptable loader standing in for the web view's runtime (the page's messages written to
# its inbox, its calls recorded). Needs `bin`, `loader`, `here` and `port`.
work=$(mktemp -d)
passed=0 failed=0 host_pid=""

cleanup() {
    [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
source "$here/checks.sh"
recorded() { grep -qF -- "$1" "$work/record"; }
composition() { /usr/bin/python3 "$here/composition.py" "$port" "$@"; }
page() { echo "$1" >>"$work/inbox"; }

# hostsim with the plug-in installed with its resources and the loader beside them, the
# panel open and the control channel on `port`; further options (a project) as given.
start_host() {
    mkdir -p "$work/app"
    cp "$bin"/Lumivane.* "$work/app/"
    cp -r "$bin/Lumivane_Resources" "$work/app/"
    cp "$loader" "$work/app/Lumivane_Resources/WebView2Loader.dll"
    : >"$work/inbox"
    APPDATA=$work/computer LMV_LOADER_SCRIPT=auto LMV_LOADER_INBOX=$work/inbox \
        LMV_LOADER_RECORD=$work/record "$bin/hostsim" --plugin "$(ls "$work"/app/Lumivane.*)" \
        "$@" --show-panel --control "tcp:$port" >"$work/host.out" 2>"$work/host.err" &
    host_pid=$!
}
