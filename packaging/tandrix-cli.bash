# Bash completion of tandrix-cli: its subcommands, each one's options, file names where an
# option takes a file, folders for -o, and the key-ring entries for --ring.
_tandrix_cli() {
    local cur prev words cword
    _init_completion || return
    local subcommands="seal open xor analyse generate keystore rings ledger"
    if ((cword == 1)); then
        COMPREPLY=($(compgen -W "$subcommands help --help --version" -- "$cur"))
        return
    fi
    if [[ ${words[1]} == help ]]; then
        ((cword == 2)) && COMPREPLY=($(compgen -W "$subcommands" -- "$cur"))
        return
    fi
    local key="--key-file --key-string-stdin --ring --key-bytes --accept-short-key --accept-outside-key"
    local common="--quiet --verbose --help"
    local options
    case ${words[1]} in
        seal) options="$key --name --description --store-key-name --output --force --allow-key-reuse $common" ;;
        open) options="$key --stored-key --output --force $common" ;;
        xor) options="$key --name --output --force --allow-key-reuse $common" ;;
        analyse) options="--for --json --threads $common" ;;
        generate) options="--for --output --force $common" ;;
        keystore) options="--for --output --force --accept-small-store --yes --json $common" ;;
        rings) options="--json $common" ;;
        ledger) options="--key-file --yes $common" ;;
        *) return ;;
    esac
    case $prev in
        --key-file | -k | --for)
            _filedir
            return
            ;;
        --output | -o)
            _filedir -d
            return
            ;;
        --ring)
            local IFS=$'\n'
            COMPREPLY=($(compgen -W "$(tandrix-cli rings -q 2>/dev/null | cut -f1)" -- "$cur"))
            return
            ;;
        --description | --name | --key-bytes | --threads)
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ ${words[1]} == keystore ]] && ((cword == 2)); then
        COMPREPLY=($(compgen -W "status fill take discard-staged" -- "$cur"))
    elif [[ ${words[1]} == ledger ]] && ((cword == 2)); then
        COMPREPLY=($(compgen -W "forget" -- "$cur"))
    elif [[ ${words[1]} == open ]]; then
        _filedir tdx
    else
        _filedir
    fi
}
complete -F _tandrix_cli tandrix-cli
