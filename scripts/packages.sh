# To be sourced at the top of the tree.
#
# install_packages SECTION...   installs what is missing from those sections of packages.txt

packages_of() {
    awk -v wanted=" $* " '/^\[/ { on = index(wanted, " " substr($1, 2, length($1) - 2) " "); next }
                          on && /^[a-z]/ { print $1 }' packages.txt
}

is_installed() {
    dpkg-query --show --showformat '${db:Status-Status}\n' "$1" 2>/dev/null | grep -qx installed
}

# Debian starts and enables a daemon when it is installed. We want only the programs, so a policy forbids
# the start while apt runs, and the services that are new afterwards are disabled. Needs root.
install_without_daemons() (
    set -eu
    policy=/usr/sbin/policy-rc.d
    services_before=$(ls /etc/init.d)

    tidy_up() {
        rm -f $policy
        if [ -e $policy.set-aside ]; then mv $policy.set-aside $policy; fi
        for service in $(ls /etc/init.d | grep -vxF "$services_before"); do
            update-rc.d "$service" disable || true
            if command -v systemctl >/dev/null; then systemctl --quiet disable "$service" || true; fi
        done
    }

    if [ -e $policy ]; then mv --no-clobber $policy $policy.set-aside; fi
    trap tidy_up EXIT
    printf '#!/bin/sh\nexit 101\n' >$policy
    chmod 755 $policy

    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -qq --no-install-recommends "$@" </dev/null
)

install_packages() {
    local package missing=()
    for package in $(packages_of "$@"); do
        is_installed "$package" || missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0

    echo "Installing ${missing[*]}"
    if [ "$(id -u)" -eq 0 ]; then
        install_without_daemons "${missing[@]}"
    elif command -v sudo >/dev/null; then
        sudo bash -c '. scripts/packages.sh && install_without_daemons "$@"' bash "${missing[@]}"
    else
        echo "That needs root, and there is no sudo." >&2
        return 1
    fi
}
