# Installs the Debian packages named in the arguments that are not installed
# yet; as root directly, otherwise through sudo. Sourced by demo.sh and test.sh.
install_missing_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local run_as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || {
      echo "needs these packages, and root or sudo to install them: ${missing[*]}" >&2
      return 1
    }
    run_as_root=(sudo)
  fi
  echo "installing: ${missing[*]}"
  "${run_as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${run_as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
}

# What building the programs and their tests needs (libspng: keldormap's
# pictures; rapidjson-dev: its JSON writer; nettle-dev: its SHA-256; pkg-config finds Nettle;
# libexpected-dev: tl::expected, by which its functions fail).
build_packages=(g++ make cmake libgtest-dev libspng-dev rapidjson-dev nettle-dev pkg-config
  libexpected-dev)
# What the tests need besides: setpriv for the unprivileged-user tests, a
# private print server, the Debian package tools, the manual page formatter,
# a PNG checker and a PNG reader of its own for the pictures, a headless
# browser with its driver for the catalog site's tests, a JSON Schema
# validator (beside Python's own JSON parser) for keldormap's output, bash's completion
# framework for its completion file, lintian and hardening-check
# (devscripts) for the package checks, setfacl and getfacl (acl) for the
# catalog folder's access control lists, jq for the README's recipes, git
# for its recipe of maps in version control, and strace, which counts the
# system calls of keldormap's start.
test_packages=(util-linux cups cups-client cups-bsd dpkg-dev file groff-base pngcheck python3-pil
  chromium chromium-driver python3-selenium python3-jsonschema bash-completion lintian
  devscripts acl jq git strace)
