# binary-rules.sh, sourced by the binary checks: what a deliverable built for
# another system must export and may link, read with llvm-objdump (which
# reads PE and Mach-O files of every architecture).
#   check_dll DLL      Windows: exports REALPluginMain alone, imports only
#                      system DLLs (the C++ runtime is linked in).
#   check_dylib DYLIB  macOS: exports REALPluginMain and the binding wrappers
#                      (every REAL_EXPORT of glue/plugin_glue.h), nothing
#                      else, and links only the system's libraries.
# Each prints what is wrong on stderr and returns 1 when anything is.

objdump=""
for candidate in llvm-objdump llvm-objdump-14 llvm-objdump-15 llvm-objdump-16; do
  if command -v "$candidate" >/dev/null 2>&1; then objdump=$candidate; break; fi
done
if [ -z "$objdump" ]; then
  echo "binary-rules: llvm-objdump not found (Debian package llvm)" >&2
  exit 1
fi

# DLLs every Windows machine has.
system_dll='^(kernel32|msvcrt|ucrtbase|user32|advapi32|api-ms-win-crt-[a-z0-9-]+)\.dll$'

dll_exports() { "$objdump" -p "$1" | awk '/^Export Table:/{t=1;next} t&&/^ +[0-9]+ +0x[0-9a-f]+ +[^ ]+$/{print $3} t&&/^$/{t=0}'; }
dll_imports() { "$objdump" -p "$1" | awk '/DLL Name:/{print $3}'; }

check_dll() {
  local dll=$1 problems=0 exports import
  exports=$(dll_exports "$dll")
  if [ "$exports" != "REALPluginMain" ]; then
    echo "  $dll exports: $(echo $exports)" >&2
    problems=1
  fi
  for import in $(dll_imports "$dll"); do
    if ! echo "$import" | tr 'A-Z' 'a-z' | grep -Eq "$system_dll"; then
      echo "  $dll needs $import, which a user's machine does not have" >&2
      problems=1
    fi
  done
  return $problems
}

# The symbols a macOS deliverable exports: the entry and the binding
# wrappers with Mach-O's leading underscore, and the two the linker defines
# in every dylib (its header and the handle of static destructors).
expected_dylib_exports() {
  { sed -nE 's/^REAL_EXPORT(_ENTRY)? [^(]*[ *]([A-Za-z_][A-Za-z_0-9]*)\(.*/_\2/p' glue/plugin_glue.h
    printf '%s\n' __mh_dylib_header ___dso_handle; } | sort -u
}
dylib_exports() { "$objdump" --macho --exports-trie "$1" | awk '/^0x[0-9A-Fa-f]+ /{print $2}' | sort -u; }
# The libraries a dylib loads (its own install name, the first line, left out).
dylib_libraries() { "$objdump" --macho --dylibs-used "$1" | awk 'NR>2{print $1}'; }

check_dylib() {
  local dylib=$1 problems=0 extra missing library
  extra=$(comm -13 <(expected_dylib_exports) <(dylib_exports "$dylib"))
  missing=$(comm -23 <(expected_dylib_exports) <(dylib_exports "$dylib"))
  if [ -n "$extra" ]; then
    echo "  $dylib also exports: $(echo $extra | cut -c1-400)" >&2
    problems=1
  fi
  if [ -n "$missing" ]; then
    echo "  $dylib does not export: $(echo $missing)" >&2
    problems=1
  fi
  for library in $(dylib_libraries "$dylib"); do
    case $library in
      /usr/lib/*|/System/Library/*) ;;
      *) echo "  $dylib needs $library, which a user's machine does not have" >&2; problems=1 ;;
    esac
  done
  return $problems
}

describe_dll() { echo "exports REALPluginMain only, imports $(dll_imports "$1" | tr '\n' ' ')"; }
describe_dylib() {
  echo "exports REALPluginMain and the $(($(expected_dylib_exports | wc -l) - 3)) binding wrappers," \
       "links $(dylib_libraries "$1" | tr '\n' ' ')"
}

# check_binaries CHECK BAD LABEL DESCRIBE FILE...: stops the script when
# CHECK accepts BAD (a binary that breaks every rule); then checks each FILE,
# printing "LABEL NAME: DESCRIBE's words" for those that pass. Status 1 when
# any fails.
check_binaries() {
  local check=$1 bad=$2 label=$3 describe=$4 status=0 file
  shift 4
  if "$check" "$bad" 2>/dev/null; then
    echo "$label: the check accepted $bad, which breaks its rules" >&2
    exit 1
  fi
  for file in "$@"; do
    if "$check" "$file"; then
      echo "$label $(basename "$file"): $("$describe" "$file")"
    else
      status=1
    fi
  done
  return $status
}
