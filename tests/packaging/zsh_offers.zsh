# Prints what zsh's completion offers at the end of each command line, one
# "LINE|OFFER OFFER..." line each. zsh completes only inside its line
# editor, so an interactive zsh runs in a pseudo-terminal (zpty) with the
# completion folder first in its fpath; a wrapper around compadd prints
# every candidate a completion function adds, marked, to be read back.
# usage: zsh -f zsh_offers.zsh COMPLETION_DIR LINE...
zmodload zsh/zpty || exit 1
dir=$1
shift
zpty z TERM=dumb zsh -f -i

# read_until MARK: REPLY is what the shell printed up to the line with <MARK>.
read_until() {
  local line all=""
  while zpty -r z line; do
    all+=$line
    [[ $line == *"<$1>"* ]] && break
  done
  REPLY=$all
}

zpty -w z "PS1='%% '; unset zle_bracketed_paste; fpath=(${(q)dir} \$fpath)"
zpty -w z 'autoload -Uz compinit && compinit -u -D'
# Calls with -O, -A or -D only collect candidates for the caller; they add none.
zpty -w z 'compadd() {
  if [[ " ${(j: :)@} " != *" -"[OAD]" "* ]]; then
    local -a m; builtin compadd -O m "$@"; print -r -l -- "" "<offer>"$^m
  fi
  builtin compadd "$@"
}'
# Tab completes, then says so: zsh skips completing while keys are waiting,
# so the rest of the line is typed only once the completion is over.
zpty -w z 'complete-and-mark() { zle complete-word; print -r -- "" "<""completed>"; }'
zpty -w z 'zle -N complete-and-mark && bindkey "^I" complete-and-mark'
# The quotes keep the markers out of the echoed command lines.
zpty -w z 'print -r -- "<""ready>"'
read_until ready
for l in "$@"; do
  zpty -w -n z "$l"$'\t'
  read_until completed
  offered=$REPLY
  zpty -w z $'\C-e\C-u print -r -- "<""done>"'
  read_until done
  REPLY=$offered
  offers=(${(u)${(M)${(f)${REPLY//$'\r'/}}:#<offer>*}#<offer>})
  print -r -- "$l|${(j: :)offers}"
done
zpty -d z
