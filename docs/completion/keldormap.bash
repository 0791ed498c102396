# bash completion for keldormap                          -*- shell-script -*-
# Installed as share/bash-completion/completions/keldormap.

_keldormap() {
  local cur prev words cword
  _init_completion || return

  local command="" i
  for ((i = 1; i < cword; i++)); do
    if [[ ${words[i]} != -* ]]; then
      command=${words[i]}
      break
    fi
  done

  if [[ -z $command ]]; then
    COMPREPLY=($(compgen -W 'info report picture catalog dump build new diff help --help --version' -- "$cur"))
    return
  fi

  # keldormap help COMMAND
  if [[ $command == help ]]; then
    ((cword == i + 1)) &&
      COMPREPLY=($(compgen -W 'info report picture catalog dump build new diff' -- "$cur"))
    return
  fi

  case $prev in
    --out-dir)
      _filedir -d
      return
      ;;
    -o | --output)
      # The catalog's output is a folder; the others' a file.
      if [[ $command == catalog ]]; then
        _filedir -d
      else
        _filedir
      fi
      return
      ;;
    --include)
      # The owner's folder of files for the site.
      _filedir -d
      return
      ;;
    --files-from | --files0-from | --css | --header | --footer)
      # A list of paths, a stylesheet, a piece of HTML: any file.
      _filedir
      return
      ;;
    -j | --jobs)
      COMPREPLY=($(compgen -W "1 2 4 8 $(nproc 2>/dev/null)" -- "$cur"))
      return
      ;;
    --title | --fields | --player | --tile)
      return
      ;;
    --tileset)
      COMPREPLY=($(compgen -W 'forest winter wasteland' -- "$cur"))
      return
      ;;
    --rows | --columns)
      COMPREPLY=($(compgen -W '32 64 96 128' -- "$cur"))
      return
      ;;
    --format)
      COMPREPLY=($(compgen -W 'json csv tsv' -- "$cur"))
      return
      ;;
    -s | --scale)
      COMPREPLY=($(compgen -W '1 2 4 8 16' -- "$cur"))
      return
      ;;
  esac

  if [[ $cur == -* ]]; then
    # Every command takes these.
    local common='-q --quiet -h --help'
    case $command in
      info)
        COMPREPLY=($(compgen -W '-r --recursive -L --follow --verbose -j --jobs -o --output
          --pretty --compact --summary --fields --format --files-from --files0-from $common' -- "$cur"))
        ;;
      report)
        COMPREPLY=($(compgen -W '--text -o --output $common' -- "$cur"))
        ;;
      picture)
        COMPREPLY=($(compgen -W '-s --scale --no-units -o --output --out-dir --legend -r
          --recursive -L --follow --verbose -j --jobs --files-from --files0-from $common' -- "$cur"))
        ;;
      catalog)
        COMPREPLY=($(compgen -W '-r --recursive -L --follow --verbose -j --jobs -o --output
          --files-from --files0-from
          --title --no-downloads --map-json --css --header --footer --include $common' -- "$cur"))
        ;;
      dump)
        COMPREPLY=($(compgen -W '-o --output --pretty --compact --codes $common' -- "$cur"))
        ;;
      build)
        COMPREPLY=($(compgen -W '-o --output --allow-problems $common' -- "$cur"))
        ;;
      diff)
        COMPREPLY=($(compgen -W '--json -o --output $common' -- "$cur"))
        ;;
      new)
        COMPREPLY=($(compgen -W '--rows --columns --tileset --player --tile -o --output --compact
          --codes $common' -- "$cur"))
        ;;
    esac
    return
  fi

  # build reads a map document.
  if [[ $command == build ]]; then
    _filedir '@(json|JSON)'
    return
  fi

  # Maps, and the directories on the way to them.
  _filedir '@(pud|PUD|Pud)'
} &&
  complete -F _keldormap keldormap
