# Shared by the CI stage scripts (sourced).

# need_packages PKG...: installs the Debian packages that are missing.
need_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
    fi
}

# transcript FILE COMMAND...: runs COMMAND on the keys in FILE with a fresh
# drive C:, writes the transcript, then the drive's files (name and bytes).
transcript() {
    local keys=$1 drive
    shift
    drive=$(mktemp -d)
    NUMORA_DRIVE_C=$drive "$@" < "$keys"
    echo "exit code $?"
    (cd "$drive" && for f in $(find . -type f | sort); do echo "$f"; od -An -tx1 "$f"; done)
    rm -rf "$drive"
}

# same_transcript NAME FILE A B: the transcripts of commands A and B (each one
# word list in a string) on FILE are equal byte for byte.
same_transcript() {
    local name=$1 keys=$2 a b
    a=$(mktemp) b=$(mktemp)
    # shellcheck disable=SC2086
    transcript "$keys" $3 > "$a" || true
    # shellcheck disable=SC2086
    transcript "$keys" $4 > "$b" || true
    if cmp -s "$a" "$b"; then
        echo "same transcript: $name ($(wc -c < "$a") bytes)"
        rm -f "$a" "$b"
    else
        echo "FAIL: transcripts differ: $name"
        diff "$a" "$b" | head -20
        rm -f "$a" "$b"
        return 1
    fi
}

# says_emulation NAME COMMAND...: COMMAND --version (the same program in the
# same environment as the run it stands for) names the emulation.
says_emulation() {
    local name=$1 version
    shift
    version=$("$@" --version 2>&1) || true
    case $version in
    *emulation*) echo "emulation: $name: $version" ;;
    *) echo "FAIL: $name does not run the emulation: $version"; return 1 ;;
    esac
}
